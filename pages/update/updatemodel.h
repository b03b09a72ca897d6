// Upload Firmware without its widgets: the whole update of the
// installation's firmware from an image file, the update dialog
// (TForm_UpdCS, "Updating Kelvane") as data - its captions and statuses,
// one line per ChargeBox, the message, its buttons, its bar and its size -
// and the result on the Station page's firmware panel.  The Station page's
// form and the update dialog's form show it; the command line prints it.
//
// The update runs six phases in turn, each ending in a failure text or
// nothing:
//   CheckFile           the image's checks, its kind, the connector table
//   PrepareFlash        the ChargePoint's download flash erased
//   SendFile            the image transferred into it
//   CheckFlash          the ChargePoint checks the image        (watching)
//   ProgramChargeBoxes  it installs the image on each ChargeBox (watching)
//   ProgramChargePoint  and then on itself                      (watching)
// A failure shows its text in red on the dialog and a short result on the
// Station page, and the update waits for "close".  Cancel and the program's
// kill switch end every phase at once, and from then on nothing is sent.
//
// After "Update finished." the ChargePoint is asked for its firmware
// version again (once it answers after its restart, within a bounded
// wait), and the dialog and the Station page say plainly whether it runs
// the image's version: an update is only called a success when it does.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/flow/action.h"
#include "pages/flow/pagemodel.h"
#include "pages/update/updaterecord.h"
#include "pages/update/updateroutines.h"
#include "platform/progress.h"

