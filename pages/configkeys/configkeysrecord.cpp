/*
 * Converts the ChargePoint's settings between station data lines (hex text, two characters per
 * byte) and the "Settings" section of an IniStore. MemDataFromStation takes the four read lines by
 * index, decodes each flag field through DecodeFlag, then the value fields and the tag.
 * MemDataToStation reads every store value through a Reader that keeps only the first misfit, and
 * builds the eleven programmed lines, including the ChargeBox text. SettingsMapFor and TargetOf
 * turn a programmed line into an address within the series' memory map. CurrentText, CurrentTenths
 * and ParseTime convert between store text and numbers.
 */
#include "pages/configkeys/configkeysrecord.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/conlayout.h"
#include "core/conversie.h"
#include "core/generations.h"

namespace kelvane::configkeys {
namespace {

// Tag block: its length byte, and the most characters that fit beside it
// and the closing 0 byte.
constexpr int kTagLengthByte = 0;
// The tag block is 24 bytes, so 24 minus the length byte minus the closing 0 leaves 22.
constexpr int kTagMaxChars = 22;
constexpr long long kNoTag = 255;  // erased length byte

constexpr int kMaxConnectors = 20;
constexpr int kConnectorsWhenZero = 8;

// Returns an empty view when at lies at or past the end, where substr would throw, so short or
// missing lines yield empty slices; substr itself shortens n at the end.
std::string_view Sub(std::string_view s, std::size_t at, std::size_t n) {
  if (at >= s.size()) return {};
  return s.substr(at, n);
}

// A missing line reads as empty, so fewer than four read lines never index past the vector.
std::string_view Line(const StationData& lines, std::size_t i) {
  return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
}

// Byte at is hex characters 2*at and 2*at+1; for example, byte 8 is characters 16 and 17.
int Byte(std::string_view block, int at) {
  return static_cast<int>(HexToInt(Sub(block, 2 * static_cast<std::size_t>(at), 2)));
}

// Stored least significant byte first, so the hex is swapped: "5E010000" is read as 0x5E010000,
// and swapping gives 0x15E = 350. Erased "FFFFFFFF" casts to -1.
std::int32_t Value32(std::string_view block, int at) {
  return static_cast<std::int32_t>(
      Swap32(static_cast<std::uint32_t>(HexToInt(Sub(block, 2 * static_cast<std::size_t>(at), 8)))));
}

// Only valid for 0 to 99; DecodeFlag calls it only after the time check, so 5 gives "05".
std::u16string Two(int n) { return Widen(std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}); }

std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

std::string HexByte(long long v) { return IntToHexWidth(v, kHex2); }
// Swaps before printing, so 350 is written "5E010000", the byte order Value32 reads back.
std::string Hex32(std::int64_t v) { return IntToHexWidth(Swap32(static_cast<std::uint32_t>(v)), kHex8); }

// Decodes one flag field; an invalid time gives the reason.
std::u16string DecodeFlag(const FlagField& f, std::string_view block, int swVersion, IniStore& store) {
  // Read for every kind, though Current uses Value32 instead.
  const int b = Byte(block, f.at);
  switch (f.kind) {
    case FlagKind::Time: {
      const int hour = b, minute = Byte(block, f.at + 1), second = Byte(block, f.at + 2);
      // The check comes before any write for this field, so an invalid time leaves this key as it
      // was, while fields earlier in kFlagFields are already written. The second is checked but
      // not stored.
      if (hour > 23 || minute > 59 || second > 59)
        return u"The ChargePoint's " + std::u16string(f.key) + u" holds the bytes " + Widen(HexByte(hour)) + u" " +
               Widen(HexByte(minute)) + u" " + Widen(HexByte(second)) +
               u" (hour, minute, second), which are no time of day.\r\n\r\nThe configuration keys were not read.";
      store.WriteString(kSection, f.key, Two(hour) + u":" + Two(minute));
      break;
    }
    case FlagKind::LedState:
      // An erased 0xFF reads as 2 (Time).
      store.WriteInteger(kSection, f.key, std::min(b, 2));
      break;
    case FlagKind::CurrentLoss:
      store.WriteInteger(kSection, f.key, b > 2 ? 0 : b);
      break;
    case FlagKind::Switch:
      store.WriteBool(kSection, f.key, b == 1);
      break;
    case FlagKind::Inverted:
      store.WriteBool(kSection, f.key, b == 0);
      break;
    case FlagKind::OnUnlessOne:
      // An erased 0xFF reads as on.
      store.WriteBool(kSection, f.key, b != 1);
      break;
    case FlagKind::Current:
      store.WriteString(kSection, f.key, CurrentText(Value32(block, f.at)));
      break;
    case FlagKind::Amount:
      // For example, 0 gives 8 and 25 gives 20.
      store.WriteInteger(kSection, f.key, b == 0 ? kConnectorsWhenZero : std::min(b, kMaxConnectors));
      break;
    case FlagKind::SerialAsId:
      // Older firmware keeps the connector numbering in the vendor-function
      // word; a value from an earlier read must not pretend otherwise.
      if (gen::InAny(gen::kSettingsSerialAsConnId, swVersion)) store.WriteBool(kSection, f.key, b == 1);
      else store.DeleteKey(kSection, f.key);
      break;
  }
  return {};
}

// n and 255 both mean no tag. The loop reads bytes 1 to n but stops where the block ends, so an
// oversized n in a 48-character block yields at most 23 characters.
std::u16string TagOf(std::string_view block) {
  const long long n = HexToInt(Sub(block, 2 * kTagLengthByte, 2));
  if (n == 0 || n == kNoTag) return {};
  std::u16string tag;
  for (long long i = 1; i <= n && 2 * i + 2 <= static_cast<long long>(block.size()); ++i)
    tag.push_back(static_cast<char16_t>(HexToInt(block.substr(static_cast<std::size_t>(2 * i), 2))));
  return tag;
}

// ---- Encoding ------------------------------------------------------------------------

// Reads the store's values with the defaults of the programmed lines and
// refuses what does not fit its station field.
class Reader {
 public:
  // Every read returns a usable fallback even when refused, so encoding runs to the end; the
  // caller checks Error once afterwards.
  explicit Reader(const IniStore& store) : store_(store) {}

