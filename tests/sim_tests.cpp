// The simulated installation at the frame level (what each unit answers,
// by firmware generation), the simulated adapter at the report level (with
// its fault knobs), the simulated HID device on a virtual clock, the
// scenario options and the state file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/conversie.h"
#include "core/frame.h"
#include "platform/std/stdeventloop.h"
#include "sim/adapter.h"
#include "sim/installation.h"
#include "sim/options.h"
#include "sim/simhid.h"
#include "test_util.h"

namespace kelvane::sim {
namespace {

using ::testing::HasSubstr;

// One-character strings of the frame's start and end markers, used to build raw byte streams for
// the adapter.
const std::string STX(1, frame::kStx);
const std::string ETX(1, frame::kEtx);

// Bus addresses as the tests use them: 128 is the ChargePoint, and 188 is the broadcast address
// that boxes take but never answer.
constexpr int kCP = 128;
constexpr int kBC = 188;
constexpr int kFwOld = 200;    // below 256: 16-bit memory commands only
// 0x130 is 304 and 0x430 is 1072, one firmware inside each of the two upper generations.
constexpr int kFwMid = 0x130;  // 256..1023
constexpr int kFwNew = 0x430;  // 1024 and above

// Only the ChargePoint firmware and the box count are set; every fault knob and other option keeps
// its default.
SimOptions Scenario(int fw, int boxes = 3) {
  SimOptions o;
  o.cpFirmware = fw;
  o.boxes = boxes;
  return o;
}

// The bodies (destination to last field) of the frames the units answer a
// request with.  Every answer must be a checked frame with the 0xFF tail.
std::vector<std::string> Answers(Installation& inst, int destination, int command, const std::string& fields) {
  // The request is built for the destination; each answer comes back with the 0xFF tail after ETX.
  std::vector<std::string> bodies;
  for (const std::string& a : inst.OnBusFrame(frame::RequestFrame(destination, command, fields))) {
    EXPECT_EQ(a.back(), frame::kTail);
    // The tail is dropped before checking, since the checked frame ends at ETX.
    const std::string f = a.substr(0, a.size() - 1);
    EXPECT_TRUE(frame::CheckFrame(f)) << f;
    EXPECT_EQ(f.front(), frame::kStx);
    EXPECT_EQ(f.back(), frame::kEtx);
    // size() - 6 skips STX at the front and, at the end, ETX plus the four characters before it.
    // What remains is destination, source, command and fields, e.g. "FD80EB...".
    bodies.push_back(f.substr(1, f.size() - 6));
  }
  return bodies;
}

// The one answer's body; "" when there is none (and a failure when more).
std::string Answer(Installation& inst, int destination, int command, const std::string& fields = "") {
  const auto bodies = Answers(inst, destination, command, fields);
  // EXPECT_LE rather than ASSERT, so when several units answer, the first body is still returned
  // and the test goes on.
  EXPECT_LE(bodies.size(), 1u);
  return bodies.empty() ? std::string() : bodies.front();
}

// Each character becomes two hex digits. Text padded to 32 characters therefore gives 64 digits,
// matching a memory read whose length field is 20 (32 bytes).
std::string HexOfText(const std::string& text, std::size_t length) {
  std::string padded = text;
  padded.resize(length, '\0');
  return StrToHexText(Widen(padded));
}

// The tool's connector configuration text, built from a command-33 answer
// (86 digits) or from the EEPROM record at 80 (72 digits), position by
// position as the tool builds it.
std::string ToolFormFromAnswer(const std::string& d) {
  // The digits are regrouped: answer digits 36-37 lead, then 24-35 and 38-57, then "0000" in place
  // of the answer's first four digits, then 4-23, and 58-85 close it. The pieces add up to
  // 2+12+20+4+4+8+8+28 = 86.
  return d.substr(36, 2) + d.substr(24, 12) + d.substr(38, 20) + "0000" + d.substr(4, 4) + d.substr(8, 8) +
         d.substr(16, 8) + d.substr(58, 28);
}
std::string ToolFormFromRecord(const std::string& e) {
  // Same order as ToolFormFromAnswer, but the record's first eight digits hold a value in tenths,
  // divided by 10 and rewritten as eight digits: 00000258 (600) becomes 0000003C (60). The
  // record's tail stops at 72 digits.
  return e.substr(36, 2) + e.substr(24, 12) + e.substr(38, 20) + IntToHexWidth(HexToInt(e.substr(0, 8)) / 10, kHex8) +
         e.substr(8, 8) + e.substr(16, 8) + e.substr(58, 14);
}

std::string ReadConfig(Installation& inst, int box) {
  // Command 33 answers with a six-character header followed by the 86 configuration digits. A
  // missing answer gives "", so size checks fail instead of substr throwing.
  const std::string a = Answer(inst, box, 0x33);
  return a.size() > 6 ? a.substr(6) : std::string();
}
std::string ReadRecord(Installation& inst, int box) {
  // F0 at address 0x0050 (80) for 0x24 (36) bytes reads the 72-digit record. The first 12
  // characters of the body are the header and the echoed fields.
  const std::string a = Answer(inst, box, 0xF0, "005024");
  return a.size() > 12 ? a.substr(12) : std::string();
}

// ---------------------------------------------------------------------------
// Memory

TEST(Memory, ErasedUntilWrittenAndEraseIsInclusive) {
  // Never-written addresses read as 0xFF, the erased value, anywhere in the 32-bit space.
  Memory m;
  EXPECT_EQ(m.Read(0x12345678), 0xFF);
  // Reading four bytes from 0xFFFE crosses into 0x10000 without wrapping at 16 bits.
  EXPECT_EQ(m.ReadHex(0xFFFE, 4), "FFFFFFFF");
  // Bytes 250..269 span the pages starting at 0 and at 256, so two pages exist.
  m.WriteBytes(250, std::string(20, '\x11'));  // across the page boundary at 256
  EXPECT_EQ(m.ReadHex(249, 3), "FF1111");
  EXPECT_EQ(m.Pages().size(), 2u);

  // Both ends are included, so 252..260 is nine bytes. Of the twelve bytes read from 250, bytes
  // 250-251 stay 11, 18 F digits follow, and byte 261 stays 11.
  m.Erase(252, 260);  // both ends erased, neighbours kept
  EXPECT_EQ(m.ReadHex(250, 12), "1111" + std::string(18, 'F') + "11");
  m.Erase(0, 0xFFFFFFFF);  // the whole space, at the cost of the pages present
  // After erasing everything no page is left, and reads still give 0xFF.
  EXPECT_TRUE(m.Pages().empty());
  EXPECT_EQ(m.Read(255), 0xFF);
}

TEST(Memory, PagesHoldOnlyWhatIsNotErased) {
  Memory m;
  m.Write(0x10000, 0xFF);
  EXPECT_TRUE(m.Pages().empty()) << "writing the erased value keeps nothing";
  m.Write(0x10001, 0x00);
  ASSERT_EQ(m.Pages().size(), 1u);
  // A page is keyed by its start address, so the byte at 0x10001 lives in the page keyed 0x10000.
  EXPECT_EQ(m.Pages().begin()->first, 0x10000u);
  m.Write(0x10001, 0xFF);
  EXPECT_TRUE(m.Pages().empty()) << "a page erased byte by byte is dropped";
  // Two bytes ending at the last address of the space are stored and read back, with no wrap to
  // address 0.
  m.WriteBytes(0xFFFFFFFE, "\x01\x02");
  EXPECT_EQ(m.ReadHex(0xFFFFFFFE, 2), "0102");
}

// ---------------------------------------------------------------------------
// Seeded installation

TEST(Installation, DefaultUnits) {
  Installation inst(Scenario(kFwNew, 4));
  // The ChargePoint plus four boxes.
  ASSERT_EQ(inst.Units().size(), 5u);
  EXPECT_EQ(inst.ChargePoint().address, kCP);
  EXPECT_EQ(inst.ChargePoint().firmware, kFwNew);
  // Both serial widths of ChangeAdress, the firmware that sends its CCID to
  // the ChargePoint, and one box without 32-bit commands.
  const struct {
    int address;
    std::uint32_t serial;
    int firmware;
  } boxes[] = {{1, 0x2024001, 0x0123}, {2, 0x2024002, 0x0117}, {3, 0x10240003, 0x0115}, {4, 0x2024004, 0x00F0}};
  for (const auto& b : boxes) {
    const Unit* u = inst.FindUnit(b.address);
    ASSERT_NE(u, nullptr) << b.address;
    EXPECT_EQ(u->serial, b.serial) << b.address;
    EXPECT_EQ(u->firmware, b.firmware) << b.address;
    // configText holds the 86 digits that command 33 answers with.
    EXPECT_EQ(u->configText.size(), 86u) << b.address;
    EXPECT_GE(u->ccid.size(), 18u) << b.address;
  }
  EXPECT_EQ(inst.FindUnit(5), nullptr);
  // With no boxes, only the ChargePoint is seeded.
  EXPECT_EQ(Installation(Scenario(kFwNew, 0)).Units().size(), 1u);
  EXPECT_EQ(Installation(Scenario(kFwNew, 5)).FindUnit(5)->firmware, 0x0412) << "every fifth box is the newest";
}

// The box of the newest generation talks to an RF partner when the
// ChargePoint is of generation C: its table entry has the RF type, and the
// RF table's first entry holds its serial, the type and the marker 02.
TEST(Installation, RfPartnerOfTheNewestBox) {
  Installation c(Scenario(kFwNew, 5));
  // Field 128001 reads one byte at 0x1280: 3328 is 0xD00, five entries of 256 add 0x500, and byte
  // 128 adds 0x80. The byte read is 01.
  EXPECT_EQ(Answer(c, kCP, 0xF0, "128001"), "FD80F012800101") << "entry 5, byte 128 (3328 + 5 x 256 + 128)";
  // Box 5's serial 0x2024005 appears least significant byte first, as 05400202.
  EXPECT_EQ(Answer(c, kCP, 0xF0, "320020"), "FD80F0320020" "05400202" "0000" "01" "02" + std::string(16, '0') +
                                                std::string(32, '0'));
  Installation b(Scenario(kFwMid, 5));
  // Below generation C, the RF table's place reads as erased memory.
  EXPECT_EQ(Answer(b, kCP, 0xF0, "320004"), "FD80F0320004FFFFFFFF") << "no RF table below generation C";
}

struct SeedCase {
  const char* name;
  int fw;
  // Four address digits, then two length digits: "000020" reads 32 bytes from address 0.
  std::string fields;    // F0: address 4, length 2
  std::string contents;  // expected memory digits
};

TEST(Installation, SeededChargePointMemoryByGeneration) {
  // Values are kept least significant byte first. For example, 35.0 A is 350 = 0x15E, giving
  // 5E010000, and 14400 s is 0x3840, giving 40380000.
  const SeedCase cases[] = {
      {"serial", kFwOld, "000020", HexOfText("KV-2024-000128", 32)},
      {"model", kFwMid, "004020", HexOfText("QBX", 32)},
      {"identity below 256 at 2336", kFwOld, "092020", HexOfText("AMQ-P00000C8", 32)},
      {"no identity at 128 below 256", kFwOld, "008004", "FFFFFFFF"},
      {"identity 256..1023, 7 digits", kFwMid, "008040", HexOfText("AMQ-P0000130", 64)},
      {"identity from 1024, 8 digits", kFwNew, "008040", HexOfText("AMQ-P00000430", 64)},
      // Connector table entry of box 1: serial 0x2024001, version 0x0123 and
      // counter 137, least significant byte first.
      {"table entry 1 below 256 (version, serial)", kFwOld, "009A0E", "2301" "01400202" "00000000" "89000000"},
      {"table entry 1 256..1023 (serial, version, counter)", kFwMid, "04300A", "01400202" "2301" "89000000"},
      {"table entry 3 from 1024", kFwNew, "10000A", "03002410" "1501" "4B010000"},
      {"table entry 0 is the ChargePoint, counter 40", kFwMid, "04000A", "28012420" "0000" "28000000"},
      {"table entry 4 is an empty slot", kFwMid, "04C00A", std::string(20, '0')},
      {"no RF type in a table entry without a partner", kFwNew, "0E8001", "00"},
      {"an empty RF table", kFwNew, "320010", std::string(32, '0')},
      // Station-wide settings of series 1 and 2.
      {"series 1 lighting 05:00 to 19:00 by time", kFwMid, "090009", "050000001300000002"},
      {"series 2 phase currents 35.0 and 6.0 A", kFwNew, "261408", "5E0100003C000000"},
      {"series 2 heartbeat 14400 s ... light 50 %", kFwNew, "264010", "40380000" "84030000" "3C000000" "32000000"},
      {"series 1 tag A1B2C3D4", kFwMid, "09700A", "08" + HexOfText("A1B2C3D4", 8) + "00"},
      {"series 2 vendor word and backend word", kFwNew, "047004", "FFFFFFFF"},
      {"series 2 backend word", kFwNew, "240404", "01000000"},
      {"no settings below 256", kFwOld, "090004", "FFFFFFFF"},
      {"everything else erased", kFwNew, "700004", "FFFFFFFF"},
  };
  // Each case starts from a fresh installation, and the answer must echo the fields before the
  // memory digits.
  for (const auto& c : cases) {
    Installation inst(Scenario(c.fw));
    EXPECT_EQ(Answer(inst, kCP, 0xF0, c.fields), "FD80F0" + c.fields + c.contents) << c.name;
  }
}

TEST(Installation, BoxRecordAndConfigTextGiveTheSameConfiguration) {
  Installation inst(Scenario(kFwNew, 3));
  for (int box = 1; box <= 3; ++box) {
    const std::string d = ReadConfig(inst, box);
    const std::string e = ReadRecord(inst, box);
    ASSERT_EQ(d.size(), 86u) << box;
    ASSERT_EQ(e.size(), 72u) << box;
    // Both routes must agree on the first 72 tool digits; the answer form's last 14 digits have no
    // place in the record.
    EXPECT_EQ(ToolFormFromRecord(e), ToolFormFromAnswer(d).substr(0, 72)) << box;
  }
  // Each box is seeded differently, so reading the wrong box would show.
  EXPECT_NE(ReadConfig(inst, 1), ReadConfig(inst, 2)) << "boxes are told apart";
}

// ---------------------------------------------------------------------------
// Request/answer table

struct FrameCase {
  const char* name;
  int fw;
  int destination;
  int command;
  std::string fields;
  std::string answer;  // body; "" for no answer
};

TEST(Installation, AnswersByFirmwareGeneration) {
  // F0 takes a 4-digit address and F8 an 8-digit one, each followed by a 2-digit length. EB's
  // answer carries the firmware (00C8 for 200, 0130, or 0430) and then the same six digits.
  const FrameCase cases[] = {
      {"F0 read, old", kFwOld, kCP, 0xF0, "004004", "FD80F0004004" "51425800"},
      {"F0 read, new", kFwNew, kCP, 0xF0, "004004", "FD80F0004004" "51425800"},
      {"F8 unknown below 256", kFwOld, kCP, 0xF8, "0000004004", ""},
      {"F8 read 256..1023", kFwMid, kCP, 0xF8, "0000004004", "FD80F8000000400451425800"},
      {"F8 read from 1024", kFwNew, kCP, 0xF8, "0000004004", "FD80F8000000400451425800"},
      {"F9 unknown below 256", kFwOld, kCP, 0xF9, "0001000001AA", ""},
      {"F9 write", kFwMid, kCP, 0xF9, "0001000001AA", "FD80F90001000001"},
      {"FA unknown below 256", kFwOld, kCP, 0xFA, "0000000000000010", ""},
      {"FA erase echoes its range", kFwNew, kCP, 0xFA, "0000000000000010", "FD80FA0000000000000010"},
      {"F1 write", kFwOld, kCP, 0xF1, "030002AABB", "FD80F1030002"},
      {"F1 data shorter than length", kFwOld, kCP, 0xF1, "030002AA", ""},
      {"F1 data longer than length", kFwOld, kCP, 0xF1, "030001AABB", ""},
      {"F1 data not hex", kFwOld, kCP, 0xF1, "030001GG", ""},
      {"F2 erase", kFwOld, kCP, 0xF2, "00000020", "FD80F200000020"},
      {"F2 end before start", kFwOld, kCP, 0xF2, "00200000", ""},
      {"F0 short fields", kFwOld, kCP, 0xF0, "0040", ""},
      {"EB below 256", kFwOld, kCP, 0xEB, "", "FD80EB00C8010517"},
      {"EB 256..1023", kFwMid, kCP, 0xEB, "", "FD80EB0130010517"},
      {"EB from 1024", kFwNew, kCP, 0xEB, "", "FD80EB0430010517"},
      {"EC firmware info", kFwNew, kCP, 0xEC, "0300030000", "FD80EC"},
      {"FB reset", kFwMid, kCP, 0xFB, "0C", "FD80FB"},
      {"F3 flash read", kFwNew, kCP, 0xF3, "0003000002", "FD80F3" "0003000002" "FFFF"},
      {"F5 other block code", kFwNew, kCP, 0xF5, "0003000001", ""},
      {"unknown command", kFwNew, kCP, 0x99, "", ""},
      {"33 is no ChargePoint command", kFwNew, kCP, 0x33, "", ""},
      {"EB is no ChargeBox command", kFwNew, 1, 0xEB, "", ""},
      {"F3 only to the ChargePoint", kFwNew, 1, 0xF3, "0003000002", ""},
      // The record starts with the connection time-out, 60 s in tenths.
      {"box memory read", kFwOld, 1, 0xF0, "005004", "FD01F0005004" "00000258"},
      {"box 32-bit read, box firmware 0x123", kFwOld, 1, 0xF8, "0000005004", "FD01F80000005004" "00000258"},
      {"box 32-bit read, box firmware 0xF0", kFwNew, 4, 0xF8, "0000005002", ""},
      {"no unit on that address", kFwNew, 9, 0xF0, "000001", ""},
      {"firmware-transfer address", kFwNew, 112, 0xF0, "000001", ""},
      {"broadcast read is not answered", kFwNew, kBC, 0xF0, "000001", ""},
      {"broadcast reset is not answered", kFwNew, kBC, 0x35, "0C", ""},
  };
  for (const auto& c : cases) {
    // Every case runs with four boxes, so box 4 (firmware 0x00F0) exists. Its own firmware, not
    // the ChargePoint's, makes it refuse F8.
    Installation inst(Scenario(c.fw, 4));
    EXPECT_EQ(Answer(inst, c.destination, c.command, c.fields), c.answer) << c.name;
  }
}

TEST(Installation, WritesLandAndReadBack) {
  Installation inst(Scenario(kFwMid));
  // 0x3F00: memory no record of this generation uses, still erased.
  EXPECT_EQ(Answer(inst, kCP, 0xF1, "3F00" "03" "A1B2C3"), "FD80F13F0003");
  // Reading five bytes from 0x3EFF shows the three written bytes with erased bytes on both sides.
  EXPECT_EQ(Answer(inst, kCP, 0xF0, "3EFF05"), "FD80F03EFF05" "FFA1B2C3FF");
  // 32-bit addresses above 0xFFFF are their own bytes, not folded onto 16 bits.
  EXPECT_EQ(Answer(inst, kCP, 0xF9, "00012345" "02" "0102"), "FD80F900012345" "02");
  EXPECT_EQ(Answer(inst, kCP, 0xF8, "00012345" "02"), "FD80F80001234502" "0102");
  // The 16-bit address 0x2345 is a different byte from 0x12345, so it still reads erased.
  EXPECT_EQ(Answer(inst, kCP, 0xF0, "2345" "02"), "FD80F0234502" "FFFF");
  // A refused write leaves memory as it was.
  EXPECT_EQ(Answer(inst, kCP, 0xF1, "3F00" "02" "EE"), "");
  EXPECT_EQ(Answer(inst, kCP, 0xF0, "3F0001"), "FD80F03F0001" "A1");
}

TEST(Installation, EraseRangesIncludeTheirEnd) {
  // The pieces the tool erases a range 0..100 with, 16 and 32 bits wide:
  // together they leave no gap and touch nothing beyond the range.
  const struct {
    int fw;
    int command;
    std::vector<std::string> pieces;
  } cases[] = {
      {kFwOld, 0xF2, {"00000020", "00210041", "00420062", "00630064"}},
      {kFwMid, 0xFA, {"0000000000000040", "0000004100000064"}},
      {kFwNew, 0xFA, {"0000000000000064"}},
  };
  for (const auto& c : cases) {
    Installation inst(Scenario(c.fw));
    Unit& cp = inst.ChargePoint();
    // 102 bytes of 5A cover 0..101. Byte 101 lies just past the erased range and must survive.
    cp.eeprom.WriteBytes(0, std::string(102, '\x5A'));
    // F2 takes two 4-digit addresses and FA two 8-digit ones. Because both ends are included,
    // 00630064 erases exactly 99 and 100. Each answer echoes its piece.
    for (const std::string& piece : c.pieces)
      EXPECT_EQ(Answer(inst, kCP, c.command, piece), "FD80" + IntToHexWidth(c.command, kHex2) + piece);
    // 101 bytes from 0 give 202 F digits only when all of 0..100 are erased.
    EXPECT_EQ(cp.eeprom.ReadHex(0, 101), std::string(202, 'F')) << c.fw;
    EXPECT_EQ(cp.eeprom.Read(101), 0x5A) << c.fw;
  }
}

TEST(Installation, BuildNumberText) {
  Installation inst(Scenario(0x0410));
  const std::string a = Answer(inst, kCP, 0x40);
  ASSERT_EQ(a.substr(0, 6), "FD8040");
  const std::string data = a.substr(6);
  // The tool takes characters 16.. up to the first "." as the build number.
  ASSERT_GT(data.size(), 16u);
  const std::size_t dot = data.find('.');
  ASSERT_NE(dot, std::string::npos);
  EXPECT_GE(dot, 15u) << "no '.' before character 16";
  // The characters from index 15 up to the dot are "23", which is 0x17, the last two digits of the
  // EB answer's firmware text.
  EXPECT_EQ(data.substr(15, dot - 15), "23") << "build 0x17 in decimal, as in the EB answer";
  // None of STX, ETX, the 0xFF tail or NUL may appear, since those mark frames, their tail and
  // padding.
  EXPECT_EQ(data.find_first_of(std::string("\x02\x03\xFF\0", 4)), std::string::npos);
}

TEST(Installation, FlashBlockEraseAndRawWrite) {
  Installation inst(Scenario(kFwNew));
  Unit& cp = inst.ChargePoint();
  cp.flash.WriteBytes(0x2FFFF, "\x01");
  cp.flash.WriteBytes(0x30000, "\x02");
  cp.flash.WriteBytes(0x3FFFF, "\x03");
  cp.flash.WriteBytes(0x40000, "\x04");
  // Block code 03 at 0x30000 erases 0x30000..0x3FFFF. The bytes at both of its ends go, while the
  // neighbours at 0x2FFFF and 0x40000 stay.
  EXPECT_EQ(Answer(inst, kCP, 0xF5, "00030000" "03"), "FD80F5" "00030000" "03");
  EXPECT_EQ(cp.flash.ReadHex(0x2FFFF, 1) + cp.flash.ReadHex(0x30000, 1) + cp.flash.ReadHex(0x3FFFF, 2), "01FFFF04");

  // 44 raw characters (not hex) after a 6-digit address: one 63-character frame.
  const std::string text = "0A1B2C3D4E5F:line of the image\r\n;end......\r\n";
  ASSERT_EQ(text.size(), 44u);
  // Raw bytes take one character each, unlike hex, so 44 bytes plus the 6-digit address just fit a
  // 63-character frame.
  ASSERT_EQ(frame::RequestFrame(kCP, 0xF7, "030010" + text).size(), 63u);
  EXPECT_EQ(Answer(inst, kCP, 0xF7, "030010" + text), "FD80F7");
  std::string expected;
  for (char c : text) expected += IntToHexWidth(static_cast<unsigned char>(c), kHex2);
  // F3 reads 0x2C (44) bytes back as hex, two digits per character of the text.
  EXPECT_EQ(Answer(inst, kCP, 0xF3, "00030010" "2C"), "FD80F3000300102C" + expected);
}

// ---------------------------------------------------------------------------
// Connector commands

TEST(Installation, ConfigurationWrittenInTheToolsFormReadsBackTheSame) {
  Installation inst(Scenario(kFwNew, 3));
  // Kept to show that a write addressed to box 1 leaves box 2 alone.
  const std::string before2 = ReadConfig(inst, 2);
  std::string tool = ToolFormFromAnswer(ReadConfig(inst, 1));
  tool.replace(0, 2, "7F");    // light intensity
  tool.replace(30, 2, "00");   // auto start
  // 0x78 is 120 s. The record stores it in tenths as 1200 (0x4B0).
  tool.replace(38, 4, "0078"); // connection time-out 120
  tool.replace(80, 2, "AB");
  tool.replace(84, 2, "CD");
  // The mask of group 0 selects every field changed here.
  EXPECT_EQ(Answer(inst, 1, 0x34, "287FFFFF" + tool), "FD0134");

  const std::string d = ReadConfig(inst, 1);
  EXPECT_EQ(ToolFormFromAnswer(d), tool);
  EXPECT_EQ(ToolFormFromRecord(ReadRecord(inst, 1)), tool.substr(0, 72)) << "the EEPROM record follows";
  EXPECT_EQ(ReadRecord(inst, 1).substr(0, 8), IntToHexWidth(1200, kHex8)) << "time-out in tenths";
  EXPECT_EQ(ReadConfig(inst, 2), before2);

  // Only 72 of the 86 digits follow the mask, so the write is refused with no answer and the
  // earlier configuration stays.
  EXPECT_EQ(Answer(inst, 1, 0x34, "28001001" + tool.substr(0, 72)), "") << "a short text is refused";
  EXPECT_EQ(ReadConfig(inst, 1), d);
}

TEST(Installation, ConfigurationBroadcastIsTakenByAllAndAnsweredByNone) {
  SimOptions o = Scenario(kFwNew, 3);
  // Box 3 is silent, so the broadcast never reaches it.
  o.silentUnits = {3};
  Installation inst(o);
  const std::string before3 = inst.FindUnit(3)->configText;
  // The mask 28001001 selects only bytes 0, 15, 40 and 42. Box 2 is sent box 1's text yet keeps
  // its own other bytes, so each box gets its own expected form with byte 0 changed.
  std::string tool = ToolFormFromAnswer(ReadConfig(inst, 1));
  tool.replace(0, 2, "11");
  std::string box2 = ToolFormFromAnswer(ReadConfig(inst, 2));
  box2.replace(0, 2, "11");
  // No unit answers a broadcast.
  EXPECT_TRUE(Answers(inst, kBC, 0x34, "28001001" + tool).empty());
  EXPECT_EQ(ToolFormFromAnswer(ReadConfig(inst, 1)), tool);
  EXPECT_EQ(ToolFormFromAnswer(ReadConfig(inst, 2)), box2) << "box 2 takes the light and keeps its own phase";
  EXPECT_EQ(inst.FindUnit(3)->configText, before3) << "a silent box hears nothing";
}

// A box takes the bytes (of the tool's text) that the mask's bits select,
// by the simulated box's bit map (sim/configcontent.h), and keeps the rest.
TEST(Installation, Command34TakesWhatItsMaskSelects) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"28001001", {0, 15, 40, 42}},                         // the Configuration Keys page's group 4
      {"0000007E", {1, 2, 3, 4, 5, 6}},                      // relay, inputs, meter, phase, cable lock
      {"005C087E", {1, 2, 3, 4, 5, 6, 14, 30, 31, 32, 34, 35}},  // and relay, CCID, trip currents, pulses
      {"00000000", {}},
      {"287FFFFF", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 19,
                    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 40, 42}},
  };
  for (const auto& [mask, bytes] : cases) {
    Installation inst(Scenario(kFwNew, 1));
    const std::string before = ToolFormFromAnswer(ReadConfig(inst, 1));
    // No byte may already be EE; otherwise taking it would leave it unchanged and the test could
    // not see it.
    for (int b = 0; b < 43; ++b) ASSERT_NE(before.substr(2 * b, 2), "EE") << "every byte taken shows";
    // All 86 digits are E, so every byte the mask selects turns into EE and every other byte keeps
    // its value.
    EXPECT_EQ(Answer(inst, 1, 0x34, mask + std::string(86, 'E')), "FD0134") << mask;
    const std::string after = ToolFormFromAnswer(ReadConfig(inst, 1));
    std::vector<int> taken;
    // 43 bytes, two tool digits each, compared one by one.
    for (int b = 0; b < 43; ++b)
      if (after.substr(2 * b, 2) != before.substr(2 * b, 2)) taken.push_back(b);
    EXPECT_EQ(taken, bytes) << mask;
  }
}

