/*
 * Keeps the Connectors page's state and moves it between three forms: the connector list
 * `fconList`, the working INI store `fconMemData`, and `stationMemData_`, a snapshot of the store
 * as last read or verified. Item 0 of the list stands for the ChargePoint and rows 1 to 20 are
 * positions. The grid methods only read the list and the current row. The list buttons change the
 * list and move `Row_position_` with the item they act on. `MemDataFromUI` copies the list into
 * the store and `MemDataToUI` copies it back. The Read and Program actions call `Announce`,
 * `Read`, `Decode`, `Validate`, `Program` and `Verify`, while `ProgramPage` runs its own sequence
 * of encode, program each entry, verify and restart.
 */
#include "pages/connectors/connectorsmodel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/conversie.h"
#include "core/generations.h"
#include "link/communicatie.h"
#include "pages/connectors/connectorsroutines.h"

namespace kelvane::connectors {
namespace {

// A store text naming a table entry: the item takes its index; a text that
// names none leaves the item as it is.
void TakeIndex(const IniStore& store, const std::u16string& section, std::u16string_view key,
               std::u16string_view def, NameTable table, std::int32_t& field) {
  // A negative index means the text names no entry, so the field keeps whatever it held before.
  // Callers rely on this to keep a preset or numeric value.
  const int index = IndexOfName(table, store.ReadString(section, key, def));
  if (index >= 0) field = index;
}

// The integer is narrowed to 32 bits without any range check or clamping.
std::int32_t Int32(const IniStore& store, const std::u16string& section, std::u16string_view key, long long def) {
  return static_cast<std::int32_t>(store.ReadInteger(section, key, def));
}

// Boxes up to this version are only checked against the station-wide
// settings in the grid; later ones also against what was read.
constexpr int kMarkedAgainstReadAbove = 280;
// The page's Program: one step after the list is encoded, one per
// connector entry, one after the restart.
constexpr int kProgramOwnSteps = 2;

// Sections of an older configuration file.
constexpr std::u16string_view kOldLighting = u"LEDS";
constexpr std::u16string_view kOldSwitches = u"Ampliq";
// New files keep light intensity and AutoStart together in one section, while older files split
// them over two sections.
constexpr std::u16string_view kSettingsSection = u"Settings";

}  // namespace

// This is the failure text for a single entry in `ProgramPage`; `Program` uses
// `ProgramConnectorFailed` instead.
std::u16string ProgramPageConnectorFailed(std::uint32_t serial) {
  return u"Could not program the configuration of connector " + SerialForMessage(serial) +
         u".\r\n\r\nCheck the connection.";
}

TComKelvane& ConnectorsModel::Link() const { return Host().StationLink(); }

// ---------------------------------------------------------------------------
// The grid

std::u16string ConnectorsModel::CellText(int row, int column) const {
  // Rows outside 1 to 20 show nothing. The number column is filled even for an empty position, but
  // every other column stays blank for one.
  if (row < kFirstRow || row > kLastRow) return {};
  if (column == kNumberColumn) return Widen(std::to_string(row));
  const TConItem& item = fconList.Items(row);
  if (item.ConSerial == kEmptySerial) return {};
  switch (column) {
    case kSerialColumn: {
      // A position added with Add has no serial yet, so its serial cell is left blank rather than
      // showing the marker value.
      if (item.ConSerial == kUnknownBoxSerial) return {};
      // Eight hex digits are used when the box is of generation C or later, or when its serial
      // does not fit in seven digits; otherwise seven are used.
      const bool eight = item.ConVersion >= gen::kFirstC || item.ConSerial > kSevenDigitSerialMax;
      return Widen(IntToHexWidth(item.ConSerial, eight ? kHex8 : kHex7));
    }
    case kVersionColumn:
      return item.ConSerial == kUnknownBoxSerial ? std::u16string() : Widen(IntToHexWidth(item.ConVersion, kHex4));
    case kPhaseColumn: return std::u16string(NameAt(PhaseNames, item.ConPhase));
    case kMeterColumn: return std::u16string(NameAt(MeterNames, item.ConMeterAddress));
    case kRelayColumn: return std::u16string(NameAt(RelayNames, item.ConRelay));
    case kInput1Column: return std::u16string(NameAt(InputNames, item.ConInput1));
    case kInput2Column: return std::u16string(NameAt(InputNames, item.ConInput2));
    default: return {};
  }
}

// An empty position never shows the lock as checked, whatever `ConCableLock` still holds.
bool ConnectorsModel::CableLockChecked(int row) const {
  if (row < kFirstRow || row > kLastRow) return false;
  const TConItem& item = fconList.Items(row);
  return item.ConSerial != kEmptySerial && item.ConCableLock;
}

// Each saved field is compared with the item, using the same defaults as the readers when a key is
// missing. Selection fields are compared by name and the rest by value. Any single difference
// makes the row differ.
bool ConnectorsModel::DiffersFromStore(int row) const {
  const TConItem& item = fconList.Items(row);
  const IniStore& s = stationMemData_;
  const std::u16string section = Section(row);
  auto name = [&](std::u16string_view key, std::u16string_view def, NameTable table, long long index) {
    return s.ReadString(section, key, def) != NameAt(table, index);
  };
  return static_cast<std::uint32_t>(HexToInt(s.ReadString(section, kKeySerial, u"0"))) != item.ConSerial ||
         name(u"PhaseConnected", PhaseNames[0], PhaseNames, item.ConPhase) ||
         s.ReadInteger(section, u"kWhMeterAddress", 1) != item.ConMeterAddress ||
         name(u"Relay32A", RelayNames[0], RelayNames, item.ConRelay) ||
         s.ReadBool(section, u"CableLock", true) != item.ConCableLock ||
         s.ReadBool(section, u"ProtectionRelay", false) != item.ConProtectRelay ||
         name(kKeyRfCommunicatie, RFTypeNames[0], RFTypeNames, item.ConRFCommunicatie) ||
         name(u"CCID", CCIDNames[0], CCIDNames, item.ConCCID) ||
         name(u"Input1", InputNames[0], InputNames, item.ConInput1) ||
         name(u"Input2", InputNames[0], InputNames, item.ConInput2) ||
         s.ReadInteger(section, u"TripCurrentAC", 0) != item.ConCurrentAC ||
         s.ReadInteger(section, u"TripCurrentDC", 0) != item.ConCurrentDC ||
         s.ReadInteger(section, u"PulsenkWh", 0) != item.ConPulsenKWH;
}

// The station-setting mark is checked first, so it wins over the read mark. The read mark appears
// only after a read has set `connector_read`, and only for boxes above version 280.
RowMark ConnectorsModel::RowColour(int row) const {
  if (row < kFirstRow || row > kLastRow) return RowMark::Normal;
  const TConItem& item = fconList.Items(row);
  const TConItem& station = fconList.Items(0);
  // The current row is not filled with the invalid colour, so that the
  // selection stays visible.
  if (row != Row_position_ && item.ConSerial != kEmptySerial &&
      (item.ConAutoStart != station.ConAutoStart || item.ConLightIntensity != station.ConLightIntensity))
    return RowMark::StationSettingDiffers;
  if (item.ConVersion > kMarkedAgainstReadAbove && connector_read && DiffersFromStore(row))
    return RowMark::DiffersFromRead;
  return RowMark::Normal;
}

void ConnectorsModel::SelectRow(int row) {
  // Clamping keeps the selection on a real position: 0 selects row 1 and 25 selects row 20.
  Row_position_ = std::clamp(row, kFirstRow, kLastRow);
  Changed();
}

// Only the sign of delta counts, so a delta of 5 moves one row, exactly as a delta of 1 does.
void ConnectorsModel::MoveSelection(int delta) { SelectRow(Row_position_ + (delta > 0 ? 1 : delta < 0 ? -1 : 0)); }

// ---------------------------------------------------------------------------
// The list buttons

void ConnectorsModel::change_static_buttons(bool status) {
  staticButtons_ = status;
  Changed();
}

void ConnectorsModel::ApplyConnectorListSetting() {
  const auto* source = Host().FindModel<StationSettingsSource>();
  // Without a settings source on the host, the list buttons stay enabled.
  change_static_buttons(source == nullptr || source->ConnectorListOn());
}

void ConnectorsModel::HideLabels(InfoLabel* label) {
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
}

void ConnectorsModel::Add(InfoLabel* label) {
  // The ChargePoint's item carries its version; 0 when it does not answer.
  fconList.Items(0).ConVersion = static_cast<std::int32_t>(Link().GetFirmwareVersions(false));
  HideLabels(label);
  // The first empty position gets the unknown-box marker. When all 20 are in use nothing changes,
  // and the selection does not move either way.
  for (int n = kFirstRow; n <= kLastRow; ++n) {
    TConItem& item = fconList.Items(n);
    if (item.ConSerial != kEmptySerial) continue;
    item.Clear();
    item.ConSerial = kUnknownBoxSerial;
    break;
  }
  Changed();
}

void ConnectorsModel::Remove(InfoLabel* label) {
  HideLabels(label);
  const int r = Row_position_;
  if (r >= kFirstRow && r <= kLastRow) {
    fconList.Items(r).Clear();
    // `MemDataFromUI` only ever writes Available as true, so this write is what marks the position
    // as unused in the store.
    fconMemData.WriteBool(Section(r), kKeyAvailable, false);
  }
  Changed();
}

void ConnectorsModel::MoveUp(InfoLabel* label) {
  HideLabels(label);
  const int r = Row_position_;
  if (r >= kFirstRow + 1 && r <= kLastRow) {
    // Whole items are swapped and the selection follows the moved item. Row 1 is never swapped
    // with item 0, the ChargePoint.
    std::swap(fconList.Items(r), fconList.Items(r - 1));
    Row_position_ = r - 1;
  }
  Changed();
}

void ConnectorsModel::MoveDown(InfoLabel* label) {
  HideLabels(label);
  const int r = Row_position_;
  if (r >= kFirstRow && r <= kLastRow - 1) {
    std::swap(fconList.Items(r), fconList.Items(r + 1));
    Row_position_ = r + 1;
  }
  Changed();
}

void ConnectorsModel::ToTop(InfoLabel* label) {
  // Each `MoveUp` lowers the selection by one, so from row 7 the loop runs 6 times. The `kLastRow`
  // bound caps it, and the final `HideLabels` covers the case where no move ran.
  for (int i = 0; i < kLastRow && Row_position_ >= kFirstRow + 1; ++i) MoveUp(label);
  HideLabels(label);
}

void ConnectorsModel::ToBottom(InfoLabel* label) {
  // This mirrors `ToTop`: from row 15 the loop runs 5 times and stops at row 20.
  for (int i = 0; i < kLastRow && Row_position_ <= kLastRow - 1; ++i) MoveDown(label);
  HideLabels(label);
}

void ConnectorsModel::ProgramPage(InfoLabel* label, platform::ProgressBar* bar) {
  RunAction(
      Host(), label, bar, &kProgramTexts,
      [&](Action& a) {
        // There is one bar step per list entry plus the page's own two steps; with 21 entries the
        // bar has 23 steps.
        a.StartBar(GetConListCount() + kProgramOwnSteps);
        a.QueryVersion();
        const int v = a.swVersion;
        fconList.Items(0).ConVersion = v;
        Progressbarconnector(false, false, v);
        Progressbarconnector(true, false, v);
        // `MemDataFromUI` has already shown its dialog when it returns false, either for an
        // invalid light intensity or a declined relay question.
        if (!MemDataFromUI(false)) Action::Abort();
        Encoded encoded = MemDataToStation(v);
        // An encoding error reaches `Fail` before any entry is programmed.
        if (!encoded.error.empty()) a.Fail(encoded.error);
        const StationData data = std::move(encoded.lines);
        a.Step();
        for (int i = 0; i < GetConListCount(); ++i) {
          // Entries are programmed in list order starting with entry 0, one bar step each.
          if (!Programconnector(data, v, i)) a.Fail(ProgramPageConnectorFailed(fconList.Items(i).ConSerial));
          a.Step();
        }
        a.Say(kVerifyText);
        // A table that does not read back is said after the restart; the
        // installation is restarted all the same.
        const bool verified = VerifyStation(data, 0, v);
        // The snapshot changes only when the table reads back, so later row marks compare against
        // what the station really holds.
        if (verified) stationMemData_ = fconMemData;
        RestartSequence(Link(), nullptr);
        a.Step();
        a.Complete();
        // The verify failure is set after `Complete`, so the run ends with this text even though
        // the restart and every step ran.
        if (!verified) a.errorText = std::u16string(kVerifyPageFailed);
      },
      [this](Action&) { Changed(); });
}

// Loads a configuration file's store into the list. The station-wide light intensity and AutoStart
// go to item 0 and to every position the file marks available. The store is then rebuilt from the
// list.
void ConnectorsModel::ConFileToConnectors(const IniStore& ConTable, bool old_tool) {
  const std::u16string_view lighting = old_tool ? kOldLighting : kSettingsSection;
  const std::u16string_view switches = old_tool ? kOldSwitches : kSettingsSection;
  // A missing value gives a light intensity of 50 and AutoStart off.
  const std::int32_t light = Int32(ConTable, std::u16string(lighting), u"LightIntensity", 50);
  const bool autoStart = ConTable.ReadBool(switches, u"AutoStart", false);
  TConItem& station = fconList.Items(0);
  station.ConLightIntensity = light;
  station.ConAutoStart = autoStart;
  station.ConSettingsReadPoint = true;

  for (int n = kFirstRow; n <= kLastRow; ++n) {
    TConItem& item = fconList.Items(n);
    const std::u16string section = Section(n);
    if (ConTable.ReadBool(section, kKeyAvailable, false)) {
      // A position that is used in the file but has no box gets the unknown-box marker, which
      // `Program` skips when assigning addresses.
      if (item.ConSerial == kEmptySerial) item.ConSerial = kUnknownBoxSerial;
      item.ConLightIntensity = light;
      item.ConAutoStart = autoStart;
      TakeIndex(ConTable, section, u"PhaseConnected", PhaseNames[0], PhaseNames, item.ConPhase);
      // A meter address is the pulse meter (0) or the digital meter at 1.
      item.ConMeterAddress = ConTable.ReadInteger(section, u"kWhMeterAddress", 1) == 0 ? 0 : 1;
      if (old_tool) {
        item.ConRelay = Int32(ConTable, section, u"Relais32A", 0);
      } else {
        // New files may hold the relay as a number or as a name. The number is read first and a
        // matching name then overrides it.
        item.ConRelay = Int32(ConTable, section, u"Relay32A", 0);
        TakeIndex(ConTable, section, u"Relay32A", RelayNames[0], RelayNames, item.ConRelay);
      }
      // An index outside the relay table falls back to entry 0.
      if (!InTable(RelayNames, item.ConRelay)) item.ConRelay = 0;
      item.ConCableLock = ConTable.ReadBool(section, u"CableLock", true);
      if (old_tool) {
        // Older files hold the inputs as indices. An index outside the input table becomes 0.
        for (auto [key, field] : {std::pair{u"Input1", &item.ConInput1}, std::pair{u"Input2", &item.ConInput2}}) {
          const long long v = ConTable.ReadInteger(section, key, 0);
          *field = InTable(InputNames, v) ? static_cast<std::int32_t>(v) : 0;
        }
      } else {
        TakeIndex(ConTable, section, u"Input1", InputNames[0], InputNames, item.ConInput1);
        TakeIndex(ConTable, section, u"Input2", InputNames[0], InputNames, item.ConInput2);
      }
    } else if (item.ConSerial == kEmptySerial) {
      // An empty position the file does not use: what a new position holds.
      item.ConPhase = 0;
      item.ConMeterAddress = 1;
      item.ConRelay = 0;
      item.ConCableLock = true;
      item.ConProtectRelay = false;
      item.ConInput1 = 0;
      item.ConInput2 = 0;
      item.ConCCID = 0;
      item.ConCurrentAC = 0;
      item.ConCurrentDC = 0;
      item.ConPulsenKWH = 1000;
      item.ConRFCommunicatie = 0;
      item.ConrfSerial = 0;
      item.ConrfType = 0;
    }
    // Not available but holding a known ChargeBox: left as it is.
  }
  // Passing true skips the relay question, so loading a file never asks it.
  MemDataFromUI(true);
  Changed();
}

// ---------------------------------------------------------------------------
// The page contract

bool ConnectorsModel::Readconnector(StationData& connectorData, int swVersion, int connID) {
  // This and the following page-contract methods pass the page's station link and state to the
  // connector routines of the same name.
  return connectors::Readconnector(Link(), connectorData, swVersion, connID);
}

void ConnectorsModel::MemDataFromStation(const StationData& data, int version) {
  // Notes produced while decoding go to the link's history. The snapshot and `connector_read` then
  // enable the `DiffersFromRead` row marks.
  for (const std::u16string& note : connectors::MemDataFromStation(data, version, fconMemData, fconList))
    Link().Transport().AddToHistory(note);
  stationMemData_ = fconMemData;
  connector_read = true;
}

Encoded ConnectorsModel::MemDataToStation(int swVersion) const {
  return connectors::MemDataToStation(fconMemData, swVersion);
}

bool ConnectorsModel::Programconnector(const StationData& connectorData, int swVersion, int connID) {
  return connectors::Programconnector(Link(), fconList, connectorData, swVersion, connID);
}

bool ConnectorsModel::VerifyStation(const StationData& connectorData, int sendRequest, int swVersion) {
  return connectors::VerifyStation(Link(), connectorData, sendRequest, swVersion);
}

bool ConnectorsModel::VerifyConConfig(int ConIndex, std::string_view connectorData, int sendRequest,
                                      int swVersion) {
  return connectors::VerifyConConfig(Link(), ConIndex, connectorData, sendRequest, swVersion);
}

void ConnectorsModel::Progressbarconnector(bool readwrite, bool readsettings, int swVersion) {
  connectors::Progressbarconnector(Link(), fconList, readwrite, readsettings, swVersion);
}

// The settings source's light intensity and AutoStart override item 0's values and are written to
// every entry. Returns false on a non-numeric intensity or a declined relay question. By then the
// sections of earlier entries have already been rewritten.
bool ConnectorsModel::MemDataFromUI(bool loadfile) {
  // The station-wide values every position takes, as the Configuration
  // Keys page shows them.
  const TConItem& cp = fconList.Items(0);
  std::int32_t light = cp.ConLightIntensity;
  bool autoStart = cp.ConAutoStart;
  if (const auto* source = Host().FindModel<StationSettingsSource>()) {
    const std::u16string text = source->LightIntensityText();
    const std::optional<long long> parsed = ParseInteger(text);
    // The text must parse and fit 32 bits: "3000000000" is refused.
    if (!parsed || *parsed < std::numeric_limits<std::int32_t>::min() ||
        *parsed > std::numeric_limits<std::int32_t>::max()) {
      Host().ContractDialog(platform::DialogKind::Error,
                            u"The light intensity \"" + text + u"\" is not a number.\r\n\r\nCheck the value and retry.");
      return false;
    }
    light = static_cast<std::int32_t>(*parsed);
    autoStart = source->AutoStartOn();
  }

  for (int n = 0; n < fconList.Count(); ++n) {
    TConItem& item = fconList.Items(n);
    const std::u16string section = Section(n);
    fconMemData.WriteString(section, kKeySerial, SerialText(item.ConSerial));
    // Available is only ever set to true here. A zero serial leaves the existing flag as it is.
    if (HexToInt(fconMemData.ReadString(section, kKeySerial, u"0000000")) != 0)
      fconMemData.WriteBool(section, kKeyAvailable, true);
    // Item 0's version is written as 0000, because its item carries the ChargePoint's version
    // rather than a box version.
    fconMemData.WriteString(section, kKeyVersion, Widen(IntToHexWidth(n == 0 ? 0 : item.ConVersion, kHex4)));
    fconMemData.WriteInteger(section, kKeyCounter, item.ConTeller);
    item.ConLightIntensity = light;
    fconMemData.WriteInteger(section, u"LightIntensity", light);
    item.ConAutoStart = autoStart;
    fconMemData.WriteBool(section, u"AutoStart", autoStart);
    fconMemData.WriteInteger(section, u"kWhMeterAddress", item.ConMeterAddress);
    std::int32_t relay = item.ConRelay;
    // The question is asked for each box up to `kBoxTwoRelaysUpTo` whose relay choice is neither 0
    // nor 1, so it may appear several times. A single No aborts the whole copy.
    if (!loadfile && n >= 1 && item.ConVersion > 0 && item.ConVersion <= gen::kBoxTwoRelaysUpTo && relay != 0 &&
        relay != 1) {
      if (Host().ContractDialog(platform::DialogKind::Warning, kRelayQuestion, platform::DialogButtons::YesNo) !=
          platform::DialogResult::Yes)
        return false;
      relay = 1;  // the store only: the item keeps its choice
    }
    fconMemData.WriteString(section, u"Relay32A", NameAt(RelayNames, relay));
    fconMemData.WriteBool(section, u"CableLock", item.ConCableLock);
    fconMemData.WriteString(section, u"PhaseConnected", NameAt(PhaseNames, item.ConPhase));
    fconMemData.WriteString(section, u"Input1", NameAt(InputNames, item.ConInput1));
    fconMemData.WriteString(section, u"Input2", NameAt(InputNames, item.ConInput2));
    fconMemData.WriteBool(section, kKeySettingsReadPoint, item.ConSettingsReadPoint);
  }
  return true;
}

// Inverse of `MemDataFromUI`: every entry is refilled from the store. A missing switch reads as
// off, and a name that is not in its table leaves the field unchanged.
void ConnectorsModel::MemDataToUI() {
  const IniStore& s = fconMemData;
  for (int n = 0; n < fconList.Count(); ++n) {
    TConItem& item = fconList.Items(n);
    const std::u16string section = Section(n);
    item.ConSerial = static_cast<std::uint32_t>(HexToInt(s.ReadString(section, kKeySerial, u"0000000")));
    // Item 0 keeps its version, since it carries the ChargePoint's version for the current action.
    if (n >= 1) item.ConVersion = static_cast<std::int32_t>(HexToInt(s.ReadString(section, kKeyVersion, u"0000")));
    item.ConTeller = Int32(s, section, kKeyCounter, 0);
    item.ConConnectTimeOut = Int32(s, section, u"ConnectionTimeOut", 0);
    item.ConStatusBInterval = Int32(s, section, u"StatusBInterval", 0);
    item.ConMeterValueSamp = Int32(s, section, u"MeterValueSampleInterval", 0);
    item.ConDefChargeDelay = Int32(s, section, u"DefaultChargingDelay", 0);
    item.ConLightIntensity = Int32(s, section, u"LightIntensity", 0);
    item.ConMeterAddress = Int32(s, section, u"kWhMeterAddress", 1);
    const std::pair<std::u16string_view, bool*> switches[] = {
        {u"CableLock", &item.ConCableLock},
        {u"CarReconnectCharge", &item.ConCarReconnect},
        {u"eLaadFunction", &item.ConELaadFunction},
        {u"VirtualCardId", &item.ConVirtualCardID},
        {u"ProtectionRelay", &item.ConProtectRelay},
        {u"AuthorizeRemoteStart", &item.ConAuthorizeRemoteStart},
        {u"AutoStart", &item.ConAutoStart},
        {u"CablePlugIn", &item.ConCablePlugIn},
        {u"AutoStop", &item.ConAutoStop},
        {kKeySettingsReadPoint, &item.ConSettingsReadPoint},
    };
    for (const auto& [key, field] : switches) *field = s.ReadBool(section, key, false);
    TakeIndex(s, section, u"Relay32A", RelayNames[0], RelayNames, item.ConRelay);
    TakeIndex(s, section, u"CCID", CCIDNames[0], CCIDNames, item.ConCCID);
    TakeIndex(s, section, u"PhaseConnected", PhaseNames[0], PhaseNames, item.ConPhase);
    TakeIndex(s, section, u"Input1", InputNames[0], InputNames, item.ConInput1);
    TakeIndex(s, section, u"Input2", InputNames[0], InputNames, item.ConInput2);
    item.ConCCIDversion = static_cast<std::int32_t>(HexToInt(s.ReadString(section, kKeyCcidVersion, u"0000")));
    item.ConCCIDchecksum = static_cast<std::int32_t>(HexToInt(s.ReadString(section, kKeyCcidChecksum, u"00000000")));
    item.ConCurrentAC = Int32(s, section, u"TripCurrentAC", 0);
    item.ConCurrentDC = Int32(s, section, u"TripCurrentDC", 0);
    item.ConPulsenKWH = Int32(s, section, u"PulsenkWh", 1000);
    // The RF setting is only taken for generation C and later boxes; older ones keep their value.
    if (item.ConVersion >= gen::kFirstC)
      TakeIndex(s, section, kKeyRfCommunicatie, RFTypeNames[0], RFTypeNames, item.ConRFCommunicatie);
  }
  Changed();
}

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

void ConnectorsModel::Announce(Action& a, bool readwrite, bool readsettings) {
  // Item 0 stands for the ChargePoint: it carries the version being read
  // or programmed.
  fconList.Items(0).ConVersion = a.swVersion;
  Progressbarconnector(readwrite, readsettings, a.swVersion);
}

// Every list entry is read in turn, with one bar step and a fixed pause after each.
void ConnectorsModel::Read(Action& a, StationData& data) {
  for (int i = 0; i < GetConListCount(); ++i) {
    if (!Readconnector(data, a.swVersion, i)) a.Fail(ReadConnectorFailed(fconList.Items(i).ConSerial));
    a.Step();
    a.Link().Pause(kReadEntryPauseMs);
  }
}

void ConnectorsModel::Decode(Action& a, const StationData& data) { MemDataFromStation(data, a.swVersion); }

void ConnectorsModel::Validate(Action& a) {
  // This runs the same checks as `ProgramPage` before anything is written.
  if (!MemDataFromUI(false)) Action::Abort();
  // What the station cannot take is refused here, before any page writes.
  const Encoded encoded = MemDataToStation(a.swVersion);
  if (!encoded.error.empty()) a.Fail(encoded.error);
}

void ConnectorsModel::Program(Action& a, StationData& data) {
  fconList.Items(0).ConSettingsReadPoint = true;
  Encoded encoded = MemDataToStation(a.swVersion);
  if (!encoded.error.empty()) a.Fail(encoded.error);
  data = std::move(encoded.lines);
  // Every known box to its position's address first, so that the table
  // written next describes the boxes where they answer.  Entry 0 is the
  // ChargePoint itself: 0 is no box address, and a broadcast asking for it
  // would only wait out its retries.
  for (int i = 1; i < GetConListCount(); ++i) {
    const TConItem& item = fconList.Items(i);
    // Empty positions and unknown-box markers are skipped, because they have no serial to address.
    if (item.ConSerial != kEmptySerial && item.ConSerial != kUnknownBoxSerial)
      a.Link().ChangeAdress(item.ConSerial, i, item.ConVersion);
  }
  // Entry 0 is programmed as well, unlike the address loop above.
  for (int i = 0; i < GetConListCount(); ++i) {
    if (!Programconnector(data, a.swVersion, i)) a.Fail(ProgramConnectorFailed(fconList.Items(i).ConSerial));
    a.Step();
    a.Link().Pause(kProgramEntryPauseMs);
  }
}

void ConnectorsModel::Verify(Action& a, const StationData& data) {
  if (!VerifyStation(data, 0, a.swVersion)) a.Fail(kVerifyConnectorsFailed);
  stationMemData_ = fconMemData;
}

void RegisterModel(ModelRegistry& registry) {
  // The factory creates one `ConnectorsModel` for each host it is called with.
  registry.Add([](ActionHost& host) { return std::make_unique<ConnectorsModel>(host); });
}

}  // namespace kelvane::connectors
