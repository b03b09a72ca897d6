/*
 * Builds the host that lets a command-line command drive the station through the same link,
 * dialogs and page models as the window. TerminalDialogs passes each dialog to the console dialogs
 * after wiping the progress line. Open asks the factory for an adapter on the host's own event
 * loop, stacks the HID control and the station link on its backend, scans and starts monitoring,
 * reports an unreachable adapter and creates the page models. OpenOffline builds the same stack on
 * NoAdapter without scanning. Close tears the stack down once; the destructor calls it, and
 * closed_ makes any later call return true at once.
 */
#include "cli/consolehost.h"

#include <cstdlib>
#include <filesystem>

namespace kelvane::cli {
namespace {

// The error_code overload never throws; when the folder cannot be found it returns an empty path,
// and the settings file is given that path.
std::filesystem::path CurrentFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

// No adapter at all: the link of a command that talks to no station.
class NoAdapter : public platform::Adapter, public platform::HidBackend {
 public:
  // The adapter is its own backend: the HID control enumerates nothing, so its scan finds no
  // device.
  platform::HidBackend& Backend() override { return *this; }
  bool IsSimulated() const override { return false; }
  std::vector<platform::HidDeviceInfo> Enumerate() override { return {}; }
  // Writes through error without checking it, so a caller must pass a string.
  std::unique_ptr<platform::HidDevice> Open(const platform::HidDeviceInfo&, std::string* error) override {
    *error = "no adapter is used";
    return nullptr;
  }
};

}  // namespace

// Clearing first keeps the message from being printed into the half-written progress line.
platform::DialogResult TerminalDialogs::Message(platform::DialogKind kind, platform::DialogButtons buttons,
                                                std::u16string_view text) {
  progress_.Clear();
  return console_.Message(kind, buttons, text);
}

platform::DialogResult TerminalDialogs::PlainMessage(platform::DialogKind kind, platform::DialogButtons buttons,
                                                     std::u16string_view text) {
  progress_.Clear();
  return console_.PlainMessage(kind, buttons, text);
}

void TerminalDialogs::Notice(std::u16string_view text) {
  progress_.Clear();
  console_.Notice(text);
}

// dialogs_ is declared before settings_, so it exists when the write-error callback is installed;
// each write error becomes a notice that wipes the progress line.
ConsoleHost::ConsoleHost(bool yes, std::FILE* err, ProgressLine& progress)
    : err_(err), dialogs_(yes, err, progress), settings_(CurrentFolder()) {
  settings_.OnWriteError([this](const std::u16string& text) { dialogs_.Notice(text); });
}

std::unique_ptr<ConsoleHost> ConsoleHost::Open(const platform::AdapterFactory& factory, const Options& options,
                                               ProgressLine& progress, std::FILE* err, std::string* error) {
  // Built with new because the constructor is private.
  std::unique_ptr<ConsoleHost> h(new ConsoleHost(options.yes, err, progress));
  // When the factory returns null, the host is destroyed here; Close then finds no adapter and
  // returns true.
  h->adapter_ = factory(options.adapter, h->loop_, error);
  if (!h->adapter_) return nullptr;
  h->hid_ = std::make_unique<TUSB_HID_Control>(h->loop_, h->adapter_->Backend(), h->dialogs_);
  // Listening before the first scan, so that the trace begins with the
  // adapter's arrival.
  if (options.trace)
    h->hid_->SetHistoryListener([&progress](const std::u16string& line) { progress.PrintLine(TraceText(line)); },
                                nullptr);
  // The link refers to *hid_, so Close must reset link_ before hid_.
  h->link_ = std::make_unique<TComKelvane>(h->loop_, *h->hid_, h->dialogs_);
  h->hid_->Scan();
  h->hid_->StartMonitoring();
  // An empty DevicePath in the first device entry after the scan means no adapter was found.
  if (h->hid_->Devices().front()->DevicePath.empty()) {
    // A binding that knows why (a socket path that is no socket, a peer
    // without its first line) says so; the adapter cannot come meanwhile.
    h->unreachable_ = h->adapter_->Backend().Problem();
    if (!h->unreachable_.empty()) std::fprintf(err, "%s\n", h->unreachable_.c_str());
    else std::fprintf(err, "The adapter (USB 04d8:003f, serial QBX-130212) is not connected.\n");
  }
  // Models are created with this host; modelPtrs_ holds non-owning pointers for Models(), while
  // models_ owns them.
  if (options.models != nullptr) {
    h->models_ = options.models->Create(*h);
    for (const auto& m : h->models_) h->modelPtrs_.push_back(m.get());
  }
  return h;
}

// Unlike Open, this neither scans nor monitors and sets no trace listener, so unreachable_ stays
// empty.
std::unique_ptr<ConsoleHost> ConsoleHost::OpenOffline(const Options& options, ProgressLine& progress,
                                                      std::FILE* err) {
  std::unique_ptr<ConsoleHost> h(new ConsoleHost(options.yes, err, progress));
  h->adapter_ = std::make_unique<NoAdapter>();
  h->hid_ = std::make_unique<TUSB_HID_Control>(h->loop_, h->adapter_->Backend(), h->dialogs_);
  h->link_ = std::make_unique<TComKelvane>(h->loop_, *h->hid_, h->dialogs_);
  if (options.models != nullptr) {
    h->models_ = options.models->Create(*h);
    for (const auto& m : h->models_) h->modelPtrs_.push_back(m.get());
  }
  return h;
}

ConsoleHost::~ConsoleHost() { Close(); }

// Example: XDG_DATA_HOME unset and HOME=/home/u gives /home/u/.local/share/kelvane-tool/backups; a
// relative XDG_DATA_HOME is skipped in favour of HOME.
std::filesystem::path ConsoleHost::BackupFolder() const {
  namespace fs = std::filesystem;
  const fs::path app = fs::path("kelvane-tool") / "backups";
#ifdef _WIN32
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != L'\0')
    return fs::path(appData) / app;
#else
  // Only an absolute XDG_DATA_HOME counts (the XDG rule).
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return fs::path(data) / app;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return fs::path(home) / ".local" / "share" / app;
#endif
  return {};
}

// Models go first because they use the link, then the link, then the HID control it refers to;
// adapter_ stays alive, and only its state is saved.
bool ConsoleHost::Close() {
  if (closed_) return true;
  closed_ = true;
  models_.clear();
  modelPtrs_.clear();
  link_.reset();
  hid_.reset();
  if (!adapter_) return true;
  const auto error = adapter_->SaveState();
  if (!error) return true;
  std::fprintf(err_,
               "The simulator state was not saved: %s\n"
               "What the command changed in the simulated installation is lost.\n",
               error->c_str());
  return false;
}

// Must run before Close, which resets link_. Wall time counts from the host's construction;
// bus_actual_ms rounds microseconds to the nearest millisecond: 1499 gives 1, 1500 gives 2.
void ConsoleHost::PrintStats() const {
  const auto wall =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(err_, "frames=%lld retries=%lld wall_ms=%lld bus_ms=%lld bus_actual_ms=%lld\n", link_->FramesSent(),
               link_->Retries(), static_cast<long long>(wall), adapter_->BusTimeMs(),
               (adapter_->BusActualUs() + 500) / 1000);
}

}  // namespace kelvane::cli
