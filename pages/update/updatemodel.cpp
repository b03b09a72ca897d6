// The update's entry, its sequence of phases, the end with the version
// asked again, and the first three phases: the file, the erase and the
// transfer.  The three phases that watch the ChargePoint install the image
// are in installmodel.cpp.
#include "pages/update/updatemodel.h"

#include <algorithm>
#include <filesystem>

#include "core/conversie.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link/communicatie.h"

namespace kelvane::update {
namespace {

// The dialog's bar while the file is checked and the connector table read:
// the reading, the checks, the 21 entries, and the end.
constexpr int kCheckFileSteps = 25;
constexpr int kPercent = 100;
constexpr std::u16string_view kLineBreak = u"\r\n";

std::string_view FirstLine(std::string_view bytes) { return bytes.substr(0, bytes.find_first_of("\r\n")); }

}  // namespace

const std::array<std::u16string_view, UpdateModel::kRowCount> UpdateModel::kRowCaptions = {
    u"Preparing Kelvane ",    u"Transfering file to Kelvane ", u"Checking transfered file in Kelvane ",
    u"Programming ChargeBox", u"Programming ChargePoint",
};

std::u16string RunsVersionText(int version) {
  return u"The ChargePoint now runs firmware " + VersionText(version) + u".";
}

std::u16string WrongVersionText(int running, int expected) {
  return u"But the ChargePoint runs firmware " + VersionText(running) + u", not " + VersionText(expected) +
         u" of the file.\r\nReset the Kelvane and update again.";
}

std::u16string WrongVersionLabel(int running) {
  return u"Update failed, ChargePoint runs " + VersionText(running) + u".";
}

namespace {

// A serial as the Connectors page shows it: 8 digits above 9999999, else 7.
std::u16string FullSerialText(std::uint32_t serial) {
  return FromUtf8(IntToHexWidth(serial, serial > 0x9999999 ? kHex8 : kHex7));
}

}  // namespace

std::u16string BoxBehindText(std::u16string_view serial, int running, int expected) {
  return u"But ChargeBox " + std::u16string(serial) + u" runs firmware " + VersionText(running) + u", not " +
         VersionText(expected) + u" of the file.";
}

std::u16string BoxesBehindLabel(int count) {
  return u"Update failed, " + FromUtf8(std::to_string(count)) +
         (count == 1 ? u" ChargeBox not updated." : u" ChargeBoxes not updated.");
}

const std::u16string kBoxesNotReadText =
    u"But the ChargeBoxes' versions could not be read back: their firmware is not confirmed.\r\n"
    u"Check the connection and read the installation again.";

const std::u16string kNoAnswerText =
    u"But the ChargePoint did not answer after its restart: its firmware is not confirmed.\r\n"
    u"Check the connection and read the version again.";

UpdateModel::UpdateModel(ActionHost& host) : PageModel(host) {}

void UpdateModel::UploadFirmware(platform::ProgressBar* stationBar) { Run(std::nullopt, stationBar); }

void UpdateModel::UpdateFromFile(std::u16string_view file, platform::ProgressBar* stationBar) {
  Run(std::u16string(file), stationBar);
}

void UpdateModel::Run(std::optional<std::u16string> file, platform::ProgressBar* stationBar) {
  stationBar_ = stationBar;
  RunAction(
      Host(), nullptr, nullptr, nullptr, [&](Action& a) { Entry(a, file); }, [&](Action&) { FinalStep(); });
}

// Stn_Firmware_Button_OnClick's steps inside the action.
void UpdateModel::Entry(Action&, const std::optional<std::u16string>& givenFile) {
  running_ = true;
  upd_CloseClicked = upd_CancelClicked = upd_KillSwitch = false;
  summary_ = Summary{};
  // 1. The label hidden, the bar for the whole update.
  result_.shown = false;
  if (stationBar_ != nullptr) {
    stationBar_->SetStep(1);
    stationBar_->SetMax(kStationSteps);
    stationBar_->SetPosition(0);
  }
  Changed();

  // 2. The ChargePoint's version (the link says so when none comes).
  upd_fwVersion = static_cast<int>(Host().StationLink().GetFirmwareVersions(true));
  summary_.fwVersion = upd_fwVersion;
  if (upd_fwVersion == 0) Action::Abort();
  StepStationBar();

  // 3. The file.
  std::u16string file;
  if (givenFile) {
    file = *givenFile;
  } else {
    platform::FileDialogRequest request;
    request.title = std::u16string(kOpenTitle);
    request.initialDir = Host().Settings().get_path(kUpdateDir);
    request.filter = FileFilter(upd_fwVersion);
    request.defaultExt = std::u16string(kDefaultExt);
    file = Host().Dialogs().OpenFile(request).value_or(std::u16string());
    if (file.empty()) Action::Abort();
    Host().Settings().set_path(kUpdateDir, file);
  }
  fileBytes_ = ReadImageFile(std::filesystem::path(file));

  // 4. The dialog, created for this update.
  StepStationBar();
  upd_FileName = file;
  dialog_ = Dialog{};
  dialog_.open = true;

  // 5. The kind of update; a file below 256 that names neither unit ends
  // it without a word.
  upd_Module = ChooseModule(upd_fwVersion, FirstLine(fileBytes_.value_or(std::string())));
  summary_.module = upd_Module;
  if (upd_Module == kModuleNone) {
    summary_.refusedNeither = true;
    Action::Abort();
  }
  summary_.dialogShown = true;

  // 6.
  UpdateStation();
}

void UpdateModel::FinalStep() {
  TComKelvane& link = Host().StationLink();
  if (CancelRequested) {
    // The engine may still await the reply to the last request; while the
    // flag is set its retransmissions send nothing.  The flag is cleared
    // only once the engine has given up, so that nothing goes out after a
    // stop.
    link.WaitReplyDone();
    CancelRequested = false;
  }
  link.FlagFirmwareCBDisable();
  dialog_.visible = false;
  dialog_.open = false;
  running_ = false;
  askingVersion_ = false;
  stationBar_ = nullptr;
  Changed();
}

void UpdateModel::UpdateStation() {
  ResetDialog();
  dialog_.visible = true;
  Changed();
  using Phase = Failure (UpdateModel::*)();
  static constexpr Phase kPhases[] = {&UpdateModel::CheckFile,          &UpdateModel::PrepareFlash,
                                      &UpdateModel::SendFile,           &UpdateModel::CheckFlash,
                                      &UpdateModel::ProgramChargeBoxes, &UpdateModel::ProgramChargePoint};
  bool through = true;
  for (const Phase phase : kPhases) {
    if (!StepResult((this->*phase)())) {
      through = false;
      break;
    }
  }
  if (through) Finish();
  dialog_.visible = false;
  Changed();
}

bool UpdateModel::StepResult(Failure f) {
  // Stopped: the remaining phases end at once.
  if (Stopped()) return true;
  if (!f.message.empty()) {
    dialog_.message = std::u16string(f.message);
    dialog_.messageShown = true;
    dialog_.messageRed = true;
    dialog_.closeShown = true;
    dialog_.cancelShown = false;
    ShowResult(f.label);
    Changed();
    WaitForClose();
    return false;
  }
  StepStationBar();
  Changed();
  return true;
}

// All six phases went through, or the update was stopped.
void UpdateModel::Finish() {
  if (Stopped()) {
    // The dialog hides at once; it does not call a stopped update finished.
    summary_.cancelled = true;
    ShowResult(kCancelledLabel);
  } else {
    summary_.finished = true;
    dialog_.message = std::u16string(kFinished);
    dialog_.messageShown = true;
    dialog_.messageRed = false;
    if (upd_VersionCP != 0) ConfirmVersion();
    else ShowResult(kSucceededLabel);
    if (upd_VersionCB != 0 && result_.label == kSucceededLabel) ConfirmBoxVersions();
  }
  dialog_.closeShown = true;
  dialog_.cancelShown = false;
  Changed();
  WaitForClose();
}

// The ChargePoint restarts with its new firmware: the update is a success
// only when it then runs the image's version.
void UpdateModel::ConfirmVersion() {
  dialog_.message = std::u16string(kFinished) + std::u16string(kLineBreak) + std::u16string(kAskingVersion);
  // The update itself is over: "close" ends the question.
  dialog_.closeShown = true;
  dialog_.cancelShown = false;
  askingVersion_ = true;
  Changed();
  Watch w(Host().StationLink(), [this] { return upd_CloseClicked || upd_KillSwitch; });
  const std::optional<int> version = VersionAfterRestart(w, upd_VersionCP, kVersionAfterRestartS);
  askingVersion_ = false;
  std::u16string message(kFinished);
  if (upd_CloseClicked || upd_KillSwitch) {
    ShowResult(kNotReadBackLabel);
  } else if ((summary_.versionAfter = version) == upd_VersionCP) {
    message += std::u16string(kLineBreak) + RunsVersionText(*version);
    ShowResult(kSucceededLabel);
  } else {
    message += std::u16string(kLineBreak) + (version ? WrongVersionText(*version, upd_VersionCP) : kNoAnswerText);
    dialog_.messageRed = true;
    ShowResult(version ? std::u16string_view(WrongVersionLabel(*version)) : kNotConfirmedLabel);
  }
  dialog_.message = message;
}

// The image also held the ChargeBoxes' firmware: the update is a success
// only when every ChargeBox of the connector table now runs the image's
// version (a box the ChargePoint could not reach keeps its old one, and
// nothing else would tell).
void UpdateModel::ConfirmBoxVersions() {
  Watch w(Host().StationLink(), [this] { return upd_CloseClicked || upd_KillSwitch; });
  ConList after{};
  const int cpVersion = upd_VersionCP != 0 ? upd_VersionCP : upd_fwVersion;
  const Outcome o = ReadBoxTable(w, cpVersion, upd_Module, after);
  if (o == Outcome::Stopped) {
    ShowResult(kNotReadBackLabel);
    return;
  }
  if (o == Outcome::Failed) {
    summary_.boxesBehind = -1;
    dialog_.message += std::u16string(kLineBreak) + kBoxesNotReadText;
    dialog_.messageRed = true;
    ShowResult(kBoxesNotConfirmedLabel);
    return;
  }
  std::u16string behind;
  int count = 0;
  for (std::size_t i = 1; i < after.size(); ++i) {
    if (after[i].serial == 0 || after[i].version == static_cast<std::uint32_t>(upd_VersionCB)) continue;
    ++count;
    behind += std::u16string(kLineBreak) +
              BoxBehindText(FullSerialText(after[i].serial), static_cast<int>(after[i].version), upd_VersionCB);
  }
  summary_.boxesBehind = count;
  if (count == 0) return;
  dialog_.message += behind;
  dialog_.messageRed = true;
  ShowResult(BoxesBehindLabel(count));
}

void UpdateModel::WaitForClose() {
  if (unattended_) return;
  Host().StationLink().Loop().WaitUntil([this] { return upd_CloseClicked || upd_CancelClicked || upd_KillSwitch; });
}

void UpdateModel::CancelClick() {
  upd_CancelClicked = true;
  StopSending();
}

void UpdateModel::CloseClick() {
  upd_CloseClicked = true;
  if (dialog_.message == kTransferFailed && stationBar_ != nullptr) stationBar_->SetPosition(0);
  if (askingVersion_) StopSending();
}

void UpdateModel::ProgramClosing() {
  upd_KillSwitch = true;
  StopSending();
}

// Nothing more goes out: the engine's retransmission of the request in
// progress included.
void UpdateModel::StopSending() {
  if (running_) CancelRequested = true;
}

void UpdateModel::ResetDialog() {
  const bool open = dialog_.open;
  dialog_ = Dialog{};
  dialog_.open = open;
  upd_CloseClicked = false;
  upd_CancelClicked = false;
}

void UpdateModel::ShowResult(std::u16string_view label) {
  result_.label = std::u16string(label);
  result_.shown = true;
}

void UpdateModel::StepStationBar() {
  if (stationBar_ != nullptr) stationBar_->StepIt();
}

void UpdateModel::SetBar(int position, int max) {
  dialog_.barMax = max;
  dialog_.barPosition = std::clamp(position, 0, std::max(max, 0));
}

void UpdateModel::StepBar() { dialog_.barPosition = std::min(dialog_.barPosition + 1, dialog_.barMax); }

void UpdateModel::SetStatus(Row row, std::u16string_view text) {
  dialog_.rows[static_cast<std::size_t>(row)].status = std::u16string(text);
}

// ---------------------------------------------------------------------------
// The file, the erase, the transfer

UpdateModel::Failure UpdateModel::CheckFile() {
  dialog_.readFile = std::u16string(kCheckingFile) + NamePart(upd_FileName);
  dialog_.readFileEnabled = true;
  SetBar(0, kCheckFileSteps);
  Changed();
  const ImageCheck image = CheckImage(fileBytes_.value_or(std::string()), upd_Module);
  StepBar();  // read
  StepBar();  // checked
  Changed();
  if (image.status == ImageStatus::NoFile) return {kNoFile, kNoFileLabel};
  if (image.status == ImageStatus::WrongFile) return {kWrongFile, kWrongFileLabel};
  upd_StrList = image.lines;
  imageText_ = image.text;
  upd_VersionCP = image.versionCP;
  upd_VersionCB = image.versionCB;
  summary_.versionCP = upd_VersionCP;
  summary_.versionCB = upd_VersionCB;

  Watch w(Host().StationLink(), [this] { return Stopped(); });
  switch (ReadConnectorTable(w, upd_Module, upd_ConList, [this] {
    StepBar();
    Changed();
  })) {
    case Outcome::Failed: return {kNoConnection, kNoConnectionLabel};
    case Outcome::Stopped: return {};
    case Outcome::Done: break;
  }
  StepBar();
  Changed();
  return {};
}

UpdateModel::Failure UpdateModel::PrepareFlash() {
  dialog_.rows[kPrepare].enabled = true;
  SetStatus(kPrepare, Percent(0));
  SetBar(0, kPercent);
  Changed();
  const int blocks = ParamsFor(upd_Module).eraseBlocks;
  Watch w(Host().StationLink(), [this] { return Stopped(); });
  const Outcome o = EraseDownloadFlash(w, upd_Module, [&](int erased) {
    const int percent = erased * kPercent / blocks;
    SetBar(percent, kPercent);
    SetStatus(kPrepare, Percent(percent));
    Changed();
  });
  if (o == Outcome::Failed) return {kTransferFailed, kEraseFailedLabel};
  return {};
}

UpdateModel::Failure UpdateModel::SendFile() {
  dialog_.rows[kSendFile].enabled = true;
  SetStatus(kSendFile, Percent(0));
  SetBar(0, kPercent);
  Changed();
  if (Stopped()) return {};
  // Asked once more before the transfer; its answer is not needed (a
  // silent ChargePoint has been reported by the link, and the transfer's
  // first frame fails).
  Host().StationLink().GetFirmwareVersions(true);
  const std::size_t length = imageText_.size();
  int shown = 0;
  Watch w(Host().StationLink(), [this] { return Stopped(); });
  const Outcome o = TransferImage(w, upd_Module, imageText_, [&](std::size_t sent) {
    const int percent = static_cast<int>(sent * kPercent / length);
    if (percent == shown) return;
    shown = percent;
    SetBar(percent, kPercent);
    SetStatus(kSendFile, Percent(percent));
    Changed();
  });
  if (o == Outcome::Failed) return {kTransferFailed, kTransferFailedLabel};
  return {};
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<UpdateModel>(host); });
}

}  // namespace kelvane::update
