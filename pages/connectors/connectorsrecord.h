// Connector records: the installation's connector data in the ChargePoint
// and in the ChargeBoxes, and the Connectors page's store (MemData) they
// are decoded into.
//
// Areas in the EEPROM of the ChargePoint (unit 128), by firmware class:
//
//   class  version      connector table       settings 1   settings 2   RF table
//   A      below 256    140, 21 x 14 bytes    -            -            -
//   B      256-1023     1024, 21 x 48         2315, 29     2368, 20     -
//   C      1024 and up  3328, 21 x 256        9739, 29     9792, 20     12800, 10 x 16
//
// The table entries are laid out in core/conlayout.h.  The settings blocks
// lie inside the station-wide settings of the Configuration Keys page:
// block 1 is bytes 11-39 of its flag block (one byte per switch, 1 on),
// block 2 the first 20 bytes of its value block (five 32-bit values, least
// significant byte first).  An RF table entry: bytes 0-3 the partner's
// serial (least significant byte first, decimal digits as nibbles), byte 6
// its RF type, byte 7 the value 2; the rest zero.  Entries are packed from
// entry 0.
//
// Of each ChargeBox in use the station data hold its configuration text
// (core/conlayout.h, 86 hex digits, or 72 from its EEPROM record; numbers
// most significant byte first), and from box version 279 on a CCID line:
// 12 digits, CCID version (4) and checksum (8).
//
// Station data lines as read, for connID 0, 1, ... 20 in turn:
//   connID 0   table, settings 1, settings 2 (class C: and the RF table)
//   connID n   slot n in use: its configuration text, then its CCID line
//              from version 279 on; slot n empty: nothing
// As programmed: exactly two lines, the table and the RF table (320 zero
// digits for classes A and B).
//
// Worked example, class B, box 1 with serial 2024001 and version 0x0123:
// the table entry 1 starts 01 40 02 02  23 01  05 00 00 00 (counter 5);
// "Connector1" gets Serial=2024001, Version=0123, Counter=5, and from its
// text "41010000..." LightIntensity=65, Relay32A=16/32A, Input1=Not
// Connected, ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/conlayout.h"
#include "core/inistore.h"
#include "core/stationdata.h"
#include "pages/connectors/conlistrecord.h"

namespace kelvane::connectors {

inline constexpr int kChargePoint = 128;

// ---- Areas by firmware class --------------------------------------------------

struct ClassLayout {
  gen::Generation cls;
  const conlayout::ConTable& table;
  std::optional<Area> settings1;
  std::optional<Area> settings2;
  std::optional<Area> rfTable;