  long long Integer(std::u16string_view key, long long def) const { return store_.ReadInteger(kSection, key, def); }
  // A switch is programmed as 0 or 1.
  int Switch(std::u16string_view key, long long def) const { return Integer(key, def) != 0 ? 1 : 0; }

  // A refused value is still masked; 300 returns 44, but the error set here makes MemDataToStation
  // discard the lines.
  int Byte(std::u16string_view key, long long def) {
    const long long v = Integer(key, def);
    if (v < 0 || v > 255) Refuse(key, Decimal(v), u"0 to 255");
    return static_cast<int>(v & 0xFF);
  }
  // A missing key reads as "00:00"; an unparsable one is refused and gives 0:00.
  std::pair<int, int> Time(std::u16string_view key) {
    const std::u16string text = store_.ReadString(kSection, key, u"00:00");
    const auto t = ParseTime(text);
    if (!t) Refuse(key, text, u"a time hh:nn");
    return t.value_or(std::pair<int, int>{0, 0});
  }
  std::int32_t Current(std::u16string_view key, std::u16string_view def) {
    const std::u16string text = store_.ReadString(kSection, key, def);
    const auto tenths = CurrentTenths(text);
    if (!tenths) Refuse(key, text, u"a current in amperes, such as 16.0");
    return tenths.value_or(0);
  }
  // Only characters from 1 to 0xFF fit the one-byte tag encoding; a 0 would end the tag early.
  std::u16string Tag() {
    const std::u16string tag = store_.ReadString(kSection, kKeyTag);
    const bool oneByteChars = std::all_of(tag.begin(), tag.end(), [](char16_t c) { return c != 0 && c <= 0xFF; });
    if (!oneByteChars || tag.size() > kTagMaxChars)
      Refuse(kKeyTag, tag, u"at most " + Decimal(kTagMaxChars) + u" characters of one byte");
    return tag;
  }

