// The station commands against the simulated installation (and, where the
// exact frames matter, the scripted adapter), in virtual time.
#include "link_fixture.h"
#include "core/conversie.h"

namespace kelvane {
namespace {

using test::Body;
using test::FakeAdapter;
using test::FakeRig;
using test::SimRig;
using test::SimScenario;
using sim::AdapterKind;

// The product string that makes FakeRig build the standard adapter; kLMProductName gives the LM
// one.
constexpr std::u16string_view kStandard = u"AMPLIQ USB-to-Kelvane";

// Answers every memory read with its own address pattern, so each frame's
// fields can be checked.
void AnswerReads(FakeAdapter& a) {
  // A request body holds the two-digit address, FD and the command in digits 4-5, then the address
  // and length fields. These fields take ten digits for F8 and F3 and six otherwise, and their
  // last two digits are the byte count.
  a.onFrame = [&a](const std::string& f) {
    const std::string body = Body(f);
    const std::string command = body.substr(4, 2);
    const bool wide = command == "F8" || command == "F3";
    const std::string echo = body.substr(6, wide ? 10 : 6);
    const int n = static_cast<int>(HexToInt(echo.substr(echo.size() - 2)));
    // The reply echoes the request and carries n bytes of 0x55, so a 100-byte read yields 200
    // fives whatever the block sizes.
    a.Reply("FD" + body.substr(0, 2) + command + echo + std::string(2 * n, '5'));
  };
}

// One read case: the adapter, the firmware version, the start address and the request bodies
// expected in order.
struct BlockCase {
  const char* name;
  std::u16string_view product;
  int swVer;
  std::int64_t from;                // 100 bytes are read from here
  std::vector<std::string> bodies;  // request bodies expected; none when the range is refused
};

TEST(MemoryCommands, BlockSizesAndWidthsPerAdapterAndGeneration) {
  // Worked for standard 300 from 0xFFE0: two 16-bit F0 blocks of 0x16 = 22 bytes reach 0x1000C,
  // where 32-bit F8 blocks of 20 bytes take over, and 22 + 22 + 20 + 20 + 16 = 100. LM 300 sends
  // 51 + 49 bytes. At version 100 the standard adapter uses blocks of 21 and LM blocks of 31, and
  // 0xFF9C + 100 ends exactly at 0x10000.
  const BlockCase cases[] = {
      {"standard, 300, across 0x10000", kStandard, 300, 0xFFE0,
       {"80FDF0FFE016", "80FDF0FFF616", "80FDF80001000C14", "80FDF80001002014", "80FDF80001003410"}},
      {"LM, 300, across 0x10000", kLMProductName, 300, 0xFFE0, {"80FDF80000FFE033", "80FDF8000100133" "1"}},
      {"standard, 100, up to the 16-bit limit", kStandard, 100, 0xFF9C,
       {"80FDF0FF9C15", "80FDF0FFB115", "80FDF0FFC615", "80FDF0FFDB15", "80FDF0FFF010"}},
      {"LM, 100, up to the 16-bit limit", kLMProductName, 100, 0xFF9C,
       {"80FDF0FF9C1F", "80FDF0FFBB1F", "80FDF0FFDA1F", "80FDF0FFF907"}},
      // 16-bit commands cannot name 0x10000 and beyond: no frame may carry
      // the address cut to its low digits.
      {"standard, 100, across 0x10000", kStandard, 100, 0xFFE0, {}},
      {"LM, 100, across 0x10000", kLMProductName, 100, 0xFFE0, {}},
      {"LM, 255, beyond 0x10000", kLMProductName, 255, 0x10000, {}},
      {"LM, 300, past the last 32-bit address", kLMProductName, 300, 0xFFFFFFCD, {}},
      {"standard, 300, up to the last 32-bit address", kStandard, 300, 0xFFFFFF9C,
       {"80FDF8FFFFFF9C14", "80FDF8FFFFFFB014", "80FDF8FFFFFFC414", "80FDF8FFFFFFD814", "80FDF8FFFFFFEC14"}},
  };
  for (const auto& c : cases) {
    FakeRig rig(std::u16string(c.product));
    AnswerReads(rig.backend);
    platform::CountingProgressBar bar;
    // The bar starts at 0, so ProgressEEPROMLength alone sets its maximum: one step per frame the
    // read will send, and 0 for a refused range.
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    rig.link.ProgressEEPROMLength(c.swVer, c.from, 100, true);
    EXPECT_EQ(bar.Max(), static_cast<int>(c.bodies.size())) << c.name;
    const std::string hex = rig.link.ReadEEPROM(128, c.swVer, c.from, 100);
    // A refused range returns an empty string, not a shorter read.
    EXPECT_EQ(hex, c.bodies.empty() ? std::string() : std::string(200, '5')) << c.name;
    std::vector<std::string> bodies;
    for (const auto& f : rig.backend.frames) bodies.push_back(Body(f));
    EXPECT_EQ(bodies, c.bodies) << c.name;
    EXPECT_EQ(bar.Position(), bar.Max()) << c.name << ": one step per frame";
  }
}

TEST(MemoryCommands, RangesBeyondTheReachOfTheCommandsSendNothing) {
  // Writes, erases and flash reads refuse like reads: the first frame
  // would otherwise land at the address cut to its field.
  FakeRig rig;
  // Unit 1 with firmware 0 uses 16-bit commands, so 0x10000 is already out of reach.
  EXPECT_FALSE(rig.link.WriteEEPROM(1, 0, 0x10000, 4, "AABBCCDD")) << "a ChargeBox: 16-bit commands";
  EXPECT_FALSE(rig.link.WriteEEPROM(128, 0x430, 0xFFFFFFCE, 52, std::string(104, 'A'))) << "past 2^32";
  EXPECT_FALSE(rig.link.EraseEEPROM(128, 100, 0x10000, 0x10003));
  EXPECT_FALSE(rig.link.EraseEEPROM(128, 70, 0xFFF0, 0x10000)) << "the end is an address field too";
  EXPECT_EQ(rig.link.ReadFlash(128, 0x430, 0xFFFFFFF0, 0x20), "");
  // A negative start is refused like any other unreachable range.
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, -1, 4), "");
  EXPECT_TRUE(rig.backend.frames.empty());
  EXPECT_TRUE(rig.dialogs.Messages().empty()) << "no communication took place, so none failed";
}