  Area TableArea() const { return {static_cast<int>(table.address), static_cast<int>(table.Length())}; }
  // The areas Readconnector reads for position 0, in order.
  std::vector<Area> ReadAreas() const;
  // Hex digits of one table entry.
  std::size_t EntryDigits() const { return 2 * table.entryLength; }
};

const ClassLayout& LayoutFor(int swVersion);

// The RF table of class C.
inline constexpr int kRfEntries = 10;
inline constexpr int kRfEntryLength = 16;  // bytes
inline constexpr int kRfSerialAt = 0;      // 32-bit, least significant byte first
inline constexpr int kRfTypeAt = 6;        // RFTypeNames index
inline constexpr int kRfMarkerAt = 7;      // written as kRfMarker
inline constexpr int kRfMarker = 2;
inline constexpr std::size_t kRfTableDigits = 2 * kRfEntries * kRfEntryLength;  // 320

// Settings block 1: the byte of each switch (1 on; CarReconnectCharge is
// stored inverted, 1 off).  Settings block 2: 32-bit values in this order.
struct SwitchByte {
  int at;
  std::u16string_view key;
  bool inverted;
};
inline constexpr SwitchByte kSettings1[] = {
    {0, u"VirtualCardId", false}, {2, u"CarReconnectCharge", true}, {4, u"eLaadFunction", false},
    {17, u"AutoStart", false},    {18, u"CablePlugIn", false},      {23, u"AutoStop", false},
    {28, u"AuthorizeRemoteStart", false},
};
inline constexpr std::u16string_view kSettings2[] = {u"StatusBInterval", u"MeterValueSampleInterval",
                                                     u"ConnectionTimeOut", u"LightIntensity",
                                                     u"DefaultChargingDelay"};

// ---- The store ------------------------------------------------------------------

// "Connector0".."Connector20", "rfConnector0".."rfConnector20".
std::u16string Section(int position);
std::u16string RfSection(int index);

inline constexpr std::u16string_view kKeySerial = u"Serial";
inline constexpr std::u16string_view kKeyVersion = u"Version";
inline constexpr std::u16string_view kKeyCounter = u"Counter";
inline constexpr std::u16string_view kKeyAvailable = u"Available";
inline constexpr std::u16string_view kKeyCcidVersion = u"CCID_version";
inline constexpr std::u16string_view kKeyCcidChecksum = u"CCID_checksum";
inline constexpr std::u16string_view kKeyRfCommunicatie = u"RFCommunicatie";
inline constexpr std::u16string_view kKeySettingsReadPoint = u"SettingsReadPoint";
inline constexpr std::u16string_view kKeyRfSerial = u"rfSerial";
inline constexpr std::u16string_view kKeyRfType = u"rfType";

// ---- The ChargeBox configuration text, decoded -----------------------------------

// How a field of the text becomes its store value.
enum class FieldKind {
  Number,          // most significant byte first, an integer
  Switch,          // 1 on, a Boolean
  InvertedSwitch,  // 1 off, a Boolean
  Relay,           // RelayNames; boxes up to 280 know only the first two
  Input,           // InputNames
  Meter,           // 0 pulse meter; anything else 1
  Phase,           // the value halved is the PhaseNames index
  Ccid,            // codes 0-4 are CCIDNames indexes; 6 is 3, 22 is 4
};

// A field and what boxes older than its version (conlayout's kConFields)
// get instead: `older` from version olderFrom on, `oldest` below it;
// nullopt writes nothing, so the store keeps its value.
struct TextField {
  conlayout::ConField field;
  std::u16string_view key;
  FieldKind kind;
  int olderFrom = 0;
  std::optional<long long> older = std::nullopt;
  std::optional<long long> oldest = std::nullopt;
};

inline constexpr TextField kTextFields[] = {
    {conlayout::ConField::LightIntensity, u"LightIntensity", FieldKind::Number},
    {conlayout::ConField::Relay, u"Relay32A", FieldKind::Relay},
    {conlayout::ConField::Input1, u"Input1", FieldKind::Input},
    {conlayout::ConField::Input2, u"Input2", FieldKind::Input},
    {conlayout::ConField::KwhMeterAddress, u"kWhMeterAddress", FieldKind::Meter},
    {conlayout::ConField::Phase, u"PhaseConnected", FieldKind::Phase},
    {conlayout::ConField::CableLock, u"CableLock", FieldKind::Switch},
    {conlayout::ConField::CarReconnectCharge, u"CarReconnectCharge", FieldKind::InvertedSwitch},
    {conlayout::ConField::ELaadFunction, u"eLaadFunction", FieldKind::Switch, 0, 0, 0},
    {conlayout::ConField::VirtualCardId, u"VirtualCardId", FieldKind::Switch},
    {conlayout::ConField::DefaultChargingDelay, u"DefaultChargingDelay", FieldKind::Number},
    {conlayout::ConField::ProtectionRelay, u"ProtectionRelay", FieldKind::Switch, 0, 0, 0},
    {conlayout::ConField::AutoStart, u"AutoStart", FieldKind::Switch},
    {conlayout::ConField::CablePlugIn, u"CablePlugIn", FieldKind::Switch},
    {conlayout::ConField::ConnectionTimeOut, u"ConnectionTimeOut", FieldKind::Number},
    {conlayout::ConField::StatusBInterval, u"StatusBInterval", FieldKind::Number},
    {conlayout::ConField::MeterValueSampleInterval, u"MeterValueSampleInterval", FieldKind::Number},
    {conlayout::ConField::AutoStop, u"AutoStop", FieldKind::Switch},
    {conlayout::ConField::Ccid, u"CCID", FieldKind::Ccid, 0, 0, 0},
    {conlayout::ConField::TripCurrentAC, u"TripCurrentAC", FieldKind::Number, 279, std::nullopt, 0},
    {conlayout::ConField::TripCurrentDC, u"TripCurrentDC", FieldKind::Number, 279, std::nullopt, 0},
    {conlayout::ConField::AuthorizeRemoteStart, u"AuthorizeRemoteStart", FieldKind::Number},
    {conlayout::ConField::PulsesPerKwh, u"PulsenkWh", FieldKind::Number, 279, std::nullopt, 0},
    {conlayout::ConField::ServicePort, u"ServicePort", FieldKind::Number, 279, 1, std::nullopt},
};

// What a read leaves in the communication history: one line per value
// outside its name table (the unit, the field and the raw value), decoded
// as the table's first entry.
using Notes = std::vector<std::u16string>;

// Decodes one box's configuration text into its section, by the box's
// version (the version columns of the fields).
void DecodeConText(std::string_view text, int boxVersion, int position, IniStore& store, Notes& notes);

// ---- Slots ------------------------------------------------------------------------

// Hex digits read as a plain decimal number: digits only, any other
// character (or none) makes it 0.
unsigned long long DecimalReading(std::string_view digits);

// The entry of position n in the table line (empty where the line is short).
std::string_view EntryOf(std::string_view table, const ClassLayout& layout, int position);
// A slot is in use when its serial digits read as a decimal number other
// than 0 (an erased slot, all F, is empty).
bool SlotInUse(std::string_view entry, const ClassLayout& layout);
// The version in an entry, least significant byte first.
int EntryVersion(std::string_view entry, const ClassLayout& layout);

// The 12 digits of the CCID line from the answer of command 43 (its
// characters 7-18); zeros when there was none.
std::string CcidLine(std::string_view answer);
inline constexpr std::string_view kNoCcidLine = "000000000000";

// ---- Codecs -------------------------------------------------------------------------

// The station data list as read into the store, the counters also into the
// items' ConTeller.  version is the ChargePoint's.  Returns the notes of
// values outside their name tables.
Notes MemDataFromStation(const StationData& lines, int version, IniStore& store, TConList& list);

// The two lines to program, or the reason they cannot be built (a value
// that does not fit its station field, more RF connectors than the RF
// table holds): nothing is then written.
struct Encoded {
  StationData lines;
  std::u16string error;
};
Encoded MemDataToStation(const IniStore& store, int swVersion);

// The serial of a position as the page stores it: 8 hex digits when it
// needs them (above 9999999), else 7.
std::u16string SerialText(std::uint32_t serial);
// The 8 hex digits of a serial in the footer's messages.
std::u16string SerialForMessage(std::uint32_t serial);

// ---- Messages ----------------------------------------------------------------------

std::u16string ReadConnectorFailed(std::uint32_t serial);
std::u16string ProgramConnectorFailed(std::uint32_t serial);
inline constexpr std::u16string_view kVerifyConnectorsFailed =
    u"The connector configuration are different from the station.\r\n\r\nPlease program again.";
// Firmware below 256 keeps no connector data the tool can read.
std::u16string ConnectorsNotReadable(int swVersion);

}  // namespace kelvane::connectors
