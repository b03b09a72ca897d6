// Communicatie: TComKelvane, the tool's one link to the installation, and
// the station commands.
//
// The engine is strictly one request at a time and runs in the
// user-interface thread.  A command builds its request frame into DataSend,
// marks the reply it awaits (header, retries), and sends; the caller then
// waits - delivering events - until the wait ends.  The transport hands every
// input report to Ontvangst_Afhandeling; the three timers fire as events:
//
//   ComBusFreeTimeOut (100 ms)  the bus counts as busy for 100 ms after any
//                               received data, and free at once after a reply
//   ComReplyTimeOut (1000 ms)   retransmits the request, or gives up when its
//                               retries are used: N retries = at most N + 1
//                               transmissions and (N + 1) x 1000 ms of waiting
//   onehundredsecondtimer       sets TimeonehundredSecond every 100 ms
//
// Reply wait: idle -> awaiting (request issued) -> received (a valid frame
// whose characters from position 2 begin with the expected header) or
// failed (retries used up).  Station messages (awaited without a request)
// and flag frames (compared whole) are matched independently.
//
// Example exchange, reading 32 bytes at 0x0040 of the ChargePoint:
//   tool  -> STX 80FDF00040208E7A ETX FF            (expects FD80F0004020)
//   bus   <- STX FD80F0004020<64 hex digits><check> ETX FF
//   ReplyData = "004020" + the 64 memory digits (data position 7 on).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/usbhidctrl.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progress.h"

namespace kelvane {

// Station status words; the tool sends only the hard reset type.
enum TCSStatus : int {
  csstOnbekend = 0,
  csstHard = 12,
};

// Set by the diagnostics Cancel button: while set nothing is sent, and long
// reads stop after the frame in progress.
extern bool CancelRequested;

// The adapter: vendor, product and serial of the USB-to-station cable, and
// the product string of the kind that carries longer frames.
inline constexpr std::uint16_t kAdapterVid = 0x04D8;
inline constexpr std::uint16_t kAdapterPid = 0x003F;
inline constexpr std::u16string_view kAdapterSerialNo = u"QBX-130212";
inline constexpr std::u16string_view kLMProductName = u"AMPLIQ USB-to-Kelvane-LM";

// The messages of a link that got no answer.
inline constexpr std::u16string_view kStationFailedMessage =
    u"Communication with the charge station failed.\r\n\r\nCheck the connection and retry.";
std::u16string ChargeBoxFailedMessage(int unit);

// Command codes.
namespace cmd {
inline constexpr int kReadEeprom16 = 0xF0;
inline constexpr int kWriteEeprom16 = 0xF1;
inline constexpr int kEraseEeprom16 = 0xF2;
inline constexpr int kReadFlash = 0xF3;
inline constexpr int kEraseLocFlash = 0xF5;
inline constexpr int kWriteLocFlashRaw = 0xF7;
inline constexpr int kReadEeprom32 = 0xF8;
inline constexpr int kWriteEeprom32 = 0xF9;
inline constexpr int kEraseEeprom32 = 0xFA;
inline constexpr int kResetAll = 0xFB;
inline constexpr int kFirmwareVersions = 0xEB;
inline constexpr int kFirmwareInfo = 0xEC;
inline constexpr int kBuildText = 0x40;
inline constexpr int kChangeAdress = 0x11;
inline constexpr int kReadConConfig = 0x33;
inline constexpr int kWriteConConfig = 0x34;
inline constexpr int kResetConnectors = 0x35;
inline constexpr int kReadCCID = 0x43;
inline constexpr int kAddressAnnounce = 0x6A;
}  // namespace cmd

class TComKelvane {
 public:
  // Intervals of the engine's timers, ms.
  static constexpr int kBusFreeMs = 100;
  static constexpr int kReplyTimeOutMs = 1000;
  static constexpr int kTickMs = 100;
  // Characters of a frame that fit one output report of the adapter.
  static constexpr std::size_t kReportPiece = 63;
  // The receive buffer never holds more than this without an ETX; beyond it
  // the bytes are garbage (a frame is at most a few hundred characters) and
  // are dropped, so that a device sending endless data cannot exhaust memory.
  static constexpr std::size_t kMaxReceiveBuffer = 1024;
  // The pause between the resets of the restart sequence, ms.
  static constexpr int kRestartPauseMs = 100;

