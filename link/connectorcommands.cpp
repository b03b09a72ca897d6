// Connector bus commands: the ChargeBox configuration (command and memory
// forms), card-reader identities, bus addresses and the resets.
#include <optional>

#include "link/communicatie.h"
#include "link/communicatie_internal.h"
#include "core/conlayout.h"
#include "core/generations.h"

namespace kelvane {
using namespace detail;
using namespace conlayout;

namespace {

constexpr int kCcidLength = 18;
constexpr int kCcidFailedLength = 60;  // the zeros a CCID read without an answer gives

// The update's kind for a ChargePoint of generation B: its connector table
// entries are read at the class B positions, every other kind's at the
// class A positions.
constexpr int kUpdateModuleClassB = 3;

const char* const kConConfigMasks[] = {"287FFFFF", "0000107F", "2823F781", "00001001",
                                       "28001001", "005C087E", "0000007E"};

bool UsesConfigCommand(bool lmAdapter, int boxVersion) {
  return lmAdapter && boxVersion >= gen::kBoxConfigCommandFrom;
}

}  // namespace

void TComKelvane::ReadConTable(int ConNr, int Module) {
  const ConTable& table = Module == kUpdateModuleClassB ? kConTableB : kConTableA;
  ReadEEPROM16(kChargePoint, table.EntryAddress(ConNr), kConTableHeadLength);
}

std::string TComKelvane::ReadConConfig(int ConIndex, int swVersion) {
  const std::string failed(kConTextLength, '0');
  if (UsesConfigCommand(IsLMAdapter(), swVersion)) {
    Issue(ConIndex, cmd::kReadConConfig, "", frame::ReplyHeader(ConIndex, cmd::kReadConConfig), 1);
    WaitReplyDone();
    std::optional<std::string> text;
    if (ComReplyReceived) text = ConTextFromAnswer(ComReplyData);
    if (!text) {
      ShowFailure(platform::DialogKind::Warning, ChargeBoxFailedMessage(ConIndex));
      return failed;
    }
    return *text;
  }

  // The ChargeBox's EEPROM record, read with the block sizes of old firmware.
  platform::ProgressBar* bar = pCom_ProgressBar;
  pCom_ProgressBar = nullptr;
  const std::string e = ReadEEPROM(ConIndex, 0, kBoxRecordAddress, kBoxRecordLength);
  pCom_ProgressBar = bar;
  return ConTextFromRecord(e).value_or(failed);
}

bool TComKelvane::WriteConConfig(int ConIndex, std::string_view ConData, int send_request, int swVersion) {
  if (!UsesConfigCommand(IsLMAdapter(), swVersion)) {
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
  const std::string header = version == gen::kBoxCcidToChargePoint
                                 ? Hex(kChargePoint, kHex2) + Hex(ConIndex, kHex2) + Hex(cmd::kReadCCID, kHex2)
                                 : frame::ReplyHeader(ConIndex, cmd::kReadCCID);
  Issue(ConIndex, cmd::kReadCCID, "", header, 2);
  WaitReplyDone();
  if (!ComReplyReceived || ComReplyData.size() < static_cast<std::size_t>(kCcidLength))
    return std::string(kCcidFailedLength, '0');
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
  if (gen::kBoxAnnouncesNewAddress.Contains(version)) {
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
  // The list is the ChargePoint's connector table: records of the table's
  // entry length; the serial of each further record says whether it is
  // written whole.
  const ConTable& table = ConTableFor(SwVer);
  const int r = static_cast<int>(table.entryLength);
  const int k = static_cast<int>(table.keptPrefix);
  const std::size_t recordDigits = 2 * static_cast<std::size_t>(r);

  if (EEData.size() < recordDigits) return false;
  bool ok = WriteEEPROM(UnitAddr, SwVer, EEAddr, r, EEData.substr(0, recordDigits));
  EEData.remove_prefix(recordDigits);
  for (int i = 1; i < conListCount; ++i) {
    if (EEData.size() < recordDigits) return false;  // fewer records than connectors: never write past the data
    const std::string_view record = EEData.substr(0, recordDigits);
    const auto serial = Swap32(static_cast<std::uint32_t>(HexToInt(record.substr(2 * table.serialAt, 8))));
    // A position whose box is not known yet (serial 1) keeps its first k
    // bytes in the ChargePoint.
    if (serial == 1) ok = WriteEEPROM(UnitAddr, SwVer, EEAddr + i * r + k, r - k, record.substr(2 * k)) && ok;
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