  const std::u16string& Error() const { return error_; }

 private:
  void Refuse(std::u16string_view key, std::u16string_view value, std::u16string_view expected) {
    if (!error_.empty()) return;  // the first problem is the one reported
    error_ = u"The configuration key " + std::u16string(key) + u" = \"" + std::u16string(value) +
             u"\" does not fit the station: it must be " + std::u16string(expected) +
             u".\r\n\r\nCheck the value and retry.";
  }

  const IniStore& store_;
  std::u16string error_;
};

}  // namespace

// Generation A has no map; B uses series 1, and every later generation uses series 2.
const SettingsMap* SettingsMapFor(int swVersion) {
  switch (gen::GenerationOf(swVersion)) {
    case gen::Generation::A: return nullptr;
    case gen::Generation::B: return &kSeries1;
    default: return &kSeries2;
  }
}

std::vector<Area> ReadAreas(const SettingsMap& map) { return {map.vendorWord, map.flagBlock, map.valueBlock, map.tagBlock}; }

std::u16string_view NumberingCaption(int swVersion) {
  return gen::InAny(gen::kSettingsVendorFunction, swVersion) ? kCaptionAmqFunction : kCaptionSerialAsConnId;
}

// The vendor-function word is on only when it is exactly "FFFFFFFF"; any other text, including a
// short line, writes off.
std::u16string MemDataFromStation(const StationData& lines, int swVersion, IniStore& store) {
  if (gen::InAny(gen::kSettingsVendorFunction, swVersion))
    store.WriteBool(kSection, kKeyAmqFunction, Line(lines, 0) == "FFFFFFFF");

  const std::string_view flags = Line(lines, 1);
  // Fields are decoded in table order, and the first invalid time returns at once.
  for (const FlagField& f : kFlagFields) {
    std::u16string error = DecodeFlag(f, flags, swVersion, store);
    if (!error.empty()) return error;
  }

  const std::string_view values = Line(lines, 2);
  for (const ValueField& v : kValueFields)
    store.WriteInteger(kSection, v.key, swVersion >= v.fromVersion ? Value32(values, v.at) : 0);
  // Older firmware gets an empty tag.
  store.WriteString(kSection, kKeyTag,
                    swVersion >= gen::kSettingsClockAlignedFrom ? TagOf(Line(lines, 3)) : std::u16string());
  return {};
}

// All reads happen before Error is checked, so the message names the first misfit in this read
// order.
Encoded MemDataToStation(const IniStore& store) {
  Reader r(store);
  const int serialAsId = r.Switch(kKeySerialAsConnId, 1);
  const auto on = r.Time(u"LedIdleTimeOn");
  const auto off = r.Time(u"LedIdleTimeOff");
  const int ledState = r.Byte(u"LedIdleState", 0);
  const std::int32_t maximum = r.Current(u"PhaseCurrentMaximum", u"35.0");
  const std::int32_t minimum = r.Current(u"PhaseCurrentMinimum", u"6.0");
  const int autoStart = r.Switch(u"AutoStart", 0);
  const int smartChargePause = r.Switch(u"SmartChargePause", 1);
  const int useBackend = r.Switch(u"UseBackend", 1);
  const int light = r.Byte(u"LightIntensity", 50);  // also one byte of the ChargeBox text
  const int rampUp = r.Switch(u"SmartChargeRampUp", 1);
  const std::u16string tag = r.Tag();
  if (!r.Error().empty()) return {{}, r.Error()};

  std::string tagLine;
  // The line is the length byte, the characters and a closing 00, padded with '0' to 48 hex
  // characters (24 bytes, the same in both series). An empty tag leaves all zeros, which reads
  // back as no tag.
  if (!tag.empty()) tagLine = HexByte(static_cast<long long>(tag.size())) + StrToHexText(tag) + "00";
  tagLine.resize(2 * static_cast<std::size_t>(kSeries1.tagBlock.length), '0');

  // The configuration text is all zeros apart from four fields.
  std::string box(conlayout::kConTextLength, '0');
  conlayout::SetField(box, conlayout::ConField::LightIntensity, HexByte(light));
  conlayout::SetField(box, conlayout::ConField::AutoStart, HexByte(autoStart));
  conlayout::SetField(box, conlayout::ConField::VerifyByte40, HexByte(rampUp));
  conlayout::SetField(box, conlayout::ConField::VerifyByte42, HexByte(serialAsId));

  Encoded out;
  out.lines = {
      serialAsId != 0 ? "FFFFFFFF" : "00000000",                                                    // 0
      HexByte(on.first) + HexByte(on.second) + "0000" + HexByte(off.first) + HexByte(off.second) + "0000" +
          HexByte(ledState),                                                                        // 1
      Hex32(maximum) + Hex32(minimum) + HexByte(autoStart),                                         // 2
      "",                                                                                           // 3
      HexByte(smartChargePause) + HexByte(useBackend),                                              // 4
      Hex32(light),                                                                                 // 5
      box,                                                                                          // 6
      Hex32(useBackend),                                                                            // 7
      HexByte(serialAsId),                                                                          // 8
      HexByte(rampUp),                                                                              // 9
      tagLine,                                                                                      // 10
  };
  return out;
}

