// The connector list and the connector records: the list and its name
// tables, decoding and encoding the station data per firmware class (the
// expected values worked by hand from the byte positions of the
// documents), the routines against the simulated installation in virtual
// time, and the page's part in Read and Program Kelvane.
#include <gmock/gmock.h>

#include "core/conversie.h"
#include "link_fixture.h"
#include "page_host.h"
#include "pages/configkeys/configkeysmodel.h"
#include "pages/configkeys/configkeysrecord.h"
#include "pages/connectors/connectorsmodel.h"
#include "pages/connectors/connectorsroutines.h"
#include "pages/flow/stationactions.h"

namespace kelvane::connectors {
namespace {

using conlayout::ConField;
using sim::AdapterKind;
using test::SimRig;
using test::SimScenario;
using ::testing::HasSubstr;

// ---------------------------------------------------------------------------
// Station data built by hand

// A value as memory holds it in the ChargePoint: least significant byte first.
std::string LE(std::uint32_t v, int bytes) {
  // Writes each byte, lowest first, as two hex characters. For example, 300 = 0x12C, so LE(300, 4)
  // gives 2C010000.
  std::string out;
  for (int i = 0; i < bytes; ++i) out += IntToHexWidth((v >> (8 * i)) & 0xFF, kHex2);
  return out;
}

// The byte positions of a table entry, by class, as the documents give them.
struct EntryPlaces {
  // Byte offsets inside one table entry, plus the entry's length. An rfType of -1 marks a class
  // whose entries have no RF type byte.
  int length, version, serial, counter, rfType;
};
// Class A entries are 14 bytes with the version first. B and C put the serial first, and only C,
// with 256-byte entries, holds an RF type, at byte 128.
constexpr EntryPlaces kPlacesA{14, 0, 2, 10, -1};
constexpr EntryPlaces kPlacesB{48, 4, 0, 6, -1};
constexpr EntryPlaces kPlacesC{256, 4, 0, 6, 128};

// One table entry to fill. position is the entry index 0-20, and entry 0 is the ChargePoint's.
struct Slot {
  int position;
  std::uint32_t serial;  // decimal digits as nibbles
  int version;
  // A counter of 0xFFFFFFFF is the erased value, which decodes to -1.
  std::uint32_t counter;
  int rfType = 0;
};

std::string Table(const EntryPlaces& p, const std::vector<Slot>& slots) {
  // 21 entries of p.length bytes at two hex characters a byte, all zero. Slots not given stay zero
  // and so read as not in use.
  std::string t(2 * 21 * static_cast<std::size_t>(p.length), '0');
  auto put = [&](const Slot& s, int at, const std::string& hex) {
    // Each value goes at hex character 2 × (position × length + offset). For example, the class B
    // serial of slot 1 starts at character 96.
    t.replace(2 * static_cast<std::size_t>(s.position * p.length + at), hex.size(), hex);
  };
  for (const Slot& s : slots) {
    put(s, p.serial, LE(s.serial, 4));
    put(s, p.version, LE(static_cast<std::uint32_t>(s.version), 2));
    put(s, p.counter, LE(s.counter, 4));
    // Only classes with an RF type byte get one, so a slot's rfType has no effect for A and B.
    if (p.rfType >= 0) put(s, p.rfType, IntToHexWidth(s.rfType, kHex2));
  }
  return t;
}

// RF table entries: serial, two zero bytes, type, 02, eight zero bytes.
std::string RfTable(const std::vector<std::pair<std::uint32_t, int>>& partners) {
  std::string t;
  // 16 bytes per entry: the serial, 0000, the type, 02 and 16 zero characters, 32 characters in
  // all.
  for (const auto& [serial, type] : partners) t += LE(serial, 4) + "0000" + IntToHexWidth(type, kHex2) + "02" + std::string(16, '0');
  // 320 characters are 160 bytes, ten 16-byte entries. Fewer partners are padded with zeros, and
  // more than ten are cut off.
  t.resize(320, '0');
  return t;
}

// A box's configuration text: zeros but the fields given.
std::string ConText(std::initializer_list<std::pair<ConField, std::string>> fields) {
  // 86 characters, the length of a text taken from a box's answer.
  std::string text(86, '0');
  // EXPECT_TRUE makes a value SetField refuses fail the test, rather than leave zeros that would
  // decode as a real setting.
  for (const auto& [field, value] : fields) EXPECT_TRUE(conlayout::SetField(text, field, value));
  return text;
}

std::u16string Read(const IniStore& s, int position, std::u16string_view key) {
  return s.ReadString(Section(position), key, u"<none>");
}

// ---------------------------------------------------------------------------
// The connector list

TEST(ConList, NewItemsAndClear) {
  TConList list;
  // 21 items: item 0 and positions 1-20.
  EXPECT_EQ(list.Count(), 21);
  for (int i = 0; i < list.Count(); ++i) {
    const TConItem& item = list.Items(i);
    EXPECT_EQ(item.ConMeterAddress, 1) << i;
    EXPECT_TRUE(item.ConCableLock) << i;
    EXPECT_EQ(item.ConPulsenKWH, 1000) << i;
    EXPECT_TRUE(item.ConSmartChargePause) << i;
    EXPECT_TRUE(item.ConUseBackend) << i;
    EXPECT_EQ(item.ConSerial, 0u) << i;
    EXPECT_EQ(item.ConVersion, 0) << i;
    EXPECT_FALSE(item.ConAutoStart) << i;
    EXPECT_EQ(item.ConTeller, 0) << i;
  }
  // Items checks its index: 21 and -1 both throw std::out_of_range.
  EXPECT_THROW(list.Items(21), std::out_of_range);
  EXPECT_THROW(list.Items(-1), std::out_of_range);

  // Fields are set away from their new-item values, so the values Clear restores can be seen.
  TConItem item;
  item.ConSerial = 0x2024001;
  item.ConMeterAddress = 0;
  item.ConCableLock = false;
  item.ConPulsenKWH = 500;
  item.ConTimeOut = 7;
  item.ConTeller = 9;
  item.Clear();
  EXPECT_EQ(item.ConSerial, 0u);
  EXPECT_EQ(item.ConMeterAddress, 1);
  EXPECT_TRUE(item.ConCableLock);
  EXPECT_EQ(item.ConPulsenKWH, 1000);
  EXPECT_EQ(item.ConTimeOut, 7) << "Clear leaves the time-out";
  EXPECT_EQ(item.ConTeller, 9) << "Clear leaves the counter";
}

TEST(ConList, NameTablesAreExactAndInOrder) {
  // Each case gives a table, its exact size, an index and the text at that index. IndexOfName must
  // give the same index back.
  const std::tuple<NameTable, std::size_t, int, std::u16string_view> cases[] = {
      {RelayNames, 5, 1, u"16/32A"},    {RelayNames, 5, 4, u"64A"},
      {CCIDNames, 5, 3, u"CCID V2 Trip EU"}, {CCIDNames, 5, 4, u"CCID V2 Trip UL"},
      {PhaseNames, 3, 2, u"L3"},         {RFTypeNames, 4, 2, u"Kestrada"},
      {InputNames, 7, 4, u"Power Relay Monitoring"}, {InputNames, 7, 6, u"Schuko Socket"},
      {MeterNames, 2, 0, u"PULS"},
  };
  for (const auto& [table, size, index, text] : cases) {
    EXPECT_EQ(table.size(), size);
    EXPECT_EQ(table[static_cast<std::size_t>(index)], text);
    EXPECT_EQ(IndexOfName(table, text), index);
  }
  EXPECT_EQ(IndexOfName(InputNames, u"schuko socket"), -1) << "exact texts only";
  EXPECT_EQ(NameAt(RelayNames, 5), u"16A") << "outside the table: the first entry";
  EXPECT_EQ(NameAt(RelayNames, -1), u"16A");
}

// ---------------------------------------------------------------------------
// Layouts

TEST(ConnectorLayout, AreasPerFirmwareClass) {
  struct Case {
    int version;
    gen::Generation cls;
    Area table;
    std::optional<Area> settings1, settings2, rf;
  };
  // The class boundaries are that 255 is A, 256 and 1023 are B, and 1024 is C. Only C has an RF
  // table, 160 bytes at 12800. Each table length is 21 entries: 1008 = 21 × 48 and 5376 = 21 ×
  // 256.
  const Case cases[] = {
      {255, gen::Generation::A, {140, 294}, {}, {}, {}},
      {256, gen::Generation::B, {1024, 1008}, Area{2315, 29}, Area{2368, 20}, {}},
      {1023, gen::Generation::B, {1024, 1008}, Area{2315, 29}, Area{2368, 20}, {}},
      {1024, gen::Generation::C, {3328, 5376}, Area{9739, 29}, Area{9792, 20}, Area{12800, 160}},
  };
  // Two optional areas match when both are empty, or when both hold the same address and length.
  auto same = [](const std::optional<Area>& a, const std::optional<Area>& b) {
    return a.has_value() == b.has_value() && (!a || (a->address == b->address && a->length == b->length));
  };
  for (const Case& c : cases) {
    const ClassLayout& l = LayoutFor(c.version);
    EXPECT_EQ(l.cls, c.cls) << c.version;
    EXPECT_EQ(l.TableArea().address, c.table.address) << c.version;
    EXPECT_EQ(l.TableArea().length, c.table.length) << c.version;
    EXPECT_TRUE(same(l.settings1, c.settings1)) << c.version;
    EXPECT_TRUE(same(l.settings2, c.settings2)) << c.version;
    EXPECT_TRUE(same(l.rfTable, c.rf)) << c.version;
    // The settings blocks are bytes 11-39 of the flag block and the start
    // of the value block of the Configuration Keys page.
    if (const configkeys::SettingsMap* map = configkeys::SettingsMapFor(c.version)) {
      EXPECT_EQ(l.settings1->address, map->flagBlock.address + 11) << c.version;
      // settings1 ends where flag byte 40 would start: 11 + 29 = 40. For class B that is 2315 + 29
      // = 2344.
      EXPECT_EQ(l.settings1->address + l.settings1->length, map->flagBlock.address + 40) << c.version;
      EXPECT_EQ(l.settings2->address, map->valueBlock.address) << c.version;
      // settings2's 20 bytes need only fit inside the value block, which may be longer.
      EXPECT_LE(l.settings2->length, map->valueBlock.length) << c.version;
    }
  }
}

// ---------------------------------------------------------------------------
// Decoding

TEST(ConnectorRecord, TableEntriesPerClass) {
  struct Case {
    const char* name;
    int cpVersion;
    EntryPlaces places;
    Slot slot;
    std::u16string serial, version;
    long long counter;
  };
  // Worked: serial 0x01234567 lies in memory as 67 45 23 01. It reads as 1234567 in class B but as
  // 01234567 in class C, which shows all 8 digits. Class B keeps 8 digits when the first is not
  // zero, as with 10240003.
  const Case cases[] = {
      {"class B: bytes 67 45 23 01", 300, kPlacesB, {1, 0x01234567, 0x0123, 5}, u"1234567", u"0123", 5},
      {"class C: the same serial, 8 digits", 1100, kPlacesC, {1, 0x01234567, 0x0123, 5}, u"01234567", u"0123", 5},
      {"class A: version first", 100, kPlacesA, {2, 0x02024002, 0x00F0, 77}, u"2024002", u"00F0", 77},
      {"class B: an 8-digit serial keeps its first digit", 300, kPlacesB, {3, 0x10240003, 0x0115, 1}, u"10240003",
       u"0115", 1},
      {"a version with a hex letter is still that version", 300, kPlacesB, {1, 0x2024001, 0x012A, 0}, u"2024001",
       u"012A", 0},
      {"an erased counter reads -1", 300, kPlacesB, {1, 0x2024001, 0x0123, 0xFFFFFFFF}, u"2024001", u"0123", -1},
  };
  for (const Case& c : cases) {
    // The lines in the order the decoder takes them: the connector table, the two settings blocks
    // (29 and 20 bytes), the RF table, and one box's text and CCID line.
    StationData lines{Table(c.places, {c.slot}), std::string(58, '0'), std::string(40, '0'), std::string(320, '0'),
                      std::string(86, '0'), std::string(12, '0')};
    IniStore store;
    TConList list;
    MemDataFromStation(lines, c.cpVersion, store, list);
    EXPECT_EQ(Read(store, c.slot.position, kKeySerial), c.serial) << c.name;
    EXPECT_EQ(Read(store, c.slot.position, kKeyVersion), c.version) << c.name;
    // The default of 99 means that 0 or -1 can only come from the decoder.
    EXPECT_EQ(store.ReadInteger(Section(c.slot.position), kKeyCounter, 99), c.counter) << c.name;
    EXPECT_EQ(list.Items(c.slot.position).ConTeller, c.counter) << c.name;
    EXPECT_EQ(store.ReadBool(Section(c.slot.position), kKeyAvailable, false), true) << c.name;
    EXPECT_EQ(Read(store, 0, kKeyVersion), u"0000") << c.name << ": the ChargePoint's entry has no version";
  }
}

TEST(ConnectorRecord, ASlotIsInUseWhenItsSerialDigitsAreADecimalNumber) {
  // These are the serial characters as they sit in the entry. 01000000 is the value 1, decimal and
  // not zero; 1A000000 holds a hex letter; FFFFFFFF is erased. The short 01 case still starts with
  // 01000000.
  const std::pair<const char*, bool> cases[] = {
      {"01000000", true}, {"00000000", false}, {"FFFFFFFF", false}, {"1A000000", false}, {"01", true}};
  for (const auto& [digits, inUse] : cases)
    EXPECT_EQ(SlotInUse(std::string(digits) + std::string(88, '0'), LayoutFor(300)), inUse) << digits;

  // Empty slots take no lines and are written as zeros.
  for (const int cp : {300, 1100}) {
    std::string table = Table(cp < 1024 ? kPlacesB : kPlacesC, {});
    // Entry 1 starts at character 2 × 48 in class B and 2 × 256 in class C. Writing FFFFFFFF there
    // gives it an erased serial.
    table.replace(2 * (cp < 1024 ? 48 : 256), 8, "FFFFFFFF");
    IniStore store;
    TConList list;
    MemDataFromStation({table}, cp, store, list);
    // The erased serial comes back as zeros of the class's width: 7 digits for B, 8 for C.
    EXPECT_EQ(Read(store, 1, kKeySerial), cp < 1024 ? u"0000000" : u"00000000") << cp;
    EXPECT_EQ(Read(store, 1, kKeyAvailable), u"<none>") << cp;
  }
}

struct FieldCase {
  const char* name;
  ConField field;
  std::string raw;
  int boxVersion;
  std::u16string_view key;
  std::u16string_view expected;  // "kept": the field is not written
};

TEST(ConnectorRecord, ConfigurationTextFieldsByBoxVersion) {
  // Each expectation is one of three outcomes. It is the decoded value; or 0, where the box is
  // below the field's first version (CCID at 278, pulses at 250); or kept, where the field is
  // skipped and the earlier value stays (trip current DC at 280, pulses at 279, service port at
  // 278).
  const FieldCase cases[] = {
      {"phase byte 04", ConField::Phase, "04", 0x123, u"PhaseConnected", u"L3"},
      {"phase byte 01", ConField::Phase, "01", 0x123, u"PhaseConnected", u"L1"},
      {"CCID code 06", ConField::Ccid, "06", 279, u"CCID", u"CCID V2 Trip EU"},
      {"CCID code 22", ConField::Ccid, "16", 279, u"CCID", u"CCID V2 Trip UL"},
      {"CCID code 02", ConField::Ccid, "02", 279, u"CCID", u"CCID V2"},
      {"CCID below 279", ConField::Ccid, "06", 278, u"CCID", u"0"},
      {"kWh meter byte 05", ConField::KwhMeterAddress, "05", 0x123, u"kWhMeterAddress", u"1"},
      {"kWh meter byte 00", ConField::KwhMeterAddress, "00", 0x123, u"kWhMeterAddress", u"0"},
      {"car reconnect byte 01", ConField::CarReconnectCharge, "01", 0x123, u"CarReconnectCharge", u"0"},
      {"car reconnect byte 00", ConField::CarReconnectCharge, "00", 0x123, u"CarReconnectCharge", u"1"},
      {"relay 03 on a box of 280", ConField::Relay, "03", 280, u"Relay32A", u"16/32A"},
      {"relay 03 on a box of 281", ConField::Relay, "03", 281, u"Relay32A", u"32A"},
      {"relay 00 on a box of 280", ConField::Relay, "00", 280, u"Relay32A", u"16A"},
      {"eLaad on a box of 256", ConField::ELaadFunction, "01", 256, u"eLaadFunction", u"0"},
      {"eLaad on a box of 257", ConField::ELaadFunction, "01", 257, u"eLaadFunction", u"1"},
      {"protection relay on a box of 256", ConField::ProtectionRelay, "01", 256, u"ProtectionRelay", u"0"},
      {"trip current on a box of 281", ConField::TripCurrentAC, "1E", 281, u"TripCurrentAC", u"30"},
      {"trip current on a box of 280", ConField::TripCurrentDC, "1E", 280, u"TripCurrentDC", u"kept"},
      {"trip current on a box of 278", ConField::TripCurrentAC, "1E", 278, u"TripCurrentAC", u"0"},
      {"authorize remote start on 280", ConField::AuthorizeRemoteStart, "01", 280, u"AuthorizeRemoteStart", u"kept"},
      {"authorize remote start on 281", ConField::AuthorizeRemoteStart, "01", 281, u"AuthorizeRemoteStart", u"1"},
      {"pulses on a box of 281", ConField::PulsesPerKwh, "03E8", 281, u"PulsenkWh", u"1000"},
      {"pulses on a box of 279", ConField::PulsesPerKwh, "03E8", 279, u"PulsenkWh", u"kept"},
      {"pulses on a box of 250", ConField::PulsesPerKwh, "03E8", 250, u"PulsenkWh", u"0"},
      {"service port on a box of 291", ConField::ServicePort, "00", 291, u"ServicePort", u"0"},
      {"service port on a box of 290", ConField::ServicePort, "00", 290, u"ServicePort", u"1"},
      {"service port on a box of 278", ConField::ServicePort, "01", 278, u"ServicePort", u"kept"},
      {"charging delay, most significant byte first", ConField::DefaultChargingDelay, "0000012C", 0x123,
       u"DefaultChargingDelay", u"300"},
      {"connection time-out, 16 bits", ConField::ConnectionTimeOut, "003C", 0x123, u"ConnectionTimeOut", u"60"},
      {"light intensity", ConField::LightIntensity, "32", 0x123, u"LightIntensity", u"50"},
  };
  // Worked cases: CCID code 16 hex is 22 and gives index 4, CCID V2 Trip UL. Relay 03 reads as
  // 16/32A on a box of 280 but as 32A from 281. Car reconnect reads inverted, 01 as 0. The
  // charging delay 0000012C is read most significant byte first as 300.
  for (const FieldCase& c : cases) {
    IniStore store;
    // Pre-writing kept shows whether the decoder wrote the key or left it alone.
    store.WriteString(Section(1), c.key, u"kept");
    Notes notes;
    // Only one field is set and the rest of the text is zeros. The box sits at position 1.
    DecodeConText(ConText({{c.field, c.raw}}), c.boxVersion, 1, store, notes);
    EXPECT_EQ(Read(store, 1, c.key), c.expected) << c.name;
    // A value inside its table leaves no note.
    EXPECT_TRUE(notes.empty()) << c.name;
  }
}

TEST(ConnectorRecord, ValuesOutsideTheTablesReadAsTheFirstEntryAndAreNoted) {
  // Each raw value lies outside its name table and reads as the table's first entry. For CCID,
  // both 05 and FF give No CCID.
  const FieldCase cases[] = {
      {"relay code 07", ConField::Relay, "07", 0x123, u"Relay32A", u"16A"},
      {"input code 09", ConField::Input2, "09", 0x123, u"Input2", u"Not Connected"},
      {"phase byte 06", ConField::Phase, "06", 0x123, u"PhaseConnected", u"L1"},
      {"CCID code 05", ConField::Ccid, "05", 0x123, u"CCID", u"No CCID"},
      {"CCID code FF", ConField::Ccid, "FF", 0x123, u"CCID", u"No CCID"},
  };
  for (const FieldCase& c : cases) {
    IniStore store;
    Notes notes;
    // Position 7, so the note must name ChargeBox 7 followed by the case's name.
    DecodeConText(ConText({{c.field, c.raw}}), c.boxVersion, 7, store, notes);
    EXPECT_EQ(Read(store, 7, c.key), c.expected) << c.name;
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_THAT(Narrow(notes[0]), HasSubstr("ChargeBox 7: " + std::string(c.name))) << c.name;
  }
  // An RF type above 3 in the RF table.
  IniStore store;
  TConList list;
  // Class C with no box in the table, so the lines end after the RF table, whose only entry names
  // type 4.
  const Notes notes =
      MemDataFromStation({Table(kPlacesC, {}), std::string(58, '0'), std::string(40, '0'), RfTable({{0x2024001, 4}})},
                         1100, store, list);
  // The out-of-range type reads as None, with exactly one note naming entry 0 and its type byte.
  EXPECT_EQ(store.ReadString(RfSection(0), kKeyRfType), u"None");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_THAT(Narrow(notes[0]), HasSubstr("RF table entry 0: RF type 04"));
}

// Class B with boxes at 1 and 3 of versions 300 and 250: three area lines,
// box 1's text and CCID line, box 3's text - and nothing else is taken.
TEST(ConnectorRecord, EachBoxTakesItsLinesInOrder) {
  // Settings block 1 is 29 bytes. Bytes 0, 2, 17 and 28 are set to 01, and four keys of Connector0
  // read 1 below.
  std::string block1(58, '0');
  for (const auto& [at, byte] : std::vector<std::pair<int, const char*>>{{0, "01"}, {2, "01"}, {17, "01"}, {28, "01"}})
    block1.replace(2 * static_cast<std::size_t>(at), 2, byte);
  // Five 32-bit values, least significant byte first: 300, 900, 60, 50, and an erased FFFFFFFF
  // that reads as -1.
  const std::string block2 = LE(300, 4) + LE(900, 4) + LE(60, 4) + LE(50, 4) + LE(0xFFFFFFFF, 4);
  // Box 1 (version 300) takes a text and a 12-character CCID line, split into version ABCD and
  // checksum 12345678. Box 3 (version 250) is below 279 and takes only a text, so the last line is
  // its text.
  const StationData lines{Table(kPlacesB, {{1, 0x2024001, 300, 1}, {3, 0x2024003, 250, 3}}), block1, block2,
                          ConText({{ConField::LightIntensity, "11"}}), "ABCD12345678",
                          ConText({{ConField::LightIntensity, "33"}})};
  IniStore store;
  TConList list;
  MemDataFromStation(lines, 300, store, list);
  // The intensity byte is hex, so 11 reads as 17.
  EXPECT_EQ(store.ReadInteger(Section(1), u"LightIntensity", 0), 0x11);
  EXPECT_EQ(Read(store, 1, kKeyCcidVersion), u"ABCD");
  EXPECT_EQ(Read(store, 1, kKeyCcidChecksum), u"12345678");
  EXPECT_EQ(store.ReadInteger(Section(3), u"LightIntensity", 0), 0x33);
  EXPECT_EQ(Read(store, 3, kKeyCcidVersion), u"<none>") << "no CCID line below 279";
  EXPECT_EQ(Read(store, 2, kKeyAvailable), u"<none>");
  EXPECT_EQ(Read(store, 3, kKeyRfCommunicatie), u"<none>") << "class B has no RF partners";
  // Connector0 from the settings blocks.
  const std::pair<std::u16string_view, long long> settings[] = {
      {u"VirtualCardId", 1}, {u"CarReconnectCharge", 0}, {u"eLaadFunction", 0},       {u"AutoStart", 1},
      {u"CablePlugIn", 0},   {u"AutoStop", 0},           {u"AuthorizeRemoteStart", 1}, {u"StatusBInterval", 300},
      {u"MeterValueSampleInterval", 900}, {u"ConnectionTimeOut", 60}, {u"LightIntensity", 50},
      {u"DefaultChargingDelay", -1},      {u"SettingsReadPoint", 1},
  };
  for (const auto& [key, value] : settings) EXPECT_EQ(store.ReadInteger(Section(0), key, 99), value) << Narrow(key);
}

// Class C: a box from 1025 on takes the RF type of the RF entry that holds
// its serial; the RF sections 10-20 read as empty.
TEST(ConnectorRecord, RfPartnersOfClassC) {
  // Slot 2's own entry carries RF type 2 and slot 4 carries none. The RF table holds partners
  // 2024009, 2024002 and 2024006 with types 1, 2 and 3. 0x412 is 1042 and 0x400 is 1024, so slot 6
  // is below 1025, where RF partners begin. Each box takes a text and a CCID line.
  const StationData lines{
      Table(kPlacesC, {{2, 0x2024002, 0x412, 0, 2}, {4, 0x2024004, 0x412, 0}, {6, 0x2024006, 0x400, 0}}),
      std::string(58, '0'), std::string(40, '0'),
      RfTable({{0x2024009, 1}, {0x2024002, 2}, {0x2024006, 3}}),
      std::string(86, '0'), std::string(12, '0'), std::string(86, '0'), std::string(12, '0'),
      std::string(86, '0'), std::string(12, '0')};
  IniStore store;
  TConList list;
  MemDataFromStation(lines, 1100, store, list);
  // Box 2's serial is in RF entry 1, whose type 2 is Kestrada.
  EXPECT_EQ(Read(store, 2, kKeyRfCommunicatie), u"Kestrada");
  EXPECT_EQ(Read(store, 4, kKeyRfCommunicatie), u"None") << "no entry holds its serial";
  EXPECT_EQ(Read(store, 6, kKeyRfCommunicatie), u"<none>") << "version 0x400 has no RF partner";
  // RF sections hold their serials with 8 digits.
  EXPECT_EQ(store.ReadString(RfSection(1), kKeyRfSerial), u"02024002");
  EXPECT_EQ(store.ReadString(RfSection(15), kKeyRfSerial), u"00000000");
  EXPECT_EQ(store.ReadString(RfSection(15), kKeyRfType), u"None");
}

// ---------------------------------------------------------------------------
// Encoding

TEST(ConnectorRecord, EncodesSerialVersionAndCounterAtTheirPlaces) {
  IniStore store;
  store.WriteString(Section(1), kKeySerial, u"1234567");
  store.WriteString(Section(1), kKeyVersion, u"0123");
  store.WriteInteger(Section(1), kKeyCounter, 5);
  // Entry 1 worked by hand. Class A is version 2301, serial 67452301, four zero bytes and counter
  // 05000000, 14 bytes in all. Class B is serial, version and counter followed by 38 zero bytes,
  // 48 bytes in all.
  const std::pair<int, std::string> cases[] = {
      {100, "2301" "67452301" "00000000" "05000000"},
      {300, "67452301" "2301" "05000000" + std::string(76, '0')},
  };
  for (const auto& [cp, entry1] : cases) {
    const Encoded e = MemDataToStation(store, cp);
    ASSERT_EQ(e.lines.size(), 2u) << cp;
    const std::size_t digits = entry1.size();
    // 21 entries of the entry's length. Entry 0, with nothing stored, must be all zeros.
    EXPECT_EQ(e.lines[0].size(), 21 * digits) << cp;
    EXPECT_EQ(e.lines[0].substr(digits, digits), entry1) << cp;
    EXPECT_EQ(e.lines[0].substr(0, digits), std::string(digits, '0')) << cp;
    EXPECT_EQ(e.lines[1], std::string(320, '0')) << cp << ": no RF table below class C";
  }
  // What does not fit its station field is refused, naming it.
  const std::tuple<std::u16string_view, std::u16string_view, const char*> bad[] = {
      {kKeySerial, u"123456789", "[Connector1] Serial=123456789"},
      {kKeySerial, u"12G4567", "[Connector1] Serial=12G4567"},
      {kKeyVersion, u"10000", "[Connector1] Version=10000"},
      {kKeyCounter, u"8589934592", "[Connector1] Counter=8589934592"},
  };
  // Each value overflows its field. Nine digits exceed a 4-byte serial, G is no decimal digit,
  // five digits exceed the version's 2 bytes, and 8589934592 is 2^33, past 32 bits.
  for (const auto& [key, value, message] : bad) {
    // Each case starts from a copy of the valid store, so exactly one key is wrong.
    IniStore s = store;
    s.WriteString(Section(1), key, value);
    const Encoded e = MemDataToStation(s, 300);
    // A refusal gives no lines at all, so nothing partial can reach the station.
    EXPECT_TRUE(e.lines.empty()) << message;
    EXPECT_THAT(Narrow(e.error), HasSubstr(message));
  }
}

TEST(ConnectorRecord, EncodesTheRfTableInConnectorOrder) {
  IniStore store;
  // Positions 2, 5 and 7 set the type byte of their table entries. The RF table itself is built
  // from RfSection 0 and 1.
  store.WriteString(Section(2), kKeyRfCommunicatie, u"ORSA");
  store.WriteString(Section(5), kKeyRfCommunicatie, u"UMRA");
  store.WriteString(Section(7), kKeyRfCommunicatie, u"Bluetooth");  // names no type: none
  store.WriteString(RfSection(0), kKeyRfSerial, u"02024002");
  store.WriteString(RfSection(0), kKeyRfType, u"ORSA");
  store.WriteString(RfSection(1), kKeyRfSerial, u"10240005");
  store.WriteString(RfSection(1), kKeyRfType, u"UMRA");
  const Encoded e = MemDataToStation(store, 1100);
  ASSERT_EQ(e.lines.size(), 2u);
  // ORSA encodes as type 1 and UMRA as type 3, in the order of the RF sections.
  EXPECT_EQ(e.lines[1], RfTable({{0x02024002, 1}, {0x10240005, 3}}));
  // The type byte sits at byte 128 of a 256-byte entry. For position 2 that is character 2 × (512
  // + 128).
  EXPECT_EQ(e.lines[0].substr(2 * (2 * 256 + 128), 2), "01");
  EXPECT_EQ(e.lines[0].substr(2 * (5 * 256 + 128), 2), "03");
  EXPECT_EQ(e.lines[0].substr(2 * (7 * 256 + 128), 2), "00");
  EXPECT_EQ(MemDataToStation(IniStore(), 1100).lines[1], std::string(320, '0'));

  // The RF table holds 10 partners: an eleventh is refused.
  for (int i = 1; i <= 11; ++i) store.WriteString(Section(i), kKeyRfCommunicatie, u"ORSA");
  const Encoded eleven = MemDataToStation(store, 1100);
  EXPECT_TRUE(eleven.lines.empty());
  EXPECT_THAT(Narrow(eleven.error), HasSubstr("RF table holds 10"));
  // Setting position 11 to None leaves ten, which the table holds.
  store.WriteString(Section(11), kKeyRfCommunicatie, u"None");
  EXPECT_EQ(MemDataToStation(store, 1100).lines.size(), 2u) << "ten fit";
}

// Encoding what was decoded gives the station's table and RF table back.
TEST(ConnectorRecord, RoundTripGivesTheStationsBytes) {
  // Slot 0 is the ChargePoint's, and 0x99999999 is the largest serial made only of decimal digits.
  // The counter 0xFFFFFFFF decodes as -1 and must encode back as FFFFFFFF.
  const std::vector<Slot> slots{{0, 0x20240128, 0, 40},        {1, 0x2024001, 0x0123, 137},
                                {3, 0x10240003, 0x0115, 0xFFFFFFFF}, {5, 0x2024005, 0x0412, 525, 1},
                                {20, 0x99999999, 0x0412, 0, 3}};
  struct Case {
    int cp;
    EntryPlaces places;
    std::string rf;
  };
  // Only class C carries an RF table; the A and B cases leave it empty.
  const Case cases[] = {{100, kPlacesA, ""},
                        {300, kPlacesB, ""},
                        {1100, kPlacesC, RfTable({{0x2024005, 1}, {0x99999999, 3}})}};
  for (const Case& c : cases) {
    std::vector<Slot> classSlots = slots;
    if (c.cp < 1024)
      for (Slot& s : classSlots) s.rfType = 0;
    StationData lines{Table(c.places, classSlots)};
    // The lines as the decoder takes them: settings blocks from version 256, the RF table from
    // 1024, then a text and a CCID line for each of four boxes.
    if (c.cp >= 256) lines.insert(lines.end(), {std::string(58, '0'), std::string(40, '0')});
    if (c.cp >= 1024) lines.push_back(c.rf);
    for (int box = 0; box < 4; ++box) lines.insert(lines.end(), {std::string(86, '0'), std::string(12, '0')});
    IniStore store;
    TConList list;
    MemDataFromStation(lines, c.cp, store, list);
    const Encoded e = MemDataToStation(store, c.cp);
    ASSERT_EQ(e.lines.size(), 2u) << c.cp;
    // The table must come back byte for byte, including the ChargePoint's entry and the erased
    // counter.
    EXPECT_EQ(e.lines[0], lines[0]) << c.cp;
    EXPECT_EQ(e.lines[1], c.cp >= 1024 ? c.rf : std::string(320, '0')) << c.cp;
  }
}

// ---------------------------------------------------------------------------
// Routines on the simulated installation

struct ReadCase {
  const char* name;
  int fw;
  AdapterKind adapter;
  int boxes;
  // The expected length of each line read, in order.
  std::vector<std::size_t> lineLengths;
};

TEST(ConnectorRoutines, ReadEveryPositionPerClassAndAdapter) {
  // Boxes by address: 0x123 and 0x117 (with CCID line), 0x115, 0x0F0, 0x412 (with CCID line).
  const ReadCase cases[] = {
      {"class B, LM: command 33", 0x130, AdapterKind::LM, 3, {2016, 58, 40, 86, 12, 86, 12, 86}},
      {"class B, standard: the boxes' records", 0x130, AdapterKind::Standard, 3, {2016, 58, 40, 72, 12, 72, 12, 72}},
      {"class C, LM, five boxes", 0x430, AdapterKind::LM, 5,
       {10752, 58, 40, 320, 86, 12, 86, 12, 86, 86, 86, 12}},
      {"class C, standard", 0x430, AdapterKind::Standard, 2, {10752, 58, 40, 320, 72, 12, 72, 12}},
  };
  // Worked for class B through LM: a 2016-character table (1008 bytes) and settings lines of 58
  // and 40 come first. Boxes 0x123 (291) and 0x117 (279) each give an 86-character text and a CCID
  // line; 0x115 (277) gives a text only. The standard adapter gives 72-character texts from
  // records. Class C adds the 320-character RF table and boxes 0x0F0 (240, text only) and 0x412
  // (text and CCID).
  for (const ReadCase& c : cases) {
    sim::SimOptions o = SimScenario(c.fw, c.adapter);
    o.boxes = c.boxes;
    SimRig rig(o);
    platform::CountingProgressBar bar;
    // Max starts at 0, so Progressbarconnector's announcement alone sets it.
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    TConList list;
    Progressbarconnector(rig.link, list, true, true, c.fw);
    StationData data;
    // Positions are read in order, each appending its own lines to data.
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(Readconnector(rig.link, data, c.fw, i)) << c.name << " " << i;
    std::vector<std::size_t> lengths;
    for (const auto& line : data) lengths.push_back(line.size());
    EXPECT_EQ(lengths, c.lineLengths) << c.name;
    EXPECT_EQ(bar.Position(), bar.Max()) << c.name << ": the bar announced what the read stepped";
    EXPECT_TRUE(rig.dialogs.Messages().empty()) << c.name;
  }
  SimRig a(SimScenario(0x80));
  StationData none;
  EXPECT_FALSE(Readconnector(a.link, none, 0x80, 0)) << "class A keeps no connector data to read";
  EXPECT_TRUE(none.empty());
}

TEST(ConnectorRoutines, ASilentBoxFailsTheReadRatherThanGivingZeros) {
  // Box 1 does not answer: its position fails, with the link's message, and
  // appends nothing - zeros in its place would decode as settings the box
  // does not hold.  The box after it still reads.
  sim::SimOptions o = SimScenario(0x430);
  o.silentUnits = {1};
  SimRig rig(o);
  StationData data;
  // Position 0 reads the ChargePoint's lines first.
  ASSERT_TRUE(Readconnector(rig.link, data, 0x430, 0));
  const std::size_t before = data.size();
  EXPECT_FALSE(Readconnector(rig.link, data, 0x430, 1));
  EXPECT_EQ(data.size(), before) << "nothing of the silent box";
  ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
  EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Communication with charge box 1 failed.\r\n\r\nCheck the connection.");
  EXPECT_TRUE(Readconnector(rig.link, data, 0x430, 2));
  EXPECT_EQ(data.size(), before + 2) << "box 2: its text and its CCID line";
  EXPECT_NE(data[before], std::string(86, '0'));
}

// The frames the progress routine announces for programming are the frames
// programming sends: 20 whole entries, one from byte 8 (a box not known
// yet), and the RF table.
TEST(ConnectorRoutines, ProgressOfProgrammingMatchesTheFramesSent) {
  for (const int fw : {0x430, 0x130}) {
    SimRig rig(SimScenario(fw));
    TConList list;
    // Position 3 holds a box not known yet, and the store gives it the serial 0000001.
    list.Items(3).ConSerial = kUnknownBoxSerial;
    IniStore store;
    store.WriteString(Section(3), kKeySerial, u"0000001");
    platform::CountingProgressBar bar;
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    // The steps are announced into an empty bar, then the frames of one Programconnector call are
    // counted.
    Progressbarconnector(rig.link, list, false, false, fw);
    const int announced = bar.Max();
    const long long before = rig.link.FramesSent();
    const Encoded e = MemDataToStation(store, fw);
    // Programming from position 0 must send exactly the frames announced.
    ASSERT_TRUE(Programconnector(rig.link, list, e.lines, fw, 0));
    EXPECT_EQ(rig.link.FramesSent() - before, announced) << fw;
    EXPECT_EQ(bar.Position(), announced) << fw;
  }
}

// Class B: a known box whose version is not known yet gets the version the
// ChargePoint reports; through the standard adapter its record read counts.
TEST(ConnectorRoutines, ClassBProgressAsksUnknownBoxVersions) {
  for (const auto& [adapter, extra] : {std::pair{AdapterKind::LM, 0}, std::pair{AdapterKind::Standard, 2}}) {
    SimRig rig(SimScenario(0x130, adapter));
    TConList list;
    list.Items(2).ConSerial = 0x2024002;
    platform::CountingProgressBar bar;
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    // The bar counts below follow from frame sizes. 20 × 51 = 1020 is the first multiple of 51 to
    // reach the table's 1008 bytes, and 46 × 22 = 1012 the first of 22.
    Progressbarconnector(rig.link, list, true, false, 0x130);
    EXPECT_EQ(list.Items(2).ConVersion, 0x0105) << "the second version of the ChargePoint's answer";
    // The table (1008 bytes at 1024): 20 frames of 51 bytes through the LM
    // adapter, 46 of 22 through the standard one; the record through the
    // standard adapter: frames of 22 and 14 bytes.
    EXPECT_EQ(bar.Max(), (adapter == AdapterKind::LM ? 20 : 46) + extra);
  }
}

TEST(ConnectorRoutines, ProgrammingMovesEachBoxToItsPositionAndVerifies) {
  SimRig rig(SimScenario(0x430, AdapterKind::LM));
  test::TestHost host(rig.link, rig.dialogs);
  ConnectorsModel& model = host.Add<ConnectorsModel>();
  StationData read;
  // The page's own reads of all 21 positions, decoded and shown in the list, give a state as read
  // before anything is changed.
  for (int i = 0; i < 21; ++i) ASSERT_TRUE(model.Readconnector(read, 0x430, i));
  model.MemDataFromStation(read, 0x430);
  model.MemDataToUI();
  // The table area before programming, used to check that entry 2 is untouched.
  const std::string memoryBefore = rig.backend.GetInstallation().ChargePoint().eeprom.ReadHex(3328, 5376);

  // Boxes 1 and 3 change places; position 4 is added for a box not known yet.
  TConList& list = model.ConList();
  // box1 is a copy, not a reference, so SetItems(3, box1) writes item 1 as it was before
  // SetItems(1, ...) replaced it.
  const TConItem box1 = list.Items(1);
  list.SetItems(1, list.Items(3));
  list.SetItems(3, box1);
  list.Items(4).ConSerial = kUnknownBoxSerial;
  ASSERT_TRUE(model.MemDataFromUI(true));
  const Encoded e = model.MemDataToStation(0x430);
  ASSERT_TRUE(e.error.empty());
  for (int i = 0; i < 21; ++i) ASSERT_TRUE(model.Programconnector(e.lines, 0x430, i)) << i;
  EXPECT_TRUE(model.VerifyStation(e.lines, 0, 0x430));

  sim::Installation& inst = rig.backend.GetInstallation();
  EXPECT_EQ(inst.FindUnit(1)->serial, 0x10240003u);
  EXPECT_EQ(inst.FindUnit(3)->serial, 0x2024001u);
  EXPECT_EQ(inst.FindUnit(2)->serial, 0x2024002u);
  EXPECT_EQ(inst.FindUnit(4), nullptr) << "no box was asked to take address 4";
  const std::string table = inst.ChargePoint().eeprom.ReadHex(3328, 5376);
  // Entry n starts at character 512 × n. 03002410 is 0x10240003 least significant byte first, and
  // 01400202 is 0x02024001.
  EXPECT_EQ(table.substr(512, 8), "03002410") << "entry 1 holds box 3's serial";
  EXPECT_EQ(table.substr(3 * 512, 8), "01400202") << "entry 3 holds box 1's serial";
  EXPECT_EQ(table.substr(2 * 512, 512), memoryBefore.substr(2 * 512, 512)) << "entry 2 as it was";
  EXPECT_EQ(table.substr(4 * 512, 16), "0000000000000000") << "entry 4 keeps its first 8 bytes";
  EXPECT_EQ(table.substr(4 * 512 + 16, 496), std::string(496, '0'));

  // The RF table is compared with what was written.
  inst.ChargePoint().eeprom.Write(12800, 0x11);
  EXPECT_FALSE(model.VerifyStation(e.lines, 0, 0x430));
}

struct VerifyCase {
  const char* name;
  ConField field;  // the field the compared text has different
  int version;
  bool equal;
};

TEST(ConnectorRoutines, VerifyConConfigComparesByBoxVersion) {
  // The cases trace these rules. Light intensity and auto start differ at any version. Byte 40
  // counts from 311, not at 1040, and again from 1058. Byte 42 counts from 1058 but not at 1023 or
  // 1057. Phase, outside group 4, is never compared.
  const VerifyCase cases[] = {
      {"light intensity, any version", ConField::LightIntensity, 0x123, false},
      {"auto start, any version", ConField::AutoStart, 1040, false},
      {"byte 40 below 311", ConField::VerifyByte40, 310, true},
      {"byte 40 from 311", ConField::VerifyByte40, 311, false},
      {"byte 40 at 1040: only light and auto start", ConField::VerifyByte40, 1040, true},
      {"byte 42 at 1057", ConField::VerifyByte42, 1057, true},
      {"byte 42 from 1058", ConField::VerifyByte42, 1058, false},
      {"byte 40 from 1058", ConField::VerifyByte40, 1058, false},
      {"byte 42 at 1023", ConField::VerifyByte42, 1023, true},
      {"a field outside group 4", ConField::Phase, 1100, true},
  };
  SimRig rig(SimScenario(0x430));
  // The text box 1 holds, read as firmware 0x123. Unchanged, it must verify as equal.
  const std::string held = rig.link.ReadConConfig(1, 0x123);
  EXPECT_TRUE(VerifyConConfig(rig.link, 1, held, 4, 0x123)) << "the text the box holds";
  for (const VerifyCase& c : cases) {
    std::string text = held;
    const std::string_view old = conlayout::FieldOf(held, c.field);
    // Filling the field with 7s, or with 6s when it already starts with 7, changes its first
    // character, so the field surely differs.
    conlayout::SetField(text, c.field, old.substr(0, 1) == "7" ? std::string(old.size(), '6') : std::string(old.size(), '7'));
    EXPECT_EQ(VerifyConConfig(rig.link, 1, text, 4, c.version), c.equal) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

struct KelvaneRig {
  // Built like the page rig: both models on one host, with rig declared before host, which is
  // built from it.
  explicit KelvaneRig(sim::SimOptions o) : rig(o), host(rig.link, rig.dialogs) {
    settings = &host.Add<configkeys::ConfigKeysModel>();
    connectors = &host.Add<ConnectorsModel>();
  }
  sim::Installation& Station() { return rig.backend.GetInstallation(); }
  // ChargePoint memory from 0 to 0x4000 as hex, compared before and after programming.
  std::string Memory() { return Station().ChargePoint().eeprom.ReadHex(0, 0x4000); }
  // True when any line of the hid history contains text.
  bool HistoryHas(const std::string& text) {
    for (const auto& line : rig.hid.History())
      if (Narrow(line).find(text) != std::string::npos) return true;
    return false;
  }

  SimRig rig;
  test::TestHost host;
  configkeys::ConfigKeysModel* settings;
  ConnectorsModel* connectors;
  TextLabel label;
  platform::CountingProgressBar bar;
};

TEST(ConnectorsPart, ReadKelvaneThenProgramKelvaneWritesBackTheSameMemory) {
  // Run for both class B (0x130) and class C (0x430).
  for (const int fw : {0x130, 0x430}) {
    sim::SimOptions o = SimScenario(fw);
    o.boxes = 5;
    KelvaneRig k(o);
    ReadKelvane(k.host, &k.label, &k.bar);
    EXPECT_EQ(k.label.Text(), u"Reading complete!") << fw;
    EXPECT_EQ(k.bar.Position(), k.bar.Max()) << fw;
    EXPECT_TRUE(k.rig.dialogs.Messages().empty()) << fw;
    EXPECT_TRUE(k.connectors->ConnectorRead()) << fw;
    EXPECT_EQ(k.connectors->ConList().Items(3).ConSerial, 0x10240003u) << fw << ": shown in the list";
    EXPECT_EQ(k.connectors->ConList().Items(0).ConVersion, fw) << fw;
    EXPECT_TRUE(k.connectors->ConList().Items(0).ConSettingsReadPoint) << fw;
    // A box from 1025 on looks for its RF partner; class B has none.
    EXPECT_EQ(k.connectors->MemData().ReadString(Section(5), kKeyRfCommunicatie), fw >= 1024 ? u"ORSA" : u"None")
        << fw;
    EXPECT_EQ(k.settings->Shown().value.at(u"LightIntensity"), u"50") << fw;

    const std::string before = k.Memory();
    ProgramKelvane(k.host, &k.label, &k.bar);
    EXPECT_EQ(k.label.Text(), u"Programming complete!") << fw;
    EXPECT_TRUE(k.rig.dialogs.Messages().empty()) << fw;
    EXPECT_EQ(k.Memory(), before) << fw << ": programming what was read changes nothing";
    EXPECT_EQ(k.Station().Counters().resets, 1) << fw;
    for (int box = 1; box <= 5; ++box) EXPECT_NE(k.Station().FindUnit(box), nullptr) << fw << " box " << box;
    EXPECT_TRUE(k.HistoryHas("BCFD11202400505")) << fw << ": box 5 is told its address";
    EXPECT_FALSE(k.HistoryHas("BCFD112024012800")) << fw << ": the ChargePoint's entry is no box to move to 0";
  }
}

TEST(ConnectorsPart, ReadKelvaneNotesAValueOutsideItsTable) {
  KelvaneRig k(SimScenario(0x430));
  std::string& text = k.Station().FindUnit(1)->configText;  // firmware 0x123 knows every relay
  text.replace(24, 2, "07");  // the relay code: text characters 3-4 are answer characters 25-26
  ReadKelvane(k.host, &k.label, &k.bar);
  EXPECT_EQ(k.label.Text(), u"Reading complete!");
  EXPECT_EQ(k.connectors->MemData().ReadString(Section(1), u"Relay32A"), u"16A");
  EXPECT_TRUE(k.HistoryHas("ChargeBox 1: relay code 07 is not in its table"));
}

TEST(ConnectorsPart, ProgramKelvaneRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(KelvaneRig&)> change;
    std::vector<std::u16string> messages;
  };
  // Each change must be refused after the version query and before any write.
  const Case cases[] = {
      {"eleven RF connectors",
       [](KelvaneRig& k) {
         for (int i = 1; i <= 11; ++i) k.connectors->MemData().WriteString(Section(i), kKeyRfCommunicatie, u"ORSA");
       },
       {u"More than 10 connectors use RF communication; the station's RF table holds 10.\r\n\r\n"
        u"Set RF communication on at most 10 connectors."}},
      {"a 32A relay on a box of 279, answered No",
       [](KelvaneRig& k) { k.connectors->ConList().Items(2).ConRelay = 3; },
       {std::u16string(kRelayQuestion)}},
      {"a light intensity that is no number",
       [](KelvaneRig& k) { k.settings->SetValue(u"LightIntensity", u"5O"); },
       {u"Not all submitted values in the configuration keys are valid.\r\n\r\nCheck the values and retry."}},
  };
  // A fresh read per case, so the case's change is the only difference from the station.
  for (const Case& c : cases) {
    KelvaneRig k(SimScenario(0x430));
    ReadKelvane(k.host, &k.label, &k.bar);
    c.change(k);
    const std::string before = k.Memory();
    const long long frames = k.rig.link.FramesSent();
    ProgramKelvane(k.host, &k.label, &k.bar);
    EXPECT_EQ(k.label.Text(), u"Programming failed!") << c.name;
    std::vector<std::u16string> messages;
    for (const auto& m : k.rig.dialogs.Messages()) messages.push_back(m.text);
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(k.Memory(), before) << c.name;
    EXPECT_EQ(k.rig.link.FramesSent() - frames, 1) << c.name << ": only the version was asked";
  }
}

TEST(ConnectorsPart, ReadKelvaneReportsTheConnectorThatFailed) {
  sim::SimOptions o = SimScenario(0x430);
  o.unplugAfter = 20;  // the version and the settings get through, the connector table does not
  KelvaneRig k(o);
  // The ChargePoint's serial, whose digits the failure message prints as 20240128.
  k.connectors->ConList().Items(0).ConSerial = 0x20240128;
  ReadKelvane(k.host, &k.label, &k.bar);
  EXPECT_EQ(k.label.Text(), u"Reading failed!");
  // Two messages: the station-wide failure first, then the one naming the connector.
  ASSERT_EQ(k.rig.dialogs.Messages().size(), 2u);
  EXPECT_EQ(k.rig.dialogs.Messages()[0].text, kStationFailedMessage);
  EXPECT_EQ(k.rig.dialogs.Messages()[1].text,
            u"Could not read the configuration from connector 20240128.\r\n\r\nCheck the connection.");
}

}  // namespace
}  // namespace kelvane::connectors