namespace kelvane::update {

// ---- Texts of the dialog -------------------------------------------------------

inline constexpr std::u16string_view kDialogCaption = u"Updating Kelvane";
inline constexpr std::u16string_view kReadingFile = u"Reading file : ";
inline constexpr std::u16string_view kCheckingFile = u"Checking file : ...\\";
inline constexpr std::u16string_view kCloseCaption = u"close";
inline constexpr std::u16string_view kCancelCaption = u"Cancel";
inline constexpr std::u16string_view kBoxLinePrefix = u"Programming ChargeBox : ";
inline constexpr std::u16string_view kUnknownBox = u"unknown";
inline constexpr std::u16string_view kNotApplicable = u"n/a";
inline constexpr std::u16string_view kOk = u"OK";
inline constexpr std::u16string_view kInstalling = u"Installing";
inline constexpr std::u16string_view kFullPercent = u"100 %";

// ---- Failure texts: the dialog's message, and the Station page's label ------

inline constexpr std::u16string_view kNoFile = u"No firmware file selected.\r\nSelect a file.";
inline constexpr std::u16string_view kNoFileLabel = u"Update failed, No file selected.";
inline constexpr std::u16string_view kWrongFile =
    u"Selected file does not contain correct firmware.\r\nSelect another file.";
inline constexpr std::u16string_view kWrongFileLabel = u"Update failed, Wrong file.";
inline constexpr std::u16string_view kNoConnection =
    u"Communication with the charge station failed.\r\nCheck the connection and retry.";
inline constexpr std::u16string_view kNoConnectionLabel = u"Update failed, communication lost.";
inline constexpr std::u16string_view kTransferFailed = u"Data transfer failed.\r\nUpdate shall not proceed.";
inline constexpr std::u16string_view kEraseFailedLabel = u"Update failed, could not erease flash.";
inline constexpr std::u16string_view kTransferFailedLabel = u"Update failed, file not transferred.";
inline constexpr std::u16string_view kCheckFailedLabel = u"Update failed, could not check flash.";
inline constexpr std::u16string_view kNoneUpdated = u"Programming finished.\r\nNone updates done.";
inline constexpr std::u16string_view kNoneUpdatedLabel = u"None updates done.";
inline constexpr std::u16string_view kProgrammingFailed = u"Programming failed.\r\nReset the Kelvane.";
inline constexpr std::u16string_view kProgrammingFailedLabel = u"Update failed, Chargepoint could not update";

// ---- The end ---------------------------------------------------------------------

inline constexpr std::u16string_view kFinished = u"Update finished.";
inline constexpr std::u16string_view kSucceededLabel = u"Update succeeded!";
inline constexpr std::u16string_view kCancelledLabel = u"Update cancelled!";
// While the version is asked after the update.
inline constexpr std::u16string_view kAskingVersion = u"Asking the ChargePoint for its firmware version...";
// The version asked after the update, as the Station page says it.
inline constexpr std::u16string_view kNotConfirmedLabel = u"Update not confirmed, no answer from the ChargePoint.";
inline constexpr std::u16string_view kNotReadBackLabel = u"Update finished, version not read back.";
// The dialog's and the Station page's texts when the ChargePoint answered.
std::u16string RunsVersionText(int version);                 // "The ChargePoint now runs firmware 0431."
std::u16string WrongVersionText(int running, int expected);  // "...runs firmware 0430, not 0431 of the file..."
std::u16string WrongVersionLabel(int running);               // "Update failed, ChargePoint runs 0430."
extern const std::u16string kNoAnswerText;
// After an image for the ChargeBoxes: a box that does not run its version.
std::u16string BoxBehindText(std::u16string_view serial, int running, int expected);  // "But ChargeBox 1234567 runs..."
std::u16string BoxesBehindLabel(int count);  // "Update failed, 1 ChargeBox not updated."
extern const std::u16string kBoxesNotReadText;
inline constexpr std::u16string_view kBoxesNotConfirmedLabel = u"Update not confirmed, ChargeBoxes not read back.";

// ---- The dialog's layout, pixels ----------------------------------------------------

inline constexpr int kDialogWidth = 348;
inline constexpr int kDialogHeight = 305;  // client area at the start
// Captions on the left, statuses right-aligned on the right, one row every
// 22 pixels; the first ChargeBox takes the ChargeBox row's place.
inline constexpr int kCaptionX = 8;
inline constexpr int kFirstRowY = 16;
inline constexpr int kRowStep = 22;
inline constexpr int kBoxNameX = 8, kBoxNameWidth = 242, kLineHeight = 16;
inline constexpr int kStatusX = 256, kStatusWidth = 84;
inline constexpr int kFirstBoxLineY = 104;
// Each further ChargeBox makes the dialog taller by a line and moves it up
// by half of it, so that it stays centred.
inline constexpr int kGrowPerBox = 22;
inline constexpr int kRaisePerBox = 11;
// Places measured from the bottom of the client area.  (The earlier tool
// measured them from the bottom of its window: 33 pixels more, its
// tool-window frame.)
inline constexpr int kBarFromBottom = 29;
inline constexpr int kButtonFromBottom = 64;
inline constexpr int kMessageFromBottom = 134;
inline constexpr int kProgramCPFromBottom = 179;
inline constexpr int kNewBoxFromBottom = 201;

// The Station page's firmware bar: the version, the file, and one step per
// phase that went through.
inline constexpr int kStationSteps = 8;

class UpdateModel : public PageModel {
 public:
  // The dialog's rows that have a status, top to bottom.
  enum Row { kPrepare, kSendFile, kCheck, kProgramCB, kProgramCP, kRowCount };
  static const std::array<std::u16string_view, kRowCount> kRowCaptions;

  struct RowView {
    bool enabled = false;       // greyed until its phase begins
    bool captionShown = true;   // the ChargeBox caption gives way to the first ChargeBox's line
    std::u16string status;
    bool statusShown = true;
  };
  struct BoxLine {
    bool shown = false;
    int y = 0;
    std::u16string name;    // "Programming ChargeBox : " and the serial
    std::u16string status;  // "37 %"
  };
  // TForm_UpdCS as data.
  struct Dialog {
    bool open = false;     // created for the running update; the Station page owns the window
    bool visible = false;
    std::u16string readFile{kReadingFile};
    bool readFileEnabled = false;
    std::array<RowView, kRowCount> rows{};
    std::u16string message;
    bool messageShown = false;
    bool messageRed = false;
    bool closeShown = false;
    bool cancelShown = true;
    int barPosition = 0;
    int barMax = 100;
    std::array<BoxLine, kConTableEntries> boxes{};
    int height = kDialogHeight;  // client height
    int raisedBy = 0;            // pixels moved up from the centred place