// For 120 bytes at 0x80, the LM adapter sends 3 frames at firmware 0x430 and 4 at 0xFF, and the
// standard adapter sends 6 at both versions. The maximum set beforehand must equal the frames
// sent, and each frame steps the bar once.
TEST(MemoryCommands, WriteBlocksAndProgress) {
  struct Case {
    std::u16string_view product;
    int swVer;
    int frames;
  };
  for (const Case c : {Case{kLMProductName, 0x430, 3}, Case{kLMProductName, 0x100 - 1, 4}, Case{kStandard, 0x430, 6},
                       Case{kStandard, 0x50, 6}}) {
    FakeRig rig{std::u16string(c.product)};
    // The answer echoes the command and the address and length fields: ten digits for the 32-bit
    // write F9, six otherwise.
    rig.backend.onFrame = [&](const std::string& f) {
      const std::string body = Body(f);
      const bool wide = body.substr(4, 2) == "F9";
      rig.backend.Reply("FD80" + body.substr(4, 2) + body.substr(6, wide ? 10 : 6));
    };
    platform::CountingProgressBar bar;
    bar.SetMax(0);
    rig.link.ComProgressBar(&bar);
    rig.link.ProgressEEPROMLength(c.swVer, 0x80, 120, false);
    EXPECT_TRUE(rig.link.WriteEEPROM(128, c.swVer, 0x80, 120, std::string(240, 'C')));
    EXPECT_EQ(static_cast<int>(rig.backend.frames.size()), c.frames);
    EXPECT_EQ(bar.Max(), c.frames);
    EXPECT_EQ(bar.Position(), c.frames);
  }
}

// A zero length reads empty and writes true. Data shorter than two digits per byte, or not hex, is
// refused, and none of these sends a frame.
TEST(MemoryCommands, ZeroLengthAndDataThatDoNotFit) {
  FakeRig rig;
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0x40, 0), "");
  EXPECT_TRUE(rig.link.WriteEEPROM(128, 0x430, 0x40, 0, ""));
  EXPECT_FALSE(rig.link.WriteEEPROM(128, 0x430, 0x40, 4, "001122")) << "too few digits";
  EXPECT_FALSE(rig.link.WriteEEPROM(128, 0x430, 0x40, 2, "00GG")) << "no hex";
  EXPECT_TRUE(rig.backend.frames.empty());
}

// The whole frame is compared: STX, the body with four trailing digits, ETX and a 0xFF byte.
TEST(MemoryCommands, FirstReadOfTheDocuments) {
  FakeRig rig;
  rig.loop.RunFor(200);
  rig.link.ReadEEPROM16(128, 0x40, 32);
  ASSERT_EQ(rig.backend.frames.size(), 1u);
  EXPECT_EQ(rig.backend.frames[0], test::STX + "80FDF00040208E7A" + test::ETX + '\xFF');
  // ResetAll with csstHard sends command FB with 0C to the ChargePoint.
  rig.link.ResetAll(csstHard);
  EXPECT_EQ(rig.backend.frames[1], test::STX + "80FDFB0CED7D" + test::ETX + '\xFF');
}

// One erase case: the expected pieces, how often a silent station gets the first piece, and the
// time-out between transmissions.
struct EraseCase {
  const char* name;
  int swVer;
  std::int64_t from, to;
  std::vector<std::string> bodies;  // the erases an answering ChargePoint gets
  int transmissions;                // of the first erase, to a silent ChargePoint
  int intervalMs;                   // the time-out before each retransmission and before giving up
};