TEST(Installation, RecordWrittenByMemoryCommandsShowsInTheConfigText) {
  Installation inst(Scenario(kFwNew, 1));
  // Light intensity is record byte 18 (digits 37-38), at address 80 + 18.
  EXPECT_EQ(Answer(inst, 1, 0xF1, "0062" "01" "7E"), "FD01F1006201");
  EXPECT_EQ(ReadConfig(inst, 1).substr(36, 2), "7E");
  // The record and the configuration text stay in step after a memory write.
  EXPECT_EQ(ToolFormFromRecord(ReadRecord(inst, 1)), ToolFormFromAnswer(ReadConfig(inst, 1)).substr(0, 72));
}

TEST(Installation, CcidAnswerGoesToTheChargePointFromFirmware279) {
  Installation inst(Scenario(kFwMid, 3));
  const std::string a1 = Answer(inst, 1, 0x43);
  const std::string a2 = Answer(inst, 2, 0x43);  // box firmware 0x117 = 279
  EXPECT_EQ(a1.substr(0, 6), "FD0143");
  // Box 2 addresses its answer to the ChargePoint (80) rather than to the tool (FD).
  EXPECT_EQ(a2.substr(0, 6), "800243");
  EXPECT_EQ(a1.substr(6), inst.FindUnit(1)->ccid);
  EXPECT_EQ(a2.substr(6), inst.FindUnit(2)->ccid);
  // The first 18 characters differ, so each box's answer carries its own CCID.
  EXPECT_NE(a1.substr(6, 18), a2.substr(6, 18));
  EXPECT_EQ(Answer(inst, 3, 0x43), "") << "box firmware 0x115 has no residual-current device to ask";
}