Area TargetOf(const ProgrammedLine& line, const SettingsMap& map) {
  const Area* block = nullptr;
  switch (line.block) {
    case Block::VendorWord: block = &map.vendorWord; break;
    case Block::Flag: block = &map.flagBlock; break;
    case Block::Value: block = &map.valueBlock; break;
    case Block::Tag: block = &map.tagBlock; break;
    case Block::Backend: block = &map.backendWord; break;
  }
  return {block->address + line.offset, line.length};
}

// The sign is written separately and the magnitude taken in long long, so INT32_MIN does not
// overflow. -15 gives "-1.5".
std::u16string CurrentText(std::int32_t tenths) {
  const long long v = tenths;
  const long long a = v < 0 ? -v : v;
  return (v < 0 ? u"-" : u"") + Decimal(a / 10) + u"." + Decimal(a % 10);
}

// Only the first decimal counts, so "16.25" gives 162. ".5" is accepted as 5, while "." or "" has
// no digits and is refused.
std::optional<std::int32_t> CurrentTenths(std::u16string_view text) {
  // Digits only, so that "2.3" is 23 tenths and not 22.999...
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative || (!text.empty() && text[0] == u'+')) ++i;
  long long whole = 0;
  int tenth = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, digits = true) {
    whole = whole * 10 + (text[i] - u'0');
    // Checking after each digit keeps a long string of digits from overflowing long long.
    if (whole > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (i < text.size() && text[i] == u'.') {
    ++i;
    for (bool first = true; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, digits = true) {
      if (first) tenth = text[i] - u'0';
      first = false;
    }
  }
  if (!digits || i != text.size()) return std::nullopt;
  const long long tenths = (whole * 10 + tenth) * (negative ? -1 : 1);
  if (tenths < std::numeric_limits<std::int32_t>::min() || tenths > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(tenths);
}

// Takes two or three parts of one or two digits each: "5:3" gives (5,3). "12" alone, "12:30:",
// "123" and anything after a third part are refused. Seconds are range-checked but not returned.
std::optional<std::pair<int, int>> ParseTime(std::u16string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  while (count < 3) {
    int value = 0, digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 2; ++i, ++digits)
      value = value * 10 + (text[i] - u'0');
    if (digits == 0) return std::nullopt;
    parts[count++] = value;
    if (i == text.size()) break;
    if (text[i] != u':') return std::nullopt;
    ++i;
  }
  if (i != text.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return std::pair<int, int>{parts[0], parts[1]};
}

// Both versions are shown as four hex digits.
std::u16string SettingsNotReadable(int swVersion) {
  return u"The configuration keys cannot be read from this ChargePoint: its firmware " +
         Widen(IntToHexWidth(swVersion, kHex4)) + u" is older than " + Widen(IntToHexWidth(gen::kFirstB, kHex4)) +
         u".";
}

}  // namespace kelvane::configkeys
