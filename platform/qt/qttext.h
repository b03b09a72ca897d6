// The form boundary: the core's 16-bit texts to and from Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kelvane {

inline QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
inline std::u16string U(const QString& s) { return s.toStdU16String(); }

}  // namespace kelvane
