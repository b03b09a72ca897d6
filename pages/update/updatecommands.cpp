// The firmware update on the command line: an image file checked offline
// as the update checks it, and the update itself, run by the same model as
// the window's dialog, with the dialog's statuses on standard error.
#include <array>
#include <cstdio>
#include <string>

#include "cli/registry.h"
#include "core/text.h"
#include "pages/update/updatemodel.h"
#include "pages/update/updaterecord.h"
#include "platform/std/scripteddialogs.h"

namespace kelvane::update {
namespace {

// A ChargePoint of the newest generation that still announces its images
// by a station message.
constexpr int kDefaultCpVersion = 1060;
constexpr std::uint64_t kHighestVersion = 0xFFFF;

// The window ends such an update without a word; the command line says why.
constexpr std::u16string_view kNamesNeither =
    u"The file's header names neither CHARGEPOINT nor CHARGEBOX at position 25: it cannot update a ChargePoint "
    u"with firmware below 0100.\r\nSelect another file.";

std::string FirstLine(const std::string& bytes) { return bytes.substr(0, bytes.find_first_of("\r\n")); }

// check-firmware FILE [--cp-version V]: the kind and the versions of a good
// image, or the update's message for a bad one.
int RunCheckFirmware(cli::Invocation& in) {
  int cpVersion = kDefaultCpVersion;
  if (const auto v = in.Option("--cp-version")) {
    const ParsedNumber n = ParseNumber(*v, kHighestVersion);
    if (n.status != ParsedNumber::Status::Ok || n.value == 0)
      return in.Usage("--cp-version " + *v + ": not a firmware version (1 to 65535, or 0x hex).");
    cpVersion = static_cast<int>(n.value);
  }
  const std::optional<std::string> bytes = ReadImageFile(std::filesystem::path(FromUtf8(in.Argument(0))));
  if (!bytes || bytes->empty()) return in.Fail(kNoFile);
  const int module = ChooseModule(cpVersion, FirstLine(*bytes));
  if (module == kModuleNone) return in.Fail(kNamesNeither);
  const ImageCheck image = CheckImage(*bytes, module);
  if (image.status == ImageStatus::NoFile) return in.Fail(kNoFile);
  if (image.status == ImageStatus::WrongFile) return in.Fail(kWrongFile);
  std::fprintf(in.Out(), "kind=%d cp=%s cb=%s\n", module, ToUtf8(VersionText(image.versionCP)).c_str(),
               ToUtf8(VersionText(image.versionCB)).c_str());
  return 0;
}

// Prints each status of the dialog as it changes: the file line, the
// captions with their statuses, and the ChargeBox lines.
class StatusPrinter : public PageView {
 public:
  StatusPrinter(const UpdateModel& model, cli::Invocation& in) : model_(model), in_(in) {}

  void ModelChanged() override {
    const UpdateModel::Dialog& d = model_.Shown();
    if (!d.visible) return;
    if (d.readFileEnabled && d.readFile != readFile_) Print(d.readFile, {});
    readFile_ = d.readFile;
    for (std::size_t r = 0; r < d.rows.size(); ++r) {
      const std::u16string& status = d.rows[r].status;
      if (!status.empty() && status != rows_[r]) Print(UpdateModel::kRowCaptions[r], status);
      rows_[r] = status;
    }
    for (std::size_t u = 0; u < d.boxes.size(); ++u) {
      const UpdateModel::BoxLine& line = d.boxes[u];
      const std::u16string shown = line.shown ? line.name + u"\t" + line.status : std::u16string();
      if (line.shown && shown != boxes_[u]) Print(line.name, line.status);
      boxes_[u] = shown;
    }
  }

 private:
  void Print(std::u16string_view caption, std::u16string_view status) {
    std::u16string text(caption);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    if (!status.empty()) text += u": " + std::u16string(status);
    std::fprintf(in_.Err(), "%s\n", ToUtf8(text).c_str());
  }

  const UpdateModel& model_;
  cli::Invocation& in_;
  std::u16string readFile_;
  std::array<std::u16string, UpdateModel::kRowCount> rows_;
  std::array<std::u16string, kConTableEntries> boxes_;
};

// update-firmware FILE: the dialog's update; its final message on standard
// output.  Done only when the update finished and the ChargePoint then runs
// the image's version (an image for the ChargeBoxes only: when it finished).
int RunUpdateFirmware(cli::Invocation& in) {
  cli::ConsoleHost* host = in.Host();
  if (host == nullptr) return in.ConnectStatus();
  UpdateModel* model = host->FindModel<UpdateModel>();
  if (model == nullptr) return in.Fail(u"The firmware update is not part of this program.");
  StatusPrinter printer(*model, in);
  model->SetView(&printer);
  model->SetUnattended(true);
  model->UpdateFromFile(FromUtf8(in.Argument(0)), nullptr);
  model->SetView(nullptr);

  const UpdateModel::Summary& s = model->Last();
  if (s.refusedNeither) return in.Fail(kNamesNeither);
  const UpdateModel::Dialog& d = model->Shown();
  if (d.messageShown && !d.message.empty()) std::fprintf(in.Out(), "%s\n", platform::TerminalText(d.message).c_str());
  if (!s.finished || s.boxesBehind != 0) return 1;
  if (s.versionCP == 0) return 0;
  return s.versionAfter == s.versionCP ? 0 : 1;
}

}  // namespace

void RegisterCommands(cli::CommandRegistry& registry) {
  registry.Add({
      .name = "check-firmware",
      .help = "check a firmware image file as the update does; prints kind=<n> cp=<hex4> cb=<hex4>",
      .arguments = {{"FILE", "the firmware image file (.amq)"}},
      .options = {{"--cp-version", "V",
                   "the ChargePoint's firmware version that chooses the kind of update (default 1060)"}},
      .talksToStation = false,
      .run = RunCheckFirmware,
  });
  registry.Add({
      .name = "update-firmware",
      .help = "update the installation's firmware from an image file; each status on standard error, the final "
              "message on standard output",
      .arguments = {{"FILE", "the firmware image file (.amq)"}},
      .run = RunUpdateFirmware,
  });
}

}  // namespace kelvane::update
