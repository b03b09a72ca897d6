// Firmware commands: versions and build numbers, and the frames and
// station messages of a firmware update.
#include <algorithm>

#include "link/communicatie.h"
#include "link/communicatie_internal.h"
#include "core/generations.h"

namespace kelvane {
using namespace detail;

namespace {

// The EB reply's data: the ChargePoint's version (4 digits), its second
// version (4), and from 1061 (and 320..1023) its build number (2).
constexpr std::size_t kVersionDigits = 4;
constexpr std::size_t kSecondVersionEnd = 8;
constexpr std::size_t kBuildNumberEnd = 10;

// The version at the start of a reply's data; 0 when it is no 4-digit hex
// number.  0 is no version a station reports: it means "no answer".
std::uint32_t VersionAt(const std::string& data, std::size_t from) {
  if (data.size() < from + kVersionDigits || !IsHexText(data.substr(from, kVersionDigits))) return 0;
  return static_cast<std::uint32_t>(HexToInt(data.substr(from, kVersionDigits)));
}

}  // namespace

std::uint32_t TComKelvane::GetFirmwareVersions(bool errormsg) {
  WaitBusQuiet();
  Issue(kChargePoint, cmd::kFirmwareVersions, "", frame::ReplyHeader(kChargePoint, cmd::kFirmwareVersions),
        errormsg ? 2 : 1, kVersionDigits);
  loop_.WaitUntil([this] { return !ComWaitForReply || CancelRequested; });
  if (CancelRequested) ComRetryCount = 0;
  // A reply whose version is no number, or 0, tells as little as none: the
  // callers take 0 for "no answer", so the link says why.
  if (ComReplyReceived && !ComWaitForReply)
    if (const std::uint32_t version = VersionAt(ComReplyData, 0); version != 0) return version;
  if (errormsg) ShowError(kStationFailedMessage);
  return 0;
}

std::uint32_t TComKelvane::GetFirmwareVersionconn() {
  WaitBusQuiet();
  Issue(kChargePoint, cmd::kFirmwareVersions, "", frame::ReplyHeader(kChargePoint, cmd::kFirmwareVersions), 2,
        kSecondVersionEnd);
  WaitReplyDone();
  if (ComReplyReceived)
    if (const std::uint32_t version = VersionAt(ComReplyData, kVersionDigits); version != 0) return version;
  ShowError(kStationFailedMessage);
  return 0;
}

std::u16string TComKelvane::GetFirmwareVersionBuildnr(int swVersion) {
  WaitBusQuiet();
  int command = 0;
  if (gen::InAny(gen::kBuildInVersionsReply, swVersion)) command = cmd::kFirmwareVersions;
  else if (gen::InAny(gen::kBuildInBuildText, swVersion)) command = cmd::kBuildText;
  else return {};

  Issue(kChargePoint, command, "", frame::ReplyHeader(kChargePoint, command), 2,
        command == cmd::kFirmwareVersions ? kBuildNumberEnd : 0);
  WaitReplyDone();
  if (!ComReplyReceived) {
    ShowError(kStationFailedMessage);
    return {};
  }
  if (command == cmd::kFirmwareVersions) {
    const std::string_view build = Chars(ComReplyData, kSecondVersionEnd + 1, kBuildNumberEnd);
    if (!IsHexText(build)) {
      ShowError(kStationFailedMessage);
      return {};
    }
    return Widen(std::to_string(HexToInt(build)));
  }
  // The build text: from character 16 up to the first ".".
  const std::size_t dot = ComReplyData.find('.');
  if (dot == std::string::npos || dot < 15) return {};
  return Widen(ComReplyData.substr(15, dot - 15));
}

void TComKelvane::WriteFirmwareInfo(int swVersion, int FWType, std::uint32_t FWAddr) {
  const std::string fields = Hex(FWType, kHex2) + Hex(FWAddr, kHex8);
  // Some versions answer with a station message instead of a reply.
  if (gen::kFirmwareInfoAsMessage.Contains(swVersion)) IssueNoReply(kChargePoint, cmd::kFirmwareInfo, fields);
  else Issue(kChargePoint, cmd::kFirmwareInfo, fields, frame::ReplyHeader(kChargePoint, cmd::kFirmwareInfo), 2);
}

void TComKelvane::EraseLocFlash(std::uint32_t SFAddr, int SFBlock) {
  const std::string fields = Hex(SFAddr, kHex8) + Hex(SFBlock, kHex2);
  Issue(kChargePoint, cmd::kEraseLocFlash, fields, frame::ReplyHeader(kChargePoint, cmd::kEraseLocFlash, fields), 2);
}

void TComKelvane::WriteLocFlashRaw(std::uint32_t SFAddr, std::string_view SFData) {
  // The data characters travel as they are, one byte each, not hex-encoded.
  const std::string fields = Hex(SFAddr, kHex6) + std::string(SFData);
  Issue(kChargePoint, cmd::kWriteLocFlashRaw, fields, frame::ReplyHeader(kChargePoint, cmd::kWriteLocFlashRaw), 2);
}

void TComKelvane::GetFirmwareStart() { AwaitMessage("BC80E0"); }
void TComKelvane::GetFirmwareData() { AwaitMessage("7080E2"); }
void TComKelvane::GetFirmwareInfo() { AwaitMessage("FD80EC"); }
void TComKelvane::GetFirmwareStatus() { AwaitMessage("FD80ED"); }
void TComKelvane::GetFirmwareAfgerond() { AwaitMessage("BC80E5"); }

void TComKelvane::FillFlags(std::initializer_list<std::pair<const char*, int>> bodies) {
  ComMessageFlags.clear();
  for (const auto& [body, code] : bodies) ComMessageFlags.push_back(FlagEntry{frame::CompleteFrame(body), code});
}

void TComKelvane::FlagFirmwareCBEnable() {
  FillFlags({{"8070E1", 225}, {"8070E3", 227}, {"8070E4AA00", 228}, {"BC80E5", 229}, {"BC80E080", 224}});
}

void TComKelvane::FlagFirmwareCPEnable() { FillFlags({{"BC80E080", 224}, {"FD80ED11", 238}, {"FD80ED10", 239}}); }

int TComKelvane::FirstFlag() const {
  for (const FlagEntry& f : ComMessageFlags)
    if (f.received) return f.code;
  return 0;
}

int TComKelvane::FlagFirmwareCBCheck() const { return FirstFlag(); }
int TComKelvane::FlagFirmwareCPCheck() const { return FirstFlag(); }

void TComKelvane::FlagFirmwareCBClear(int check_id) {
  static constexpr int kCbCodes[] = {224, 225, 227, 228, 229};
  if (std::find(std::begin(kCbCodes), std::end(kCbCodes), check_id) == std::end(kCbCodes)) return;
  for (FlagEntry& f : ComMessageFlags)
    if (f.code == check_id) f.received = false;
}

void TComKelvane::FlagFirmwareCBDisable() { ComMessageFlags.clear(); }
void TComKelvane::FlagFirmwareCPDisable() { ComMessageFlags.clear(); }

}  // namespace kelvane
