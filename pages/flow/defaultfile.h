// A page's share of the default configuration ("default.dat"): the page's
// own section of the file, when the file is there and legal.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/inistore.h"
#include "pages/flow/actionhost.h"

namespace kelvane {

// The section of the default file as a store of its own (empty when the
// file has none).  A missing file or one that fails its legality test shows
// the page's own message (the pages word them differently) and gives
// nothing; the file itself is never changed but for sealing a magic file,
// whose failure the communication history names.
std::optional<IniStore> LoadDefaultSection(ActionHost& host, const std::filesystem::path& file,
                                           std::u16string_view section, std::u16string_view missingMessage,
                                           std::u16string_view illegalMessage);

}  // namespace kelvane
