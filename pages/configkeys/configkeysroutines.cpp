/*
 * Runs the station-wide settings transfers with the ChargePoint. Each routine first looks up the
 * settings map for the firmware version and gives up when there is none. It then walks either the
 * map's read areas or the fixed kProgramOrder list, whose entries pair a line of the station data
 * with a target block. ReadSettings appends one hex line per read area, ProgramSettings writes the
 * programmed lines and VerifySettings reads them back. progressbarSettings counts the same
 * transfers for the bar, so it takes the same version and the same read or program choice as the
 * transfer it accounts for.
 */
#include "pages/configkeys/configkeysroutines.h"

namespace kelvane::configkeys {
namespace {

// A programmed line, or an empty text where the list is short (which no
// block equals).
std::string_view LineOf(const StationData& data, int line) {
  // Casting the line to size_t turns a negative index into a huge value, so this one comparison
  // rejects both negative and too-large lines.
  return static_cast<std::size_t>(line) < data.size() ? std::string_view(data[static_cast<std::size_t>(line)])
                                                      : std::string_view();
}

}  // namespace

bool ReadSettings(TComKelvane& link, StationData& settingsData, int swVersion) {
  const SettingsMap* map = SettingsMapFor(swVersion);
  if (map == nullptr) return false;
  for (const Area& area : ReadAreas(*map)) {
    // Each area comes back as hex text and is appended in the order of ReadAreas, so line i of
    // settingsData is the i-th read area.
    std::string hex = link.ReadEEPROM(kChargePoint, swVersion, area.address, area.length);
    if (hex.empty()) return false;
    settingsData.push_back(std::move(hex));
  }
  return true;
}

bool ProgramSettings(TComKelvane& link, const StationData& settingsData, int swVersion) {
  const SettingsMap* map = SettingsMapFor(swVersion);
  if (map == nullptr) return false;
  for (const ProgrammedLine& p : kProgramOrder) {
    const Area target = TargetOf(p, *map);
    // The line must hold two hex characters per byte of its block before it is written, e.g. 8
    // characters for a 4-byte block.
    const std::string_view line = LineOf(settingsData, p.line);
    // A line that does not fill its block is refused rather than written short.
    if (line.size() != 2 * static_cast<std::size_t>(target.length)) return false;
    if (!link.WriteEEPROM(kChargePoint, swVersion, target.address, target.length, line)) return false;
  }
  return true;
}

bool VerifySettings(TComKelvane& link, const StationData& settingsData, int swVersion) {
  const SettingsMap* map = SettingsMapFor(swVersion);
  if (map == nullptr) return false;
  bool equal = true;
  for (const ProgrammedLine& p : kProgramOrder) {
    const Area target = TargetOf(p, *map);
    const std::string read = link.ReadEEPROM(kChargePoint, swVersion, target.address, target.length);
    // The read text must equal the stored line character for character. equal is only ever
    // cleared, never set back, so one mismatching or empty block makes the whole result false.
    if (read.empty() || read != LineOf(settingsData, p.line)) equal = false;
  }
  return equal;
}

void progressbarSettings(TComKelvane& link, bool readwrite, bool readsettings, int swVersion) {
  const SettingsMap* map = SettingsMapFor(swVersion);
  if (map == nullptr) return;
  if (readsettings) {
    // readwrite is passed unchanged as each transfer's read flag; returning here keeps the
    // programmed blocks from being counted as well.
    for (const Area& area : ReadAreas(*map)) link.ProgressEEPROMLength(swVersion, area.address, area.length, readwrite);
    return;
  }
  for (const ProgrammedLine& p : kProgramOrder) {
    const Area target = TargetOf(p, *map);
    link.ProgressEEPROMLength(swVersion, target.address, target.length, readwrite);
  }
}

}  // namespace kelvane::configkeys