struct AddressCase {
  const char* name;
  std::string fields;
  int box;          // the box expected to move (its old address), 0: none
  int newAddress;
  std::string announcement;  // header of the announcement
};

TEST(Installation, ChangeAdressBySerialOfEitherWidth) {
  // Fields are the serial, the new address as two hex digits, and a width field that must match
  // the serial: 03 with seven digits, 04 with eight. A move is answered by an announcement from
  // the new address to the ChargePoint, 80xx6A.
  const AddressCase cases[] = {
      {"7-digit serial (odd field count)", "2024001" "05" "03", 1, 5, "80056A"},
      {"8-digit serial", "10240003" "07" "04", 3, 7, "80076A"},
      {"width field disagrees with the digits", "2024001" "05" "04", 0, 5, ""},
      {"unknown serial", "2024009" "05" "03", 0, 5, ""},
      {"address 0 is no box address", "2024001" "00" "03", 0, 0, ""},
      {"address 21 is no box address", "2024001" "15" "03", 0, 21, ""},
      {"serial 8 digits with leading zero", "02024002" "06" "04", 2, 6, "80066A"},
  };
  for (const auto& c : cases) {
    Installation inst(Scenario(kFwMid, 3));
    const auto answers = Answers(inst, kBC, 0x11, c.fields);
    // A refused move must leave no unit at the new address and box 1 where it was.
    if (c.box == 0) {
      EXPECT_TRUE(answers.empty()) << c.name;
      EXPECT_EQ(Answer(inst, c.newAddress, 0x33), "") << c.name;
      EXPECT_EQ(Answer(inst, 1, 0x33).substr(0, 6), "FD0133") << c.name << ": box 1 stays";
      continue;
    }
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].substr(0, 6), c.announcement) << c.name;
    // After the move, the box answers only at its new address.
    EXPECT_EQ(Answer(inst, c.box, 0x33), "") << c.name << ": old address freed";
    EXPECT_EQ(Answer(inst, c.newAddress, 0x33).substr(0, 6), "FD" + IntToHexWidth(c.newAddress, kHex2) + "33")
        << c.name;
  }
  Installation inst(Scenario(kFwMid, 3));
  // The same fields sent to box 1 directly, not as a broadcast, are ignored.
  EXPECT_TRUE(Answers(inst, 1, 0x11, "2024001" "05" "03").empty()) << "only as a broadcast";
  EXPECT_NE(inst.FindUnit(1), nullptr);
}