TEST(MemoryCommands, ErasePerGeneration) {
  // The end address is inclusive, so 0 to 100 at firmware 70 is 101 bytes, erased as 0-0x20,
  // 0x21-0x41, 0x42-0x62 and 0x63-0x64. A silent station gets the 16-bit F2 erase 23 times and the
  // 32-bit FA erase 3 times. A single erase of 0x801 bytes waits 20 s, or 30 s from firmware 1024.
  const EraseCase cases[] = {
      {"70, small range: one piece", 70, 100, 115, {"80FDF20064" "0073"}, 23, 1000},
      {"70, pieces of 33", 70, 0, 100, {"80FDF200000020", "80FDF200210041", "80FDF200420062", "80FDF200630064"},
       23, 1000},
      {"200, one long 16-bit erase", 200, 0, 0x800, {"80FDF200000800"}, 23, 20000},
      {"280, pieces of 65", 280, 0, 100, {"80FDFA0000000000000040", "80FDFA0000004100000064"}, 3, 1000},
      {"500, one long 32-bit erase", 500, 0, 0x800, {"80FDFA0000000000000800"}, 3, 20000},
      {"1024, one long erase of 30 s", 1024, 0, 0x800, {"80FDFA0000000000000800"}, 3, 30000},
  };
  for (const auto& c : cases) {
    // A station that answers nothing shows how often and how long each
    // transmission waits.
    FakeRig silent;
    silent.loop.RunFor(200);
    platform::CountingProgressBar bar;
    bar.SetMax(1000);
    silent.link.ComProgressBar(&bar);
    EXPECT_FALSE(silent.link.EraseEEPROM(128, c.swVer, c.from, c.to)) << c.name;
    const auto& sent = silent.backend.frames;
    const auto& at = silent.backend.frameTimes;
    ASSERT_EQ(static_cast<int>(sent.size()), c.transmissions) << c.name;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      // Every retransmission repeats the first piece, since an unanswered piece ends the erase.
      EXPECT_EQ(Body(sent[i]), c.bodies.front()) << c.name << ", transmission " << i;
      if (i > 0) EXPECT_EQ(at[i] - at[i - 1], c.intervalMs) << c.name << ", transmission " << i;
    }
    EXPECT_EQ(silent.loop.NowMs() - at.back(), c.intervalMs) << c.name << ": gives up one time-out after the last";
    // The long erase's time-out is its own: the next request waits 1000 ms again.
    EXPECT_EQ(silent.link.ReadEEPROM(128, c.swVer, 0, 1), "") << c.name;
    // The following read adds three transmissions of its own.
    ASSERT_EQ(static_cast<int>(sent.size()), c.transmissions + 3) << c.name;
    EXPECT_EQ(at[sent.size() - 1] - at[sent.size() - 2], 1000) << c.name;

    // A station that answers: every piece goes out.
    FakeRig rig;
    // Every request is answered with FD80 and its own command.
    rig.backend.onFrame = [&](const std::string& f) { rig.backend.Reply("FD80" + Body(f).substr(4, 2), 5); };
    // Unit 3 is named, yet every expected body goes to 80.
    EXPECT_TRUE(rig.link.EraseEEPROM(3, c.swVer, c.from, c.to)) << c.name;
    std::vector<std::string> bodies;
    for (const auto& f : rig.backend.frames) bodies.push_back(Body(f));
    EXPECT_EQ(bodies, c.bodies) << c.name << ": always erased in the ChargePoint";
  }
}

// The bar, with a maximum of 30, ends at 28: the steps taken while the erase waits stop two short
// of the maximum.
TEST(MemoryCommands, LongEraseStepsTheBarEvery100msButNotToTheEnd) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply("FD80FA", 5000); };
  platform::CountingProgressBar bar;
  bar.SetMax(30);
  rig.link.ComProgressBar(&bar);
  EXPECT_TRUE(rig.link.EraseEEPROM(128, 500, 0, 0x1000));
  EXPECT_EQ(bar.Position(), 28) << "stepped while waiting, never past the maximum - 2";
  // 16-bit long erase on a silent station: 22 retries of 20 s each.
  FakeRig silent;
  // The same bar is reused, reset to 0 with room for 1000 steps. 23 transmissions of 20 s each
  // leave it above 900 but at most 998.
  bar.SetPosition(0);
  bar.SetMax(1000);
  silent.link.ComProgressBar(&bar);
  EXPECT_FALSE(silent.link.EraseEEPROM(128, 100, 0, 0x1000));
  EXPECT_EQ(silent.backend.frames.size(), 23u);
  EXPECT_LE(bar.Position(), 998);
  EXPECT_GT(bar.Position(), 900);
}

// A failed read names the charge box it asked, here 3, while the failed write to the same unit
// reports kStationFailedMessage.
TEST(MemoryCommands, FailureMessageNamesTheUnit) {
  FakeRig rig;
  EXPECT_EQ(rig.link.ReadEEPROM(3, 0, 80, 36), "");
  ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
  EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Communication with charge box 3 failed.\r\n\r\nCheck the connection.");
  EXPECT_FALSE(rig.link.WriteEEPROM(3, 0, 80, 1, "00"));
  EXPECT_EQ(rig.dialogs.Messages()[1].text, kStationFailedMessage);
}

// For each firmware and both adapters, 300 bytes at 0x200 are written and read back. They are then
// erased through 0x200 + 299 inclusive and read again as FF, with no message shown.
TEST(MemoryCommands, ReadAndWriteAgainstTheSimulatedInstallation) {
  for (const int fw : {0x50, 0x150, 0x430})
    for (const auto adapter : {AdapterKind::LM, AdapterKind::Standard}) {
      SimRig rig(SimScenario(fw, adapter));
      std::string data;
      // kHex2 cuts i * 7 to two digits, so every byte is a valid pair even past 255.
      for (int i = 0; i < 300; ++i) data += IntToHexWidth(i * 7, kHex2);
      ASSERT_TRUE(rig.link.WriteEEPROM(128, fw, 0x200, 300, data)) << fw;
      EXPECT_EQ(rig.link.ReadEEPROM(128, fw, 0x200, 300), data) << fw;
      EXPECT_TRUE(rig.link.EraseEEPROM(128, fw, 0x200, 0x200 + 299)) << fw;
      EXPECT_EQ(rig.link.ReadEEPROM(128, fw, 0x200, 300), std::string(600, 'F')) << fw << ": erased reads FF";
      EXPECT_TRUE(rig.dialogs.Messages().empty());
    }
}

