#include "pages/connectors/connectorsmodel.h"

#include <limits>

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
  const int index = IndexOfName(table, store.ReadString(section, key, def));
  if (index >= 0) field = index;
}

std::int32_t Int32(const IniStore& store, const std::u16string& section, std::u16string_view key, long long def) {
  return static_cast<std::int32_t>(store.ReadInteger(section, key, def));
}

}  // namespace

TComKelvane& ConnectorsModel::Link() const { return Host().StationLink(); }

// ---------------------------------------------------------------------------
// The page contract

bool ConnectorsModel::Readconnector(StationData& connectorData, int swVersion, int connID) {
  return connectors::Readconnector(Link(), connectorData, swVersion, connID);
}

void ConnectorsModel::MemDataFromStation(const StationData& data, int version) {
  for (const std::u16string& note : connectors::MemDataFromStation(data, version, fconMemData, fconList))
    Link().Transport().AddToHistory(note);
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

bool ConnectorsModel::MemDataFromUI(bool loadfile) {
  // The station-wide values every position takes, as the Configuration
  // Keys page shows them.
  const TConItem& cp = fconList.Items(0);
  std::int32_t light = cp.ConLightIntensity;
  bool autoStart = cp.ConAutoStart;
  if (const auto* source = Host().FindModel<StationSettingsSource>()) {
    const std::u16string text = source->LightIntensityText();
    const std::optional<long long> parsed = ParseInteger(text);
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
    if (HexToInt(fconMemData.ReadString(section, kKeySerial, u"0000000")) != 0)
      fconMemData.WriteBool(section, kKeyAvailable, true);
    fconMemData.WriteString(section, kKeyVersion, Widen(IntToHexWidth(n == 0 ? 0 : item.ConVersion, kHex4)));
    fconMemData.WriteInteger(section, kKeyCounter, item.ConTeller);
    item.ConLightIntensity = light;
    fconMemData.WriteInteger(section, u"LightIntensity", light);
    item.ConAutoStart = autoStart;
    fconMemData.WriteBool(section, u"AutoStart", autoStart);
    fconMemData.WriteInteger(section, u"kWhMeterAddress", item.ConMeterAddress);
    std::int32_t relay = item.ConRelay;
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

void ConnectorsModel::MemDataToUI() {
  const IniStore& s = fconMemData;
  for (int n = 0; n < fconList.Count(); ++n) {
    TConItem& item = fconList.Items(n);
    const std::u16string section = Section(n);
    item.ConSerial = static_cast<std::uint32_t>(HexToInt(s.ReadString(section, kKeySerial, u"0000000")));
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

void ConnectorsModel::Read(Action& a, StationData& data) {
  for (int i = 0; i < GetConListCount(); ++i) {
    if (!Readconnector(data, a.swVersion, i)) a.Fail(ReadConnectorFailed(fconList.Items(i).ConSerial));
    a.Step();
    a.Link().Pause(kReadEntryPauseMs);
  }
}

void ConnectorsModel::Decode(Action& a, const StationData& data) { MemDataFromStation(data, a.swVersion); }

void ConnectorsModel::Validate(Action& a) {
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
    if (item.ConSerial != kEmptySerial && item.ConSerial != kUnknownBoxSerial)
      a.Link().ChangeAdress(item.ConSerial, i, item.ConVersion);
  }
  for (int i = 0; i < GetConListCount(); ++i) {
    if (!Programconnector(data, a.swVersion, i)) a.Fail(ProgramConnectorFailed(fconList.Items(i).ConSerial));
    a.Step();
    a.Link().Pause(kProgramEntryPauseMs);
  }
}

void ConnectorsModel::Verify(Action& a, const StationData& data) {
  if (!VerifyStation(data, 0, a.swVersion)) a.Fail(kVerifyConnectorsFailed);
}

void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<ConnectorsModel>(host); });
}

}  // namespace kelvane::connectors
