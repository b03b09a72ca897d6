/*
 * Holds one parsed command for its runner: its arguments, its options, the link options and the
 * output streams. The streams, numbers and usage errors are served from these. A host is opened
 * lazily: Host opens the adapter session once and remembers a failure in connectStatus_; Connect
 * additionally asks the ChargePoint's firmware version once; OfflineHost reuses any session.
 * Finish detaches the progress bar, prints the statistics, drops the station and closes the
 * session. The destructor calls it again, which then returns true because session_ is gone.
 */
#include "cli/invocation.h"

#include <chrono>
#include <utility>

#include "core/text.h"
#include "link/usbhidctrl.h"

namespace kelvane::cli {
namespace {

// The most a number argument may be: addresses and lengths are 32-bit
// fields of the station's frames.
constexpr std::uint64_t kMaxNumber = 0xFFFFFFFF;

}  // namespace

// progress_ is built from the member command_, not the moved-from parameter.
Invocation::Invocation(std::string command, std::vector<std::string> arguments,
                       std::map<std::string, std::string> options, LinkOptions linkOptions,
                       platform::AdapterFactory factory, const ModelRegistry* models, std::FILE* out,
                       std::FILE* err, bool errIsTerminal, std::vector<GivenOption> inOrder)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      options_(std::move(options)),
      inOrder_(std::move(inOrder)),
      linkOptions_(std::move(linkOptions)),
      factory_(std::move(factory)),
      models_(models),
      out_(out),
      err_(err),
      progress_(err, errIsTerminal, command_) {}

Invocation::~Invocation() { Finish(); }

// A flag given on the line yields an empty string; an absent option yields nullopt.
std::optional<std::string> Invocation::Option(std::string_view name) const {
  const auto it = options_.find(std::string(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

// Each stream is handed out only after the progress line is wiped, so output starts on a clean
// line.
std::FILE* Invocation::Out() {
  progress_.Clear();
  return out_;
}

std::FILE* Invocation::Err() {
  progress_.Clear();
  return err_;
}

int Invocation::Usage(std::string_view problem) {
  std::fprintf(Err(), "%.*s\nTry kelvane-cli --help.\n", static_cast<int>(problem.size()), problem.data());
  return 2;
}

int Invocation::Fail(std::u16string_view message) {
  std::fprintf(Err(), "%s\n", platform::TerminalText(message).c_str());
  return 1;
}

// Stops at the first bad argument, keeping the values parsed before it: "0x10", "abc" gives values
// {16} and a not-a-number problem.
Invocation::Numbers Invocation::NumberArguments(std::size_t count) const {
  Numbers numbers;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = Argument(i);
    // With the cap at 0xFFFFFFFF the cast keeps the value; 4294967296 is out of range.
    const ParsedNumber n = ParseNumber(text, kMaxNumber);
    switch (n.status) {
      case ParsedNumber::Status::Ok:
        numbers.values.push_back(static_cast<std::uint32_t>(n.value));
        break;
      case ParsedNumber::Status::NotANumber:
        numbers.problem = "'" + text + "' is no number (decimal, or hex with 0x).";
        return numbers;
      case ParsedNumber::Status::OutOfRange:
        numbers.problem = command_ + ": " + text + " is out of range.";
        return numbers;
    }
  }
  return numbers;
}

// A session from OfflineHost is returned too, since its unreachable_ is always empty.
ConsoleHost* Invocation::Host() {
  if (session_) return session_->Unreachable().empty() ? session_.get() : nullptr;
  // A remembered failure stops the factory from being tried again.
  if (connectStatus_ != 0) return nullptr;
  std::string error;
  ConsoleHost::Options options;
  options.adapter = linkOptions_.adapter;
  options.yes = linkOptions_.yes;
  options.trace = linkOptions_.trace;
  options.models = models_;
  session_ = ConsoleHost::Open(factory_, options, progress_, err_, &error);
  if (!session_) {
    // An adapter that cannot be built counts as bad usage, status 2.
    connectStatus_ = Usage(error);
    return nullptr;
  }
  // The adapter cannot be reached, and the host said why: the command fails
  // at once, as it would after its first frame timed out.
  if (!session_->Unreachable().empty()) {
    // Status 1: the station failed, not the usage.
    connectStatus_ = 1;
    return nullptr;
  }
  return session_.get();
}

ConsoleHost* Invocation::OfflineHost() {
  if (!session_) {
    ConsoleHost::Options options;
    options.yes = linkOptions_.yes;
    options.models = models_;
    session_ = ConsoleHost::OpenOffline(options, progress_, err_);
  }
  return session_.get();
}

// Null when the progress line is disabled, so transfers then step no bar.
platform::ProgressBar* Invocation::ActionBar() { return progress_.Enabled() ? &progress_ : nullptr; }

int Invocation::FinishPage(const InfoLabel& label, std::u16string_view complete) {
  if (!label.Text().empty()) std::fprintf(Out(), "%s\n", ToUtf8(label.Text()).c_str());
  // 0 only when the label ends on complete, a session exists and no error or warning dialog was
  // shown.
  return label.Text() == complete && session_ && !session_->ProblemShown() ? 0 : 1;
}

StationLink* Invocation::Connect() {
  if (station_) return station_.get();
  // versionAsked_ with no station_ means the earlier version request failed.
  if (versionAsked_) return nullptr;  // asked before, and the ChargePoint did not answer
  if (Host() == nullptr) return nullptr;
  versionAsked_ = true;
  // Every command first asks the ChargePoint's version, as the pages do.
  const std::uint32_t version = session_->StationLink().GetFirmwareVersions(true);
  // A version of 0 means the ChargePoint did not answer; status 1.
  if (version == 0) {
    connectStatus_ = 1;
    return nullptr;
  }
  // The command's transfers step the line from here on, as an action's
  // bar in the window follows its transfers once the version is known.
  if (progress_.Enabled()) session_->StationLink().ComProgressBar(&progress_);
  station_ = std::make_unique<StationLink>(StationLink{session_->StationLink(), static_cast<int>(version)});
  return station_.get();
}

bool Invocation::LinkFailed() const { return session_ && session_->StationLink().FailuresShown() > 0; }

// The bar is detached before the session closes, and stats print before Close resets the link;
// station_ refers to the session's link, so it is dropped first.
bool Invocation::Finish() {
  progress_.Clear();
  if (!session_) return true;
  session_->StationLink().ComProgressBar(nullptr);
  if (linkOptions_.stats) session_->PrintStats();
  station_.reset();
  const bool closed = session_->Close();
  session_.reset();
  return closed;
}

}  // namespace kelvane::cli