// With firmware 300 the standard adapter mixes 16-bit and 32-bit commands across 0xFFE0 + 100, and
// the data still comes back whole.
TEST(MemoryCommands, StandardAdapterAcrossThe16BitLimitAgainstTheSimulator) {
  SimRig rig(SimScenario(300, AdapterKind::Standard));
  std::string data;
  for (int i = 0; i < 100; ++i) data += IntToHexWidth(255 - i, kHex2);
  ASSERT_TRUE(rig.link.WriteEEPROM(128, 300, 0xFFE0, 100, data));
  EXPECT_EQ(rig.link.ReadEEPROM(128, 300, 0xFFE0, 100), data);
}

TEST(MemoryCommands, FlashReadsInFrames) {
  SimRig rig(SimScenario(0x430));
  // 200 bytes make 400 digits, sent as 51 + 51 + 51 + 47.
  const std::string hex = rig.link.ReadFlash(128, 0x430, 0x7F0000, 200);
  EXPECT_EQ(hex.size(), 400u);
  EXPECT_EQ(rig.link.FramesSent(), 4) << "200 bytes in blocks of 51";
}

// ---------------------------------------------------------------------------

TEST(ConnectorCommands, ReadConTableAddresses) {
  // Connector 2 of module 3 is read from 0x0460 and of module 2 from 0x00A8, ten bytes each.
  const std::tuple<int, int, const char*> cases[] = {{2, 3, "80FDF004600A"}, {2, 2, "80FDF000A80A"}};
  for (const auto& [con, module, body] : cases) {
    FakeRig rig;
    rig.loop.RunFor(200);
    rig.link.ReadConTable(con, module);
    ASSERT_EQ(rig.backend.frames.size(), 1u);
    EXPECT_EQ(Body(rig.backend.frames[0]), body);
    EXPECT_TRUE(rig.link.WaitForReply()) << "returns at once; the caller waits";
  }
}

TEST(ConnectorCommands, ChangeAdressFieldWidths) {
  // The serial is sent in the digits it needs, seven or eight here, followed by the new address
  // 05. The last field is 03 with seven serial digits and 04 with eight.
  const std::tuple<std::uint32_t, const char*> cases[] = {{0x1234567, "BCFD11123456705" "03"},
                                                         {0x12345678, "BCFD111234567805" "04"},
                                                         {0x9999999, "BCFD11999999905" "03"}};
  for (const auto& [serial, body] : cases) {
    FakeRig rig;
    rig.loop.RunFor(200);
    rig.link.ChangeAdress(serial, 5, 100);
    ASSERT_GE(rig.backend.frames.size(), 1u);
    EXPECT_EQ(Body(rig.backend.frames[0]), body);
    EXPECT_TRUE(rig.link.WaitForReply()) << "old firmware: the wait runs on in the engine";
  }
}

// Against the simulator, the box that took address 7 answers under it, and address 2 no longer has
// a unit.
TEST(ConnectorCommands, ChangeAdressHearsTheAnnouncement) {
  SimRig rig(SimScenario(0x430));
  rig.loop.RunFor(200);
  sim::Unit* box = rig.backend.GetInstallation().FindUnit(2);
  ASSERT_NE(box, nullptr);
  const std::uint32_t serial = box->serial;
  rig.link.ChangeAdress(serial, 7, 300);
  EXPECT_TRUE(rig.link.ReplyReceived());
  EXPECT_NE(rig.backend.GetInstallation().FindUnit(7), nullptr);
  EXPECT_EQ(rig.backend.GetInstallation().FindUnit(2), nullptr);
}

// ChargeBox 3 whose command-33 answer has a different character in every
// position, and whose EEPROM record holds the bytes 00, 01, ... 23, so that
// a field taken from the wrong place shows.
const std::string kDistinctAnswer =
    R"(!"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuv)";
// The record's 36 bytes are their own offsets, so a byte taken from the wrong offset shows in the
// text.
const std::string kDistinctRecord = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223";

// Command 33 to box 3 gets the distinct answer, and an F0 read from box 3 gets its bytes of the
// record, which starts at address 80. Any other request goes unanswered.
void AnswerBox3(FakeAdapter& a) {
  a.onFrame = [&a](const std::string& f) {
    const std::string body = Body(f);
    if (body == "03FD33") a.Reply("FD0333" + kDistinctAnswer);
    if (body.substr(0, 6) != "03FDF0") return;
    const auto address = static_cast<std::size_t>(HexToInt(body.substr(6, 4)));
    const auto n = static_cast<std::size_t>(HexToInt(body.substr(10, 2)));
    // address - 80 gives the offset into the record; for example, 0x6F gives 31, and 5 bytes from
    // there end the 36-byte record.
    a.Reply("FD03F0" + body.substr(6, 6) + kDistinctRecord.substr(2 * (address - 80), 2 * n));
  };
}

struct ConConfigCase {
  const char* name;
  std::u16string_view product;
  int boxVersion;
  std::vector<std::string> requests;
  std::string text;
};