TEST(Installation, TwoBoxesOnOneAddressCollideUntilMovedApart) {
  Installation inst(Scenario(kFwMid, 2));
  // Swapping boxes 1 and 2 as the tool does, position by position.
  ASSERT_EQ(Answers(inst, kBC, 0x11, "2024002" "01" "03").size(), 1u);
  EXPECT_EQ(Answer(inst, 1, 0x33), "") << "both boxes answer at once: nothing readable";
  const long long replies = inst.Counters().repliesSent;
  // The box is chosen by serial, so only the one with 2024001 leaves the shared address 1. Its
  // announcement is exactly one reply.
  ASSERT_EQ(Answers(inst, kBC, 0x11, "2024001" "02" "03").size(), 1u);
  EXPECT_EQ(inst.Counters().repliesSent, replies + 1);
  EXPECT_EQ(inst.FindUnit(1)->serial, 0x2024002u);
  EXPECT_EQ(inst.FindUnit(2)->serial, 0x2024001u);
  EXPECT_EQ(Answer(inst, 1, 0x33).substr(0, 6), "FD0133");
}

TEST(Installation, ResetsAreCounted) {
  Installation inst(Scenario(kFwNew));
  // FB is the ChargePoint's reset and is answered. 35 resets boxes only as a broadcast and is
  // never answered.
  EXPECT_EQ(Answer(inst, kCP, 0xFB, "0C"), "FD80FB");
  EXPECT_TRUE(Answers(inst, kBC, 0x35, "0C").empty());
  EXPECT_TRUE(Answers(inst, kBC, 0x35, "0C").empty());
  EXPECT_TRUE(Answers(inst, 1, 0x35, "0C").empty());
  // One ChargePoint reset and two connector resets from the two broadcasts; the addressed 35
  // counts nowhere.
  EXPECT_EQ(inst.Counters().resets, 1);
  EXPECT_EQ(inst.Counters().connectorResets, 2) << "only the broadcast resets the boxes";
}

