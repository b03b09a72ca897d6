// The network record's codecs for the three firmware generations, the
// network preset record and file, and the record's station routines
// against the simulated installation.
#include "link_fixture.h"

#include <gtest/gtest.h>

#include "core/conversie.h"
#include "pages/network/presetrecord.h"
#include "pages/network/networkrecord.h"
#include "pages/network/networkroutines.h"
#include "test_util.h"

namespace kelvane {
namespace {

using namespace network;
using test::SimRig;
using test::SimScenario;
namespace fs = std::filesystem;

// Store fills the six station keys of kSection and never writes the name key, so tests can check
// what the station side adds or leaves.
IniStore Store(std::u16string apn, std::u16string user, std::u16string pass, std::u16string port,
               std::u16string ocpp, std::u16string url) {
  IniStore s;
  s.WriteString(kSection, kKeyApnName, apn);
  s.WriteString(kSection, kKeyUser, user);
  s.WriteString(kSection, kKeyPass, pass);
  s.WriteString(kSection, kKeyPortModem, port);
  s.WriteString(kSection, kKeyOcpp, ocpp);
  s.WriteString(kSection, kKeyUrl, url);
  return s;
}

// The three lines a read returns for what was programmed: the URL field is
// read out of the middle of the server block.
StationData AsRead(const StationData& programmed, int swVersion) {
  // Addresses are in bytes and lines in hex, two characters per byte; at 0x430 the URL field lies
  // 0x500 - 0x474 = 140 bytes into the server block, so it starts at character 280 and runs for
  // 512 characters.
  const NetworkLayout& l = LayoutFor(swVersion);
  const auto urlAt = static_cast<std::size_t>(2 * (l.urlField.address - l.server.address));
  return {programmed[0], programmed[1], programmed[2].substr(urlAt, 2 * static_cast<std::size_t>(l.urlField.length))};
}

// ---------------------------------------------------------------------------
// The record

TEST(NetworkRecord, LayoutPerGenerationSwitchesAt256And1024) {
  // Each generation is tested at both of its edges, 0x00FF against 0x0100 and 0x03FF against
  // 0x0400, so the switches fall exactly at 256 and 1024.
  struct Case {
    int fw;
    int access, accessLen, protocol, server, serverLen, url, urlLen;
  };
  const Case cases[] = {
      {0x00C8, 0x0600, 128, 0x06E0, 0x06F4, 268, 0x0740, 128}, {0x00FF, 0x0600, 128, 0x06E0, 0x06F4, 268, 0x0740, 128},
      {0x0100, 0x0100, 256, 0x02E0, 0x02F4, 268, 0x0340, 128}, {0x03FF, 0x0100, 256, 0x02E0, 0x02F4, 268, 0x0340, 128},
      {0x0400, 0x0200, 256, 0x0460, 0x0474, 524, 0x0500, 256}, {0x0430, 0x0200, 256, 0x0460, 0x0474, 524, 0x0500, 256},
  };
  for (const Case& c : cases) {
    const NetworkLayout& l = LayoutFor(c.fw);
    EXPECT_EQ(l.access.address, c.access) << c.fw;
    EXPECT_EQ(l.access.length, c.accessLen) << c.fw;
    EXPECT_EQ(l.protocol.address, c.protocol) << c.fw;
    // The protocol block is 16 bytes in every generation; only its address moves.
    EXPECT_EQ(l.protocol.length, 16) << c.fw;
    EXPECT_EQ(l.server.address, c.server) << c.fw;
    EXPECT_EQ(l.server.length, c.serverLen) << c.fw;
    EXPECT_EQ(l.urlField.address, c.url) << c.fw;
    EXPECT_EQ(l.urlField.length, c.urlLen) << c.fw;
  }
}

// Every line is exactly twice its block's byte length whatever the values: at 1030 the blocks of
// 256, 16 and 524 bytes give 512, 32 and 1048 characters, and at 200 the 128-byte access block
// gives 256.
TEST(NetworkRecord, ProgrammedLinesFillTheirBlocks) {
  const IniStore s = Store(u"internet", u"", u"", u"80", u"1.6 JSON", u"ws://cs.example/ocpp/");
  const std::tuple<int, std::size_t, std::size_t, std::size_t> cases[] = {
      {1030, 512, 32, 1048}, {300, 512, 32, 536}, {200, 256, 32, 536}};
  for (const auto& [fw, access, protocol, server] : cases) {
    const StationData lines = MemDataToStation(s, fw);
    ASSERT_EQ(lines.size(), 3u) << fw;
    EXPECT_EQ(lines[0].size(), access) << fw;
    EXPECT_EQ(lines[1].size(), protocol) << fw;
    EXPECT_EQ(lines[2].size(), server) << fw;
  }
}

TEST(NetworkRecord, FieldsAsTheStationStoresThem) {
  const std::string apn = "0A22696E7465726E657422";  // 10, '"', internet, '"'
  // The length byte counts the quotes, 8 + 2 = 10, and the 11 bytes used are padded with zero
  // bytes to 128, so 234 zero characters follow.
  EXPECT_EQ(EncodeQuoted(u"internet", 128), apn + std::string(2 * (128 - 11), '0'));
  EXPECT_EQ(DecodeQuoted(EncodeQuoted(u"internet", 128)), u"internet");
  // Plain fields carry a length byte and no quotes; "ab" in 4 bytes leaves one zero byte of
  // padding.
  EXPECT_EQ(EncodePlain(u"ab", 4), "02616200");
  // Decoding stops at the length, so trailing padding is ignored.
  EXPECT_EQ(DecodePlain("0261620000"), u"ab");
  // Too long for the field: not cut, the field grows.
  EXPECT_EQ(EncodeQuoted(u"abcd", 5), "06226162636422");
  // A length of 0, 1 or 2 holds no value; the characters come from the
  // line itself.
  for (const char* empty : {"00", "01", "0222", "0022414243"}) EXPECT_EQ(DecodeQuoted(empty), u"") << empty;
  // The leading quote is dropped, and the decode ends where the line ends, even though the length
  // byte asked for 5.
  EXPECT_EQ(DecodeQuoted("052241"), u"A") << "a length past the line's end stops there";
  EXPECT_EQ(DecodeQuoted(""), u"");
  EXPECT_EQ(DecodePlain(""), u"");
  // Each byte becomes the character with that code, so 0xE9 and 0xFF come back as é and ÿ.
  EXPECT_EQ(DecodePlain("03E9FF"), std::u16string(u"\u00E9\u00FF")) << "one byte per character";
  // The invalid pair gives a NUL character, and the decode goes on with 'A'.
  EXPECT_EQ(DecodePlain("02ZZ41"), std::u16string(u"\0A", 2)) << "a pair that is no hex reads as 0";
}

TEST(NetworkRecord, OcppCodesBothWays) {
  // Every entry of kOcppVersions is written and read back at 0x430 to the same name.
  for (const OcppVersion& v : kOcppVersions) {
    const IniStore s = Store(u"a", u"", u"", u"80", std::u16string(v.name), u"ws://h/");
    const StationData lines = MemDataToStation(s, 0x430);
    IniStore back;
    MemDataFromStation(AsRead(lines, 0x430), 0x430, back);
    EXPECT_EQ(back.ReadString(kSection, kKeyOcpp), v.name);
  }
  const StationData json = MemDataToStation(Store(u"a", u"", u"", u"80", u"1.6 JSON", u"ws://h/"), 0x430);
  // The OCPP code is 8 hex characters at character 24, byte 12, of the protocol line.
  EXPECT_EQ(json[1].substr(24, 8), "A1000000");
  const StationData missing = MemDataToStation(IniStore(), 0x430);
  EXPECT_EQ(missing[1].substr(24, 8), "0C000000") << "no OCPP in the store: 1.2 SOAP";

  // Any code outside the table reads back as "1.2 SOAP"; a server line of just "00" is accepted
  // for this.
  std::string protocol = json[1];
  protocol.replace(24, 8, "0D000000");
  IniStore unknown;
  MemDataFromStation({json[0], protocol, "00"}, 0x430, unknown);
  EXPECT_EQ(unknown.ReadString(kSection, kKeyOcpp), u"1.2 SOAP");
}

// Schemes are matched in any case; ws and http default to 80, wss and https to 443; an explicit
// port wins; with no scheme and no port, or an empty port after the colon, the port is empty; a
// colon after the first slash is not a port.
TEST(NetworkRecord, UrlGivesServerPortAndHost) {
  struct Case {
    const char16_t* url;
    const char16_t* port;
    const char16_t* host;
  };
  const Case cases[] = {
      {u"ws://cs.example/ocpp/", u"80", u"cs.example"},
      {u"wss://cs.example:8443/ocpp/KV-1", u"8443", u"cs.example"},
      {u"https://cs.example", u"443", u"cs.example"},
      {u"HTTP://cs.example/x", u"80", u"cs.example"},
      {u"WsS://cs.example", u"443", u"cs.example"},
      {u"cs.example:99", u"99", u"cs.example"},
      {u"cs.example", u"", u"cs.example"},
      {u"http://cs.example:/", u"", u"cs.example"},
      {u"ws://a/b:7", u"80", u"a"},
  };
  for (const Case& c : cases) {
    const ServerAddress a = SplitUrl(c.url);
    EXPECT_EQ(a.port, c.port) << ToUtf8(c.url);
    EXPECT_EQ(a.host, c.host) << ToUtf8(c.url);
  }
  // The server block: port, host, the URL as typed, the host again.
  const StationData lines =
      MemDataToStation(Store(u"a", u"", u"", u"80", u"1.6 JSON", u"ws://cs.example/ocpp/"), 0x300);
  // At 0x300 the server block holds a quoted port at byte 0, the quoted host at byte 12, the plain
  // URL at byte 76, and the plain host at 76 + 128 = 204.
  const std::string& server = lines[2];
  EXPECT_EQ(DecodeQuoted(server, 0), u"80");
  EXPECT_EQ(DecodeQuoted(server, 2 * 12), u"cs.example");
  EXPECT_EQ(DecodePlain(server, 2 * 76), u"ws://cs.example/ocpp/");
  EXPECT_EQ(DecodePlain(server, 2 * (76 + 128)), u"cs.example");
}

TEST(NetworkRecord, RoundTripPerGeneration) {
  // 0x00C8, 0x012C and 0x0406 fall one in each generation; the values carry a non-ASCII user, a
  // quote and a comma in the password, and a port in the URL.
  for (const int fw : {0x00C8, 0x012C, 0x0406}) {
    const IniStore s = Store(u"m2m.example", u"user\u00E9", u"p\"a,ss", u"8080", u"1.5+ SOAP",
                             u"wss://cs.example:8443/ocpp/KV-2024-000128");
    IniStore back;
    // A name set beforehand is overwritten with an empty one, because the station holds no name;
    // the key itself stays in the store.
    back.WriteString(kSection, kKeyName, u"left over");
    MemDataFromStation(AsRead(MemDataToStation(s, fw), fw), fw, back);
    for (const auto key : {kKeyApnName, kKeyUser, kKeyPass, kKeyPortModem, kKeyOcpp, kKeyUrl})
      EXPECT_EQ(back.ReadString(kSection, key), s.ReadString(kSection, key)) << fw << " " << ToUtf8(key);
    EXPECT_TRUE(back.ValueExists(kSection, kKeyName));
    EXPECT_EQ(back.ReadString(kSection, kKeyName), u"") << "the station holds no name";
  }
}

TEST(NetworkRecord, ErasedAccessBlockRunsOnToTheLinesEnd) {
  // An erased block reads as all F's, a length of 0xFF that runs past the line; the APN is cut
  // where the line ends, 253 characters for a 256-byte block and 126 for a 128-byte one.
  for (const auto& [fw, apnLength] : {std::pair{0x0300, 253u}, std::pair{0x0430, 253u}, std::pair{0x00C8, 126u}}) {
    const NetworkLayout& l = LayoutFor(fw);
    const std::string erased(2 * static_cast<std::size_t>(l.access.length), 'F');
    IniStore s;
    MemDataFromStation({erased, std::string(32, 'F'), std::string(2 * 128, 'F')}, fw, s);
    EXPECT_EQ(s.ReadString(kSection, kKeyApnName), std::u16string(apnLength, u'\u00FF')) << fw;
    // The erased protocol code is unknown and so reads as 1.2 SOAP.
    EXPECT_EQ(s.ReadString(kSection, kKeyOcpp), u"1.2 SOAP") << fw;
  }
}

// Each limit is tested just inside and just outside, in the generations on either side of where it
// changes; CheckFits returns the key of the field that does not fit and a message that names its
// limit.
TEST(NetworkRecord, ValuesTooLongForTheirFieldAreRefusedNamingIt) {
  const std::u16string fits = u"ws://cs.example/";
  struct Case {
    const char* name;
    int fw;
    IniStore store;
    std::u16string_view key;  // empty: fits
    const char16_t* says;
  };
  // host(n) builds a URL whose host is exactly n characters long.
  auto host = [](std::size_t n) { return u"ws://" + std::u16string(n, u'h') + u"/ocpp/"; };
  const Case cases[] = {
      {"APN 61 below 256", 0x00C8, Store(std::u16string(61, u'a'), u"", u"", u"80", u"1.6 JSON", fits), {}, u""},
      {"APN 62 below 256", 0x00C8, Store(std::u16string(62, u'a'), u"", u"", u"80", u"1.6 JSON", fits), kKeyApnName,
       u"The APN name is longer than this station can hold (61 characters)."},
      {"APN 62 from 256", 0x0100, Store(std::u16string(62, u'a'), u"", u"", u"80", u"1.6 JSON", fits), {}, u""},
      {"user 30 below 256", 0x00C8, Store(u"a", std::u16string(30, u'u'), u"", u"80", u"1.6 JSON", fits), kKeyUser,
       u"APN user"},
      {"password 30 below 256", 0x00C8, Store(u"a", u"", std::u16string(30, u'p'), u"80", u"1.6 JSON", fits),
       kKeyPass, u"(29 characters)"},
      {"port on the modem 10", 0x0430, Store(u"a", u"", u"", u"1234567890", u"1.6 JSON", fits), kKeyPortModem,
       u"port on the modem"},
      {"host 61 below 1024", 0x0300, Store(u"a", u"", u"", u"80", u"1.6 JSON", host(61)), {}, u""},
      {"host 62 below 1024", 0x0300, Store(u"a", u"", u"", u"80", u"1.6 JSON", host(62)), kKeyUrl,
       u"The server host in the URL is longer than this station can hold (61 characters).\r\n\r\nShorten the URL"},
      {"host 62 from 1024", 0x0400, Store(u"a", u"", u"", u"80", u"1.6 JSON", host(62)), {}, u""},
      {"URL 128 below 1024", 0x0300,
       Store(u"a", u"", u"", u"80", u"1.6 JSON", u"ws://h/" + std::u16string(121, u'p')), kKeyUrl, u"(127 characters)"},
      {"server port of 10 digits", 0x0430, Store(u"a", u"", u"", u"80", u"1.6 JSON", u"ws://h:1234567890/"), kKeyUrl,
       u"server port"},
  };
  for (const Case& c : cases) {
    const auto problem = CheckFits(c.store, c.fw);
    if (c.key.empty()) {
      EXPECT_FALSE(problem) << c.name;
      continue;
    }
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->key, c.key) << c.name;
    // Only a part of each message is matched, so a case can check the field name, the limit or the
    // advice on its own.
    EXPECT_NE(problem->message.find(c.says), std::u16string::npos) << c.name << ": " << ToUtf8(problem->message);
  }
}

TEST(NetworkRecord, BuiltInNetwork) {
  IniStore s;
  WriteBuiltIn(s);
  // The built-in network carries a fixed name, an empty user and password, 1.6 JSON, port 80 and a
  // ws URL made from the built-in host.
  EXPECT_EQ(s.ReadString(kSection, kKeyName), u"Ampliq Ostrel_16J_WS_AmpliqSIM_Tele2SIM");
  EXPECT_EQ(s.ReadString(kSection, kKeyApnName), BuiltIn().apn);
  EXPECT_FALSE(BuiltIn().apn.empty());
  EXPECT_EQ(s.ReadString(kSection, kKeyUser), u"");
  EXPECT_EQ(s.ReadString(kSection, kKeyPass), u"");
  EXPECT_EQ(s.ReadString(kSection, kKeyOcpp), u"1.6 JSON");
  EXPECT_EQ(s.ReadString(kSection, kKeyPortModem), u"80");
  EXPECT_EQ(s.ReadString(kSection, kKeyUrl), u"ws://" + std::u16string(BuiltIn().host) + u"/ocpp/");
  // 0x0080 falls in the oldest layout, the one with the tightest limits.
  EXPECT_FALSE(CheckFits(s, 0x0080)) << "the built-in network fits every generation";
}

// ---------------------------------------------------------------------------
// Presets

TEST(NetworkPresets, RecordFieldsWithQuoting) {
  // Fields holding a comma or a quote are quoted, with each inner quote doubled; joining gives
  // back the record exactly, so fields without either stay unquoted.
  struct Case {
    const char16_t* record;
    PresetFields fields;
  };
  const Case cases[] = {
      {u",,,0,,0,,,", {u"", u"", u"", u"0", u"", u"0", u"", u"", u""}},
      {u"Harbour,m2m.example,u,1,p,0,80,1.6 JSON,ws://cs.example/",
       {u"Harbour", u"m2m.example", u"u", u"1", u"p", u"0", u"80", u"1.6 JSON", u"ws://cs.example/"}},
      {u"A,apn,,0,,0,80,1.6 JSON,\"ws://cs.example/a,b\"",
       {u"A", u"apn", u"", u"0", u"", u"0", u"80", u"1.6 JSON", u"ws://cs.example/a,b"}},
      {u"\"say \"\"hi\"\"\",apn,,0,\"p,\"\"q\",0,80,1.2 SOAP,http://h",
       {u"say \"hi\"", u"apn", u"", u"0", u"p,\"q", u"0", u"80", u"1.2 SOAP", u"http://h"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitPreset(c.record), c.fields) << ToUtf8(c.record);
    EXPECT_EQ(JoinPreset(c.fields), c.record) << ToUtf8(c.record);
  }
  // A record with fewer fields is padded with empty ones up to nine; past nine, fields are
  // dropped.
  EXPECT_EQ(SplitPreset(u"only,two"), (PresetFields{u"only", u"two", u"", u"", u"", u"", u"", u"", u""}));
  EXPECT_EQ(SplitPreset(u"a,b,c,d,e,f,g,h,i,j").back(), u"i") << "further fields are dropped";
  // PresetConfiguration drops the name and keeps the comma after it; a record with no comma gives
  // an empty configuration.
  EXPECT_EQ(PresetConfiguration(u"Name,apn,,0"), u",apn,,0");
  EXPECT_EQ(PresetConfiguration(u"no comma"), u"");
}

const std::vector<std::u16string> kTwo = {u"Alpha,m2m.example,,0,,0,80,1.6 JSON,ws://cs.example/ocpp/",
                                          u"beta,apn.example,u,1,p,0,80,1.5 SOAP,\"http://x.example/a,b\""};
// Worked out apart from the tool (a straight long division, and the sum and
// exclusive or of the 16 digits).
constexpr char kTwoHeader[] = "307A03301E3200000078";

// FileOf puts the header line first, then each record in code page 1252, with every line ended by
// CR LF.
std::string FileOf(std::string_view header, const std::vector<std::u16string>& records) {
  std::string bytes = std::string(header) + "\r\n";
  for (const auto& r : records) bytes += EncodeCp1252(r) + "\r\n";
  return bytes;
}

TEST(NetworkPresets, HeaderOverTheBody) {
  // An empty list has a header of twenty zeros.
  EXPECT_EQ(PresetHeader({}), u"00000000000000000000");
  EXPECT_EQ(PresetHeader(kTwo), Widen(kTwoHeader));
  EXPECT_TRUE(HeaderMatches(Widen(kTwoHeader), kTwo));
  // The records are given in reverse order, and the file comes out sorted, with the header first.
  EXPECT_EQ(PresetFileBytes({kTwo[1], kTwo[0]}), FileOf(kTwoHeader, kTwo)) << "sorted, header first";
}

// Any change to a record or to the header fails the whole file and gives no records; lines ended
// by LF alone, an empty file and the empty list's header are all valid; the special header is
// taken only in lower case.
TEST(NetworkPresets, FileCheck) {
  struct Case {
    const char* name;
    std::string bytes;
    ParsedPresets::Status status;
    std::size_t records;
  };
  std::string oneCharChanged = FileOf(kTwoHeader, kTwo);
  oneCharChanged[oneCharChanged.find("m2m")] = 'M';
  std::string headerChanged = FileOf(kTwoHeader, kTwo);
  headerChanged[5] = '8';
  std::string lfOnly = FileOf(kTwoHeader, kTwo);
  // Erasing the CR of each CR LF leaves lines ended by LF alone.
  for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
  const Case cases[] = {
      {"valid", FileOf(kTwoHeader, kTwo), ParsedPresets::Status::Valid, 2},
      {"lines ended by LF alone", lfOnly, ParsedPresets::Status::Valid, 2},
      {"empty file", "", ParsedPresets::Status::Valid, 0},
      {"header of the empty list", "00000000000000000000\r\n", ParsedPresets::Status::Valid, 0},
      {"one character of a record changed", oneCharChanged, ParsedPresets::Status::Failed, 0},
      {"one character of the header changed", headerChanged, ParsedPresets::Status::Failed, 0},
      {"a record added", FileOf(kTwoHeader, {kTwo[0], kTwo[1], u"x"}), ParsedPresets::Status::Failed, 0},
      {"header only partly there", "307A\r\n", ParsedPresets::Status::Failed, 0},
      {"magic", FileOf("5678kwastjesopdeluf", kTwo), ParsedPresets::Status::Magic, 2},
      {"magic in other case", FileOf("5678KWASTJESOPDELUF", kTwo), ParsedPresets::Status::Failed, 0},
  };
  for (const Case& c : cases) {
    const ParsedPresets p = ParsePresetFile(c.bytes);
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.records.size(), c.records) << c.name;
  }
}

// é and € exist in code page 1252, but 中 does not and becomes '?'; the header is computed over the
// stored bytes, so the file still passes its check.
TEST(NetworkPresets, CharactersOutsideTheCodePageKeepTheFileValid) {
  const std::vector<std::u16string> records = {u"Caf\u00E9 \u20AC \u4E2D,apn,,0,,0,80,1.6 JSON,ws://h/"};
  const ParsedPresets p = ParsePresetFile(PresetFileBytes(records));
  ASSERT_EQ(p.status, ParsedPresets::Status::Valid);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].substr(0, 8), u"Caf\u00E9 \u20AC ?");
}