TEST(ConnectorCommands, ReadConConfigTakesEveryFieldFromItsPlace) {
  // Text 1-2 = D 37-38, 3-14 = D 25-36, 15-34 = D 39-58, 35-42 = "0000" +
  // D 5-8, 43-50 = D 9-16, 51-58 = D 17-24, 59-86 = D 59-86; from the record
  // E the same, but 35-42 = E 1-8 / 10 (0x00010203 / 10 = 0x19CD) and only
  // up to 72.
  const std::string fromAnswer =
      R"(EF9:;<=>?@ABCDGHIJKLMNOPQRSTUVWXYZ0000%&'()*+,-./012345678[\]^_`abcdefghijklmnopqrstuv)";
  const std::string fromRecord = "120C0D0E0F1011131415161718191A1B1C000019CD0405060708090A0B1D1E1F20212223";
  // LM from box version 57, 0x115 included, asks command 33 for 86 characters. LM box 56 and the
  // standard adapter instead read the 36-byte record at 0x50, in blocks of 31 + 5 or 21 + 15, for
  // 72 characters.
  const ConConfigCase cases[] = {
      {"LM, box 0x115: command 33", kLMProductName, 0x115, {"03FD33"}, fromAnswer},
      {"LM, box 57: command 33", kLMProductName, 57, {"03FD33"}, fromAnswer},
      {"LM, box 56: the record in blocks of 31", kLMProductName, 56, {"03FDF000501F", "03FDF0006F05"}, fromRecord},
      {"standard, box 0x115: the record in blocks of 21", kStandard, 0x115, {"03FDF0005015", "03FDF000650F"},
       fromRecord},
  };
  for (const auto& c : cases) {
    FakeRig rig{std::u16string(c.product)};
    AnswerBox3(rig.backend);
    platform::CountingProgressBar bar;
    bar.SetMax(5);
    rig.link.ComProgressBar(&bar);
    EXPECT_EQ(rig.link.ReadConConfig(3, c.boxVersion), c.text) << c.name;
    std::vector<std::string> requests;
    for (const auto& f : rig.backend.frames) requests.push_back(Body(f));
    EXPECT_EQ(requests, c.requests) << c.name;
    EXPECT_EQ(bar.Position(), 0) << c.name << ": the bar is not stepped";
    EXPECT_EQ(rig.link.ProgressBarAttached(), &bar) << c.name;
    EXPECT_TRUE(rig.dialogs.Messages().empty()) << c.name;
  }
}

// No answer gives 86 zeros and a single message naming box 9. LM ends with a warning after two
// transmissions of command 33, the standard adapter with an error after three transmissions of the
// record's first block.
TEST(ConnectorCommands, ReadConConfigWithoutAnAnswerGivesZeros) {
  const std::tuple<std::u16string_view, platform::DialogKind, std::size_t> cases[] = {
      {kLMProductName, platform::DialogKind::Warning, 2},  // command 33: one retry
      {kStandard, platform::DialogKind::Error, 3},         // the record's first block: two retries
  };
  for (const auto& [product, kind, transmissions] : cases) {
    FakeRig rig{std::u16string(product)};
    EXPECT_EQ(rig.link.ReadConConfig(9, 0x115), std::string(86, '0'));
    EXPECT_EQ(rig.backend.frames.size(), transmissions);
    ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.Messages()[0].kind, kind);
    EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Communication with charge box 9 failed.\r\n\r\nCheck the connection.");
  }
}

// The record form covers only the first 72 characters of the command form.
TEST(ConnectorCommands, BothFormsOfTheConfigurationAgree) {
  SimRig lm(SimScenario(0x430, AdapterKind::LM));
  SimRig standard(SimScenario(0x430, AdapterKind::Standard));
  const std::string viaCommand = lm.link.ReadConConfig(2, 0x115);
  const std::string viaMemory = standard.link.ReadConConfig(2, 0x115);
  ASSERT_EQ(viaMemory.size(), 72u);
  EXPECT_EQ(viaCommand.substr(0, 72), viaMemory);
}

// Unit 3 gets command 34 with the digits 28001001 ahead of the text. The broadcast to 188 leaves
// no reply awaited, and the standard adapter returns true without sending any frame.
TEST(ConnectorCommands, WriteConConfigSendsMaskAndText) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply("FD0334"); };
  EXPECT_TRUE(rig.link.WriteConConfig(3, std::string(86, '1'), 4, 0x115));
  EXPECT_EQ(Body(rig.backend.frames[0]), "03FD34" "28001001" + std::string(86, '1'));
  EXPECT_TRUE(rig.link.WriteConConfig(188, std::string(86, '1'), 4, 0x115));
  EXPECT_FALSE(rig.link.WaitForReply()) << "the broadcast awaits nothing";
  FakeRig standard{std::u16string(kStandard)};
  EXPECT_TRUE(standard.link.WriteConConfig(3, std::string(72, '1'), 4, 0x115));
  EXPECT_TRUE(standard.backend.frames.empty());
}

