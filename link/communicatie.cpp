#include "link/communicatie.h"

#include <algorithm>

#include "link/conversie.h"
#include "link/frame.h"

namespace kelvane {

bool CancelRequested = false;

namespace {

using frame::kBroadcast;
using frame::kChargePoint;

constexpr std::int64_t k16BitLimit = 0x10000;  // first address the 16-bit commands cannot reach

// Block sizes in bytes per frame.
constexpr int kLmOldEeprom = 31;     // LM adapter, firmware below 256, reads and writes
constexpr int kLmNewRead = 51;       // LM adapter, 256 and above, 32-bit reads
constexpr int kLmNewWrite = 50;      // LM adapter, 256 and above, 32-bit writes
constexpr int kLmOldFlash = 32;
constexpr int kLmNewFlash = 51;
constexpr int kStdOldEeprom = 21;    // standard adapter, firmware below 256
constexpr int kStdNew16 = 22;        // standard adapter, 256 and above, below 0x10000
constexpr int kStdNew32 = 20;        // standard adapter, 256 and above, from 0x10000
constexpr int kStdFlash = 20;

constexpr int kNewFirmware = 256;  // from this version on: 32-bit memory commands

// Data positions (0-based) of the memory digits in a read reply's data:
// the reply repeats the address and length fields first.
constexpr std::size_t kData16 = 6;
constexpr std::size_t kData32 = 10;

// Erase modes.
constexpr int kErasePieces16Below = 80;   // below: 16-bit erases of 33-byte pieces
constexpr int kErasePieces32Upto = 288;   // 256..288: 32-bit erases of 65-byte pieces
constexpr int kEraseLongTimeOutMs = 20000;
constexpr int kEraseLongTimeOutNewMs = 30000;
constexpr int kErase16Retries = 22;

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

std::string Hex(std::int64_t value, std::uint8_t code) { return IntToHexWidth(value, code); }

bool AllHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

// 1-based, inclusive character range of a text, as the record tables give it.
std::string_view Chars(std::string_view s, std::size_t from, std::size_t to) { return s.substr(from - 1, to - from + 1); }

}  // namespace

std::u16string ChargeBoxFailedMessage(int unit) {
  return u"Communication with charge box " + Widen(std::to_string(unit)) + u" failed.\r\n\r\nCheck the connection.";
}

TComKelvane::TComKelvane(platform::EventLoop& loop, TUSB_HID_Control& hid, platform::Dialogs& dialogs)
    : loop_(loop), hid_(hid), dialogs_(dialogs) {
  hid_.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo,
                 [this](const std::string& data) { Ontvangst_Afhandeling(data); });

  ComBusFreeTimeOut = loop_.CreateTimer();
  ComBusFreeTimeOut->SetInterval(kBusFreeMs);
  ComBusFreeTimeOut->SetHandler([this] { ComBusFreeTimeOutTimer(); });
  ComBusFreeTimeOut->SetEnabled(true);
  ComBusUsed = true;  // the bus counts as busy for the first 100 ms

  ComReplyTimeOut = loop_.CreateTimer();
  ComReplyTimeOut->SetInterval(kReplyTimeOutMs);
  ComReplyTimeOut->SetHandler([this] { ComReplyTimeOutTimer(); });

  onehundredsecondtimer = loop_.CreateTimer();
  onehundredsecondtimer->SetInterval(kTickMs);
  onehundredsecondtimer->SetHandler([this] { TimeonehundredSecond = 1; });
  onehundredsecondtimer->SetEnabled(true);
}

TComKelvane::~TComKelvane() = default;

bool TComKelvane::IsLMAdapter() const {
  return hid_.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo) == kLMProductName;
}

// ---------------------------------------------------------------------------
// The engine

void TComKelvane::Issue(int destination, int command, std::string_view fields, std::string_view replyHeader,
                        int retries) {
  DataSend = frame::RequestFrame(destination, command, fields);
  // The wait is armed before the first piece goes out, so that a fast reply
  // is never missed.
  ComReplyHeader = std::string(replyHeader);
  ComReplyReceived = false;
  ComWaitForReply = true;
  ComReplyTimeOut->SetEnabled(true);  // an already running period is not restarted
  ComRetryCount = retries;
  SendFrame();
}

void TComKelvane::IssueNoReply(int destination, int command, std::string_view fields) {
  DataSend = frame::RequestFrame(destination, command, fields);
  SendFrame();
}

