/*
 * Reads, writes and erases the whitelist's header and entry area in the charge point's EEPROM
 * through the station link, each routine finding its address and length with AreasFor for the
 * given software version. Reads give hex text, which ReadHeader decodes. WriteEntries builds hex
 * text from encoded cards. The Progress routines pass the same addresses and lengths to
 * ProgressEEPROMLength.
 */
#include "pages/whitelist/whitelistroutines.h"

#include "core/conversie.h"

namespace kelvane::whitelist {

std::optional<Header> ReadHeader(TComKelvane& link, int swVersion) {
  const Area header = AreasFor(swVersion).header;
  const std::string hex = link.ReadEEPROM(kChargePoint, swVersion, header.address, header.length);
  // An empty reply means the read failed, so nothing is decoded.
  if (hex.empty()) return std::nullopt;
  return DecodeHeader(hex);
}

std::string ReadEntryArea(TComKelvane& link, int swVersion) {
  const Area entries = AreasFor(swVersion).entries;
  return link.ReadEEPROM(kChargePoint, swVersion, entries.address, entries.length);
}

bool WriteHeader(TComKelvane& link, int swVersion, std::uint32_t version, std::uint16_t last) {
  return link.WriteEEPROM(kChargePoint, swVersion, AreasFor(swVersion).header.address, kHeaderWriteLength,
                          EncodeHeader(version, last));
}

bool EraseEntries(TComKelvane& link, int swVersion) {
  const WhitelistAreas& areas = AreasFor(swVersion);
  return link.EraseEEPROM(kChargePoint, swVersion, areas.entries.address,
                          std::int64_t{areas.entries.address} + areas.eraseLength);
}

bool WriteEntries(TComKelvane& link, int swVersion, const std::vector<const Card*>& cards) {
  const WhitelistAreas& areas = AreasFor(swVersion);
  std::string hex;
  // Two hex characters per byte, kEntryLength bytes per card.
  hex.reserve(cards.size() * 2 * kEntryLength);
  for (const Card* c : cards) hex += StrToHexText(EncodeEntry(*c, areas.generation));
  // The length is in bytes, half the hex text's size. For example, three cards give 3 *
  // kEntryLength bytes.
  const int length = static_cast<int>(cards.size()) * kEntryLength;
  return link.WriteEEPROM(kChargePoint, swVersion, areas.entries.address, length, hex);
}

void ProgressRead(TComKelvane& link, int swVersion) {
  const Area entries = AreasFor(swVersion).entries;
  link.ProgressEEPROMLength(swVersion, entries.address, entries.length, true);
}

void ProgressProgram(TComKelvane& link, int swVersion, int entries) {
  const WhitelistAreas& areas = AreasFor(swVersion);
  // Only the entries written count, not the whole area; the header's frames follow.
  link.ProgressEEPROMLength(swVersion, areas.entries.address, entries * kEntryLength, false);
  ProgressHeader(link, swVersion);
}

void ProgressHeader(TComKelvane& link, int swVersion) {
  link.ProgressEEPROMLength(swVersion, AreasFor(swVersion).header.address, kHeaderWriteLength, false);
}

}  // namespace kelvane::whitelist
