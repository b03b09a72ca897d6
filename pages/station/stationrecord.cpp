/*
 * Converts the identity record between the station's hex lines, the page's store and the texts the
 * page shows, and checks edits before programming. Read lines go through MemDataFromStation into
 * the store, and MemDataToStation turns the store back into the two lines to program, using the
 * defaults where a key is missing.
 */
#include "pages/station/stationrecord.h"

#include "core/conversie.h"
#include "core/generations.h"

namespace kelvane::station {
namespace {

// Where there is a NUL, only the part before the first one is returned. With emptyWithoutNul, a
// text with no NUL at all gives empty; without it, the text is kept whole.
std::u16string CutAtNul(std::u16string text, bool emptyWithoutNul) {
  const std::size_t nul = text.find(u'\0');
  if (nul == std::u16string::npos) return emptyWithoutNul ? std::u16string() : text;
  return text.substr(0, nul);
}

std::string PaddedHex(std::u16string text, int length) {
  // Shorter texts are filled with NUL up to the area's length, and longer ones pass whole: a
  // 5-character identity in a 64-byte area gets 59 NULs.
  if (static_cast<int>(text.size()) < length) text.resize(static_cast<std::size_t>(length), u'\0');
  return StrToHexText(text);
}

std::u16string Decimal(int n) { return Widen(std::to_string(n)); }

}  // namespace

Area IdentityArea(int swVersion) { return swVersion < gen::kFirstB ? Area{0x920, 32} : Area{0x80, 64}; }

bool HasBuildNumber(int swVersion) { return gen::InAny(gen::kStationShowsBuildNumber, swVersion); }

std::u16string DefaultIdentity(int swVersion) {
  return u"AMQ-P" + Widen(IntToHexWidth(swVersion, swVersion < gen::kFirstC ? kHex7 : kHex8));
}

std::u16string DefaultIdentityShown(int swVersion) { return u"AMQ-P" + Widen(IntToHexWidth(swVersion, kHex7)); }

void MemDataFromStation(const StationData& lines, IniStore& memData) {
  // A line missing from a short read counts as empty, so the store still gets all four keys.
  auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  // A serial or model that fills its whole area holds no NUL and shows empty.
  const std::u16string serial = CutAtNul(HexTextToStr(line(0)), true);
  const std::u16string model = CutAtNul(HexTextToStr(line(1)), true);
  // The identity keeps all its characters unless a NUL ends a text that
  // begins before it.
  std::u16string identity = HexTextToStr(line(2));
  const std::size_t nul = identity.find(u'\0');
  // With nul >= 1, a NUL in the first place leaves the identity whole, its NULs included.
  if (nul != std::u16string::npos && nul >= 1) identity.resize(nul);
  memData.WriteString(kSection, kKeySerial, serial);
  memData.WriteString(kSection, kKeyModel, model);
  memData.WriteString(kSection, kKeyIdentity, identity);
  memData.WriteString(kSection, kKeyBuildNr, Widen(line(3)));
}

StationData MemDataToStation(const IniStore& memData, int swVersion) {
  const std::u16string model = memData.ReadString(kSection, kKeyModel, kDefaultModel);
  const std::u16string identity = memData.ReadString(kSection, kKeyIdentity, DefaultIdentity(swVersion));
  // The identity's length and its default both follow the version, so one store can give different
  // lines for different versions.
  return {PaddedHex(model, kModelArea.length), PaddedHex(identity, IdentityArea(swVersion).length)};
}

std::u16string VersionText(int swVersion, std::u16string_view buildNr) {
  std::u16string text = Widen(IntToHexWidth(swVersion, kHex4));
  if (HasBuildNumber(swVersion)) {
    text += u'.';
    text += buildNr;
  }
  return text;
}

bool ValidText(std::u16string_view text) {
  if (text.empty()) return false;
  // Control characters such as tab (9) and anything above 127 are refused; space (32) and 127
  // pass.
  for (char16_t c : text)
    if (c < 32 || c > 127) return false;
  return true;
}

std::u16string CheckFits(std::u16string_view model, std::u16string_view identity, int swVersion) {
  const int identityMax = IdentityArea(swVersion).length;
  // The model is checked first, so when both are too long only the model's message is given. A
  // 40-character identity fits a 64-byte area but not a 32-byte one.
  if (static_cast<int>(model.size()) > kModelArea.length)
    return u"The model is longer than the station can hold (" + Decimal(kModelArea.length) +
           u" characters).\r\n\r\nShorten the model and retry.";
  if (static_cast<int>(identity.size()) > identityMax)
    return u"The identity is longer than this station can hold (" + Decimal(identityMax) +
           u" characters).\r\n\r\nShorten the identity and retry.";
  return {};
}

}  // namespace kelvane::station
