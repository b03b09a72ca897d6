// Station memory commands: EEPROM and flash of the ChargePoint and of the
// ChargeBoxes, read, written and erased in blocks sized for the adapter kind
// and the firmware generation, with the progress accounting that follows
// the same rule.
#include <algorithm>

#include "link/communicatie.h"
#include "link/communicatie_internal.h"
#include "core/addressrange.h"
#include "core/generations.h"

namespace kelvane {
using namespace detail;

namespace {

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

// Data positions (0-based) of the memory digits in a read reply's data:
// the reply repeats the address and length fields first.
constexpr std::size_t kData16 = 6;
constexpr std::size_t kData32 = 10;

// Erases: pieces of 33 bytes (16-bit) or 65 bytes (32-bit), or one long
// erase whose reply takes up to 20 s (30 s from generation C).
constexpr int kErasePiece16 = 32;  // a piece covers a to a + 32
constexpr int kErasePiece32 = 64;
constexpr int kEraseLongTimeOutMs = 20000;
constexpr int kEraseLongTimeOutNewMs = 30000;
constexpr int kErase16Retries = 22;

}  // namespace

TComKelvane::Block TComKelvane::ChooseBlock(Transfer kind, int SwVer, std::int64_t address) const {
  const bool lm = IsLMAdapter();
  const bool newFw = SwVer >= gen::kFirstB;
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

bool TComKelvane::Addressable(Transfer kind, int SwVer, std::int64_t address, std::int64_t length) const {
  if (address < 0 || length < 0) return false;
  if (length == 0) return true;  // nothing is sent
  // The standard adapter's 16-bit frames from firmware 256 on start below
  // 0x10000 by ChooseBlock's rule; the range as a whole needs the reach of
  // the widest command the transfer uses.
  const AddressWidth width = kind == Transfer::FlashRead ? AddressWidth::Bits32 : EepromWidth(SwVer);
  return WithinReach({static_cast<std::uint64_t>(address), static_cast<std::uint64_t>(length)}, width);
}

int TComKelvane::FrameCount(Transfer kind, int SwVer, std::int64_t address, int length) const {
  if (!Addressable(kind, SwVer, address, length)) return 0;  // such a transfer sends nothing
  int frames = 0;
  for (std::int64_t end = address + length; address < end; ++frames)
    address += std::min<std::int64_t>(ChooseBlock(kind, SwVer, address).bytes, end - address);
  return frames;
}

void TComKelvane::ReadEEPROM16(int UnitAddr, std::int64_t EEAddr, int EELen) {
  const std::string fields = Hex(EEAddr, kHex4) + Hex(EELen, kHex2);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kReadEeprom16, fields);
  else
    Issue(UnitAddr, cmd::kReadEeprom16, fields, frame::ReplyHeader(UnitAddr, cmd::kReadEeprom16, fields), 2,
          kData16 + 2 * static_cast<std::size_t>(EELen));
}

void TComKelvane::ReadEEPROM32(int UnitAddr, std::int64_t EEAddr, int EELen) {
  const std::string fields = Hex(EEAddr, kHex8) + Hex(EELen, kHex2);
  if (UnitAddr == kBroadcast) IssueNoReply(UnitAddr, cmd::kReadEeprom32, fields);
  else
    Issue(UnitAddr, cmd::kReadEeprom32, fields, frame::ReplyHeader(UnitAddr, cmd::kReadEeprom32, fields), 2,
          kData32 + 2 * static_cast<std::size_t>(EELen));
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
  // A range the unit's commands cannot name would be read from another
  // place (the address cut to its low digits): nothing is sent.  The
  // callers refuse such ranges with their own message first.
  if (!Addressable(Transfer::EepromRead, SwVer, EEAddr, EELen)) return {};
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
                    !IsHexText(EEData.substr(0, 2 * static_cast<std::size_t>(EELen)))))
    return false;
  if (!Addressable(Transfer::EepromWrite, SwVer, EEAddr, EELen)) return false;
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
  // Both ends travel as address fields of the erase command.
  const AddressWidth width = EepromWidth(SwVer);
  if (EEAddr < 0 || eeEnd < 0 || !WithinReach({static_cast<std::uint64_t>(EEAddr), 1}, width) ||
      !WithinReach({static_cast<std::uint64_t>(eeEnd), 1}, width))
    return false;
  WaitReplyDone();
  const bool pieces16 = SwVer < gen::kErasePieces16Below;
  const bool pieces32 = gen::kErasePieces32.Contains(SwVer);
  if (pieces16 || pieces32) {
    // A piece covers a to a + 32 (a + 64); the next one starts one further.
    const std::int64_t span = pieces16 ? kErasePiece16 : kErasePiece32;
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
  ComReplyTimeOut->SetInterval(SwVer >= gen::kFirstC ? kEraseLongTimeOutNewMs : kEraseLongTimeOutMs);
  if (SwVer < gen::kFirstB) EraseEEPROM16(kChargePoint, EEAddr, eeEnd - EEAddr);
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
  if (!Addressable(Transfer::FlashRead, SwVer, FlsAddr, FlsLen)) return {};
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
      Issue(kChargePoint, cmd::kReadFlash, fields, frame::ReplyHeader(kChargePoint, cmd::kReadFlash, fields), 2,
            kData32 + 2 * static_cast<std::size_t>(n));
      // A cancel ends the wait for the frame in progress: while it is set
      // nothing is retransmitted, so a lost reply would otherwise hold the
      // read for its whole time-out and then report a failed connection.
      loop_.WaitUntil([this] { return !ComWaitForReply || CancelRequested; });
      if (CancelRequested && !ComReplyReceived) {
        ComRetryCount = 0;  // the time-out ends the wait without sending again
        return {};
      }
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

}  // namespace kelvane