TEST(Installation, SilentUnitsAnswerNothing) {
  SimOptions o = Scenario(kFwNew, 3);
  // The silent list may hold the ChargePoint (128) as well as boxes.
  o.silentUnits = {128, 2};
  Installation inst(o);
  EXPECT_EQ(Answer(inst, kCP, 0xEB), "");
  EXPECT_EQ(Answer(inst, 2, 0x33), "");
  // A silent box takes no move and sends no announcement.
  EXPECT_TRUE(Answers(inst, kBC, 0x11, "2024002" "09" "03").empty());
  EXPECT_EQ(Answer(inst, 1, 0x33).substr(0, 6), "FD0133");
  // Its announcement goes to the ChargePoint whether or not that is silent.
  EXPECT_EQ(Answers(inst, kBC, 0x11, "2024001" "09" "03").size(), 1u);
}

TEST(Installation, FramesThatAreNotGoodRequestsAreIgnored) {
  Installation inst(Scenario(kFwNew));
  std::string bad = frame::RequestFrame(kCP, 0xEB, "");
  bad[7] = bad[7] == '0' ? '1' : '0';  // a checksum digit
  // Source 01 in place of FD marks the frame as not coming from the tool.
  const std::string fromOther = frame::CompleteFrame("8001EB") + '\xFF';  // not from the tool
  // Two complete frames in one string do not make one request.
  const std::string twoFrames = frame::CompleteFrame("80FDEB") + frame::CompleteFrame("80FDEB");
  for (const std::string& f : {bad, fromOther, twoFrames, std::string("\x02\x03"), std::string()})
    EXPECT_TRUE(inst.OnBusFrame(f).empty()) << f;
  // Each call counts as a frame received, the empty string included, though none is answered.
  EXPECT_EQ(inst.Counters().framesReceived, 5);
  EXPECT_EQ(inst.Counters().repliesSent, 0);
  EXPECT_EQ(Answer(inst, kCP, 0xEB), "FD80EB0430010517") << "the unit keeps answering";
}

TEST(Installation, BusCounters) {
  SimOptions o = Scenario(kFwNew, 1);
  o.latencyMs = 2.5;
  Installation inst(o);
  const std::string eb = frame::RequestFrame(kCP, 0xEB, "");
  inst.OnBusFrame(eb);
  // Equal to the previous frame, so it counts as a retry.
  inst.OnBusFrame(eb);                                                // retransmission
  inst.OnBusFrame(frame::RequestFrame(kBC, 0x35, "0C"));              // costs bus time, no answer
  inst.OnBusFrame(frame::RequestFrame(kBC, 0x11, "2024001" "02" "03"));  // the announcement is a frame too
  inst.OnBusFrame(eb);                                                // not equal to the one before
  const BusCounters& c = inst.Counters();
  EXPECT_EQ(c.framesReceived, 5);
  EXPECT_EQ(c.retriesSeen, 1);
  // Replies are the two EB answers, the announcement and the last EB answer; the broadcast reset
  // has none.
  EXPECT_EQ(c.repliesSent, 4);
  // Rounding each 2.5 ms would give 15 or 10. Summing first gives 12.5, rounded once to 13.
  EXPECT_EQ(c.busTimeMs, 13) << "5 x 2.5 ms, rounded once at the end";
}

// ---------------------------------------------------------------------------
// Adapter

// Output reports as the tool writes a frame: pieces of 63, each in a
// report of report number 0 and 64 data bytes, zero padded.
std::vector<std::string> OutputReports(const std::string& f) {
  std::vector<std::string> reports;
  for (std::size_t at = 0; at < f.size(); at += 63) {
    // The leading zero is the report number; then come up to 63 frame bytes, padded to 64 data
    // bytes.
    std::string r = std::string(1, '\0') + f.substr(at, 63);
    r.resize(65, '\0');
    reports.push_back(r);
  }
  return reports;
}

std::vector<Adapter::Delivery> Send(Adapter& adapter, const std::string& f) {
  std::vector<Adapter::Delivery> all;
  for (const std::string& r : OutputReports(f))
    for (Adapter::Delivery& d : adapter.OnOutputReport(r)) all.push_back(std::move(d));
  return all;
}

std::string Unpadded(const std::vector<Adapter::Delivery>& ds) {
  std::string all;
  for (const auto& d : ds)
    for (char c : d.report)
      if (c != '\0') all += c;
  return all;
}

SimOptions AdapterScenario(AdapterKind kind) {
  SimOptions o = Scenario(kFwNew, 2);
  o.adapter = kind;
  // 4.6 ms rounds to a 5 ms delivery delay.
  o.latencyMs = 4.6;
  return o;
}

// F8 reads 0x33 (51) bytes from address 0.
const std::string kLongRead = frame::RequestFrame(kCP, 0xF8, "00000000" "33");  // 51 bytes

TEST(Adapter, LmReplyLongerThanOneReportFillsReportsInOrder) {
  const SimOptions o = AdapterScenario(AdapterKind::LM);
  Installation inst(o);
  Adapter adapter(inst, o);
  const auto ds = Send(adapter, kLongRead);
  // A 125-byte reply needs two 64-byte input reports.
  ASSERT_EQ(ds.size(), 2u);
  for (const auto& d : ds) {
    EXPECT_EQ(d.report.size(), 64u);
    EXPECT_EQ(d.delayMs, 5) << "latency rounded to whole ms";
  }
  EXPECT_EQ(ds[0].report.find('\0'), std::string::npos) << "a report that is continued is full";
  const std::string reply = Unpadded(ds);
  // STX, 6 header characters, 10 echoed field digits, 102 data digits, 4 characters before ETX,
  // ETX and the tail: 125.
  EXPECT_EQ(reply.size(), 1 + 6 + 10 + 102 + 4 + 1 + 1u);
  EXPECT_TRUE(frame::CheckFrame(reply));
  EXPECT_EQ(adapter.Product(), kProductLM);
}