  // Registers the adapter with the transport (Create).
  TComKelvane(platform::EventLoop& loop, TUSB_HID_Control& hid, platform::Dialogs& dialogs);
  ~TComKelvane();
  TComKelvane(const TComKelvane&) = delete;
  TComKelvane& operator=(const TComKelvane&) = delete;

  // ---- State the pages read -------------------------------------------------
  bool BusUsed() const { return ComBusUsed; }
  const std::string& ReplyData() const { return ComReplyData; }
  bool ReplyReceived() const { return ComReplyReceived; }
  bool WaitForReply() const { return ComWaitForReply; }
  const std::string& MessageData() const { return ComMessageData; }
  bool MessageReceived() const { return ComMessageReceived; }
  bool WaitForMessage() const { return ComWaitForMessage; }
  // Attaches the progress bar of the running action (nullptr detaches).
  void ComProgressBar(platform::ProgressBar* bar) { pCom_ProgressBar = bar; }
  platform::ProgressBar* ProgressBarAttached() const { return pCom_ProgressBar; }

  // Set to 1 every 100 ms; a consumer that uses it sets it back to 0.
  int TimeonehundredSecond = 0;

  // The receiver of the adapter's input reports.
  void Ontvangst_Afhandeling(const std::string& DataIn);

  // ---- Waiting (delivering events meanwhile) -------------------------------
  void WaitBusQuiet();
  void WaitReplyDone();
  void Pause(int ms);  // a pause between frames, events not delivered
  platform::EventLoop& Loop() { return loop_; }
  TUSB_HID_Control& Transport() { return hid_; }
  platform::Dialogs& Dialogs() { return dialogs_; }

  // True when the adapter present is the kind that carries longer frames.
  bool IsLMAdapter() const;

  // ---- Station memory commands ---------------------------------------------
  std::string ReadEEPROM(int UnitAddr, int SwVer, std::int64_t EEAddr, int EELen);
  bool WriteEEPROM(int UnitAddr, int SwVer, std::int64_t EEAddr, int EELen, std::string_view EEData);
  bool EraseEEPROM(int UnitAddr, int SwVer, std::int64_t EEAddr, std::int64_t eeEnd);
  std::string ReadFlash(int UnitAddr, int SwVer, std::int64_t FlsAddr, int FlsLen);
  void ProgressEEPROMLength(int SwVer, std::int64_t EEAddr, int EELen, bool EERead);
  void ProgressFlashLength(int SwVer, std::int64_t FlsAddr, int FlsLen, bool FlsRead);

  // Single frames; they issue the request and return without waiting.
  void ReadEEPROM16(int UnitAddr, std::int64_t EEAddr, int EELen);
  void ReadEEPROM32(int UnitAddr, std::int64_t EEAddr, int EELen);
  void WriteEEPROM16(int UnitAddr, std::int64_t EEAddr, int EELen, std::string_view EEData);
  void WriteEEPROM32(int UnitAddr, std::int64_t EEAddr, int EELen, std::string_view EEData);
  void EraseEEPROM16(int UnitAddr, std::int64_t EEAddr, std::int64_t EELen);
  void EraseEEPROM32(int UnitAddr, std::int64_t EEAddr, std::int64_t EELen);

  // ---- Connector bus commands ----------------------------------------------
  void ReadConTable(int ConNr, int Module);
  std::string ReadConConfig(int ConIndex, int swVersion);
  bool WriteConConfig(int ConIndex, std::string_view ConData, int send_request, int swVersion);
  std::string ReadCCID(int ConIndex, int version);
  void ChangeAdress(std::uint32_t Serienr, int Adress, int version);
  void ResetAll(TCSStatus ReserType);
  void ResetConnectors(TCSStatus ReserType);
  // conListCount: the number of entries of the Connectors page's list.
  bool WriteConnectorList(int UnitAddr, int SwVer, std::int64_t EEAddr, int EELen, std::string_view EEData,
                          int conListCount);

  // ---- Firmware commands ---------------------------------------------------
  std::uint32_t GetFirmwareVersions(bool errormsg);
  std::uint32_t GetFirmwareVersionconn();
  std::u16string GetFirmwareVersionBuildnr(int swVersion);
  void WriteFirmwareInfo(int swVersion, int FWType, std::uint32_t FWAddr);
  void EraseLocFlash(std::uint32_t SFAddr, int SFBlock);
  void WriteLocFlashRaw(std::uint32_t SFAddr, std::string_view SFData);
  void GetFirmwareStart();
  void GetFirmwareData();
  void GetFirmwareInfo();
  void GetFirmwareStatus();
  void GetFirmwareAfgerond();
  void FlagFirmwareCBEnable();
  void FlagFirmwareCPEnable();
  int FlagFirmwareCBCheck() const;
  int FlagFirmwareCPCheck() const;
  void FlagFirmwareCBClear(int check_id);
  void FlagFirmwareCBDisable();
  void FlagFirmwareCPDisable();