// The CCID is the first 18 characters of the unit's. Once the unit's firmware is 279, only the
// request made as 279 is answered, and the other gets 60 zeros without a message.
TEST(ConnectorCommands, ReadCCID) {
  SimRig rig(SimScenario(0x430));
  const std::string ccid = rig.link.ReadCCID(1, 0x115);
  EXPECT_EQ(ccid.size(), 18u);
  EXPECT_EQ(ccid, rig.backend.GetInstallation().FindUnit(1)->ccid.substr(0, 18));
  rig.backend.GetInstallation().FindUnit(1)->firmware = 279;
  EXPECT_EQ(rig.link.ReadCCID(1, 279), ccid) << "firmware 279 answers to the ChargePoint's address";
  EXPECT_EQ(rig.link.ReadCCID(1, 0x115), std::string(60, '0')) << "and not to the tool's";
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

// One restart case: whether the ChargePoint answers, the bodies sent and their times after the
// call, and when the sequence ends.
struct RestartCase {
  const char* name;
  bool chargePointAnswers;
  std::vector<std::string> bodies;
  std::vector<std::int64_t> sentAt;  // ms after the call
  std::int64_t doneAt;
};

// Answered case: broadcasts go out at 100 and 1200, each followed by 1000 ms, and the ChargePoint
// reset goes out at 2300 with its reply at 2305. Silent case: the reset goes out at 2300, 3300 and
// 4300 and is given up at 5300.
TEST(ConnectorCommands, RestartSequence) {
  // 100 ms pause before each reset; a broadcast reset is followed by one
  // interval (1000 ms) of waiting; the ChargePoint's reset by its reply (5 ms)
  // or its two retries.
  const RestartCase cases[] = {
      {"the ChargePoint answers", true, {"BCFD350C", "BCFD350C", "80FDFB0C"}, {100, 1200, 2300}, 2305},
      {"the ChargePoint is silent", false,
       {"BCFD350C", "BCFD350C", "80FDFB0C", "80FDFB0C", "80FDFB0C"}, {100, 1200, 2300, 3300, 4300}, 5300},
  };
  for (const auto& c : cases) {
    FakeRig rig;
    rig.loop.RunFor(200);
    rig.backend.onFrame = [&](const std::string& f) {
      if (c.chargePointAnswers && Body(f).substr(0, 6) == "80FDFB") rig.backend.Reply("FD80FB");
    };
    std::vector<std::int64_t> steps;
    const std::int64_t t0 = rig.loop.NowMs();
    // The callback records the time of each step, relative to t0.
    RestartSequence(rig.link, [&] { steps.push_back(rig.loop.NowMs() - t0); });
    std::vector<std::string> bodies;
    std::vector<std::int64_t> sentAt;
    for (std::size_t i = 0; i < rig.backend.frames.size(); ++i) {
      bodies.push_back(Body(rig.backend.frames[i]));
      sentAt.push_back(rig.backend.frameTimes[i] - t0);
    }
    EXPECT_EQ(bodies, c.bodies) << c.name;
    EXPECT_EQ(sentAt, c.sentAt) << c.name;
    EXPECT_EQ(steps, (std::vector<std::int64_t>{1100, 2200, c.doneAt})) << c.name << ": a step after each reset";
    EXPECT_EQ(rig.loop.NowMs() - t0, c.doneAt) << c.name;
    EXPECT_FALSE(rig.link.WaitForReply()) << c.name;
    EXPECT_TRUE(rig.dialogs.Messages().empty()) << c.name << ": the restart reports nothing";
  }
}

struct ConListCase {
  const char* name;
  int swVer;
  std::int64_t address;
  std::size_t recordBytes;
  std::size_t serialDigit;  // where the serial starts in a record, from 0
  std::vector<std::string> heads;  // address and length fields of every write frame
};

TEST(ConnectorCommands, WriteConnectorListKeepsThePrefixOfUnknownBoxes) {
  // Record 0 is written whole; record 1 has serial 1 (a box not known yet)
  // and keeps its first 7 (class C: 8) bytes; record 2 has serial 2.
  const ConListCase cases[] = {
      {"class A: 14-byte records, serial at byte 2", 100, 140, 14, 4,
       {"80FDF1008C0E", "80FDF100A107", "80FDF100A80E"}},
      {"class B: 48-byte records", 300, 0x400, 48, 0,
       {"80FDF90000040030", "80FDF90000043729", "80FDF90000046030"}},
      {"class C: 256-byte records in blocks of 50", 1100, 3328, 256, 0,
       {"80FDF900000D0032", "80FDF900000D3232", "80FDF900000D6432", "80FDF900000D9632", "80FDF900000DC832",
        "80FDF900000DFA06",                                                         // record 0
        "80FDF900000E0832", "80FDF900000E3A32", "80FDF900000E6C32", "80FDF900000E9E32",
        "80FDF900000ED030",                                                         // record 1 from byte 8
        "80FDF900000F0032", "80FDF900000F3232", "80FDF900000F6432", "80FDF900000F9632", "80FDF900000FC832",
        "80FDF900000FFA06"}},                                                       // record 2
  };
  // Class A records start at 140 = 0x8C, so record 1 starts at 0x9A and skips its 7 kept bytes to
  // 0xA1. Class B record 1 starts at 0x400 + 0x30 + 7 = 0x437 for 41 bytes. Class C writes 256
  // bytes as five blocks of 50 plus 6, and record 1 from 0xE08 as four blocks of 50 plus 48.
  for (const auto& c : cases) {
    FakeRig rig;
    rig.backend.onFrame = [&](const std::string& f) {
      const std::string b = Body(f);
      rig.backend.Reply("FD80" + b.substr(4, 2) + b.substr(6, b.substr(4, 2) == "F9" ? 10 : 6));
    };
    // Each record is filled with A digits and carries its serial at the case's digit.
    std::string records;
    for (const char* serial : {"12345678", "01000000", "02000000"}) {
      std::string record(2 * c.recordBytes, 'A');
      record.replace(c.serialDigit, 8, serial);
      records += record;
    }
    EXPECT_TRUE(rig.link.WriteConnectorList(128, c.swVer, c.address, 0, records, 3)) << c.name;
    std::vector<std::string> heads;
    // Only the address and length fields are compared, up to the length of the first expected
    // head.
    for (const auto& f : rig.backend.frames) heads.push_back(Body(f).substr(0, c.heads.front().size()));
    EXPECT_EQ(heads, c.heads) << c.name;
    EXPECT_FALSE(rig.link.WriteConnectorList(128, c.swVer, c.address, 0, records, 4))
        << c.name << ": fewer records than connectors";
  }
}

// ---------------------------------------------------------------------------

TEST(FirmwareCommands, VersionsAndBuildNumbers) {
  // The simulated ChargePoint reports 0x430 and connector firmware 0x105. For the build number,
  // 310 sends nothing and returns empty, while 315 sends command 40.
  SimRig rig(SimScenario(0x430));
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x430u);
  EXPECT_EQ(rig.link.GetFirmwareVersionconn(), 0x105u);
  EXPECT_EQ(rig.link.GetFirmwareVersionBuildnr(0x430), u"23");
  const long long before = rig.link.FramesSent();
  EXPECT_EQ(rig.link.GetFirmwareVersionBuildnr(310), u"");
  EXPECT_EQ(rig.link.FramesSent(), before) << "nothing is sent for 310";
  EXPECT_EQ(rig.link.GetFirmwareVersionBuildnr(315), u"23");
  EXPECT_EQ(Body(rig.link.LastRequest()), "80FD40") << "315 asks the build text";
}