TEST(Adapter, LmCarriesRequestsOverSeveralReports) {
  const SimOptions o = AdapterScenario(AdapterKind::LM);
  Installation inst(o);
  Adapter adapter(inst, o);
  // 0x32 is 50 bytes, sent as 100 C digits, which is too long for one report.
  const std::string write50 = frame::RequestFrame(kCP, 0xF9, "00020000" "32" + std::string(100, 'C'));
  ASSERT_EQ(OutputReports(write50).size(), 2u);
  EXPECT_EQ(Unpadded(Send(adapter, write50)), frame::CompleteFrame("FD80F90002000032") + '\xFF');
  // The last of the 50 bytes lands at 0x20000 + 49, so both reports reached the bus as one frame.
  EXPECT_EQ(inst.ChargePoint().eeprom.ReadHex(0x20000 + 49, 1), "CC");
}

TEST(Adapter, StandardCarriesOnlyWhatFitsOneReport) {
  const SimOptions o = AdapterScenario(AdapterKind::Standard);
  Installation inst(o);
  Adapter adapter(inst, o);
  EXPECT_EQ(adapter.Product(), kProductStandard);

  // A 22-byte 16-bit write is exactly 63 characters with its tail: carried.
  const std::string write22 = frame::RequestFrame(kCP, 0xF1, "7000" "16" + std::string(44, 'A'));
  ASSERT_EQ(write22.size(), 63u);
  EXPECT_EQ(Unpadded(Send(adapter, write22)), frame::CompleteFrame("FD80F1700016") + '\xFF');

  // Two characters more do not fit one report: dropped before the bus.
  const std::string write23 = frame::RequestFrame(kCP, 0xF1, "7000" "17" + std::string(46, 'A'));
  // The 65-character frame does not fit one report, so it is dropped and counted. The installation
  // has still seen only the frame sent before it.
  EXPECT_TRUE(Send(adapter, write23).empty());
  EXPECT_EQ(adapter.Counters().requestsTooLong, 1);
  EXPECT_EQ(inst.Counters().framesReceived, 1);
  // Byte 21 is the last of the 22 bytes written. Byte 22, which only the dropped write would have
  // set, stays erased.
  EXPECT_EQ(inst.ChargePoint().eeprom.ReadHex(0x7000 + 21, 2), "AAFF");

  // A reply longer than one report is cut to it: the tool never sees its end.
  const auto ds = Send(adapter, kLongRead);
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(ds[0].report.size(), 64u);
  // Without ETX, the reply can never be completed by the tool.
  EXPECT_EQ(ds[0].report.find(frame::kEtx), std::string::npos);
  EXPECT_EQ(adapter.Counters().repliesCut, 1);
}

TEST(Adapter, PaddingTailAndGarbageBetweenFramesAreSkipped) {
  const SimOptions o = AdapterScenario(AdapterKind::LM);
  Installation inst(o);
  Adapter adapter(inst, o);
  const std::string eb = frame::RequestFrame(kCP, 0xEB, "");
  // Junk and a 0xFF before the first STX are skipped, and two frames in one report give two
  // deliveries.
  std::string report = std::string(1, '\0') + "junk\xFF" + eb + eb;  // two frames in one report
  report.resize(65, '\0');
  const auto ds = adapter.OnOutputReport(report);
  EXPECT_EQ(ds.size(), 2u);
  EXPECT_EQ(adapter.FramesWritten(), 2);

  // An unfinished frame longer than any request is garbage, not a frame.
  std::string endless = STX + std::string(2000, 'A') + ETX;
  EXPECT_TRUE(Send(adapter, endless).empty());
  EXPECT_EQ(inst.Counters().framesReceived, 2);
  // A new STX starts over; the frame after it is fine.
  EXPECT_EQ(Send(adapter, STX + "80FD" + eb).size(), 1u);
}

struct FaultCase {
  const char* name;
  // A pointer to one double member of SimOptions, so each case turns on exactly one fault.
  double SimOptions::*knob;
};

TEST(Adapter, FaultKnobsAtCertainty) {
  const std::string eb = frame::RequestFrame(kCP, 0xEB, "");
  const std::string reply = frame::CompleteFrame("FD80EB0430010517") + '\xFF';
  const FaultCase cases[] = {{"drop", &SimOptions::drop},
                             {"corrupt", &SimOptions::corrupt},
                             {"split", &SimOptions::split},
                             {"late", &SimOptions::late}};
  for (const auto& c : cases) {
    // Twenty seeds show that the outcome at certainty does not depend on the seed.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      SimOptions o = AdapterScenario(AdapterKind::LM);
      o.*(c.knob) = 1.0;
      o.seed = seed;
      Installation inst(o);
      Adapter adapter(inst, o);
      const auto ds = Send(adapter, eb);
      const std::string got = Unpadded(ds);
      const std::string name = std::string(c.name) + " seed " + std::to_string(seed);
      if (c.knob == &SimOptions::drop) {
        EXPECT_TRUE(ds.empty()) << name;
        // The unit answered; only the adapter dropped the reply.
        EXPECT_EQ(inst.Counters().repliesSent, 1) << name << ": the unit did answer";
      } else if (c.knob == &SimOptions::corrupt) {
        ASSERT_EQ(ds.size(), 1u) << name;
        EXPECT_EQ(got.size(), reply.size()) << name;
        EXPECT_EQ(got.front(), frame::kStx) << name;
        // Same length and start, but some character is changed, so the check fails.
        EXPECT_FALSE(frame::CheckFrame(got)) << name;
      } else if (c.knob == &SimOptions::split) {
        EXPECT_GE(ds.size(), 2u) << name;
        EXPECT_LE(ds.size(), 4u) << name;
        EXPECT_EQ(got, reply) << name;
        // Pieces arrive with strictly rising delays and reassemble to the full reply.
        for (std::size_t i = 1; i < ds.size(); ++i) EXPECT_GT(ds[i].delayMs, ds[i - 1].delayMs) << name;
        for (const auto& d : ds) EXPECT_EQ(d.report.size(), 64u) << name;
      } else {
        ASSERT_EQ(ds.size(), 1u) << name;
        // The late delay is added to the rounded 5 ms latency.
        EXPECT_EQ(ds[0].delayMs, kLateReplyMs + 5) << name;
        EXPECT_GE(ds[0].delayMs, 1000) << name << ": after the tool's time-out";
        EXPECT_EQ(got, reply) << name;
      }
    }
  }
}

TEST(Adapter, SplitAtEtxPutsTheTailInAReportOfItsOwn) {
  SimOptions o = AdapterScenario(AdapterKind::LM);
  o.split = 1.0;
  o.splitAtEtx = true;
  Installation inst(o);
  Adapter adapter(inst, o);
  const auto ds = Send(adapter, frame::RequestFrame(kCP, 0xEB, ""));
  ASSERT_EQ(ds.size(), 2u);
  const std::string whole = frame::CompleteFrame("FD80EB0430010517");
  // The first report holds the frame through ETX and the second only the 0xFF tail, each padded to
  // 64 bytes.
  EXPECT_EQ(ds[0].report, whole + std::string(64 - whole.size(), '\0'));
  EXPECT_EQ(ds[1].report, '\xFF' + std::string(63, '\0'));
  EXPECT_GT(ds[1].delayMs, ds[0].delayMs);
}