void TComKelvane::AwaitMessage(std::string_view header) {
  ComMessageHeader = std::string(header);
  ComMessageReceived = false;
  ComWaitForMessage = true;
}

void TComKelvane::SendFrame() {
  if (CancelRequested) return;
  std::string_view rest = DataSend;
  ++framesSent_;
  while (!rest.empty()) {
    const std::size_t n = std::min(rest.size(), kReportPiece);
    hid_.Write(kAdapterSerialNo, 0, rest.substr(0, n));
    rest.remove_prefix(n);
  }
}

void TComKelvane::Ontvangst_Afhandeling(const std::string& DataIn) {
  ComBusFreeTimeOut->SetEnabled(false);
  ComBusUsed = true;
  ComBusFreeTimeOut->SetEnabled(true);

  // An input report is a piece of a frame followed by zero padding.  No
  // frame holds a NUL, so the padding is left out: a frame split over
  // several reports then joins without gaps.
  ComDataReceived.append(DataIn, 0, DataIn.find('\0'));
  if (ComDataReceived.find(frame::kEtx) == std::string::npos) {
    if (ComDataReceived.size() > kMaxReceiveBuffer) ComDataReceived.clear();
    return;
  }
  // Everything up to here, also what came after the first ETX, is one candidate.
  std::string candidate;
  candidate.swap(ComDataReceived);
  if (!frame::CheckFrame(candidate)) return;
  frame::TrimFrame(candidate);

  if (ComWaitForReply && frame::MatchesHeader(candidate, ComReplyHeader)) {
    ComReplyData = frame::FrameData(candidate);
    ComReplyHeader.clear();
    ComReplyReceived = true;
    ComWaitForReply = false;
    ComReplyTimeOut->SetEnabled(false);
    // After its reply the bus counts as free at once.
    ComBusFreeTimeOut->SetEnabled(false);
    ComBusUsed = false;
  }
  if (ComWaitForMessage && frame::MatchesHeader(candidate, ComMessageHeader)) {
    ComMessageData = frame::FrameData(candidate);
    ComMessageHeader.clear();
    ComMessageReceived = true;
    ComWaitForMessage = false;
  }
  for (FlagEntry& f : ComMessageFlags)
    if (f.frame == candidate) {
      f.received = true;
      break;
    }
}

void TComKelvane::ComReplyTimeOutTimer() {
  ComReplyTimeOut->SetEnabled(false);
  if (ComRetryCount > 0) {
    --ComRetryCount;
    ++retries_;
    SendFrame();
    ComReplyTimeOut->SetEnabled(true);
    return;
  }
  ComReplyData.clear();
  ComReplyHeader.clear();
  ComReplyReceived = false;
  ComWaitForReply = false;
}

void TComKelvane::ComBusFreeTimeOutTimer() {
  ComBusFreeTimeOut->SetEnabled(false);
  ComBusUsed = false;
}

void TComKelvane::WaitBusQuiet() {
  loop_.WaitUntil([this] { return !ComBusUsed; });
}

void TComKelvane::WaitReplyDone() {
  loop_.WaitUntil([this] { return !ComWaitForReply; });
}

void TComKelvane::Pause(int ms) { loop_.SleepMs(ms); }

void TComKelvane::StepProgress() {
  if (pCom_ProgressBar != nullptr) pCom_ProgressBar->StepIt();
}

std::optional<std::string> TComKelvane::ReplyMemory(std::size_t at, int bytes) const {
  // A reply too short to hold the memory digits, or holding anything but
  // hex digits, counts as no reply: it must never become station data.
  const std::size_t digits = 2 * static_cast<std::size_t>(bytes);
  if (!ComReplyReceived || ComReplyData.size() < at + digits || !AllHex(ComReplyData.substr(at, digits)))
    return std::nullopt;
  return ComReplyData.substr(at, digits);
}

void TComKelvane::ShowError(std::u16string_view text) {
  dialogs_.Message(platform::DialogKind::Error, platform::DialogButtons::Ok, text);
}

// ---------------------------------------------------------------------------
// Station memory commands

