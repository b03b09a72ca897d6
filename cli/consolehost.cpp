#include "cli/consolehost.h"

#include <filesystem>

#include "core/text.h"

namespace kelvane::cli {
namespace {

std::filesystem::path CurrentFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

}  // namespace

ConsoleHost::ConsoleHost(bool yes) : dialogs_(yes), settings_(CurrentFolder()) {}

std::unique_ptr<ConsoleHost> ConsoleHost::Open(const platform::AdapterFactory& factory,
                                               const platform::AdapterChoice& choice, const Options& options,
                                               std::string* error) {
  std::unique_ptr<ConsoleHost> h(new ConsoleHost(options.yes));
  h->adapter_ = factory(choice, h->loop_, error);
  if (!h->adapter_) return nullptr;
  h->hid_ = std::make_unique<TUSB_HID_Control>(h->loop_, h->adapter_->Backend(), h->dialogs_);
  h->link_ = std::make_unique<TComKelvane>(h->loop_, *h->hid_, h->dialogs_);
  h->hid_->Scan();
  h->hid_->StartMonitoring();
  if (h->hid_->Devices().front()->DevicePath.empty())
    std::fprintf(stderr, "The adapter (USB 04d8:003f, serial QBX-130212) is not connected.\n");
  if (options.models != nullptr) {
    h->models_ = options.models->Create(*h);
    for (const auto& m : h->models_) h->modelPtrs_.push_back(m.get());
  }
  return h;
}

ConsoleHost::~ConsoleHost() {
  models_.clear();
  link_.reset();
  hid_.reset();
  if (adapter_)
    if (const auto error = adapter_->SaveState())
      std::fprintf(stderr, "The simulator state was not saved: %s\n", error->c_str());
}

void ConsoleHost::PrintStats(std::FILE* err) const {
  const auto wall =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(err, "frames=%lld retries=%lld wall_ms=%lld bus_ms=%lld\n", link_->FramesSent(), link_->Retries(),
               static_cast<long long>(wall), adapter_->BusTimeMs());
}

int FinishPageCommand(const ConsoleHost& host, const InfoLabel& label, std::u16string_view complete,
                      std::FILE* out) {
  if (!label.Text().empty()) std::fprintf(out, "%s\n", ToUtf8(label.Text()).c_str());
  return label.Text() == complete && !host.ProblemShown() ? 0 : 1;
}

}  // namespace kelvane::cli
