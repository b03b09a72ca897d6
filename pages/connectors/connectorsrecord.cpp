#include "pages/connectors/connectorsrecord.h"

#include <algorithm>
#include <limits>

#include "core/conversie.h"
#include "core/generations.h"

namespace kelvane::connectors {
namespace {

using conlayout::ConField;

const ClassLayout kClassA{gen::Generation::A, conlayout::kConTableA, std::nullopt, std::nullopt, std::nullopt};
const ClassLayout kClassB{gen::Generation::B, conlayout::kConTableB, Area{2315, 29}, Area{2368, 20}, std::nullopt};
const ClassLayout kClassC{gen::Generation::C, conlayout::kConTableC, Area{9739, 29}, Area{9792, 20},
                          Area{12800, kRfEntries * kRfEntryLength}};

// Characters of a text that exist: from `at` (from 0), at most n.
std::string_view Sub(std::string_view s, std::size_t at, std::size_t n) {
  if (at >= s.size()) return {};
  return s.substr(at, n);
}

std::string_view Line(const StationData& lines, std::size_t i) {
  return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
}

std::uint32_t Hex32(std::string_view digits) { return static_cast<std::uint32_t>(HexToInt(digits)); }

// A 32-bit value of the ChargePoint's memory, least significant byte
// first, as the store keeps it: a signed integer (erased memory is -1).
std::int32_t LittleEndian32(std::string_view digits) { return static_cast<std::int32_t>(Swap32(Hex32(digits))); }

std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

std::u16string Hex2Text(long long v) { return Widen(IntToHexWidth(v, kHex2)); }

// A serial as the station reads it: 0 unless its digits read as a
// decimal number.
std::uint32_t SerialOf(std::string_view digits) {
  return DecimalReading(digits) == 0 ? 0 : Swap32(Hex32(digits));
}

std::u16string StationSerialText(std::uint32_t serial, int version) {
  // Class C stores every serial with 8 digits.  Below it 7, unless the
  // serial needs 8: cutting it to 7 would program another box's serial.
  return version >= gen::kFirstC ? Widen(IntToHexWidth(serial, kHex8)) : SerialText(serial);
}

// ---- Name table values ----------------------------------------------------------

struct Named {
  NameTable table;
  std::u16string_view what;  // the field, as the history line names it
};

// The entry of a raw value's index, or the table's first entry and a note.
std::u16string_view NameOrNote(const Named& n, long long index, long long raw, std::u16string_view unit,
                               Notes& notes) {
  if (InTable(n.table, index)) return n.table[static_cast<std::size_t>(index)];
  notes.push_back(std::u16string(unit) + u": " + std::u16string(n.what) + u" " + Hex2Text(raw) +
                  u" is not in its table; read as \"" + std::u16string(n.table.front()) + u"\".");
  return n.table.front();
}

// The CCID code's index: codes 0-4 are indexes, 6 and 22 the boxes' own
// codes of the two trip variants.
long long CcidIndex(long long code) {
  if (code == 6) return 3;
  if (code == 22) return 4;
  return code <= 4 ? code : -1;
}

std::u16string BoxUnit(int position) { return u"ChargeBox " + Decimal(position); }

void DecodeField(const TextField& f, long long v, int boxVersion, int position, IniStore& store, Notes& notes) {
  const std::u16string section = Section(position);
  const std::u16string unit = BoxUnit(position);
  switch (f.kind) {
    case FieldKind::Number: {
      const std::size_t width = conlayout::PlaceOf(f.field).width;
      // A 32-bit field is a signed integer in the store, as the item holds it.
      store.WriteInteger(section, f.key, width == 8 ? static_cast<std::int32_t>(v) : v);
      break;
    }
    case FieldKind::Switch:
      store.WriteBool(section, f.key, v == 1);
      break;
    case FieldKind::InvertedSwitch:
      store.WriteBool(section, f.key, v != 1);
      break;
    case FieldKind::Relay: {
      const long long relay = boxVersion <= gen::kBoxTwoRelaysUpTo && v > 1 ? 1 : v;
      store.WriteString(section, f.key, NameOrNote({RelayNames, u"relay code"}, relay, v, unit, notes));
      break;
    }
    case FieldKind::Input:
      store.WriteString(section, f.key, NameOrNote({InputNames, u"input code"}, v, v, unit, notes));
      break;
    case FieldKind::Meter:
      store.WriteInteger(section, f.key, v == 0 ? 0 : 1);
      break;
    case FieldKind::Phase:
      store.WriteString(section, f.key, NameOrNote({PhaseNames, u"phase byte"}, v / 2, v, unit, notes));
      break;
    case FieldKind::Ccid:
      store.WriteString(section, f.key, NameOrNote({CCIDNames, u"CCID code"}, CcidIndex(v), v, unit, notes));
      break;
  }
}

// ---- Writing hex fields into a line -----------------------------------------------

void Place(std::string& line, std::size_t at, std::string_view digits) { line.replace(at, digits.size(), digits); }

// A hex text of the store as a number of at most `digits` digits, or the
// reason it is none.
std::optional<std::uint32_t> HexValue(const IniStore& store, const std::u16string& section, std::u16string_view key,
                                      std::u16string_view def, std::size_t digits, std::u16string& error) {
  const std::u16string text = store.ReadString(section, key, def);
  const std::string narrow = Narrow(text);
  if (text.empty() || text.size() > digits || Widen(narrow) != text || !IsHexText(narrow)) {
    error = u"[" + section + u"] " + std::u16string(key) + u"=" + text + u" is not a number of at most " +
            Decimal(static_cast<long long>(digits)) + u" hex digits.\r\n\r\nRead the connectors again.";
    return std::nullopt;
  }
  return Hex32(narrow);
}

int IndexOrNone(const IniStore& store, const std::u16string& section, std::u16string_view key) {
  // A text that names no RF type counts as none: the position is written
  // without RF communication rather than with a guessed one.
  return std::max(0, IndexOfName(RFTypeNames, store.ReadString(section, key, RFTypeNames[0])));
}

}  // namespace

std::vector<Area> ClassLayout::ReadAreas() const {
  std::vector<Area> areas{TableArea()};
  for (const auto& a : {settings1, settings2, rfTable})
    if (a) areas.push_back(*a);
  return areas;
}

const ClassLayout& LayoutFor(int swVersion) {
  switch (gen::GenerationOf(swVersion)) {
    case gen::Generation::A: return kClassA;
    case gen::Generation::B: return kClassB;
    default: return kClassC;
  }
}

std::u16string Section(int position) { return u"Connector" + Decimal(position); }
std::u16string RfSection(int index) { return u"rfConnector" + Decimal(index); }

unsigned long long DecimalReading(std::string_view digits) {
  unsigned long long v = 0;
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

std::string_view EntryOf(std::string_view table, const ClassLayout& layout, int position) {
  return Sub(table, static_cast<std::size_t>(position) * layout.EntryDigits(), layout.EntryDigits());
}

bool SlotInUse(std::string_view entry, const ClassLayout& layout) {
  return DecimalReading(Sub(entry, 2 * layout.table.serialAt, 8)) != 0;
}

int EntryVersion(std::string_view entry, const ClassLayout& layout) {
  return Swap16(Hex32(Sub(entry, 2 * layout.table.versionAt, 4)));
}

std::string CcidLine(std::string_view answer) {
  std::string line(Sub(answer, 6, 12));
  line.resize(kNoCcidLine.size(), '0');
  return line;
}

void DecodeConText(std::string_view text, int boxVersion, int position, IniStore& store, Notes& notes) {
  for (const TextField& f : kTextFields) {
    const conlayout::ConFieldPlace& place = conlayout::PlaceOf(f.field);
    if (boxVersion < place.fromVersion) {
      const std::optional<long long>& instead = boxVersion >= f.olderFrom ? f.older : f.oldest;
      if (instead) store.WriteInteger(Section(position), f.key, *instead);
      continue;
    }
    // A text from the box's EEPROM record (72 digits) does not reach its
    // last fields; they read as 0, as a text of zeros would.
    DecodeField(f, HexToInt(conlayout::FieldOf(text, f.field)), boxVersion, position, store, notes);
  }
}

Notes MemDataFromStation(const StationData& lines, int version, IniStore& store, TConList& list) {
  Notes notes;
  const ClassLayout& layout = LayoutFor(version);
  const conlayout::ConTable& t = layout.table;
  const std::string_view table = Line(lines, 0);

  // 1. Serial, version and counter of every position.
  for (int i = 0; i < TConList::kCount; ++i) {
    const std::string_view entry = EntryOf(table, layout, i);
    const std::u16string section = Section(i);
    store.WriteString(section, kKeySerial, StationSerialText(SerialOf(Sub(entry, 2 * t.serialAt, 8)), version));
    // The version as the read routine took it (it decided on the CCID line
    // with it), so that both agree on the lines that follow.
    const int boxVersion = i == 0 ? 0 : EntryVersion(entry, layout);
    store.WriteString(section, kKeyVersion, Widen(IntToHexWidth(boxVersion, kHex4)));
    const std::int32_t counter = LittleEndian32(Sub(entry, 2 * t.counterAt, 8));
    store.WriteInteger(section, kKeyCounter, counter);
    list.Items(i).ConTeller = counter;
  }

  std::size_t next = 1;
  // 2. The station-wide settings of the connectors, into "Connector0".
  if (layout.settings1 && layout.settings2) {
    const std::u16string section = Section(0);
    const std::string_view block1 = Line(lines, next++);
    for (const SwitchByte& s : kSettings1) {
      const long long byte = HexToInt(Sub(block1, 2 * static_cast<std::size_t>(s.at), 2));
      store.WriteBool(section, s.key, s.inverted ? byte != 1 : byte == 1);
    }
    const std::string_view block2 = Line(lines, next++);
    for (std::size_t k = 0; k < std::size(kSettings2); ++k)
      store.WriteInteger(section, kSettings2[k], LittleEndian32(Sub(block2, 8 * k, 8)));
    store.WriteBool(section, kKeySettingsReadPoint, true);
  }

  // 3. The RF partners (class C).  The table holds 10; the sections of 10
  // to 20 read as empty.
  if (layout.rfTable) {
    const std::string_view rf = Line(lines, next++);
    for (int j = 0; j < TConList::kCount; ++j) {
      const std::string_view e = Sub(rf, 2 * static_cast<std::size_t>(j * kRfEntryLength), 2 * kRfEntryLength);
      const std::u16string section = RfSection(j);
      store.WriteString(section, kKeyRfSerial, Widen(IntToHexWidth(SerialOf(Sub(e, 2 * kRfSerialAt, 8)), kHex8)));
      const long long type = static_cast<long long>(DecimalReading(Sub(e, 2 * kRfTypeAt, 2)));
      store.WriteString(section, kKeyRfType,
                        NameOrNote({RFTypeNames, u"RF type"}, type, type, u"RF table entry " + Decimal(j), notes));
    }
  }

  // 4. The boxes in use: their configuration text and CCID line, in order.
  for (int n = 1; n < TConList::kCount; ++n) {
    const std::u16string section = Section(n);
    const int b = static_cast<int>(HexToInt(store.ReadString(section, kKeyVersion, u"0000")));
    const std::int64_t serial = HexToInt(store.ReadString(section, kKeySerial, u"0000000"));
    if (serial == 0) continue;
    store.WriteBool(section, kKeyAvailable, true);
    DecodeConText(Line(lines, next++), b, n, store, notes);
    if (b >= gen::kBoxCcidLineFrom) {
      const std::string_view c = Line(lines, next++);
      store.WriteString(section, kKeyCcidVersion, Widen(Sub(c, 0, 4)));
      store.WriteString(section, kKeyCcidChecksum, Widen(Sub(c, 4, 8)));
    }
    if (b >= gen::kBoxRfPartnerFrom) {
      std::u16string rf(RFTypeNames[0]);
      for (int j = 0; j < kRfEntries; ++j) {
        if (HexToInt(store.ReadString(RfSection(j), kKeyRfSerial, u"0000000")) != serial) continue;
        rf = store.ReadString(RfSection(j), kKeyRfType, RFTypeNames[0]);
        break;
      }
      store.WriteString(section, kKeyRfCommunicatie, rf);
    }
  }
  return notes;
}

Encoded MemDataToStation(const IniStore& store, int swVersion) {
  Encoded out;
  const ClassLayout& layout = LayoutFor(swVersion);
  const conlayout::ConTable& t = layout.table;

  std::string table;
  for (int i = 0; i < TConList::kCount; ++i) {
    const std::u16string section = Section(i);
    const auto serial = HexValue(store, section, kKeySerial, u"0000000", 8, out.error);
    const auto version = HexValue(store, section, kKeyVersion, u"0000", 4, out.error);
    const long long counter = store.ReadInteger(section, kKeyCounter, 0);
    if (!serial || !version) return {{}, out.error};
    if (counter < std::numeric_limits<std::int32_t>::min() || counter > std::numeric_limits<std::uint32_t>::max())
      return {{}, u"[" + section + u"] Counter=" + Decimal(counter) +
                      u" does not fit the station's 32-bit counter.\r\n\r\nRead the connectors again."};
    std::string entry(layout.EntryDigits(), '0');
    Place(entry, 2 * t.serialAt, IntToHexWidth(Swap32(*serial), kHex8));
    Place(entry, 2 * t.versionAt, IntToHexWidth(Swap16(*version), kHex4));
    Place(entry, 2 * t.counterAt, IntToHexWidth(Swap32(static_cast<std::uint32_t>(counter)), kHex8));
    if (t.rfTypeAt >= 0)
      Place(entry, 2 * static_cast<std::size_t>(t.rfTypeAt),
            IntToHexWidth(IndexOrNone(store, section, kKeyRfCommunicatie), kHex2));
    table += entry;
  }

  std::string rf;
  if (layout.rfTable) {
    int k = 0;
    for (int i = 0; i < TConList::kCount; ++i) {
      if (IndexOrNone(store, Section(i), kKeyRfCommunicatie) == 0) continue;
      // The k-th connector with RF communication takes RF entry k with the
      // partner of RF section k.  The table holds 10: an eleventh would be
      // written past its area, over whatever follows it.
      if (k == kRfEntries)
        return {{}, u"More than " + Decimal(kRfEntries) +
                        u" connectors use RF communication; the station's RF table holds " + Decimal(kRfEntries) +
                        u".\r\n\r\nSet RF communication on at most " + Decimal(kRfEntries) + u" connectors."};
      const auto rfSerial = HexValue(store, RfSection(k), kKeyRfSerial, u"00000000", 8, out.error);
      if (!rfSerial) return {{}, out.error};
      std::string e(2 * kRfEntryLength, '0');
      Place(e, 2 * kRfSerialAt, IntToHexWidth(Swap32(*rfSerial), kHex8));
      Place(e, 2 * kRfTypeAt, IntToHexWidth(IndexOrNone(store, RfSection(k), kKeyRfType), kHex2));
      Place(e, 2 * kRfMarkerAt, IntToHexWidth(kRfMarker, kHex2));
      rf += e;
      ++k;
    }
  }
  rf.resize(std::max(rf.size(), kRfTableDigits), '0');
  out.lines = {std::move(table), std::move(rf)};
  return out;
}

std::u16string SerialText(std::uint32_t serial) {
  return Widen(IntToHexWidth(serial, serial > kSevenDigitSerialMax ? kHex8 : kHex7));
}

std::u16string SerialForMessage(std::uint32_t serial) { return Widen(IntToHexWidth(serial, kHex8)); }

std::u16string ReadConnectorFailed(std::uint32_t serial) {
  return u"Could not read the configuration from connector " + SerialForMessage(serial) +
         u".\r\n\r\nCheck the connection.";
}

std::u16string ProgramConnectorFailed(std::uint32_t serial) {
  return u"Could not program connector configuration to " + SerialForMessage(serial) +
         u".\r\n\r\nCheck the connection.";
}

std::u16string ConnectorsNotReadable(int swVersion) {
  return u"Connector data cannot be read from this ChargePoint: its firmware " +
         Widen(IntToHexWidth(swVersion, kHex4)) + u" is older than " + Widen(IntToHexWidth(gen::kFirstB, kHex4)) +
         u".";
}

}  // namespace kelvane::connectors