TComKelvane::Block TComKelvane::ChooseBlock(Transfer kind, int SwVer, std::int64_t address) const {
  const bool lm = IsLMAdapter();
  const bool newFw = SwVer >= kNewFirmware;
  const Width width = newFw ? Width::Bits32 : Width::Bits16;
  if (kind == Transfer::FlashRead) return {lm ? (newFw ? kLmNewFlash : kLmOldFlash) : kStdFlash, Width::Bits32};
  if (lm) {
    if (!newFw) return {kLmOldEeprom, width};
    return {kind == Transfer::EepromRead ? kLmNewRead : kLmNewWrite, width};
  }
  if (!newFw) return {kStdOldEeprom, width};
  // The standard adapter's reports hold 22 bytes with 16-bit addressing but
  // only 20 with 32-bit; it switches per frame at the 16-bit limit.
  return address < k16BitLimit ? Block{kStdNew16, Width::Bits16} : Block{kStdNew32, Width::Bits32};
}

int TComKelvane::FrameCount(Transfer kind, int SwVer, std::int64_t address, int length) const {
  int frames = 0;
  for (std::int64_t end = address + length; address < end; ++frames)
    address += std::min<std::int64_t>(ChooseBlock(kind, SwVer, address).bytes, end - address);
  return frames;
}

void TComKelvane::ReadEEPROM16(int UnitAddr, std::int64_t EEAddr, int EELen) {
  const std::string fields = Hex(EEAddr, kHex4) + Hex(EELen, kHex2);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kReadEeprom16, fields);
  else Issue(UnitAddr, cmd::kReadEeprom16, fields, frame::ReplyHeader(UnitAddr, cmd::kReadEeprom16, fields), 2);
}

void TComKelvane::ReadEEPROM32(int UnitAddr, std::int64_t EEAddr, int EELen) {
  const std::string fields = Hex(EEAddr, kHex8) + Hex(EELen, kHex2);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kReadEeprom32, fields);
  else Issue(UnitAddr, cmd::kReadEeprom32, fields, frame::ReplyHeader(UnitAddr, cmd::kReadEeprom32, fields), 2);
}

void TComKelvane::WriteEEPROM16(int UnitAddr, std::int64_t EEAddr, int EELen, std::string_view EEData) {
  const std::string echo = Hex(EEAddr, kHex4) + Hex(EELen, kHex2);
  const std::string fields = echo + std::string(EEData);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kWriteEeprom16, fields);
  else Issue(UnitAddr, cmd::kWriteEeprom16, fields, frame::ReplyHeader(UnitAddr, cmd::kWriteEeprom16, echo), 2);
}

void TComKelvane::WriteEEPROM32(int UnitAddr, std::int64_t EEAddr, int EELen, std::string_view EEData) {
  const std::string echo = Hex(EEAddr, kHex8) + Hex(EELen, kHex2);
  const std::string fields = echo + std::string(EEData);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kWriteEeprom32, fields);
  else Issue(UnitAddr, cmd::kWriteEeprom32, fields, frame::ReplyHeader(UnitAddr, cmd::kWriteEeprom32, echo), 2);
}

void TComKelvane::EraseEEPROM16(int UnitAddr, std::int64_t EEAddr, std::int64_t EELen) {
  const std::string fields = Hex(EEAddr, kHex4) + Hex(EEAddr + EELen, kHex4);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kEraseEeprom16, fields);
  else Issue(UnitAddr, cmd::kEraseEeprom16, fields, frame::ReplyHeader(UnitAddr, cmd::kEraseEeprom16), kErase16Retries);
}

void TComKelvane::EraseEEPROM32(int UnitAddr, std::int64_t EEAddr, std::int64_t EELen) {
  const std::string fields = Hex(EEAddr, kHex8) + Hex(EEAddr + EELen, kHex8);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kEraseEeprom32, fields);
  else Issue(UnitAddr, cmd::kEraseEeprom32, fields, frame::ReplyHeader(UnitAddr, cmd::kEraseEeprom32), 2);
}

std::string TComKelvane::ReadEEPROM(int UnitAddr, int SwVer, std::int64_t EEAddr, int EELen) {
  std::string result;
  const std::int64_t end = EEAddr + EELen;
  WaitBusQuiet();
  while (EEAddr < end) {
    const Block block = ChooseBlock(Transfer::EepromRead, SwVer, EEAddr);
    const int n = static_cast<int>(std::min<std::int64_t>(block.bytes, end - EEAddr));
    if (block.width == Width::Bits16) ReadEEPROM16(UnitAddr, EEAddr, n);
    else ReadEEPROM32(UnitAddr, EEAddr, n);
    WaitReplyDone();
    const auto memory = ReplyMemory(block.width == Width::Bits16 ? kData16 : kData32, n);
    if (!memory) {
      ShowError(UnitAddr == kChargePoint ? std::u16string(kStationFailedMessage) : ChargeBoxFailedMessage(UnitAddr));
      return {};
    }
    result += *memory;
    StepProgress();
    EEAddr += n;
    if (CancelRequested) return {};
  }
  return result;
}

