// Connector bus commands: the ChargeBox configuration (command and memory
// forms), card-reader identities, bus addresses and the resets.
#include <algorithm>

#include "link/communicatie.h"
#include "link/communicatie_internal.h"

namespace kelvane {
using namespace detail;

namespace {

// The command form of the ChargeBox configuration needs the LM adapter and
// ChargeBox firmware above this version.
constexpr int kConConfigCommandFrom = 57;
constexpr int kConConfigLength = 86;        // the text from command 33
constexpr int kConRecordAddress = 80;       // the ChargeBox's EEPROM record
constexpr int kConRecordLength = 36;
constexpr int kCcidLength = 18;
constexpr int kCcidReplyToChargePoint = 279;  // ChargeBox firmware that answers command 43 to 80

const char* const kConConfigMasks[] = {"287FFFFF", "0000107F", "2823F781", "00001001",
                                       "28001001", "005C087E", "0000007E"};

}  // namespace

void TComKelvane::ReadConTable(int ConNr, int Module) {
  const std::int64_t address = Module == 3 ? ConNr * 48 + 1024 : ConNr * 14 + 140;
  ReadEEPROM16(kChargePoint, address, 10);
}

std::string TComKelvane::ReadConConfig(int ConIndex, int swVersion) {
  const std::string failed(kConConfigLength, '0');
  if (IsLMAdapter() && swVersion >= kConConfigCommandFrom) {
    Issue(ConIndex, cmd::kReadConConfig, "", frame::ReplyHeader(ConIndex, cmd::kReadConConfig), 1);
    WaitReplyDone();
    const std::string_view d = ComReplyData;
    if (!ComReplyReceived || d.size() < static_cast<std::size_t>(kConConfigLength)) {
      dialogs_.Message(platform::DialogKind::Warning, platform::DialogButtons::Ok, ChargeBoxFailedMessage(ConIndex));
      return failed;
    }
    std::string text;
    text += Chars(d, 37, 38);
    text += Chars(d, 25, 36);
    text += Chars(d, 39, 58);
    text += "0000";
    text += Chars(d, 5, 8);
    text += Chars(d, 9, 16);
    text += Chars(d, 17, 24);
    text += Chars(d, 59, 86);
    return text;
  }

  // The ChargeBox's EEPROM record, read with the block sizes of old firmware.
  platform::ProgressBar* bar = pCom_ProgressBar;
  pCom_ProgressBar = nullptr;
  const std::string e = ReadEEPROM(ConIndex, 0, kConRecordAddress, kConRecordLength);
  pCom_ProgressBar = bar;
  if (e.size() != 2 * static_cast<std::size_t>(kConRecordLength)) return failed;
  std::string text;
  text += Chars(e, 37, 38);
  text += Chars(e, 25, 36);
  text += Chars(e, 39, 58);
  text += Hex(HexToInt(Chars(e, 1, 8)) / 10, kHex8);
  text += Chars(e, 9, 16);
  text += Chars(e, 17, 24);
  text += Chars(e, 59, 72);
  return text;
}

bool TComKelvane::WriteConConfig(int ConIndex, std::string_view ConData, int send_request, int swVersion) {
  if (!(IsLMAdapter() && swVersion >= kConConfigCommandFrom)) {
    // The memory form is used only with the mask of request 4, for which the
    // ChargeBox needs nothing written.
    return true;
  }
  if (send_request < 0 || send_request > 6) return false;
  const std::string fields = std::string(kConConfigMasks[send_request]) + std::string(ConData);
  if (ConIndex == kBroadcast) {
    IssueNoReply(ConIndex, cmd::kWriteConConfig, fields);
    return true;
  }
  Issue(ConIndex, cmd::kWriteConConfig, fields, frame::ReplyHeader(ConIndex, cmd::kWriteConConfig), 2);
  WaitReplyDone();
  return true;  // the reply is not required: a ChargeBox that missed it gets it at the restart
}

std::string TComKelvane::ReadCCID(int ConIndex, int version) {
  const std::string header = version == kCcidReplyToChargePoint
                                 ? Hex(kChargePoint, kHex2) + Hex(ConIndex, kHex2) + Hex(cmd::kReadCCID, kHex2)
                                 : frame::ReplyHeader(ConIndex, cmd::kReadCCID);
  Issue(ConIndex, cmd::kReadCCID, "", header, 2);
  WaitReplyDone();
  if (!ComReplyReceived || ComReplyData.size() < static_cast<std::size_t>(kCcidLength)) return std::string(60, '0');
  return ComReplyData.substr(0, kCcidLength);
}

void TComKelvane::ChangeAdress(std::uint32_t Serienr, int Adress, int version) {
  // Serials up to 0x9999999 go with 7 digits (an odd field count) and width 03.
  const bool shortSerial = Serienr <= 0x9999999u;
  const std::string fields = Hex(Serienr, shortSerial ? kHex7 : kHex8) + Hex(Adress, kHex2) + (shortSerial ? "03" : "04");
  // The ChargeBox that took the address announces itself to the ChargePoint;
  // the tool overhears that announcement.
  const std::string announce = Hex(kChargePoint, kHex2) + Hex(Adress, kHex2) + Hex(cmd::kAddressAnnounce, kHex2);
  Issue(kBroadcast, cmd::kChangeAdress, fields, announce, 2);
  if (version >= 275 && version <= 1023) {
    WaitReplyDone();
  } else {
    Pause(50);
  }
}

void TComKelvane::ResetAll(TCSStatus ReserType) {
  Issue(kChargePoint, cmd::kResetAll, Hex(ReserType, kHex2), frame::ReplyHeader(kChargePoint, cmd::kResetAll), 2);
  WaitReplyDone();
}

void TComKelvane::ResetConnectors(TCSStatus ReserType) {
  // Nobody answers the broadcast; waiting without a header for one interval
  // keeps the bus to the ChargeBoxes while they reset.
  Issue(kBroadcast, cmd::kResetConnectors, Hex(ReserType, kHex2), "", 0);
}

bool TComKelvane::WriteConnectorList(int UnitAddr, int SwVer, std::int64_t EEAddr, int /*EELen*/,
                                     std::string_view EEData, int conListCount) {
  // Record size r, marker digit position p and kept prefix k by generation.
  int r = 14, p = 5, k = 7;
  if (SwVer >= 1024) r = 256, p = 1, k = 8;
  else if (SwVer >= kNewFirmware) r = 48, p = 1, k = 7;
  const std::size_t recordDigits = 2 * static_cast<std::size_t>(r);

  if (EEData.size() < recordDigits) return false;
  bool ok = WriteEEPROM(UnitAddr, SwVer, EEAddr, r, EEData.substr(0, recordDigits));
  EEData.remove_prefix(recordDigits);
  for (int i = 1; i < conListCount; ++i) {
    if (EEData.size() < recordDigits) return false;  // fewer records than connectors: never write past the data
    const std::string_view record = EEData.substr(0, recordDigits);
    const auto marker = Swap32(static_cast<std::uint32_t>(HexToInt(record.substr(p - 1, 8))));
    // A record whose marker is 1 keeps its first k bytes in the ChargePoint.
    if (marker == 1) ok = WriteEEPROM(UnitAddr, SwVer, EEAddr + i * r + k, r - k, record.substr(2 * k)) && ok;
    else ok = WriteEEPROM(UnitAddr, SwVer, EEAddr + i * r, r, record) && ok;
    EEData.remove_prefix(recordDigits);
  }
  return ok;
}

bool RestartSequence(TComKelvane& link, const std::function<void()>& step) {
  link.Pause(TComKelvane::kRestartPauseMs);
  link.ResetConnectors(csstHard);
  link.WaitReplyDone();
  if (step) step();
  link.Pause(TComKelvane::kRestartPauseMs);
  link.ResetConnectors(csstHard);
  link.WaitReplyDone();
  if (step) step();
  link.Pause(TComKelvane::kRestartPauseMs);
  link.ResetAll(csstHard);
  link.WaitReplyDone();
  const bool acknowledged = link.ReplyReceived();
  if (step) step();
  return acknowledged;
}

}  // namespace kelvane