// With 1040, inside 1024..1060, no reply is awaited, while with 1070 one is. The body carries 02
// and 0x80000 in eight digits.
TEST(FirmwareCommands, WriteFirmwareInfoAwaitsByVersion) {
  FakeRig rig;
  rig.loop.RunFor(200);
  rig.link.WriteFirmwareInfo(1040, 2, 0x80000);
  EXPECT_FALSE(rig.link.WaitForReply()) << "1024..1060 answer with a message";
  EXPECT_EQ(Body(rig.backend.frames[0]), "80FDEC0200080000");
  rig.link.WriteFirmwareInfo(1070, 2, 0x80000);
  EXPECT_TRUE(rig.link.WaitForReply());
}

// An erase and a raw write of flash at 0x80000 are each acknowledged, and the 12 raw bytes read
// back as their hex text.
TEST(FirmwareCommands, FlashFramesOfTheUpdate) {
  SimRig rig(SimScenario(0x430));
  rig.loop.RunFor(200);
  rig.link.EraseLocFlash(0x80000, 3);
  rig.link.WaitReplyDone();
  EXPECT_TRUE(rig.link.ReplyReceived());
  rig.link.WriteLocFlashRaw(0x80000, "raw bytes \x01\x7F");
  rig.link.WaitReplyDone();
  EXPECT_TRUE(rig.link.ReplyReceived());
  EXPECT_EQ(rig.link.ReadFlash(128, 0x430, 0x80000, 12), StrToHexText(u"raw bytes \x01\x7F"));
}

// ---------------------------------------------------------------------------
// Faults of the simulated link: the right data or the documented failure,
// never wrong data.

struct FaultCase {
  // The chance of each fault on a reply, from 0 to 1.
  const char* name;
  double drop, corrupt, split, late;
};

// 600 bytes at 0x1000 of the ChargePoint, different per seed.
std::string FaultData(std::uint32_t seed) {
  std::string data;
  // Masking with 0xFF keeps each value a byte, and the seed shifts the pattern.
  for (int i = 0; i < 600; ++i) data += IntToHexWidth((i * 13 + seed) & 0xFF, kHex2);
  return data;
}

struct FaultRun {
  std::string got;
  std::vector<std::u16string> messages;
  long long retries;        // the engine's retransmissions
  long long retriesOnBus;   // repeated requests the installation heard
  long long spoiled;        // replies the adapter dropped, corrupted or delayed past the time-out
};

// Builds a simulated installation with the case's fault chances and seed, and stores FaultData in
// the ChargePoint's EEPROM at 0x1000. It then reads the 600 bytes back and collects the messages
// and the counters of the engine, installation and adapter.
FaultRun ReadThroughFaults(const FaultCase& c, std::uint32_t seed, AdapterKind adapter) {
  sim::SimOptions o = SimScenario(0x430, adapter);
  o.drop = c.drop, o.corrupt = c.corrupt, o.split = c.split, o.late = c.late, o.seed = seed;
  SimRig rig(o);
  // HexTextToStr turns the digits into one character per byte, and Narrow turns those into the
  // bytes stored.
  rig.backend.GetInstallation().ChargePoint().eeprom.WriteBytes(0x1000, Narrow(HexTextToStr(FaultData(seed))));
  FaultRun run;
  run.got = rig.link.ReadEEPROM(128, 0x430, 0x1000, 600);
  for (const auto& m : rig.dialogs.Messages()) run.messages.push_back(m.text);
  run.retries = rig.link.Retries();
  run.retriesOnBus = rig.backend.GetInstallation().Counters().retriesSeen;
  const sim::AdapterCounters& a = rig.backend.GetAdapter().Counters();
  run.spoiled = a.repliesDropped + a.repliesCorrupted + a.repliesLate;
  return run;
}

// Mild faults on fixed seeds: every spoiled reply is made good by a
// retransmission, so every read succeeds - and only because of the retries.
TEST(Faults, MildFaultsAreRetriedToTheRightData) {
  // Each case runs 4 seeds on both adapters, 8 reads in all.
  const FaultCase cases[] = {
      {"drop", 0.1, 0, 0, 0},
      {"corrupt", 0, 0.1, 0, 0},
      {"split", 0, 0, 0.7, 0},
      {"late", 0, 0, 0, 0.1},
      {"everything", 0.05, 0.05, 0.3, 0.05},
  };
  for (const auto& c : cases) {
    long long retries = 0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
      for (const auto adapter : {AdapterKind::LM, AdapterKind::Standard}) {
        const FaultRun run = ReadThroughFaults(c, seed, adapter);
        const std::string where = std::string(c.name) + " seed " + std::to_string(seed) +
                                  (adapter == AdapterKind::LM ? " LM" : " standard");
        EXPECT_EQ(run.got, FaultData(seed)) << where;
        EXPECT_TRUE(run.messages.empty()) << where;
        EXPECT_EQ(run.retries, run.retriesOnBus) << where << ": every retransmission reached the bus";
        // A spoiled reply leaves the request unanswered past its time-out.
        EXPECT_EQ(run.retries > 0, run.spoiled > 0) << where;
        EXPECT_LE(run.retries, run.spoiled) << where << ": no retransmission without a spoiled reply";
        retries += run.retries;
      }
    // A split reply only has to be joined, so splits alone cause no retransmission. Any other
    // fault, summed over the eight runs, must cause at least one.
    if (c.split > 0 && c.drop + c.corrupt + c.late == 0)
      EXPECT_EQ(retries, 0) << c.name << ": a split reply is joined, not asked again";
    else
      EXPECT_GT(retries, 0) << c.name << ": the faults hit the table's runs";
  }
}