TEST(Adapter, FaultsFollowTheSeed) {
  auto run = [](std::uint32_t seed) {
    SimOptions o = AdapterScenario(AdapterKind::LM);
    // All four knobs at 0.4 mix the outcomes. The same seed must give an identical trace and a
    // different seed a different one.
    o.drop = o.corrupt = o.split = o.late = 0.4;
    o.seed = seed;
    Installation inst(o);
    Adapter adapter(inst, o);
    std::vector<std::pair<int, std::string>> trace;
    // Forty 8-byte reads at addresses 0..39 give a long, varied trace.
    for (int i = 0; i < 40; ++i)
      for (const auto& d : Send(adapter, frame::RequestFrame(kCP, 0xF0, IntToHexWidth(i, kHex4) + "08")))
        trace.emplace_back(d.delayMs, d.report);
    return trace;
  };
  const auto a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
  SimOptions o = AdapterScenario(AdapterKind::LM);
  o.drop = o.corrupt = o.split = o.late = 0.4;
  o.seed = 7;
  Installation inst(o);
  Adapter adapter(inst, o);
  for (int i = 0; i < 40; ++i) Send(adapter, frame::RequestFrame(kCP, 0xF0, IntToHexWidth(i, kHex4) + "08"));
  const AdapterCounters& c = adapter.Counters();
  // Some replies must be dropped and some hit by another fault, but not every reply may be
  // dropped.
  EXPECT_GT(c.repliesDropped, 0);
  EXPECT_GT(c.repliesCorrupted + c.repliesSplit + c.repliesLate, 0);
  EXPECT_LT(c.repliesDropped, 40);
}

TEST(Adapter, UnpluggedAfterNFrames) {
  SimOptions o = AdapterScenario(AdapterKind::LM);
  o.unplugAfter = 2;
  Installation inst(o);
  Adapter adapter(inst, o);
  const std::string eb = frame::RequestFrame(kCP, 0xEB, "");
  EXPECT_EQ(Send(adapter, eb).size(), 1u);
  EXPECT_EQ(Send(adapter, eb).size(), 1u);
  EXPECT_FALSE(adapter.Unplugged());
  // The third frame unplugs the adapter. It counts as written but never reaches the bus, and later
  // frames are lost as well.
  EXPECT_TRUE(Send(adapter, eb).empty());
  EXPECT_TRUE(adapter.Unplugged());
  EXPECT_TRUE(Send(adapter, eb).empty());
  EXPECT_EQ(adapter.FramesWritten(), 3);
  EXPECT_EQ(inst.Counters().framesReceived, 2) << "the frame that pulled the plug never reached the bus";
}

// ---------------------------------------------------------------------------
// Simulated HID device

struct HidRig {
  explicit HidRig(SimOptions o) : backend(loop, o) {}
  // Declared before backend, because members are built in declaration order and the backend is
  // constructed with this loop. The virtual clock moves only when the test runs it.
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  SimHidBackend backend;
};

// Only the first report is taken, so callers pass frames that fit one.
std::string OutputReport(const std::string& f) { return OutputReports(f).front(); }

TEST(SimHid, ListsTheAdapterOfTheScenario) {
  for (const AdapterKind kind : {AdapterKind::LM, AdapterKind::Standard}) {
    SimOptions o = Scenario(kFwNew);
    o.adapter = kind;
    HidRig rig(o);
    const auto devices = rig.backend.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    const auto& d = devices[0];
    // Both adapter kinds share the IDs and the serial; only the product string tells them apart.
    EXPECT_EQ(d.vendorId, 0x04D8);
    EXPECT_EQ(d.productId, 0x003F);
    EXPECT_EQ(d.serial, u"QBX-130212");
    EXPECT_EQ(d.product, kind == AdapterKind::LM ? u"AMPLIQ USB-to-Kelvane-LM" : u"AMPLIQ USB-to-Kelvane");
    // 65 bytes: the report number plus 64 data bytes.
    EXPECT_EQ(d.inputLength, 65);
    EXPECT_EQ(d.outputLength, 65);
    EXPECT_EQ(d.featureLength, 0);
  }
}

TEST(SimHid, AnswersArriveAfterTheirBusTime) {
  SimOptions o = Scenario(kFwNew);
  o.latencyMs = 8;
  HidRig rig(o);
  std::string error;
  auto device = rig.backend.Open(rig.backend.Enumerate().at(0), &error);
  ASSERT_NE(device, nullptr) << error;
  std::vector<std::pair<std::int64_t, std::string>> got;
  device->StartReading([&](std::uint8_t id, std::string data) {
    EXPECT_EQ(id, 0);
    got.emplace_back(rig.loop.NowMs(), std::move(data));
  }, nullptr);
  EXPECT_EQ(device->WriteReport(OutputReport(frame::RequestFrame(kCP, 0xEB, ""))), std::nullopt);
  // Seven virtual ms pass without a delivery; the answer comes at exactly 8, the latency.
  rig.loop.RunFor(7);
  EXPECT_TRUE(got.empty());
  rig.loop.RunFor(2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 8);
  const std::string reply = frame::CompleteFrame("FD80EB0430010517") + '\xFF';
  EXPECT_EQ(got[0].second.substr(0, reply.size()), reply);
  // After the reply, only NUL padding fills the 64 bytes.
  EXPECT_EQ(got[0].second.find_first_not_of('\0', reply.size()), std::string::npos) << "zero padded";
  EXPECT_EQ(got[0].second.size(), 64u);
}

TEST(SimHid, NoAnswerReachesADestroyedDevice) {
  HidRig rig(Scenario(kFwNew));
  bool called = false;
  {
    // The device lives only inside this block, so it is destroyed while its answer is still
    // pending.
    auto device = rig.backend.Open(rig.backend.Enumerate().at(0), nullptr);
    device->StartReading([&](std::uint8_t, std::string) { called = true; }, nullptr);
    ASSERT_EQ(device->WriteReport(OutputReport(frame::RequestFrame(kCP, 0xEB, ""))), std::nullopt);
  }
  // Running well past the delivery time shows the pending answer was dropped along with the
  // device.
  rig.loop.RunFor(50);
  EXPECT_FALSE(called);
}

TEST(SimHid, UnplugAndReplug) {
  SimOptions o = Scenario(kFwNew);
  o.unplugAfter = 1;
  HidRig rig(o);
  auto device = rig.backend.Open(rig.backend.Enumerate().at(0), nullptr);
  int reports = 0;
  device->StartReading([&](std::uint8_t, std::string) { ++reports; }, nullptr);
  const std::string eb = OutputReport(frame::RequestFrame(kCP, 0xEB, ""));
  EXPECT_EQ(device->WriteReport(eb), std::nullopt);
  // The second frame pulls the plug: its write fails and the adapter leaves the enumeration.
  EXPECT_NE(device->WriteReport(eb), std::nullopt) << "the frame that pulls the plug fails";
  EXPECT_NE(device->WriteReport(eb), std::nullopt);
  EXPECT_TRUE(rig.backend.Enumerate().empty());
  rig.loop.RunFor(50);
  // Only the answer to the first frame arrives.
  EXPECT_EQ(reports, 1);

  rig.backend.Replug();
  const auto devices = rig.backend.Enumerate();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_NE(device->WriteReport(eb), std::nullopt) << "a handle from before the unplug stays dead";
  auto again = rig.backend.Open(devices[0], nullptr);
  again->StartReading([&](std::uint8_t, std::string) { ++reports; }, nullptr);
  // After Replug the unplug count no longer applies, so three more writes succeed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again->WriteReport(eb), std::nullopt) << "plugged in for good";
  rig.loop.RunFor(50);
  // One answer before the unplug and three after it; four frames reached the bus in all.
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(rig.backend.GetInstallation().Counters().framesReceived, 4);
}

// ---------------------------------------------------------------------------
// Options

