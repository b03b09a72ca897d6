/*
 * Converts a station's three hex lines of network data to and from the store's "Network" section,
 * using a layout picked by firmware version. Each text field is written as a length byte and then
 * one byte per character, either quoted or plain, and padded with zeros to its width. Decoding
 * reads the same positions back and stops at a line's end. Before programming, CheckFits compares
 * each value with its width. SplitUrl supplies the host and port that the server line and the
 * checks use, and WriteBuiltIn fills the store with the network fixed at build time.
 */
#include "pages/network/networkrecord.h"

#include "core/conversie.h"
#include "core/generations.h"
#include "core/text.h"

#ifndef KELVANE_NETWORK_APN
#error "KELVANE_NETWORK_APN is set by the build (pages/network/CMakeLists.txt)"
#endif
#ifndef KELVANE_NETWORK_HOST
#error "KELVANE_NETWORK_HOST is set by the build (pages/network/CMakeLists.txt)"
#endif

namespace kelvane::network {
namespace {

// The access block's fields widen with generation B, the server block's
// with generation C.
constexpr int kAccessWidthsFrom = gen::kFirstB;
constexpr int kServerWidthsFrom = gen::kFirstC;

// One layout per firmware range, chosen by LayoutFor; widths are counted in bytes, each written as
// two hex digits.
constexpr NetworkLayout kBelow256{{0x0600, 128}, {0x06E0, 16}, {0x06F4, 268}, {0x0740, 128}, 64, 64, 128};
constexpr NetworkLayout kBelow1024{{0x0100, 256}, {0x02E0, 16}, {0x02F4, 268}, {0x0340, 128}, 128, 64, 128};
constexpr NetworkLayout kFrom1024{{0x0200, 256}, {0x0460, 16}, {0x0474, 524}, {0x0500, 256}, 128, 128, 256};

constexpr char kQuote = '"';
constexpr int kQuotedOverhead = 3;  // length byte and two quotes
constexpr int kPlainOverhead = 1;   // length byte

// Byte i of the field starting at hex digit `at`; nothing past the line's
// end.  A pair that is no hex number reads as 0, as the hex codec does.
std::optional<char16_t> ByteAt(std::string_view line, std::size_t at, std::size_t i) {
  // pos counts hex digits, so byte i lies 2*i digits past at: at=4, i=3 needs digits 10 and 11.
  // The second test catches a wrapped sum, so a huge at gives nothing instead of an index near
  // zero.
  const std::size_t pos = at + 2 * i;
  if (pos + 2 > line.size() || pos + 2 < pos) return std::nullopt;
  const std::string_view pair = line.substr(pos, 2);
  if (!IsHexText(pair)) return u'\0';
  return static_cast<char16_t>(HexToInt(pair));
}

// count characters from byte `first` of the field at `at`, up to the line's end.
std::u16string Chars(std::string_view line, std::size_t at, std::size_t first, std::size_t count) {
  std::u16string out;
  for (std::size_t i = 0; i < count; ++i) {
    // A line cut short yields only the characters it still holds, never an error.
    const auto c = ByteAt(line, at, first + i);
    if (!c) break;
    out.push_back(*c);
  }
  return out;
}

// One byte per character: the character's code (the page admits none
// above 255; the low byte keeps the line two digits per byte regardless).
std::string ByteHex(std::u16string_view text) { return StrToHexText(Widen(Narrow(text))); }

// Zeros that fill a field of width bytes once used bytes are written: used 6, width 16 gives 20
// digits. A negative width counts as zero, and a value already at or over width is neither padded
// nor cut.
std::string Padding(std::size_t used, int width) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  return used < w ? std::string(2 * (w - used), '0') : std::string();
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::u16string Decimal(int n) { return Widen(std::to_string(n)); }

// The message names the largest length that fits and the control the user should shorten.
std::u16string TooLong(std::u16string_view what, int max, std::u16string_view shorten) {
  return u"The " + std::u16string(what) + u" is longer than this station can hold (" + Decimal(max) +
         u" characters).\r\n\r\nShorten the " + std::u16string(shorten) + u" and retry.";
}

}  // namespace

// Versions below generation B use kBelow256, those below generation C use kBelow1024, and all
// later ones use kFrom1024.
const NetworkLayout& LayoutFor(int swVersion) {
  if (swVersion < kAccessWidthsFrom) return kBelow256;
  if (swVersion < kServerWidthsFrom) return kBelow1024;
  return kFrom1024;
}

// A code that is not in the table reads back as kDefaultOcpp.
std::u16string_view OcppName(std::uint32_t code) {
  for (const OcppVersion& v : kOcppVersions)
    if (v.code == code) return v.name;
  return kDefaultOcpp;
}

// Matches the name exactly, with case; a name that is not in the table gives nullopt.
std::optional<int> OcppIndex(std::u16string_view name) {
  for (std::size_t i = 0; i < kOcppVersions.size(); ++i)
    if (kOcppVersions[i].name == name) return static_cast<int>(i);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Field codecs

std::string EncodeQuoted(std::u16string_view value, int width) {
  // The length byte counts both quotes, so "abc" becomes 05, 22, 616263, 22; with width 16 that is
  // 6 bytes used and 10 bytes of zeros, 32 digits in all.
  std::string hex = IntToHexWidth(static_cast<std::int64_t>(value.size()) + 2, kHex2);
  hex += IntToHexWidth(kQuote, kHex2) + ByteHex(value) + IntToHexWidth(kQuote, kHex2);
  return hex + Padding(value.size() + kQuotedOverhead, width);
}

std::string EncodePlain(std::u16string_view value, int width) {
  // Only the characters follow the length: "ab" with width 4 gives 02 6162 00.
  std::string hex = IntToHexWidth(static_cast<std::int64_t>(value.size()), kHex2) + ByteHex(value);
  return hex + Padding(value.size() + kPlainOverhead, width);
}

std::u16string DecodeQuoted(std::string_view line, std::size_t at) {
  const auto length = ByteAt(line, at, 0);
  // A length of 2 or less leaves nothing between the quotes, and a missing length byte also gives
  // an empty value.
  if (!length || *length <= 2) return {};
  // Byte 1 is the opening quote; the value stands between the quotes.
  return Chars(line, at, 2, static_cast<std::size_t>(*length) - 2);
}

// The length byte counts only characters, and they start at byte 1.
std::u16string DecodePlain(std::string_view line, std::size_t at) {
  const auto length = ByteAt(line, at, 0);
  if (!length) return {};
  return Chars(line, at, 1, *length);
}

// ---------------------------------------------------------------------------
// The URL

ServerAddress SplitUrl(std::u16string_view url) {
  struct Scheme {
    std::u16string_view prefix;
    std::u16string_view port;
  };
  // Taken in this order, each on what the one before left.
  static constexpr Scheme kSchemes[] = {
      {u"http://", u"80"}, {u"https://", u"443"}, {u"ws://", u"80"}, {u"wss://", u"443"}};
  // With no scheme and no colon, the port stays at ServerAddress's default.
  ServerAddress a;
  std::u16string_view rest = url;
  for (const Scheme& s : kSchemes)
    if (StartsWithNoCase(rest, s.prefix)) {
      rest.remove_prefix(s.prefix.size());
      a.port = s.port;
    }
  rest = rest.substr(0, rest.find(u'/'));
  const std::size_t colon = rest.find(u':');
  if (colon != std::u16string_view::npos) {
    a.port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  a.host = rest;
  return a;
}

// ---------------------------------------------------------------------------
// The record

void MemDataFromStation(const StationData& lines, int swVersion, IniStore& memData) {
  // A missing line reads as empty, so a short StationData decodes to empty fields and does not
  // fail.
  auto line = [&](std::size_t i) -> std::string_view { return i < lines.size() ? lines[i] : std::string_view(); };
  const NetworkLayout& l = LayoutFor(swVersion);
  // Offsets are in hex digits: the user field starts right after the APN field of apnWidth bytes,
  // and the password starts half that width later, because each of the two takes apnWidth/2 bytes.
  // With apnWidth 128 they sit at digits 256 and 384.
  const std::size_t userAt = 2 * static_cast<std::size_t>(l.apnWidth);
  const std::size_t passAt = userAt + static_cast<std::size_t>(l.apnWidth);  // half the APN width, in digits

  const std::string_view protocol = line(1);
  const std::string_view codeDigits =
      protocol.size() > 2 * kOcppCodeOffset ? protocol.substr(2 * kOcppCodeOffset, 2 * kOcppCodeBytes) : "";
  // The code is stored with its bytes reversed; Swap32 undoes what MemDataToStation applies.
  const auto code = Swap32(static_cast<std::uint32_t>(HexToInt(codeDigits)));

  // The station holds no preset name, so the name is cleared.
  memData.WriteString(kSection, kKeyName, u"");
  memData.WriteString(kSection, kKeyApnName, DecodeQuoted(line(0)));
  memData.WriteString(kSection, kKeyUser, DecodeQuoted(line(0), userAt));
  memData.WriteString(kSection, kKeyPass, DecodeQuoted(line(0), passAt));
  memData.WriteString(kSection, kKeyOcpp, OcppName(code));
  memData.WriteString(kSection, kKeyPortModem, DecodeQuoted(protocol));
  memData.WriteString(kSection, kKeyUrl, DecodePlain(line(2)));
}

StationData MemDataToStation(const IniStore& memData, int swVersion) {
  const NetworkLayout& l = LayoutFor(swVersion);
  const std::u16string ocpp = memData.ReadString(kSection, kKeyOcpp, kDefaultOcpp);
  // A name not in the table (only a hand-edited store holds one) is taken
  // as the version a code not in the table reads back as.
  const std::uint32_t code = kOcppVersions[static_cast<std::size_t>(OcppIndex(ocpp).value_or(0))].code;
  const std::u16string url = memData.ReadString(kSection, kKeyUrl);
  const ServerAddress server = SplitUrl(url);

  StationData lines(3);
  lines[0] = EncodeQuoted(memData.ReadString(kSection, kKeyApnName), l.apnWidth) +
             EncodeQuoted(memData.ReadString(kSection, kKeyUser), l.apnWidth / 2) +
             EncodeQuoted(memData.ReadString(kSection, kKeyPass), l.apnWidth / 2);
  // The modem port is followed by the OCPP code with its bytes swapped, as eight hex digits.
  lines[1] = EncodeQuoted(memData.ReadString(kSection, kKeyPortModem), kPortWidth) + IntToHexWidth(Swap32(code), kHex8);
  lines[2] = EncodeQuoted(server.port, kPortWidth) + EncodeQuoted(server.host, l.hostWidth) +
             EncodePlain(url, l.urlWidth) + EncodePlain(server.host, l.hostWidth);
  return lines;
}

std::optional<FitProblem> CheckFits(const IniStore& memData, int swVersion) {
  const NetworkLayout& l = LayoutFor(swVersion);
  const std::u16string url = memData.ReadString(kSection, kKeyUrl);
  const ServerAddress server = SplitUrl(url);
  struct Field {
    std::u16string value;
    int max;
    std::u16string_view what;
    std::u16string_view shorten;
    std::u16string_view key;
  };
  // Each maximum is the field's width minus its overhead: with apnWidth 128, the APN name takes up
  // to 125 characters and the user and password up to 61 each. The host and port are parts of the
  // URL, so their problems point at the URL key.
  const Field fields[] = {
      {memData.ReadString(kSection, kKeyApnName), l.apnWidth - kQuotedOverhead, u"APN name", u"APN name",
       kKeyApnName},
      {memData.ReadString(kSection, kKeyUser), l.apnWidth / 2 - kQuotedOverhead, u"APN user", u"APN user", kKeyUser},
      {memData.ReadString(kSection, kKeyPass), l.apnWidth / 2 - kQuotedOverhead, u"APN password", u"APN password",
       kKeyPass},
      {memData.ReadString(kSection, kKeyPortModem), kPortWidth - kQuotedOverhead, u"port on the modem",
       u"port on the modem", kKeyPortModem},
      {url, l.urlWidth - kPlainOverhead, u"server URL", u"server URL", kKeyUrl},
      {server.host, l.hostWidth - kQuotedOverhead, u"server host in the URL", u"URL", kKeyUrl},
      {server.port, kPortWidth - kQuotedOverhead, u"server port in the URL", u"URL", kKeyUrl},
  };
  // Fields are checked in table order, and only the first one too long is reported.
  for (const Field& f : fields)
    if (static_cast<int>(f.value.size()) > f.max) return FitProblem{f.key, TooLong(f.what, f.max, f.shorten)};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The built-in network

BuiltInNetwork BuiltIn() {
  // The u"" prefix joins the build-set macro literals into UTF-16 literals; the build must define
  // both macros or the #error checks above stop it.
  return {u"Ampliq Ostrel_16J_WS_AmpliqSIM_Tele2SIM", u"" KELVANE_NETWORK_APN, u"" KELVANE_NETWORK_HOST};
}

void WriteBuiltIn(IniStore& memData) {
  const BuiltInNetwork n = BuiltIn();
  memData.WriteString(kSection, kKeyName, n.name);
  memData.WriteString(kSection, kKeyApnName, n.apn);
  memData.WriteString(kSection, kKeyUser, u"");
  memData.WriteString(kSection, kKeyPass, u"");
  memData.WriteString(kSection, kKeyOcpp, u"1.6 JSON");
  memData.WriteString(kSection, kKeyPortModem, u"80");
  memData.WriteString(kSection, kKeyUrl, u"ws://" + std::u16string(n.host) + u"/ocpp/");
}

}  // namespace kelvane::network