// Heavy faults: a read either gives the right data or ends with the
// station message - never wrong data.
TEST(Faults, HeavyFaultsGiveRightDataOrTheMessage) {
  // Twelve reads under heavy faults: six seeds on two adapters.
  const FaultCase c{"heavy", 0.3, 0.2, 0.3, 0.2};
  int failed = 0, succeeded = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed)
    for (const auto adapter : {AdapterKind::LM, AdapterKind::Standard}) {
      const FaultRun run = ReadThroughFaults(c, seed, adapter);
      if (run.got.empty()) {
        ++failed;
        // A failed read must show the station message exactly once.
        EXPECT_EQ(run.messages, std::vector<std::u16string>{std::u16string(kStationFailedMessage)}) << seed;
      } else {
        ++succeeded;
        EXPECT_EQ(run.got, FaultData(seed)) << seed;
        EXPECT_TRUE(run.messages.empty()) << seed;
      }
    }
  EXPECT_GT(failed, 0) << "the table reaches the failure";
  EXPECT_GT(succeeded, 0) << "and the success";
}

TEST(Faults, ReplyTailsInReportsOfTheirOwnSpoilNothing) {
  // Every reply cut right after its ETX: its 0xFF tail arrives alone, just
  // before the next reply.  Each reply is taken the first time.
  sim::SimOptions o = SimScenario(0x430);
  // splitAtEtx cuts each reply right after its ETX, and the count of split replies must equal the
  // frames sent.
  o.split = 1.0;
  o.splitAtEtx = true;
  SimRig rig(o);
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x430u);
  rig.backend.GetInstallation().ChargePoint().eeprom.WriteBytes(0x1000, Narrow(HexTextToStr(FaultData(3))));
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0x1000, 600), FaultData(3));
  EXPECT_EQ(rig.link.Retries(), 0);
  EXPECT_EQ(rig.backend.GetAdapter().Counters().repliesSplit, rig.link.FramesSent()) << "every reply was cut";
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(Faults, UnplugEndsTheTransferAndReplugBindsAgain) {
  sim::SimOptions o = SimScenario(0x430);
  // unplugAfter 3 takes the adapter out during the 510-byte read, which fails with one message.
  o.unplugAfter = 3;
  SimRig rig(o);
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0, 510), "");
  EXPECT_EQ(rig.dialogs.Messages().size(), 1u);
  // A scan keeps the entry but empties its device path, and after Replug the next scan binds the
  // same entry again.
  rig.hid.Scan();
  EXPECT_TRUE(rig.hid.Devices()[0]->DevicePath.empty()) << "the entry lost its device";
  rig.backend.Replug();
  rig.hid.Scan();
  EXPECT_FALSE(rig.hid.Devices()[0]->DevicePath.empty()) << "bound again without a new AddDevice";
  // 51 bytes make 102 digits.
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0, 51).size(), 102u);
}

TEST(Faults, AdapterPutBackWithinOneScanIntervalCarriesTheRetry) {
  // The adapter taken out and put back at once, at the same path, while a
  // request waits: the system's notices make the transport open it anew,
  // and the retransmission goes through the new handle.
  SimRig rig(SimScenario(0x430));
  // StartMonitoring lets the system's removal and arrival notices reach the transport.
  rig.hid.StartMonitoring();
  rig.loop.RunFor(200);
  // ReadEEPROM32 only sends; WaitReplyDone then waits for the answer, which comes after one
  // retransmission.
  rig.link.ReadEEPROM32(128, 0x40, 4);
  rig.backend.Replug();  // the reply to the first transmission is lost with the old adapter
  rig.link.WaitReplyDone();
  EXPECT_TRUE(rig.link.ReplyReceived());
  EXPECT_EQ(rig.link.Retries(), 1);
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0, 51).size(), 102u);
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  std::vector<std::u16string> events;
  for (const auto& line : rig.hid.History())
    for (const std::u16string word : {u"Removal of", u"Arrival of"})
      if (line.find(word) != std::u16string::npos) events.push_back(word);
  // The first arrival is the adapter found at start, then come the removal and arrival of the
  // replug.
  EXPECT_EQ(events, (std::vector<std::u16string>{u"Arrival of", u"Removal of", u"Arrival of"}));
}

TEST(Faults, SilentUnitFailsWithItsMessage) {
  sim::SimOptions o = SimScenario(0x430);
  // Unit 2 answers nothing, so its read fails with the charge box message, while unit 1 still
  // gives 36 bytes.
  o.silentUnits = {2};
  SimRig rig(o);
  EXPECT_EQ(rig.link.ReadEEPROM(2, 0, 80, 36), "");
  EXPECT_EQ(rig.dialogs.Messages().at(0).text, ChargeBoxFailedMessage(2));
  EXPECT_EQ(rig.link.ReadEEPROM(1, 0, 80, 36).size(), 72u);
}

}  // namespace
}  // namespace kelvane
