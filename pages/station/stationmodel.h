// The Station page without its widgets: the store (MemData), what the
// page's labels and edits show, their validation and colours, and the
// page's part in Read and Program Kelvane.  The form (formstation.*) shows
// it; the command line sets its edits directly.
#pragma once

#include <string>

#include "core/inistore.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"
#include "pages/station/stationrecord.h"

namespace kelvane::station {

class StationModel : public PageModel, public StationPart {
 public:
  explicit StationModel(ActionHost& host) : PageModel(host) {}

  // The page's edits; identity first, as on the page.
  enum Field { kIdentityField, kModelField, kFieldCount };

  // What the page shows.
  struct View {
    std::u16string serial;              // Stn_SerialValue_Label
    std::u16string version;             // Stn_VersionValue_Label
    std::u16string text[kFieldCount];   // Stn_Identity_Edit, Stn_Model_Edit
    bool invalid[kFieldCount] = {};     // shown in the invalid colour
  };
  const View& Shown() const { return view_; }

  // An edit's text changed (typed, or set by the program).
  void SetText(Field field, std::u16string text);
  // True when the edit shows what was read from the station: it is shown
  // in the station colour.
  bool FromStation(Field field) const;

  // Its part in Read and Program Kelvane: first to be read, programmed,
  // verified and shown; decoded after the connector list.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {0, 1, 0, 0, 0}; }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int swVersion) override { MemDataToUI(swVersion); }

  // The page contract.
  void MemDataFromStation(const StationData& data);
  StationData MemDataToStation(int swVersion) const;
  // Checks the edits (and, for the station of this version, their length);
  // invalid ones are marked and the page shows its message.
  bool MemDataFromUI(int swVersion);
  void MemDataToUI(int swVersion);
  // Edits back to their normal colour.
  void ResetColor();
  // Marks an edit invalid (Save Configuration's checks found it empty).
  void MarkInvalid(Field field);

  // The restart of the installation after the user's Yes, on the page's
  // label and bar.  An unacknowledged restart is said on the label and in
  // the communication history.
  void Restart(InfoLabel* label, platform::ProgressBar* bar);

  const IniStore& MemData() const { return fstnMemData; }
  bool StationRead() const { return station_read; }

 private:
  IniStore fstnMemData;
  bool station_read = false;
  View view_;
};

// The restart's bar: the question, the answer, the three resets.
inline constexpr int kRestartSteps = 5;

}  // namespace kelvane::station
