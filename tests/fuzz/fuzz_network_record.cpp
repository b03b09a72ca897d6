// Network records as a station might answer them: any text, taken as up to
// three lines (access block, protocol block, URL field) and decoded for
// each firmware generation.  What decodes, and fits its fields, must
// encode and decode back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/inistore.h"
#include "pages/network/networkrecord.h"

namespace {

using namespace kelvane;
using namespace kelvane::network;

StationData Lines(std::string_view text) {
  StationData lines;
  std::size_t start = 0;
  while (lines.size() < 3) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The lines a read returns for what was programmed.
StationData AsRead(const StationData& programmed, int swVersion) {
  const NetworkLayout& l = LayoutFor(swVersion);
  const auto urlAt = static_cast<std::size_t>(2 * (l.urlField.address - l.server.address));
  return {programmed[0], programmed[1], programmed[2].substr(urlAt, 2 * static_cast<std::size_t>(l.urlField.length))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const StationData lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const int fw : {0x0080, 0x0300, 0x0430}) {
    IniStore store;
    MemDataFromStation(lines, fw, store);
    const StationData programmed = MemDataToStation(store, fw);
    if (CheckFits(store, fw)) continue;
    const NetworkLayout& l = LayoutFor(fw);
    if (programmed[0].size() != 2 * static_cast<std::size_t>(l.access.length) ||
        programmed[1].size() != 2 * static_cast<std::size_t>(l.protocol.length) ||
        programmed[2].size() != 2 * static_cast<std::size_t>(l.server.length))
      __builtin_trap();
    IniStore back;
    MemDataFromStation(AsRead(programmed, fw), fw, back);
    for (const auto key : {kKeyApnName, kKeyUser, kKeyPass, kKeyPortModem, kKeyOcpp, kKeyUrl})
      if (back.ReadString(kSection, key) != store.ReadString(kSection, key)) __builtin_trap();
  }
  return 0;
}
