// The three phases that watch the ChargePoint once the image lies in its
// download flash: it checks the image, installs it on each ChargeBox in
// turn, then on itself.  The tool only announces the image and listens:
// to the awaited station message and to the flag tables of the link.
//
// What the ChargePoint says depends on its firmware generation:
//
//   version     check answered by           ChargeBoxes          itself
//   ..256       the announcement's reply     followed box by box  start, then finished broadcast
//   257..1024   the start broadcast          followed box by box  start, then finished broadcast
//   1025..1060  the answer as a message      on its own           status report 11 (10: failed)
//   1061..      status report 07 or 50       on its own           status report 11 (10: failed)
//
// Following a ChargeBox (flag codes of the ChargeBox table): the
// ChargePoint's start broadcast names the unit; the box under update
// (address 112) answers 225, the data frames to it carry their counter, the
// box reports 227 when it has all data and 228 when it is programmed; 229
// (finished) or 224 (the ChargePoint starts on itself) ends the phase.
#include <algorithm>

#include "core/conversie.h"
#include "core/generations.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "pages/update/updatemodel.h"

namespace kelvane::update {
namespace {

// Flag codes (the link's flag tables).
constexpr int kFlagBoxStarted = 225;       // 8070E1: the box under update answered
constexpr int kFlagBoxHasData = 227;       // 8070E3: it has received every data frame
constexpr int kFlagBoxProgrammed = 228;    // 8070E4AA00: it is programmed
constexpr int kFlagFinished = 229;         // BC80E5: the ChargePoint has finished
constexpr int kFlagChargePointStarts = 224;  // BC80E080: it starts installing itself
constexpr int kFlagReportInstalled = 238;  // FD80ED11
constexpr int kFlagReportFailed = 239;     // FD80ED10

// The unit of the start broadcast when the ChargePoint does not know it.
constexpr int kUnknownUnit = 0x70;
// Units with a line in the dialog.
constexpr int kLastBoxLine = 20;
// Status bytes of the report that the check went well.
constexpr int kCheckedStatus = 0x07;
constexpr int kCheckedStatusAlso = 0x50;

// The ChargePoint's own installation must end within this (older firmware).
constexpr int kChargePointLimitS = 90;
// Newer firmware reports when the installation is done and the phase counts
// up until then; a report lost on the bus would leave the update waiting
// for ever.  Half an hour is far beyond the installation of twenty
// ChargeBoxes and the ChargePoint; then the phase fails.
constexpr int kSelfInstallLimitS = 30 * 60;
// Its bar: one step a second up to the limit.
constexpr int kChargePointBarMax = 61;
constexpr int kPercent = 100;

int HexField(const std::string& data, std::size_t digits) {
  return static_cast<int>(HexToInt(std::string_view(data).substr(0, digits)));
}

bool Ends(int flag) { return flag == kFlagFinished || flag == kFlagChargePointStarts; }

}  // namespace

// ---------------------------------------------------------------------------

UpdateModel::Failure UpdateModel::CheckFlash() {
  const Failure failed{kTransferFailed, kCheckFailedLabel};
  const UpdateParams& params = ParamsFor(upd_Module);
  const int limit = params.checkLimitS;
  dialog_.rows[kCheck].enabled = true;
  SetStatus(kCheck, MinutesSeconds(limit));
  SetBar(0, limit + 2);
  Changed();

  TComKelvane& link = Host().StationLink();
  Watch w(link, [this] { return Stopped(); });
  if (!w.BusQuiet()) return {};
  link.WriteFirmwareInfo(upd_fwVersion, upd_Module, params.flashBase);
  if (!gen::kFirmwareInfoAsMessage.Contains(upd_fwVersion)) {
    const Outcome o = w.Reply();
    if (o == Outcome::Stopped) return {};
    if (o == Outcome::Failed) return failed;
  }
  StepBar();
  w.StartClock();
  Changed();

  bool armed = true;
  if (upd_fwVersion >= gen::kUpdateStatusReportFrom) link.GetFirmwareStatus();
  else if (gen::kUpdateCheckAnswered.Contains(upd_fwVersion)) link.GetFirmwareInfo();
  else if (gen::kUpdateCheckStartBroadcast.Contains(upd_fwVersion)) link.GetFirmwareStart();
  else armed = false;
  if (armed) {
    bool late = false;
    const bool going = w.Until([&] {
      if (!link.WaitForMessage()) return true;
      if (const std::optional<int> m = w.NewSecond()) {
        if (*m > limit) return late = true;
        SetStatus(kCheck, MinutesSeconds(limit - *m));
        StepBar();
        Changed();
      }
      return false;
    });
    if (!going) return {};
    if (late) return failed;
  }
  SetStatus(kCheck, kOk);
  SetBar(limit + 1, dialog_.barMax);
  Changed();
  if (upd_fwVersion >= gen::kUpdateStatusReportFrom) {
    const int status = HexField(link.MessageData(), 2);
    if (status != kCheckedStatus && status != kCheckedStatusAlso) return failed;
  }
  StepBar();
  Changed();
  return {};
}

// ---------------------------------------------------------------------------

UpdateModel::Failure UpdateModel::ProgramChargeBoxes() {
  RowView& row = dialog_.rows[kProgramCB];
  if (upd_VersionCB == 0) {
    row.status = std::u16string(kNotApplicable);
    Changed();
    return {};
  }
  row.enabled = true;
  if (upd_fwVersion >= gen::kUpdateSelfInstallFrom) {
    // The ChargePoint installs the ChargeBoxes on its own; the ChargePoint
    // phase turns this into OK.
    row.status = std::u16string(kInstalling);
    Changed();
    return {};
  }
  row.status = Percent(0);
  SetBar(0, kPercent);
  const int total = ChargeBoxProgressTotal(upd_StrList, upd_Module);
  const int lines = static_cast<int>(upd_StrList.size());
  TComKelvane& link = Host().StationLink();
  link.FlagFirmwareCBEnable();
  int a = link.FlagFirmwareCBCheck();
  link.GetFirmwareStart();
  Changed();

  Watch w(link, [this] { return Stopped(); });
  if (!w.Until([&] {
        a = link.FlagFirmwareCBCheck();
        return !link.WaitForMessage() || a == kFlagFinished;
      }))
    return {};
  // Finished before it started on any ChargeBox.
  if (!link.MessageReceived()) return {kNoneUpdated, kNoneUpdatedLabel};

  int u = HexField(link.MessageData(), 2);
  const bool unknown = u == kUnknownUnit;
  if (unknown) u = 0;
  ShowFirstBox(u, unknown, total);

  for (;;) {
    if (Ends(a)) {
      SetBoxStatus(u, kFullPercent);
      link.FlagFirmwareCBDisable();
      SetBar(kPercent, kPercent);
      row.status = std::u16string(kFullPercent);
      Changed();
      return {};
    }
    // The box under update: its answers and the data frames to it.
    link.GetFirmwareData();
    if (!w.Until([&] {
          a = link.FlagFirmwareCBCheck();
          if (a == kFlagBoxStarted) {
            ShowBoxProgress(u, 2 * kPercent, total);
            link.FlagFirmwareCBClear(a);
          } else if (a == kFlagBoxHasData) {
            ShowBoxProgress(u, (lines + 1) * kPercent, total);
            link.FlagFirmwareCBClear(a);
          } else if (a == kFlagBoxProgrammed) {
            ShowBoxProgress(u, (lines + 2) * kPercent, total);
            link.FlagFirmwareCBClear(a);
          }
          if (link.MessageReceived()) {
            ShowBoxProgress(u, (HexField(link.MessageData(), 4) + 2) * kPercent, total);
            link.GetFirmwareData();
          }
          return a == kFlagBoxProgrammed || Ends(a);
        }))
      return {};
    // The next box, or the end.
    link.GetFirmwareStart();
    bool ended = false;
    if (!w.Until([&] {
          if (link.MessageReceived()) return true;
          if (Ends(a)) return ended = true;
          a = link.FlagFirmwareCBCheck();
          return false;
        }))
      return {};
    if (ended || Ends(a)) continue;
    SetBoxStatus(u, kFullPercent);
    u = HexField(link.MessageData(), 2);
    if (u <= kLastBoxLine) ShowNextBox(u, total);
    Changed();
  }
}

// The first ChargeBox takes the ChargeBox row's place.
void UpdateModel::ShowFirstBox(int unit, bool unknown, int total) {
  if (unit >= 0 && unit <= kLastBoxLine) {
    BoxLine& line = dialog_.boxes[static_cast<std::size_t>(unit)];
    line.name = std::u16string(kBoxLinePrefix) + (unknown ? std::u16string(kUnknownBox) : SerialText(unit));
    line.y = kFirstBoxLineY;
    line.shown = true;
    dialog_.rows[kProgramCB].captionShown = false;
    dialog_.rows[kProgramCB].statusShown = false;
  }
  ShowBoxProgress(unit, kPercent, total);
  Changed();
}

// Each further ChargeBox gets a line of its own: the dialog grows by one
// line, and the bar, the buttons, the message and the ChargePoint row move
// down with its bottom.
void UpdateModel::ShowNextBox(int unit, int total) {
  dialog_.height += kGrowPerBox;
  dialog_.raisedBy += kRaisePerBox;
  BoxLine& line = dialog_.boxes[static_cast<std::size_t>(unit)];
  line.name = std::u16string(kBoxLinePrefix) + SerialText(unit);
  line.y = dialog_.height - kNewBoxFromBottom;
  line.shown = true;
  ShowBoxProgress(unit, kPercent, total);
}

// The bar at value / total (at most 100) and the unit's status line at its
// position.  An image without a marked ChargeBox part has no scale: the
// status then shows that the box is being installed, without a percentage.
void UpdateModel::ShowBoxProgress(int unit, int value, int total) {
  if (total <= 0) {
    SetBoxStatus(unit, kInstalling);
  } else {
    SetBar(std::min(value / total, kPercent), kPercent);
    SetBoxStatus(unit, Percent(dialog_.barPosition));
  }
  Changed();
}

// The serial of the connector table's entry, in 7 hex digits.
std::u16string UpdateModel::SerialText(int unit) const {
  return Widen(IntToHexWidth(upd_ConList[static_cast<std::size_t>(unit)].serial, kHex7));
}

void UpdateModel::SetBoxStatus(int unit, std::u16string_view text) {
  if (unit < 0 || unit > kLastBoxLine) return;
  dialog_.boxes[static_cast<std::size_t>(unit)].status = std::u16string(text);
}

// ---------------------------------------------------------------------------

UpdateModel::Failure UpdateModel::ProgramChargePoint() {
  const Failure failed{kProgrammingFailed, kProgrammingFailedLabel};
  RowView& cp = dialog_.rows[kProgramCP];
  RowView& cb = dialog_.rows[kProgramCB];
  const bool onItsOwn = upd_fwVersion >= gen::kUpdateSelfInstallFrom;
  if (!onItsOwn && upd_VersionCP == 0) {
    cp.status = std::u16string(kNotApplicable);
    Changed();
    return {};
  }
  // The row that counts the time.
  RowView* clock = &cp;
  if (!onItsOwn) {
    cp.enabled = true;
    cp.status = u"01:00";
  } else if (upd_VersionCP == 0) {
    cp.status = std::u16string(kNotApplicable);
    cp.enabled = false;
    cb.status = MinutesSeconds(0);
    clock = &cb;
  } else {
    cp.enabled = true;
    cp.status = MinutesSeconds(0);
  }
  SetBar(0, kChargePointBarMax);
  TComKelvane& link = Host().StationLink();
  Watch w(link, [this] { return Stopped(); });
  w.StartClock();
  link.FlagFirmwareCPEnable();
  int f = link.FlagFirmwareCPCheck();
  Changed();

  // Older firmware counts down to its limit; newer counts up for as long as
  // the ChargeBoxes and the ChargePoint take.
  bool late = false;
  const auto countDown = [&](int m) {
    if (m > kChargePointLimitS) return late = true;
    clock->status = MinutesSeconds(kChargePointLimitS - m);
    StepBar();
    Changed();
    return false;
  };
  if (!w.Until([&] {
        f = link.FlagFirmwareCPCheck();
        if (f != 0) return true;
        if (const std::optional<int> m = w.NewSecond()) {
          if (!onItsOwn) return countDown(*m);
          if (*m > kSelfInstallLimitS) return late = true;
          clock->status = MinutesSeconds(*m);
          ++dialog_.barMax;
          StepBar();
          Changed();
        }
        return false;
      }))
    return {};
  link.FlagFirmwareCPDisable();
  if (late) return failed;

  switch (f) {
    case kFlagChargePointStarts:
      link.GetFirmwareAfgerond();
      if (!w.Until([&] {
            if (!link.WaitForMessage()) return true;
            if (const std::optional<int> m = w.NewSecond()) return countDown(*m);
            return false;
          }))
        return {};
      if (late) return failed;
      break;
    case kFlagReportInstalled:
      SetBar(dialog_.barMax - 2, dialog_.barMax);
      break;
    case kFlagReportFailed:
      return failed;
    default:
      break;
  }
  // Only a part of the image that was installed is called OK.
  if (upd_VersionCP != 0) cp.status = std::u16string(kOk);
  if (cb.status == kInstalling || clock == &cb) cb.status = std::u16string(kOk);
  SetBar(dialog_.barMax - 1, dialog_.barMax);
  StepBar();
  Changed();
  return {};
}

}  // namespace kelvane::update
