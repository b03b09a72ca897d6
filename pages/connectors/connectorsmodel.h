// The Connectors page without its widgets: the connector list (what the
// grid shows, cell by cell, with its row colours and its current row), the
// store (MemData) with its "Connector<n>" and "rfConnector<n>" sections, the
// list buttons (Add, Remove, To Top, Move Up, Move Down, To Bottom), the
// page's Program, the import from a configuration file, and the page's part
// in Read and Program Kelvane.  The form (formconnectors.*) shows it; the
// command line works it directly.
#pragma once

#include <string>
#include <string_view>

#include "core/inistore.h"
#include "pages/connectors/connectorsrecord.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"

namespace kelvane::connectors {

// What the Connectors page takes from the Configuration Keys page: the
// light intensity as that page shows it and its auto start, stored with
// the list; and its "Connector List" switch, which the list buttons follow.
// The Configuration Keys model provides it; without one the ChargePoint
// item's own values are taken and the buttons stay enabled.
class StationSettingsSource {
 public:
  virtual ~StationSettingsSource() = default;
  virtual std::u16string LightIntensityText() const = 0;
  virtual bool AutoStartOn() const = 0;
  virtual bool ConnectorListOn() const = 0;
};

// The grid's columns; row n (1-20) shows item n of the list.
enum GridColumn {
  kNumberColumn,
  kSerialColumn,
  kVersionColumn,
  kPhaseColumn,
  kMeterColumn,
  kRelayColumn,
  kCableLockColumn,
  kInput1Column,
  kInput2Column,
  kGridColumns
};
inline constexpr std::u16string_view kColumnHeaders[kGridColumns] = {
    u"#", u"Serial", u"Version", u"Phase", u"Meter\nAddress", u"Relay", u"Cable\nLock", u"Input 1", u"Input 2"};
inline constexpr int kFirstRow = 1;
inline constexpr int kLastRow = 20;

// How a grid row is filled: a box whose light intensity or auto start
// differs from the station-wide setting (the invalid colour); a box whose
// settings differ from what the station holds for its position, as last
// read or verified (the colour of a value read from the station) - after a
// move, or once a configuration file is opened; or neither.
enum class RowMark { Normal, StationSettingDiffers, DiffersFromRead };

class ConnectorsModel : public PageModel, public StationPart {
 public:
  explicit ConnectorsModel(ActionHost& host) : PageModel(host) {}

  // ---- The grid ---------------------------------------------------------------
  // A data cell of row 1-20: blank for an empty position (the number
  // column always shows the row); the serial and version blank also for a
  // position added without a known box; names from the name tables.  The
  // cable-lock column's text is empty: it shows CableLockChecked.
  std::u16string CellText(int row, int column) const;
  bool CableLockChecked(int row) const;
  RowMark RowColour(int row) const;
  // The current row (1-20), on which the list buttons act.
  int Row_position() const { return Row_position_; }
  void SelectRow(int row);
  // The mouse wheel: one row down (delta > 0) or up, within 1-20.
  void MoveSelection(int delta);

  // ---- The list buttons ---------------------------------------------------------
  // Whether Add, Remove, To Top, Move Up, Move Down and To Bottom are enabled.
  bool StaticButtonsEnabled() const { return staticButtons_; }
  void change_static_buttons(bool status);
  // The buttons follow the Configuration Keys page's "Connector List".
  void ApplyConnectorListSetting();
  // Each hides the footer's and the page's information label first.
  // Add: the first empty position becomes one for a ChargeBox not known
  // yet (the ChargePoint's version is asked, silently); none left: nothing.
  void Add(InfoLabel* label);
  // Remove: the current row's position is emptied, and the store marks it
  // no longer available.
  void Remove(InfoLabel* label);
  // The current row's position changes places with its neighbour, and the
  // current row follows it; To Top and To Bottom repeat that.
  void MoveUp(InfoLabel* label);
  void MoveDown(InfoLabel* label);
  void ToTop(InfoLabel* label);
  void ToBottom(InfoLabel* label);
  // Program: the list into the store (the relay question), the connector
  // table and the RF table written, every known box moved to its
  // position's address, the table read back, the installation restarted.
  void ProgramPage(InfoLabel* label, platform::ProgressBar* bar);
  // A configuration file's positions into the list, then into the store
  // (no relay question); serials and versions stay as they are.
  void ConFileToConnectors(const IniStore& ConTable, bool old_tool);

  // Its part in Read and Program Kelvane: read and programmed after the
  // other pages, one step per connector entry; decoded first, because the
  // other pages read the list; verified and shown after the settings.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {3, 0, 3, 2, 2}; }
  int InnerSteps() const override { return GetConListCount(); }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int) override { MemDataToUI(); }

  // The page contract (connectorsroutines.h and connectorsrecord.h say
  // what each does).
  int GetConListCount() const { return fconList.Count(); }
  bool Readconnector(StationData& connectorData, int swVersion, int connID);
  // Decodes into the store and the counters of the list; values outside
  // their name tables go to the communication history.  Sets connector_read.
  void MemDataFromStation(const StationData& data, int version);
  Encoded MemDataToStation(int swVersion) const;
  bool Programconnector(const StationData& connectorData, int swVersion, int connID);
  bool VerifyStation(const StationData& connectorData, int sendRequest, int swVersion);
  bool VerifyConConfig(int ConIndex, std::string_view connectorData, int sendRequest, int swVersion);
  void Progressbarconnector(bool readwrite, bool readsettings, int swVersion);
  // The list into the store, with the Configuration Keys page's light
  // intensity and auto start.  A relay a box up to version 280 cannot have
  // asks to store 16/32A instead (loadfile: not asked); No ends with false.
  bool MemDataFromUI(bool loadfile);
  // The store into the list.
  void MemDataToUI();

  TConList& ConList() { return fconList; }
  const TConList& ConList() const { return fconList; }
  IniStore& MemData() { return fconMemData; }
  const IniStore& MemData() const { return fconMemData; }
  bool ConnectorRead() const { return connector_read; }

 private:
  TComKelvane& Link() const;
  void HideLabels(InfoLabel* label);
  // True when an item's settings differ from its position's section as the
  // station holds it.
  bool DiffersFromStore(int row) const;

  TConList fconList;
  IniStore fconMemData;
  // The store as last read from the station, or verified in it: what the
  // grid marks the list against.  The store itself takes a configuration
  // file's positions when one is opened, so that marking against it would
  // show no difference from the station.
  IniStore stationMemData_;
  bool connector_read = false;
  int Row_position_ = kFirstRow;
  bool staticButtons_ = true;
};

// The pauses of Read and Program Kelvane after each connector entry, ms.
inline constexpr int kReadEntryPauseMs = 50;
inline constexpr int kProgramEntryPauseMs = 100;

// The page's own Program says so, in its own words.
std::u16string ProgramPageConnectorFailed(std::uint32_t serial);
inline constexpr std::u16string_view kVerifyPageFailed =
    u"The connector configurations are different from the station.\r\n\r\nPlease program again.";

inline constexpr std::u16string_view kRelayQuestion =
    u"The selected relay is not available in\r\nthe current version of the ChargeBox.\r\n"
    u"\r\nDo you want to set the relay to 16A/32A?";

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::connectors
