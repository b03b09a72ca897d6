/*
 * Moves the network record between the ChargePoint's EEPROM and hex text lines, one line per area.
 * Reading, programming, verifying and progress accounting all take their areas from LayoutFor
 * through the two helpers below, so the frames announced for progress are the frames the transfer
 * then moves.
 */
#include "pages/network/networkroutines.h"

#include <array>

namespace kelvane::network {
namespace {

constexpr int kChargePoint = 128;

// The areas a read moves, and those a program writes (and verifies).
std::array<Area, 3> ReadAreas(int swVersion) {
  const NetworkLayout& l = LayoutFor(swVersion);
  return {l.access, l.protocol, l.urlField};
}

std::array<Area, 3> WrittenAreas(int swVersion) {
  const NetworkLayout& l = LayoutFor(swVersion);
  return {l.access, l.protocol, l.server};
}

}  // namespace

bool ReadNetwork(TComKelvane& link, StationData& data, int swVersion) {
  for (const Area area : ReadAreas(swVersion)) {
    std::string hex = link.ReadEEPROM(kChargePoint, swVersion, area.address, area.length);
    // An empty reply ends the read; lines appended before it stay in data, which is not cleared
    // first.
    if (hex.empty()) return false;
    data.push_back(std::move(hex));
  }
  return true;
}

bool ProgramNetwork(TComKelvane& link, const StationData& data, int swVersion) {
  const std::array<Area, 3> areas = WrittenAreas(swVersion);
  // With fewer than three lines nothing is written; lines after the third are ignored.
  if (data.size() < areas.size()) return false;
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (!link.WriteEEPROM(kChargePoint, swVersion, areas[i].address, areas[i].length, data[i])) return false;
  return true;
}

bool VerifyStation(TComKelvane& link, const StationData& data, int swVersion) {
  const std::array<Area, 3> areas = WrittenAreas(swVersion);
  if (data.size() < areas.size()) return false;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::string hex = link.ReadEEPROM(kChargePoint, swVersion, areas[i].address, areas[i].length);
    if (hex.empty() || hex != data[i]) return false;
  }
  return true;
}

void ProgressbarNetwork(TComKelvane& link, bool readwrite, bool readsettings, int swVersion) {
  for (const Area area : readsettings ? ReadAreas(swVersion) : WrittenAreas(swVersion))
    link.ProgressEEPROMLength(swVersion, area.address, area.length, readwrite);
}

}  // namespace kelvane::network