// The first load of a missing file creates it empty and reports Created; the second load finds it
// and reports Loaded.
TEST(NetworkPresets, LoadingAMissingFileCreatesItEmpty) {
  test::TempDir dir;
  const PresetLoad load = LoadPresetFile(dir / "network.dat");
  EXPECT_EQ(load.outcome, PresetLoad::Outcome::Created);
  EXPECT_TRUE(load.records.empty());
  EXPECT_TRUE(fs::exists(dir / "network.dat"));
  EXPECT_EQ(fs::file_size(dir / "network.dat"), 0u);
  EXPECT_EQ(LoadPresetFile(dir / "network.dat").outcome, PresetLoad::Outcome::Loaded);
}

// A file with the special header is accepted, and its records come back sorted; it is then
// rewritten with its computed header, so the next load is a plain Loaded.
TEST(NetworkPresets, MagicHeaderSealsTheFile) {
  test::TempDir dir;
  test::WriteBytes(dir / "network.dat", FileOf("5678kwastjesopdeluf", {kTwo[1], kTwo[0]}));
  const PresetLoad load = LoadPresetFile(dir / "network.dat");
  EXPECT_EQ(load.outcome, PresetLoad::Outcome::Sealed);
  EXPECT_EQ(load.records, kTwo);
  EXPECT_EQ(test::ReadBytes(dir / "network.dat"), FileOf(kTwoHeader, kTwo));
  const PresetLoad again = LoadPresetFile(dir / "network.dat");
  EXPECT_EQ(again.outcome, PresetLoad::Outcome::Loaded);
  EXPECT_EQ(again.records, kTwo);
}

