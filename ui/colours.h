// The colours of the tool, given as the platform's colour numbers
// (blue x 65536 + green x 256 + red), as stored forms and earlier versions
// of the tool use them.
#pragma once

#include <QColor>

namespace kelvane::colours {

inline constexpr int kHeader = 15845447;   // header strip and footer (71, 200, 241)
inline constexpr int kFromStation = 15845450;  // a value equal to what was read; the pages' bars (74, 200, 241)
inline constexpr int kInvalid = 10526975;  // an invalid control (255, 160, 160)
inline constexpr int kWhite = 16777215;    // backgrounds and dialogs
inline constexpr int kLinkHover = 3254839; // a result label acting as a link, under the mouse (55, 170, 49)

inline QColor Colour(int number) { return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF); }

}  // namespace kelvane::colours