    int BarY() const { return height - kBarFromBottom; }
    int ButtonY() const { return height - kButtonFromBottom; }
    int MessageY() const { return height - kMessageFromBottom; }
    int ProgramCPY() const { return height - kProgramCPFromBottom; }
  };
  // Stn_Fw_label on the Station page's firmware panel.
  struct StationResult {
    std::u16string label;
    bool shown = false;
  };
  // What the last update came to.
  struct Summary {
    bool dialogShown = false;   // the update got past choosing its kind
    bool refusedNeither = false; // below 256, the header named neither unit
    int fwVersion = 0;          // the ChargePoint's version at the start
    int module = 0;
    int versionCP = 0, versionCB = 0;
    bool finished = false;      // all six phases went through
    bool cancelled = false;
    std::optional<int> versionAfter;  // the version answered after the update
    int boxesBehind = 0;  // ChargeBoxes not running the image's version afterwards; -1 not read back
  };

  explicit UpdateModel(ActionHost& host);

  const Dialog& Shown() const { return dialog_; }
  const StationResult& Result() const { return result_; }
  const Summary& Last() const { return summary_; }
  bool Running() const { return running_; }

  // Upload Firmware: the version, the file from the open dialog, the
  // update.  stationBar: the Station page's firmware bar (may be null).
  void UploadFirmware(platform::ProgressBar* stationBar);
  // The same with the file named beforehand (the command line).
  void UpdateFromFile(std::u16string_view file, platform::ProgressBar* stationBar);
  // Without anyone to press "close" (the command line): the waits for it
  // end at once.
  void SetUnattended(bool unattended) { unattended_ = unattended; }

  // The dialog's buttons.
  void CancelClick();
  void CloseClick();
  // The kill switch: the program is closing.
  void ProgramClosing() override;
  // ResetAll's share: the Station page's firmware label hidden.
  void ClearResult() { result_.shown = false; }

 private:
  // A phase's failure: the dialog's message and the Station page's label;
  // empty when the phase went through or was stopped.
  struct Failure {
    std::u16string_view message;
    std::u16string_view label;
  };

  void Run(std::optional<std::u16string> file, platform::ProgressBar* stationBar);
  void Entry(Action& a, const std::optional<std::u16string>& givenFile);
  void FinalStep();
  void UpdateStation();
  bool StepResult(Failure f);
  void Finish();
  void ConfirmVersion();
  void ConfirmBoxVersions();
  void WaitForClose();
  bool Stopped() const { return upd_CancelClicked || upd_KillSwitch; }
  void StopSending();

  void ResetDialog();
  void ShowResult(std::u16string_view label);
  void StepStationBar();
  void SetBar(int position, int max);
  void StepBar();
  void SetStatus(Row row, std::u16string_view text);

  // The phases (updatemodel.cpp: the first three; installmodel.cpp: the
  // three that watch the ChargePoint install the image).
  Failure CheckFile();
  Failure PrepareFlash();
  Failure SendFile();
  Failure CheckFlash();
  Failure ProgramChargeBoxes();
  Failure ProgramChargePoint();
  // ProgramChargeBoxes' pieces.
  void ShowFirstBox(int unit, bool unknown, int total);
  void ShowNextBox(int unit, int total);
  void ShowBoxProgress(int unit, int value, int total);
  void SetBoxStatus(int unit, std::u16string_view text);
  std::u16string SerialText(int unit) const;

  Dialog dialog_;
  StationResult result_;
  Summary summary_;
  bool running_ = false;
  bool unattended_ = false;
  platform::ProgressBar* stationBar_ = nullptr;

  // TForm_UpdCS's fields.
  bool upd_CloseClicked = false;
  bool upd_CancelClicked = false;
  bool upd_KillSwitch = false;
  ConList upd_ConList{};
  std::u16string upd_FileName;
  int upd_Module = 0;
  int upd_fwVersion = 0;
  std::vector<std::string> upd_StrList;
  int upd_VersionCB = 0;
  int upd_VersionCP = 0;

  std::optional<std::string> fileBytes_;
  std::string imageText_;
  bool askingVersion_ = false;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::update