// The damaged file is moved to the first .bad name not in use, here .bad.2 because .bad exists,
// and the older copy is left alone.
TEST(NetworkPresets, FailedFileIsSetAsideNeverOverwritten) {
  test::TempDir dir;
  const fs::path file = dir / "network.dat";
  std::string damaged = FileOf(kTwoHeader, kTwo);
  damaged[damaged.size() - 5] = 'X';
  test::WriteBytes(file, damaged);
  test::WriteBytes(dir / "network.dat.bad", "an older one");

  const PresetLoad load = LoadPresetFile(file);
  EXPECT_EQ(load.outcome, PresetLoad::Outcome::SetAside);
  EXPECT_TRUE(load.records.empty());
  EXPECT_EQ(load.badPath, dir / "network.dat.bad.2");
  EXPECT_EQ(test::ReadBytes(dir / "network.dat.bad.2"), damaged);
  EXPECT_EQ(test::ReadBytes(dir / "network.dat.bad"), "an older one");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(load.message,
            u"The network file \"network.dat\" failed its check; it was kept as \"network.dat.bad.2\" and the list "
            u"of networks starts empty.");

  // The save reports no problem and writes a new network.dat, leaving the set-aside copy
  // unchanged.
  ASSERT_FALSE(SavePresetFile(file, {kTwo[0]}));
  EXPECT_EQ(test::ReadBytes(dir / "network.dat.bad.2"), damaged);
  EXPECT_EQ(LoadPresetFile(file).records, std::vector<std::u16string>{kTwo[0]});
}