  // ---- Counters (the command line's --stats) -------------------------------
  long long FramesSent() const { return framesSent_; }
  long long Retries() const { return retries_; }
  // The time spent in the pauses the protocol mandates, microseconds: Pause,
  // waiting out the bus's busy time before a request, and leaving the bus
  // to the units after a broadcast (one reply interval when nobody answers,
  // or until a box announces its new address).  None is the tool's own
  // time, so a benchmark leaves them out of it.
  long long PausedUs() const { return pausedUs_; }
  // The failure messages the link has shown: a caller that goes on after
  // one (a version printed before its build number failed) must still end
  // as failed.
  int FailuresShown() const { return failuresShown_; }

  // The request last built (tests).
  const std::string& LastRequest() const { return DataSend; }

 private:
  struct FlagEntry {
    std::string frame;  // STX + body + checksum + ETX
    int code;
    bool received = false;
  };
  enum class Width { Bits16, Bits32 };
  struct Block {
    int bytes;
    Width width;
  };
  enum class Transfer { EepromRead, EepromWrite, FlashRead };

  // replyData: the fewest data characters the reply must carry to be taken
  // (a read's echoed fields and its memory digits); a shorter one is
  // dropped like a corrupt frame.
  void Issue(int destination, int command, std::string_view fields, std::string_view replyHeader, int retries,
             std::size_t replyData = 0);
  void IssueNoReply(int destination, int command, std::string_view fields);
  void AwaitMessage(std::string_view header);
  void SendFrame();
  void ComReplyTimeOutTimer();
  void ComBusFreeTimeOutTimer();
  void StepProgress();
  // The memory digits of the matched read reply, or nothing when no reply
  // came or it cannot hold them.
  std::optional<std::string> ReplyMemory(std::size_t at, int bytes) const;
  void ShowError(std::u16string_view text);
  void ShowFailure(platform::DialogKind kind, std::u16string_view text);
  Block ChooseBlock(Transfer kind, int SwVer, std::int64_t address) const;
  // True when every frame of the transfer can name its address: the range
  // lies within the reach of the unit's commands (core/addressrange.h).
  bool Addressable(Transfer kind, int SwVer, std::int64_t address, std::int64_t length) const;
  int FrameCount(Transfer kind, int SwVer, std::int64_t address, int length) const;
  void FillFlags(std::initializer_list<std::pair<const char*, int>> bodies);
  int FirstFlag() const;

  platform::EventLoop& loop_;
  TUSB_HID_Control& hid_;
  platform::Dialogs& dialogs_;

  std::string ComReplyData;
  std::string ComReplyHeader;
  std::size_t ComReplyMinData = 0;  // data characters the awaited reply must at least carry
  bool ComReplyReceived = false;
  bool ComWaitForReply = false;
  int ComRetryCount = 0;
  std::string ComMessageData;
  std::string ComMessageHeader;
  bool ComMessageReceived = false;
  bool ComWaitForMessage = false;
  std::vector<FlagEntry> ComMessageFlags;
  bool ComBusUsed = false;
  std::unique_ptr<platform::Timer> ComBusFreeTimeOut;
  std::unique_ptr<platform::Timer> ComReplyTimeOut;
  std::unique_ptr<platform::Timer> onehundredsecondtimer;
  std::string ComDataReceived;
  platform::ProgressBar* pCom_ProgressBar = nullptr;
  std::string DataSend;

  long long framesSent_ = 0;
  long long retries_ = 0;
  long long pausedUs_ = 0;
  bool awaitingBroadcast_ = false;  // the request awaited went to every unit
  int failuresShown_ = 0;
};

// The restart that ends every programming action: a hard reset of the
// ChargeBoxes twice, 100 ms apart, then of the ChargePoint, each followed
// by a wait until no reply is awaited.  step runs after each of the three
// (the caller's progress).  True when the ChargePoint acknowledged its
// reset (the ChargeBoxes never answer the broadcast).
bool RestartSequence(TComKelvane& link, const std::function<void()>& step);

}  // namespace kelvane