bool TComKelvane::WriteEEPROM(int UnitAddr, int SwVer, std::int64_t EEAddr, int EELen, std::string_view EEData) {
  // Data that do not cover the range, or are no hex text, would make the
  // station store something other than meant: nothing is sent.
  if (EELen > 0 && (EEData.size() < 2 * static_cast<std::size_t>(EELen) ||
                    !AllHex(EEData.substr(0, 2 * static_cast<std::size_t>(EELen)))))
    return false;
  const std::int64_t end = EEAddr + EELen;
  WaitBusQuiet();
  while (EEAddr < end) {
    const Block block = ChooseBlock(Transfer::EepromWrite, SwVer, EEAddr);
    const int n = static_cast<int>(std::min<std::int64_t>(block.bytes, end - EEAddr));
    const std::string_view digits = EEData.substr(0, 2 * static_cast<std::size_t>(n));
    if (block.width == Width::Bits16) WriteEEPROM16(UnitAddr, EEAddr, n, digits);
    else WriteEEPROM32(UnitAddr, EEAddr, n, digits);
    if (UnitAddr != kBroadcast) {
      WaitReplyDone();
      if (!ComReplyReceived) {
        ShowError(kStationFailedMessage);
        return false;
      }
    }
    EEAddr += n;
    EEData.remove_prefix(digits.size());
    StepProgress();
  }
  return true;
}

bool TComKelvane::EraseEEPROM(int /*UnitAddr: erasing is always done in the ChargePoint*/, int SwVer,
                              std::int64_t EEAddr, std::int64_t eeEnd) {
  WaitReplyDone();
  const bool pieces16 = SwVer < kErasePieces16Below;
  const bool pieces32 = SwVer >= kNewFirmware && SwVer <= kErasePieces32Upto;
  if (pieces16 || pieces32) {
    // A piece covers a to a + 32 (a + 64); the next one starts one further.
    const std::int64_t span = pieces16 ? 32 : 64;
    while (eeEnd - EEAddr > 0) {
      const std::int64_t length = EEAddr < eeEnd - span ? span : eeEnd - EEAddr;
      if (pieces16) EraseEEPROM16(kChargePoint, EEAddr, length);
      else EraseEEPROM32(kChargePoint, EEAddr, length);
      EEAddr = EEAddr < eeEnd - span ? EEAddr + span + 1 : eeEnd;
      WaitReplyDone();
      if (!ComReplyReceived) {
        ShowError(kStationFailedMessage);
        return false;
      }
      StepProgress();
    }
    return true;
  }

  // One long erase of the whole range; the station needs up to 20 (30) s.
  ComReplyTimeOut->SetInterval(SwVer >= 1024 ? kEraseLongTimeOutNewMs : kEraseLongTimeOutMs);
  if (SwVer < kNewFirmware) EraseEEPROM16(kChargePoint, EEAddr, eeEnd - EEAddr);
  else EraseEEPROM32(kChargePoint, EEAddr, eeEnd - EEAddr);
  while (ComWaitForReply) {
    loop_.WaitUntil([this] { return !ComWaitForReply || TimeonehundredSecond == 1; });
    if (TimeonehundredSecond == 1) {
      TimeonehundredSecond = 0;
      if (pCom_ProgressBar != nullptr && pCom_ProgressBar->Position() < pCom_ProgressBar->Max() - 2)
        pCom_ProgressBar->StepIt();
    }
  }
  ComReplyTimeOut->SetInterval(kReplyTimeOutMs);
  if (!ComReplyReceived) {
    ShowError(kStationFailedMessage);
    return false;
  }
  if (pCom_ProgressBar != nullptr) pCom_ProgressBar->SetPosition(pCom_ProgressBar->Max() - 2);
  return true;
}