TEST(SimOptionsParse, GoodScenarios) {
  std::string error;
  // Empty text is valid and gives the defaults, including three boxes.
  const auto defaults = ParseSimOptions("", &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(defaults->cpFirmware, SimOptions{}.cpFirmware);
  EXPECT_EQ(defaults->boxes, 3);

  const auto dec = ParseSimOptions("fw=1060", &error);
  // 0x424 is 1060, so the hex and decimal forms give the same firmware.
  const auto hex = ParseSimOptions("fw=0x424", &error);
  ASSERT_TRUE(dec && hex) << error;
  EXPECT_EQ(dec->cpFirmware, 1060);
  EXPECT_EQ(hex->cpFirmware, 1060);

  // Comma-separated key=value pairs. silent joins units with '+', the state path may contain a
  // space, and seed 0x2A is 42.
  const auto o = ParseSimOptions(
      "adapter=standard,boxes=0,latency=2.5,drop=0.25,corrupt=1,split=0,late=0.5,unplug-after=7,"
      "silent=3+128,seed=0x2A,state=/tmp/kelvane state.ini,split-at=etx",
      &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->splitAtEtx);
  EXPECT_FALSE(defaults->splitAtEtx);
  EXPECT_EQ(o->adapter, AdapterKind::Standard);
  EXPECT_EQ(o->boxes, 0);
  EXPECT_DOUBLE_EQ(o->latencyMs, 2.5);
  EXPECT_DOUBLE_EQ(o->drop, 0.25);
  EXPECT_DOUBLE_EQ(o->corrupt, 1.0);
  EXPECT_DOUBLE_EQ(o->late, 0.5);
  EXPECT_EQ(o->unplugAfter, 7);
  EXPECT_EQ(o->silentUnits, (std::vector<int>{3, 128}));
  EXPECT_EQ(o->seed, 42u);
  EXPECT_EQ(o->stateFile, "/tmp/kelvane state.ini");
}

TEST(SimOptionsParse, BadScenariosNameTheirKey) {
  const struct {
    const char* text;
    const char* named;
  } cases[] = {
      {"colour=red", "colour"},     {"fw=abc", "fw"},           {"fw=0", "fw"},
      {"fw=0x10000", "fw"},         {"boxes=21", "boxes"},      {"boxes=-1", "boxes"},
      {"drop=1.5", "drop"},         {"corrupt=-0.1", "corrupt"}, {"split=x", "split"},
      {"late=2", "late"},           {"latency=-1", "latency"},  {"adapter=usb", "adapter"},
      {"silent=21", "silent"},      {"silent=3+", "silent"},    {"unplug-after=-2", "unplug-after"},
      {"seed=0x100000000", "seed"}, {"boxes", "boxes"},         {"fw=1060,bogus=1", "bogus"},
      {"split-at=middle", "split-at"},
  };
  // Each bad text must fail, and the error must quote the offending key after an apostrophe. The
  // cases cover unknown keys, out-of-range values (fw 0 and 0x10000, boxes 21, probabilities
  // outside 0..1, a seed above 32 bits), a trailing '+' and a key without a value.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSimOptions(c.text, &error)) << c.text;
    EXPECT_THAT(error, HasSubstr(std::string("'") + c.named)) << c.text;
  }
}

// ---------------------------------------------------------------------------
// State file

void ExpectSameMemory(const Memory& a, const Memory& b, const std::string& what) {
  // Pages hold only bytes that are not erased, so equal page maps mean equal memory.
  EXPECT_EQ(a.Pages(), b.Pages()) << what;
}

TEST(SimState, SaveAndLoadKeepsTheWholeInstallation) {
  test::TempDir dir;
  const std::string path = (dir / "state.ini").string();
  SimOptions o = Scenario(kFwMid, 3);
  o.silentUnits = {3};
  Installation first(o);
  // Every part of the state is changed before saving: a 32-bit write, a raw flash write, box 1
  // moved to 7, box 2's configuration, and a reset in the counters.
  Answers(first, kCP, 0xF9, "00012345" "02" "0102");
  Answers(first, kCP, 0xF7, "000100" "raw text\r\n");
  Answers(first, kBC, 0x11, "2024001" "07" "03");
  std::string tool = ToolFormFromAnswer(ReadConfig(first, 2));
  tool.replace(0, 2, "33");
  Answers(first, 2, 0x34, "28001001" + tool);
  Answers(first, kCP, 0xFB, "0C");
  ASSERT_EQ(first.SaveState(path), std::nullopt);

  // Loading into a different scenario (newer firmware, no boxes) shows that the file replaces the
  // whole installation, its options included.
  Installation second(Scenario(kFwNew, 0));
  std::string error;
  ASSERT_TRUE(second.LoadState(path, &error)) << error;
  ASSERT_EQ(second.Units().size(), first.Units().size());
  for (std::size_t i = 0; i < first.Units().size(); ++i) {
    const Unit& a = first.Units()[i];
    const Unit& b = second.Units()[i];
    const std::string what = "unit " + std::to_string(i);
    EXPECT_EQ(a.address, b.address) << what;
    EXPECT_EQ(a.serial, b.serial) << what;
    EXPECT_EQ(a.firmware, b.firmware) << what;
    EXPECT_EQ(a.configText, b.configText) << what;
    EXPECT_EQ(a.ccid, b.ccid) << what;
    EXPECT_EQ(a.silent, b.silent) << what;
    ExpectSameMemory(a.eeprom, b.eeprom, what + " EEPROM");
    ExpectSameMemory(a.flash, b.flash, what + " flash");
  }
  const BusCounters& c1 = first.Counters();
  const BusCounters& c2 = second.Counters();
  EXPECT_EQ(std::tie(c1.framesReceived, c1.repliesSent, c1.retriesSeen, c1.busTimeMs, c1.resets, c1.connectorResets),
            std::tie(c2.framesReceived, c2.repliesSent, c2.retriesSeen, c2.busTimeMs, c2.resets, c2.connectorResets));
  // Saving again gives the same file.
  const std::string again = (dir / "again.ini").string();
  ASSERT_EQ(second.SaveState(again), std::nullopt);
  // Byte-for-byte equal files show that loading keeps everything that saving writes.
  EXPECT_EQ(test::ReadBytes(path), test::ReadBytes(again));

  // The loaded installation behaves as the saved one.
  EXPECT_EQ(Answer(second, kCP, 0xEB), "FD80EB0130010517");
  // Box 1 answers at address 7, where the move put it.
  EXPECT_EQ(Answer(second, 7, 0x33).substr(0, 6), "FD0733");
  EXPECT_EQ(Answer(second, 3, 0x33), "") << "still silent";
  EXPECT_EQ(second.Options().boxes, 3);
}

TEST(SimState, AFileThatIsNoStateChangesNothing) {
  test::TempDir dir;
  Installation good(Scenario(kFwMid, 2));
  const std::string goodPath = (dir / "good.ini").string();
  ASSERT_EQ(good.SaveState(goodPath), std::nullopt);
  const std::string saved = test::ReadBytes(goodPath);
  // Each variant changes one piece of a good file. If the piece is not found, the failure is
  // recorded and the file is used unchanged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = saved;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"binary garbage", std::string("\x00\x9F\xFF garbage\x02\x03", 14), "not a simulator state file"},
      {"other INI file", "[Station]\r\nSerial=1\r\n", "not a simulator state file"},
      {"no units", replaced("Units=3", "Units=0"), "Units"},
      {"missing unit", replaced("Units=3", "Units=4"), "[Unit3]"},
      {"short config text", replaced("ConfigText=0000", "ConfigText=00"), "ConfigText"},
      {"box on the ChargePoint's place", replaced("Address=128", "Address=1"), "Address"},
      {"firmware too big", replaced("Firmware=0x0130", "Firmware=0x10000"), "Firmware"},
      {"memory page not hex", replaced("00000000=4B56", "00000000=XX56"), "memory page"},
  };
  for (const auto& c : cases) {
    // Each load starts from a one-box installation, so still finding two units and the same EB
    // answer shows a failed load changed nothing.
    Installation inst(Scenario(kFwNew, 1));
    const std::string path = (dir / "bad.ini").string();
    test::WriteBytes(path, c.bytes);
    std::string error;
    EXPECT_FALSE(inst.LoadState(path, &error)) << c.name;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(inst.Units().size(), 2u) << c.name;
    EXPECT_EQ(Answer(inst, kCP, 0xEB), "FD80EB0430010517") << c.name;
  }
  Installation inst(Scenario(kFwNew, 1));
  std::string error;
  EXPECT_FALSE(inst.LoadState((dir / "missing.ini").string(), &error));
  EXPECT_FALSE(error.empty());
  // Saving into a folder that does not exist returns an error.
  EXPECT_NE(inst.SaveState((dir / "no such folder" / "state.ini").string()), std::nullopt);
}

}  // namespace
}  // namespace kelvane::sim