// ---------------------------------------------------------------------------
// The routines on the simulated installation

TEST(NetworkRoutines, ReadProgramVerifyPerGeneration) {
  // Each case reads the values the simulated station starts with, then programs new ones, verifies
  // them, compares every block of EEPROM and reads them back.
  struct Case {
    int fw;
    const char16_t* url;  // as the simulated station holds it
    const char16_t* ocpp;
  };
  const Case cases[] = {{0x0080, u"http://cs.backoffice.example:8080/ocpp15/", u"1.5 SOAP"},
                        {0x0140, u"https://cs.backoffice.example/ocpp16/", u"1.6 SOAP"},
                        {0x0300, u"https://cs.backoffice.example/ocpp16/", u"1.6 SOAP"},
                        {0x0430, u"wss://cs.backoffice.example:8443/ocpp/KV-2024-000128", u"1.6 JSON"}};
  for (const Case& c : cases) {
    SimRig rig(SimScenario(c.fw));
    StationData read;
    ASSERT_TRUE(ReadNetwork(rig.link, read, c.fw)) << c.fw;
    ASSERT_EQ(read.size(), 3u);
    IniStore store;
    MemDataFromStation(read, c.fw, store);
    EXPECT_EQ(store.ReadString(kSection, kKeyApnName), u"m2m.operator.example") << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyPortModem), u"80") << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyOcpp), c.ocpp) << c.fw;
    EXPECT_EQ(store.ReadString(kSection, kKeyUrl), c.url) << c.fw;

    const IniStore mine = Store(u"internet", u"site", u"secret", u"8080", u"1.6 JSON", u"ws://cs.example:9000/ocpp/");
    const StationData program = MemDataToStation(mine, c.fw);
    ASSERT_TRUE(ProgramNetwork(rig.link, program, c.fw)) << c.fw;
    EXPECT_TRUE(VerifyStation(rig.link, program, c.fw)) << c.fw;
    const NetworkLayout& l = LayoutFor(c.fw);
    const sim::Memory& eeprom = rig.backend.GetInstallation().ChargePoint().eeprom;
    EXPECT_EQ(eeprom.ReadHex(l.access.address, l.access.length), program[0]) << c.fw;
    EXPECT_EQ(eeprom.ReadHex(l.protocol.address, l.protocol.length), program[1]) << c.fw;
    EXPECT_EQ(eeprom.ReadHex(l.server.address, l.server.length), program[2]) << c.fw;

    StationData again;
    ASSERT_TRUE(ReadNetwork(rig.link, again, c.fw));
    EXPECT_EQ(again, AsRead(program, c.fw)) << c.fw;

    StationData other = program;
    // Changing the last hex digit of the server line must make the verify fail, without showing a
    // message.
    other[2][other[2].size() - 1] = other[2].back() == '0' ? '1' : '0';
    EXPECT_FALSE(VerifyStation(rig.link, other, c.fw)) << c.fw;
    EXPECT_TRUE(rig.dialogs.Messages().empty());
  }
}

