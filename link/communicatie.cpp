// The engine of TComKelvane: construction, sending, the receiver, the
// timers and the waits.  The command sets live in memorycommands.cpp,
// connectorcommands.cpp and firmwarecommands.cpp.
#include <algorithm>

#include "link/communicatie.h"
#include "link/communicatie_internal.h"

namespace kelvane {
using namespace detail;

bool CancelRequested = false;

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
                        int retries, std::size_t replyData) {
  DataSend = frame::RequestFrame(destination, command, fields);
  // The wait is armed before the first piece goes out, so that a fast reply
  // is never missed.
  ComReplyHeader = std::string(replyHeader);
  ComReplyMinData = replyData;
  ComReplyReceived = false;
  ComWaitForReply = true;
  ComReplyTimeOut->SetEnabled(true);  // an already running period is not restarted
  ComRetryCount = retries;
  awaitingBroadcast_ = destination == kBroadcast;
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
  const std::size_t etx = ComDataReceived.find(frame::kEtx);
  if (etx == std::string::npos) {
    if (ComDataReceived.size() > kMaxReceiveBuffer) ComDataReceived.clear();
    return;
  }
  // Everything up to here, also what came after the first ETX, leaves the
  // buffer.  The candidate is the frame that ends at that ETX, from the
  // last STX before it: what precedes that STX (the 0xFF tail of the last
  // reply when it came in a report of its own, the rest of a broken frame)
  // is no part of any frame, and must not spoil this one and every one
  // after it.  What follows the ETX was never checked, so it is no part of
  // the frame's data either.
  std::string received;
  received.swap(ComDataReceived);
  const std::size_t stx = received.rfind(frame::kStx, etx);
  if (stx == std::string::npos) return;
  std::string candidate = received.substr(stx, etx - stx + 1);
  if (!frame::CheckFrame(candidate)) return;

  // A reply too short to hold what the request asked for (a read's memory
  // digits) counts as no reply: the time-out retransmits the request.
  if (ComWaitForReply && frame::MatchesHeader(candidate, ComReplyHeader) &&
      frame::FrameData(candidate).size() >= ComReplyMinData) {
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
  if (!ComBusUsed) return;
  const std::int64_t from = loop_.NowUs();
  loop_.WaitUntil([this] { return !ComBusUsed; });
  pausedUs_ += loop_.NowUs() - from;
}

void TComKelvane::WaitReplyDone() {
  // After a broadcast the bus is the units': held for one reply interval
  // when nobody answers (the ChargeBoxes resetting), or until the box that
  // took a new address has announced itself.  A mandated pause.
  const bool holding = ComWaitForReply && awaitingBroadcast_;
  const std::int64_t from = holding ? loop_.NowUs() : 0;
  loop_.WaitUntil([this] { return !ComWaitForReply; });
  if (holding) pausedUs_ += loop_.NowUs() - from;
}

void TComKelvane::Pause(int ms) {
  const std::int64_t from = loop_.NowUs();
  loop_.SleepMs(ms);
  pausedUs_ += loop_.NowUs() - from;
}

void TComKelvane::StepProgress() {
  if (pCom_ProgressBar != nullptr) pCom_ProgressBar->StepIt();
}

std::optional<std::string> TComKelvane::ReplyMemory(std::size_t at, int bytes) const {
  // A reply too short to hold the memory digits, or holding anything but
  // hex digits, counts as no reply: it must never become station data.
  const std::size_t digits = 2 * static_cast<std::size_t>(bytes);
  if (!ComReplyReceived || ComReplyData.size() < at + digits || !IsHexText(ComReplyData.substr(at, digits)))
    return std::nullopt;
  return ComReplyData.substr(at, digits);
}

void TComKelvane::ShowError(std::u16string_view text) { ShowFailure(platform::DialogKind::Error, text); }

void TComKelvane::ShowFailure(platform::DialogKind kind, std::u16string_view text) {
  ++failuresShown_;
  dialogs_.Message(kind, platform::DialogButtons::Ok, text);
}

}  // namespace kelvane