std::string TComKelvane::ReadFlash(int UnitAddr, int SwVer, std::int64_t FlsAddr, int FlsLen) {
  std::string result;
  const std::int64_t end = FlsAddr + FlsLen;
  WaitBusQuiet();
  while (FlsAddr < end) {
    const int n = static_cast<int>(
        std::min<std::int64_t>(ChooseBlock(Transfer::FlashRead, SwVer, FlsAddr).bytes, end - FlsAddr));
    const std::string fields = Hex(FlsAddr, kHex8) + Hex(n, kHex2);
    // The flash frame always goes to the ChargePoint; the unit only decides
    // whether a reply is awaited.
    if (UnitAddr == kBroadcast) {
      IssueNoReply(kChargePoint, cmd::kReadFlash, fields);
    } else {
      Issue(kChargePoint, cmd::kReadFlash, fields, frame::ReplyHeader(kChargePoint, cmd::kReadFlash, fields), 2);
      WaitReplyDone();
      const auto memory = ReplyMemory(kData32, n);
      if (!memory) {
        ShowError(kStationFailedMessage);
        return {};
      }
      result += *memory;
    }
    StepProgress();
    FlsAddr += n;
    if (CancelRequested) return {};
  }
  return result;
}

void TComKelvane::ProgressEEPROMLength(int SwVer, std::int64_t EEAddr, int EELen, bool EERead) {
  if (pCom_ProgressBar == nullptr) return;
  pCom_ProgressBar->SetMax(pCom_ProgressBar->Max() +
                           FrameCount(EERead ? Transfer::EepromRead : Transfer::EepromWrite, SwVer, EEAddr, EELen));
}

void TComKelvane::ProgressFlashLength(int SwVer, std::int64_t FlsAddr, int FlsLen, bool /*FlsRead*/) {
  if (pCom_ProgressBar == nullptr) return;
  pCom_ProgressBar->SetMax(pCom_ProgressBar->Max() + FrameCount(Transfer::FlashRead, SwVer, FlsAddr, FlsLen));
}

// ---------------------------------------------------------------------------
// Connector bus commands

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

// ---------------------------------------------------------------------------
// Firmware commands

std::uint32_t TComKelvane::GetFirmwareVersions(bool errormsg) {
  WaitBusQuiet();
  Issue(kChargePoint, cmd::kFirmwareVersions, "", frame::ReplyHeader(kChargePoint, cmd::kFirmwareVersions),
        errormsg ? 2 : 1);
  loop_.WaitUntil([this] { return !ComWaitForReply || CancelRequested; });
  if (CancelRequested) ComRetryCount = 0;
  if (ComReplyReceived && !ComWaitForReply) return static_cast<std::uint32_t>(HexToInt(ComReplyData.substr(0, 4)));
  if (errormsg) ShowError(kStationFailedMessage);
  return 0;
}

std::uint32_t TComKelvane::GetFirmwareVersionconn() {
  WaitBusQuiet();
  Issue(kChargePoint, cmd::kFirmwareVersions, "", frame::ReplyHeader(kChargePoint, cmd::kFirmwareVersions), 2);
  WaitReplyDone();
  if (ComReplyReceived && ComReplyData.size() >= 8) return static_cast<std::uint32_t>(HexToInt(Chars(ComReplyData, 5, 8)));
  ShowError(kStationFailedMessage);
  return 0;
}

std::u16string TComKelvane::GetFirmwareVersionBuildnr(int swVersion) {
  WaitBusQuiet();
  int command = 0;
  if ((swVersion >= 320 && swVersion <= 1023) || swVersion >= 1061) command = cmd::kFirmwareVersions;
  else if ((swVersion >= 311 && swVersion <= 319) || (swVersion >= 1024 && swVersion <= 1060)) command = cmd::kBuildText;
  else return {};

  Issue(kChargePoint, command, "", frame::ReplyHeader(kChargePoint, command), 2);
  WaitReplyDone();
  if (!ComReplyReceived) {
    ShowError(kStationFailedMessage);
    return {};
  }
  if (command == cmd::kFirmwareVersions) {
    if (ComReplyData.size() < 10) return {};
    return Widen(std::to_string(HexToInt(Chars(ComReplyData, 9, 10))));
  }
  // The build text: from character 16 up to the first ".".
  const std::size_t dot = ComReplyData.find('.');
  if (dot == std::string::npos || dot < 15) return {};
  return Widen(ComReplyData.substr(15, dot - 15));
}

void TComKelvane::WriteFirmwareInfo(int swVersion, int FWType, std::uint32_t FWAddr) {
  const std::string fields = Hex(FWType, kHex2) + Hex(FWAddr, kHex8);
  // Firmware 1024..1060 answers with a station message instead of a reply.
  if (swVersion >= 1024 && swVersion <= 1060) IssueNoReply(kChargePoint, cmd::kFirmwareInfo, fields);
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