// ProgressbarNetwork sets the bar's maximum to the number of frames the read or program that
// follows will send, and the bar ends full.
TEST(NetworkRoutines, ProgressCountsTheFramesThatFollow) {
  for (const int fw : {0x0080, 0x0300, 0x0430}) {
    for (const bool reading : {true, false}) {
      SimRig rig(SimScenario(fw));
      platform::CountingProgressBar bar;
      bar.SetMax(0);
      rig.link.ComProgressBar(&bar);
      ProgressbarNetwork(rig.link, reading, reading, fw);
      const long long before = rig.link.FramesSent();
      StationData data;
      if (reading) ASSERT_TRUE(ReadNetwork(rig.link, data, fw));
      else ASSERT_TRUE(ProgramNetwork(rig.link, MemDataToStation(IniStore(), fw), fw));
      EXPECT_EQ(bar.Max(), rig.link.FramesSent() - before) << fw << (reading ? " read" : " program");
      EXPECT_EQ(bar.Position(), bar.Max()) << fw;
    }
  }
}

// When unit 128 is silent, the read fails and leaves the data empty.
TEST(NetworkRoutines, FailuresStopAtTheFirstBlock) {
  {
    sim::SimOptions o = SimScenario(0x430);
    o.silentUnits = {128};
    SimRig rig(o);
    StationData read;
    EXPECT_FALSE(ReadNetwork(rig.link, read, 0x430));
    EXPECT_TRUE(read.empty());
  }
  {
    SimRig rig(SimScenario(0x430));
    const StationData program = MemDataToStation(IniStore(), 0x430);
    rig.backend.GetInstallation().ChargePoint().silent = true;
    // One request each, however often it is repeated: nothing after the
    // first block that failed.
    for (const bool program_ : {true, false}) {
      const long long frames = rig.link.FramesSent(), retries = rig.link.Retries();
      EXPECT_FALSE(program_ ? ProgramNetwork(rig.link, program, 0x430) : VerifyStation(rig.link, program, 0x430));
      // Frames sent minus retries counts the distinct requests; exactly one means the routine
      // stopped at the first block that failed.
      EXPECT_EQ((rig.link.FramesSent() - frames) - (rig.link.Retries() - retries), 1) << program_;
    }
  }
}

}  // namespace
}  // namespace kelvane
