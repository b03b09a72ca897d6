/*
 * Drives the link for the identity record: it reads the record's three areas and the build number
 * into station-data lines, writes model and identity and reads them back, and tells the progress
 * bar which areas a transfer covers.
 */
#include "pages/station/stationroutines.h"

namespace kelvane::station {
namespace {

constexpr int kChargePoint = 128;

}  // namespace

bool ReadStation(TComKelvane& link, StationData& data, int swVersion) {
  const Area identity = IdentityArea(swVersion);
  for (const Area area : {kSerialArea, kModelArea, identity}) {
    std::string hex = link.ReadEEPROM(kChargePoint, swVersion, area.address, area.length);
    if (hex.empty()) return false;
    // Lines are appended to whatever data already holds; a failed read leaves in it the lines read
    // so far.
    data.push_back(std::move(hex));
  }
  if (!HasBuildNumber(swVersion)) {
    // The empty fourth line keeps the read at four lines for decoding.
    data.emplace_back();
    return true;
  }
  const std::u16string build = link.GetFirmwareVersionBuildnr(swVersion);
  if (build.empty()) return false;
  std::string text;
  // Each character keeps only its low byte.
  for (char16_t c : build) text.push_back(static_cast<char>(c));
  data.push_back(std::move(text));
  return true;
}

bool ProgramStation(TComKelvane& link, const StationData& data, int swVersion) {
  if (data.size() < 2) return false;
  const Area identity = IdentityArea(swVersion);
  // The identity is written only after the model write has succeeded.
  return link.WriteEEPROM(kChargePoint, swVersion, kModelArea.address, kModelArea.length, data[0]) &&
         link.WriteEEPROM(kChargePoint, swVersion, identity.address, identity.length, data[1]);
}

bool VerifyStation(TComKelvane& link, const StationData& data, int swVersion) {
  if (data.size() < 2) return false;
  const std::string model = link.ReadEEPROM(kChargePoint, swVersion, kModelArea.address, kModelArea.length);
  if (model.empty() || model != data[0]) return false;
  const Area identity = IdentityArea(swVersion);
  const std::string id = link.ReadEEPROM(kChargePoint, swVersion, identity.address, identity.length);
  return !id.empty() && id == data[1];
}

void ProgressbarStation(TComKelvane& link, bool readwrite, bool readsettings, int swVersion) {
  // The serial is read but not programmed, so it counts only with readsettings.
  if (readsettings) link.ProgressEEPROMLength(swVersion, kSerialArea.address, kSerialArea.length, readwrite);
  link.ProgressEEPROMLength(swVersion, kModelArea.address, kModelArea.length, readwrite);
  const Area identity = IdentityArea(swVersion);
  link.ProgressEEPROMLength(swVersion, identity.address, identity.length, readwrite);
}

}  // namespace kelvane::station
