#include "cli/invocation.h"

#include <chrono>
#include <utility>

#include "core/text.h"
#include "link/usbhidctrl.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"

namespace kelvane::cli {
namespace {

// The most a number argument may be: addresses and lengths are 32-bit
// fields of the station's frames.
constexpr std::uint64_t kMaxNumber = 0xFFFFFFFF;

// The dialogs of the command line (messages on standard error, the answer
// of --yes), wiping the progress line before a message is printed.
class TerminalDialogs : public platform::Dialogs {
 public:
  TerminalDialogs(bool yes, std::FILE* err, ProgressLine& progress) : console_(yes, err), progress_(progress) {}

  platform::DialogResult Message(platform::DialogKind kind, platform::DialogButtons buttons,
                                 std::u16string_view text) override {
    progress_.Clear();
    return console_.Message(kind, buttons, text);
  }
  platform::DialogResult PlainMessage(platform::DialogKind kind, platform::DialogButtons buttons,
                                      std::u16string_view text) override {
    progress_.Clear();
    return console_.PlainMessage(kind, buttons, text);
  }
  void Notice(std::u16string_view text) override {
    progress_.Clear();
    console_.Notice(text);
  }
  std::optional<std::u16string> OpenFile(const platform::FileDialogRequest& request) override {
    return console_.OpenFile(request);
  }
  std::optional<std::u16string> SaveFile(const platform::FileDialogRequest& request) override {
    return console_.SaveFile(request);
  }

 private:
  platform::ConsoleDialogs console_;
  ProgressLine& progress_;
};

}  // namespace

// The link and everything under it, for one command.
class LinkSession {
 public:
  static std::unique_ptr<LinkSession> Open(const platform::AdapterFactory& factory, const LinkOptions& options,
                                           ProgressLine& progress, std::FILE* err, std::string* error) {
    std::unique_ptr<LinkSession> s(new LinkSession(options.yes, err, progress));
    s->adapter_ = factory(options.adapter, s->loop_, error);
    if (!s->adapter_) return nullptr;
    s->hid_ = std::make_unique<TUSB_HID_Control>(s->loop_, s->adapter_->Backend(), s->dialogs_);
    // Listening before the first scan, so that the trace begins with the
    // adapter's arrival.
    if (options.trace)
      s->hid_->SetHistoryListener([&progress](const std::u16string& line) { progress.PrintLine(TraceText(line)); },
                                  nullptr);
    s->link_ = std::make_unique<TComKelvane>(s->loop_, *s->hid_, s->dialogs_);
    s->hid_->Scan();
    s->hid_->StartMonitoring();
    if (s->hid_->Devices().front()->DevicePath.empty())
      std::fprintf(err, "The adapter (USB 04d8:003f, serial QBX-130212) is not connected.\n");
    return s;
  }

  ~LinkSession() {
    link_.reset();
    hid_.reset();
    if (adapter_)
      if (const auto error = adapter_->SaveState())
        std::fprintf(err_, "The simulator state was not saved: %s\n", error->c_str());
  }

  TComKelvane& Link() { return *link_; }

  void PrintStats() const {
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(err_, "frames=%lld retries=%lld wall_ms=%lld bus_ms=%lld\n", link_->FramesSent(), link_->Retries(),
                 static_cast<long long>(wall), adapter_->BusTimeMs());
  }

 private:
  LinkSession(bool yes, std::FILE* err, ProgressLine& progress) : err_(err), dialogs_(yes, err, progress) {}

  std::FILE* err_;
  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  TerminalDialogs dialogs_;
  std::unique_ptr<platform::Adapter> adapter_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Invocation::Invocation(std::string command, std::vector<std::string> arguments,
                       std::map<std::string, std::string> options, LinkOptions linkOptions,
                       platform::AdapterFactory factory, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      options_(std::move(options)),
      linkOptions_(std::move(linkOptions)),
      factory_(std::move(factory)),
      out_(out),
      err_(err),
      progress_(err, errIsTerminal, command_) {}

Invocation::~Invocation() { Finish(); }

std::optional<std::string> Invocation::Option(std::string_view name) const {
  const auto it = options_.find(std::string(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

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

Invocation::Numbers Invocation::NumberArguments(std::size_t count) const {
  Numbers numbers;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = Argument(i);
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

StationLink* Invocation::Connect() {
  if (station_) return station_.get();
  if (session_) return nullptr;  // asked before, and the ChargePoint did not answer
  std::string error;
  session_ = LinkSession::Open(factory_, linkOptions_, progress_, err_, &error);
  if (!session_) {
    connectStatus_ = Usage(error);
    return nullptr;
  }
  // Every command first asks the ChargePoint's version, as the pages do.
  const std::uint32_t version = session_->Link().GetFirmwareVersions(true);
  if (version == 0) {
    connectStatus_ = 1;
    return nullptr;
  }
  // The command's transfers step the line from here on, as an action's
  // bar in the window follows its transfers once the version is known.
  if (progress_.Enabled()) session_->Link().ComProgressBar(&progress_);
  station_ = std::make_unique<StationLink>(StationLink{session_->Link(), static_cast<int>(version)});
  return station_.get();
}

void Invocation::Finish() {
  progress_.Clear();
  if (!session_) return;
  session_->Link().ComProgressBar(nullptr);
  if (linkOptions_.stats) session_->PrintStats();
  station_.reset();
  session_.reset();
}

}  // namespace kelvane::cli
