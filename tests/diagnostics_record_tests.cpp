// The event log's decoder: the line fields, every event code's text, the
// choice of records in the ring and the export file.  Expected lines are
// written out by hand from the record layout, never produced by the code
// under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "pages/diagnostics/diagnosticsrecord.h"

namespace kelvane::diagnostics {
namespace {

// A 32-byte slot: the common head (2024-03-15 10:30:05, cellular code 10,
// no Wi-Fi, online type 0, ChargeBox 0), the event code, then parameters
// from b10 on; the rest 0.
std::string Slot(int code, std::vector<int> params = {}, std::size_t size = 32) {
  // The year byte 0x18 is 24, which the head shows as 2024; the event code sits at b9 and the
  // parameters follow from b10. resize pads with zeros, and it would also cut a list longer than
  // size, so callers keep 10 plus the parameter count within the slot size. The longest list here,
  // 254 with twenty bytes, reaches 30.
  std::string s = {0x18, 3, 15, 10, 30, 5, 10, 0, 0, static_cast<char>(code)};
  for (int p : params) s.push_back(static_cast<char>(p));
  s.resize(size, '\0');
  return s;
}

// The line's fields before the event text for that head.
const std::u16string kHead = u"2024-03-15T10:30:05Z\t33\t0\tNone.\t0\t";

// Both sides are compared as UTF-8 narrow strings, so a failing EXPECT_EQ shows readable text.
std::string Ascii(const std::u16string& s) { return ToUtf8(s); }

// One expected event: name labels a failure, slot holds the raw record, and text is what must
// follow kHead.
struct EventCase {
  const char* name;
  std::string slot;
  std::u16string text;  // the event text, after the head
};

// Each case is checked twice. RecordLine must give kHead followed by the text, and EventText must
// give the text alone, so a wrong head or a wrong text fails in either function.
void ExpectEvents(const std::vector<EventCase>& cases) {
  for (const EventCase& c : cases) {
    EXPECT_EQ(Ascii(RecordLine(c.slot)), Ascii(kHead + c.text)) << c.name;
    EXPECT_EQ(Ascii(EventText(c.slot)), Ascii(c.text)) << c.name;
  }
}

// For the first case, b8 0xA3 is 1010 0011. Bit 7 is the Wi-Fi flag, so b7 55 shows as -55; bits
// 6-5 are 01, giving Wi-Fi.; the low five bits give ChargeBox 3. Without the flag, b7 is the
// online type itself and b8 only gives the box. The cellular values fit 3*code+3 below 99 (10
// gives 33) and 199-code from 100 on, taken modulo 65536 (200 gives 65535). Code 99 gives 768.
TEST(DiagnosticsLine, HeadFields) {
  struct Case {
    const char* name;
    std::vector<int> head;  // b0..b8
    std::u16string fields;  // date to ChargeBox, each followed by TAB
  };
  const Case cases[] = {
      {"Wi-Fi flag: magnitude, online type from bits 6-5, box",
       {24, 3, 15, 10, 30, 5, 10, 55, 0xA3}, u"2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.\t3\t"},
      {"Wi-Fi flag, cellular", {24, 3, 15, 10, 30, 5, 10, 70, 0xC5}, u"2024-03-15T10:30:05Z\t33\t-70\tCellular.\t5\t"},
      {"Wi-Fi flag, both", {24, 3, 15, 10, 30, 5, 10, 61, 0xE0}, u"2024-03-15T10:30:05Z\t33\t-61\tWi-Fi & Cellular.\t0\t"},
      {"Wi-Fi flag, type 0", {24, 3, 15, 10, 30, 5, 10, 0, 0x80}, u"2024-03-15T10:30:05Z\t33\t-0\tNone.\t0\t"},
      {"no flag: b7 is the online type", {24, 3, 15, 10, 30, 5, 10, 2, 0x07}, u"2024-03-15T10:30:05Z\t33\t0\tCellular.\t7\t"},
      {"no flag, type 3, box 31", {24, 3, 15, 10, 30, 5, 10, 3, 0x1F}, u"2024-03-15T10:30:05Z\t33\t0\tWi-Fi & Cellular.\t31\t"},
      {"no flag, unknown type", {24, 3, 15, 10, 30, 5, 10, 9, 0x00}, u"2024-03-15T10:30:05Z\t33\t0\tNone.\t0\t"},
      {"no flag, type 1; bits 6-5 ignored", {24, 3, 15, 10, 30, 5, 10, 1, 0x61}, u"2024-03-15T10:30:05Z\t33\t0\tWi-Fi.\t1\t"},
      {"cellular 99", {24, 3, 15, 10, 30, 5, 99, 0, 0}, u"2024-03-15T10:30:05Z\t768\t0\tNone.\t0\t"},
      {"cellular 150", {24, 3, 15, 10, 30, 5, 150, 0, 0}, u"2024-03-15T10:30:05Z\t49\t0\tNone.\t0\t"},
      {"cellular 0", {24, 3, 15, 10, 30, 5, 0, 0, 0}, u"2024-03-15T10:30:05Z\t3\t0\tNone.\t0\t"},
      {"cellular 98", {24, 3, 15, 10, 30, 5, 98, 0, 0}, u"2024-03-15T10:30:05Z\t297\t0\tNone.\t0\t"},
      {"cellular 100", {24, 3, 15, 10, 30, 5, 100, 0, 0}, u"2024-03-15T10:30:05Z\t99\t0\tNone.\t0\t"},
      {"cellular 199", {24, 3, 15, 10, 30, 5, 199, 0, 0}, u"2024-03-15T10:30:05Z\t0\t0\tNone.\t0\t"},
      {"cellular 200 wraps in 16 bits", {24, 3, 15, 10, 30, 5, 200, 0, 0}, u"2024-03-15T10:30:05Z\t65535\t0\tNone.\t0\t"},
      {"cellular 255", {24, 3, 15, 10, 30, 5, 255, 0, 0}, u"2024-03-15T10:30:05Z\t65480\t0\tNone.\t0\t"},
      {"date padded", {5, 1, 2, 3, 4, 5, 10, 0, 0}, u"2005-01-02T03:04:05Z\t33\t0\tNone.\t0\t"},
      {"date, year 2254", {254, 12, 31, 23, 59, 59, 10, 0, 0}, u"2254-12-31T23:59:59Z\t33\t0\tNone.\t0\t"},
  };
  // Each head gets event 238, whose text takes no parameters, and is padded to 32 bytes, so only
  // the head bytes differ between cases.
  for (const Case& c : cases) {
    std::string slot;
    for (int b : c.head) slot.push_back(static_cast<char>(b));
    slot.push_back(static_cast<char>(238));
    slot.resize(32, '\0');
    EXPECT_EQ(Ascii(RecordLine(slot)), Ascii(c.fields + u"ChargeBox announced.")) << c.name;
  }
}

// Codes 0 to 97 are status names looked up by code. Code 0 maps to an empty name, so the line ends
// with the head's last TAB.
TEST(DiagnosticsLine, StatusAndSilentCodes) {
  std::vector<EventCase> cases = {
      {"0: the empty status", Slot(0), u""},
      {"1", Slot(1), u"Accepted"},
      {"12", Slot(12), u"Hard"},
      {"13", Slot(13), u"HeartBeatInterval"},
      {"47: Soft twice in the table", Slot(47), u"Soft"},
      {"72", Slot(72), u"Charging"},
      {"97: the last status", Slot(97), u"InoperativeReset"},
  };
  // Codes with no text of their own show the head and nothing more.
  for (int code = 98; code <= 224; ++code) cases.push_back({"98..224", Slot(code, {1, 2, 3}), u""});
  // 229 to 233 lie between the decoded 225..228 and the fixed texts from 234, and they stay silent
  // even with parameters present.
  for (int code = 229; code <= 233; ++code) cases.push_back({"229..233", Slot(code, {1, 2, 3}), u""});
  ExpectEvents(cases);
}

// 234, 236 and 240 append the name that b10 selects from a table to a fixed prefix. An index past
// the table's end, or an unused entry such as 97 for 240, adds nothing after the prefix.
TEST(DiagnosticsLine, FixedTexts) {
  ExpectEvents({
      {"234", Slot(234, {8}), u"Data connection changed.Cellular backend client open."},
      {"234, last entry", Slot(234, {17}), u"Data connection changed.Bluetooth closed."},
      {"234, outside its table", Slot(234, {18}), u"Data connection changed."},
      {"235", Slot(235, {7}), u"Cellular connection changed."},
      {"236", Slot(236, {7}), u"Wi-Fi connection changed.Connected"},
      {"236, first", Slot(236, {0}), u"Wi-Fi connection changed.Disconnected"},
      {"236, outside", Slot(236, {8}), u"Wi-Fi connection changed."},
      {"237", Slot(237), u"ChargePoint power up."},
      {"238", Slot(238), u"ChargeBox announced."},
      {"239", Slot(239), u"ChargeBox removed."},
      {"240", Slot(240, {15}), u"Change configuration HeartbeatInterval"},
      {"240, first", Slot(240, {0}), u"Change configuration AllowOfflineTxForUnknownId"},
      {"240, an unused entry", Slot(240, {97}), u"Change configuration "},
      {"240, Wi-Fi cleared", Slot(240, {101}), u"Change configuration Wi-Fi cleared"},
      {"240, last", Slot(240, {102}), u"Change configuration Wi-Fi set"},
      {"240, outside", Slot(240, {103}), u"Change configuration "},
      {"241", Slot(241), u"Hard reset."},
      {"242", Slot(242), u"Soft reset."},
      {"243", Slot(243), u"ChargeBox timeout."},
      {"244", Slot(244), u"Simcom module timeout."},
      {"245", Slot(245), u"U-Blox ODIN-W2 timeout."},
      {"246", Slot(246), u"Simcom module powered up."},
      {"247", Slot(247), u"Simcom module reset."},
      {"248", Slot(248), u"U-Blox ODIN-W2 powered up."},
      {"249", Slot(249), u"U-Blox ODIN-W2 reset."},
  });
}

TEST(DiagnosticsLine, ExceptionsAndInterrupts) {
  // Twelve bytes, exactly b10..b21; the last differs from the rest, so the order of the digits
  // shows in the output.
  const std::vector<int> words = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xBC};
  std::vector<int> twenty;
  for (int b = 0x10; b <= 0x23; ++b) twenty.push_back(b);
  ExpectEvents({
      {"250", Slot(250, words), u"Bootstrap Exeption 00010203_04050607_08090ABC"},
      {"251", Slot(251, words), u"Cache Err Exeption 00010203_04050607_08090ABC"},
      {"252", Slot(252, words), u"Simple TLB Refill Exeption 00010203_04050607_08090ABC"},
      {"255", Slot(255, words), u"General Exeption 00010203_04050607_08090ABC"},
      {"253", Slot(253, {0x01, 0x02, 0xFF, 0xFF, 0x00, 0x00}), u"SmartGrid module timeout _258_65535_0"},
      {"254", Slot(254, twenty), u"Default Interrupt 10111213141516171819_1A1B1C1D1E1F20212223"},
  });
}

TEST(DiagnosticsLine, DebugInformation) {
  // b10..13 a word shown most significant byte first, b14/b15 statuses,
  // b16 the error, b17..20 its parameter, b21 LED state, then counters.
  auto debug = [](int error, std::vector<int> parameter, int led) {
    // 72 at b14 is the status table's Charging and 2 at b15 is Available. The error goes to b16,
    // and the parameter bytes follow it.
    std::vector<int> p = {0x01, 0x02, 0x03, 0x04, 72, 2, error};
    p.insert(p.end(), parameter.begin(), parameter.end());
    // Pads or cuts the list to 11 bytes, so the parameter always takes b17..b20 and led lands at
    // b21, whatever the parameter's length.
    p.resize(11, 0);
    p.push_back(led);
    // Counter bytes b22..b31. The tail shows them as decimal numbers run together per field, so 1
    // and 44 give 144, and 0 and 255 give 0255.
    for (int b : {7, 1, 44, 0, 1, 2, 3, 4, 0, 255}) p.push_back(b);
    return Slot(225, p);
  };
  const std::u16string head = u"Debug information.\t04030201\tCharging\tAvailable\t";
  const std::u16string tail = u"\t7\t144\t0\t1234\t0255\t";
  // The LED byte fills three fields: bit 7, then the colour from the low three bits, then bit 6.
  // So 0x83 gives 1, Yellow, 0, and 0xC6 gives 1, Purple, 1. Error 20 names an OCPP message for a
  // parameter below 128, and a vendor message indexed from 128 for larger values. Error 9 and the
  // G errors append the four parameter bytes in hex.
  ExpectEvents({
      {"error with a serial", debug(9, {0x12, 0x34, 0x56, 0x78}, 0x83),
       head + u"Connector 0000000 asks for an update.12345678\t1\tYellow\t0" + tail},
      {"G2 serial", debug(25, {0xAB, 0, 0, 1}, 0x00), head + u"G2 Connector 0000000 asks for an update.AB000001\t0\tOff\t0" + tail},
      {"G3 serial", debug(26, {1, 2, 3, 4}, 0x01), head + u"G3 Connector 0000000 asks for an update.01020304\t0\tGreen\t0" + tail},
      {"G4 serial", debug(30, {1, 2, 3, 4}, 0x02), head + u"G4 Connector 00000000 asks for an update.01020304\t0\tRed\t0" + tail},
      {"HTTP 500 of an OCPP message", debug(20, {3}, 0x47), head + u"HTTP 500 for /BootNotification\t0\tWhite\t1" + tail},
      {"HTTP 500 of a response", debug(20, {56}, 0x44), head + u"HTTP 500 for /UpdateFirmwareResponse\t0\tBlue\t1" + tail},
      {"HTTP 500 outside the OCPP table", debug(20, {57}, 0x05), head + u"HTTP 500 for \t0\tAqua\t0" + tail},
      {"HTTP 500 of a vendor message", debug(20, {128 + 2}, 0xC6), head + u"HTTP 500 for amqAPNSet\t1\tPurple\t1" + tail},
      {"HTTP 500, last vendor message", debug(20, {128 + 45}, 0), head + u"HTTP 500 for TransactionDMC\t0\tOff\t0" + tail},
      {"HTTP 500 outside the vendor table", debug(20, {128 + 46}, 0), head + u"HTTP 500 for \t0\tOff\t0" + tail},
      {"plain error, parameter not shown", debug(0, {1, 2, 3, 4}, 0), head + u"No error.\t0\tOff\t0" + tail},
      {"last error", debug(43, {}, 0), head + u"RF interface not supported by hardware.\t0\tOff\t0" + tail},
      {"error outside its table", debug(44, {1, 2, 3, 4}, 0), head + u"\t0\tOff\t0" + tail},
  });
  // A status outside its table appends nothing.
  EXPECT_EQ(Ascii(EventText(Slot(225, {0, 0, 0, 0, 98, 200, 1}))),
            Ascii(u"Debug information.\t00000000\t\t\tNo car attached.\t0\tOff\t0\t0\t00\t0\t0000\t00\t"));
}

// For 226, b10 10 names Faulted, and byte pairs print as decimals run together (2 and 30 give
// 230). 0xFFCE is -50 signed. The signal byte b27 is the head's cellular conversion cut to 8 bits,
// so 98 gives 297 mod 256 = 41. 227 and 228 divide 16-bit values by 10 toward zero, some unsigned
// (0xFFFF gives 6553), others signed (0xFFFB, -5, gives 0). 227's last byte picks a trip time and
// its bit 7 prints last: 0x85 gives entry 5 and 1, while 0x94 selects entry 20, one past the last.
TEST(DiagnosticsLine, StatusValuesAndMeasurements) {
  ExpectEvents({
      {"226", Slot(226, {10, 2, 30, 0, 0, 1, 1, 9, 9, 0, 16, 0xFF, 0xCE, 1, 2, 3, 4, 98, 5, 6, 7, 8}),
       u"Faulted\t230\t00\t11\t99\t016\t-50\t1234\t41\t56\t78\t"},
      {"226, signal 99 in 8 bits", Slot(226, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0, 0, 0, 0, 99}),
       u"Available\t00\t00\t00\t00\t00\t32767\t0000\t0\t00\t00\t"},
      {"226, signal 200 in 8 bits", Slot(226, {98, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200}),
       u"\t00\t00\t00\t00\t00\t0\t0000\t255\t00\t00\t"},
      {"226, signal 90 in 8 bits", Slot(226, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 90}),
       u"Accepted\t00\t00\t00\t00\t00\t0\t0000\t17\t00\t00\t"},
      {"227", Slot(227, {1, 2, 0x09, 0x29, 0xFF, 0xFF, 0x00, 0x05, 0xFF, 0xCE, 0xFF, 0xFB, 0x80, 0x00, 0x7F, 0xFF,
                         10, 0, 0xFF, 0x9C, 255, 0x85}),
       u"12\t234\t6553\t0\t-5\t0\t-3276\t3276\t100\t-10\t255\t128 ms AC\t1\t"},
      {"227, last trip time, flag clear", Slot(227, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19}),
       u"00\t0\t0\t0\t0\t0\t0\t0\t00\t0\t0\t16 ms DC\t0\t"},
      {"227, trip time outside its table", Slot(227, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x94}),
       u"00\t0\t0\t0\t0\t0\t0\t0\t00\t0\t0\t\t1\t"},
      {"228", Slot(228, {0xFF, 0x38, 1, 0, 0, 0, 1, 2, 3, 4}), u"-20\t10\t00\t1234\t"},
  });
}

// Firmware below 256: 16-byte slots.  A field made of bytes beyond b15
// writes nothing; the literal texts and TABs stay.
TEST(DiagnosticsLine, ShortSlotsWriteNothingForMissingBytes) {
  // In 16-byte slots a field stops at b15. The 253 values fit in b10..b15, while 226's pair
  // b15/b16 prints only the 1 from b15. Each missing field still leaves its TAB.
  ExpectEvents({
      {"250", Slot(250, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, 16), u"Bootstrap Exeption AABBCCDD_EEFF_"},
      {"254", Slot(254, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, 16), u"Default Interrupt 101112131415_"},
      {"253 fits", Slot(253, {0x01, 0x02, 0xFF, 0xFF, 0x00, 0x00}, 16), u"SmartGrid module timeout _258_65535_0"},
      {"225", Slot(225, {1, 2, 3, 4, 72, 2}, 16),
       u"Debug information.\t04030201\tCharging\tAvailable\t\t\t\t\t\t\t\t\t\t"},
      {"226", Slot(226, {10, 2, 30, 0, 0, 1}, 16), u"Faulted\t230\t00\t1\t\t\t\t\t\t\t\t"},
      {"227", Slot(227, {1, 2, 0x09, 0x29, 0xFF, 0xFF}, 16), u"12\t234\t6553\t\t\t\t\t\t\t\t\t\t\t"},
      {"228", Slot(228, {0xFF, 0x38, 1, 0, 0, 0}, 16), u"-20\t10\t00\t\t"},
      {"240", Slot(240, {15}, 16), u"Change configuration HeartbeatInterval"},
  });
  // The same 16 bytes give the same head fields.
  EXPECT_EQ(Ascii(RecordLine(Slot(241, {}, 16))), Ascii(kHead + u"Hard reset."));
}

// ---------------------------------------------------------------------------
// The choice of records

std::vector<std::string> Log(std::size_t slots, const std::vector<std::pair<std::size_t, std::size_t>>& filled) {
  // 0xFF marks an unused slot, as erased flash reads; each filled slot is a Hard reset record.
  std::vector<std::string> log(slots, std::string(32, '\xFF'));
  for (const auto& [from, to] : filled)
    for (std::size_t k = from; k <= to; ++k) {
      log[k] = Slot(241);
      log[k][5] = static_cast<char>(k % 60);  // tells the records apart
    }
  return log;
}

// ExportOrder gets views of the slots and returns slot indexes in the order the lines are written.
std::vector<std::size_t> Order(const std::vector<std::string>& log) {
  return ExportOrder(std::vector<std::string_view>(log.begin(), log.end()));
}

// Indexes from `from` down to `to`, both included. The k-- > to test lets `to` be 0 without the
// unsigned index wrapping below zero; Down(99, 0) gives 100 entries, 99 first.
std::vector<std::size_t> Down(std::size_t from, std::size_t to) {
  std::vector<std::size_t> v;
  for (std::size_t k = from + 1; k-- > to;) v.push_back(k);
  return v;
}

// The cases fit this rule. Start at the highest filled slot whose next slot is empty, counting the
// slot after the last as slot 0, or at the last slot when none is empty. Then walk down until an
// empty slot or slot 0. Records above the gap in a wrapped ring are not exported.
TEST(DiagnosticsExport, ChoiceOfRecords) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> filled;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"slots 0-99 filled: 99 first", {{0, 99}}, Down(99, 0)},
      {"a wrapped ring: only below the empty slot", {{0, 499}, {501, 2047}}, Down(499, 0)},
      {"no empty slot: from the last", {{0, 2047}}, Down(2047, 0)},
      {"all empty: nothing", {}, {}},
      {"slot 0 empty: from the last, down to slot 1", {{1, 2047}}, Down(2047, 1)},
      {"only the last slot: everything below the empty run is empty", {{2047, 2047}}, {2047}},
      {"two runs: the highest counts", {{0, 9}, {20, 29}}, Down(29, 20)},
      {"a one-slot log", {{0, 0}}, {0}},
  };
  // 2048 slots, the count of a 64 KiB area in 32-byte slots.
  for (const Case& c : cases) EXPECT_EQ(Order(Log(2048, c.filled)), c.expected) << c.name;
}

TEST(DiagnosticsExport, LinesAndFileBytes) {
  // Four 16-byte slots with the last two erased, so only slots 0 and 1 give lines, slot 1 first.
  std::vector<std::string> log(4, std::string(16, '\xFF'));
  log[0] = Slot(237, {}, 16);
  log[1] = Slot(240, {15}, 16);
  // b8 0xA3 and b7 55 give Wi-Fi -55, type Wi-Fi. and ChargeBox 3, as in the head-field cases.
  log[1][8] = static_cast<char>(0xA3);
  log[1][7] = 55;
  const std::vector<std::u16string> lines = ExportLines(std::vector<std::string_view>(log.begin(), log.end()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Ascii(lines[0]), "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError");
  // Lines carry no line end; ExportFileBytes ends each one with CR LF, the last included.
  EXPECT_EQ(ExportFileBytes(lines),
            "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\r\n"
            "2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.\t3\tChange configuration HeartbeatInterval\r\n"
            "2024-03-15T10:30:05Z\t33\t0\tNone.\t0\tChargePoint power up.\r\n");
}

TEST(DiagnosticsExport, SlotsAndAreas) {
  const std::string bytes(70, 'x');
  // 70 bytes make two 32-byte slots or four 16-byte slots, with 6 bytes left over either way; the
  // remainder is dropped.
  EXPECT_EQ(SplitSlots(bytes, 32).size(), 2u) << "an incomplete last slot is left out";
  EXPECT_EQ(SplitSlots(bytes, 16).size(), 4u);
  struct Case {
    int fw;
    std::int64_t address;
    int slotSize, slots;
  };
  // Firmware below 0x100 uses 16-byte slots at 0x40000, 0x100..0x3FF uses 32-byte slots there, and
  // 0x400 and above uses 32-byte slots at 0x7F0000. Slots() is the length divided by the slot
  // size, so 0x10000 / 16 = 4096.
  for (const Case c : {Case{0xFF, 0x40000, 16, 4096}, Case{0x100, 0x40000, 32, 2048}, Case{0x3FF, 0x40000, 32, 2048},
                       Case{0x400, 0x7F0000, 32, 2048}, Case{0x430, 0x7F0000, 32, 2048}}) {
    const LogArea a = LogAreaFor(c.fw);
    EXPECT_EQ(a.address, c.address) << c.fw;
    EXPECT_EQ(a.length, 0x10000) << c.fw;
    EXPECT_EQ(a.slotSize, c.slotSize) << c.fw;
    EXPECT_EQ(a.Slots(), c.slots) << c.fw;
  }
}

// ---------------------------------------------------------------------------
// Reading lines back (the viewer)

TEST(DiagnosticsViewerFields, SplitKindAndDate) {
  ExportLine l;
  // A line needs at least the five head fields. text keeps everything after the fifth TAB, its own
  // TABs included, and a line with only four fields is refused.
  ASSERT_TRUE(SplitExportLine(u"2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.\t3\tFaulted\t230\t00", l));
  EXPECT_EQ(Ascii(l.date), "2024-03-15T10:30:05Z");
  EXPECT_EQ(Ascii(l.wifi), "-55");
  EXPECT_EQ(Ascii(l.onlineType), "Wi-Fi.");
  EXPECT_EQ(Ascii(l.chargeBox), "3");
  EXPECT_EQ(Ascii(l.text), "Faulted\t230\t00");
  EXPECT_FALSE(SplitExportLine(u"2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.", l));

  // EventKind takes the event's leading name. That is the first TAB-separated field, or a known
  // prefix without its appended name or hex digits. It gives Values when the first field is
  // numeric and (none) when that field is empty.
  const std::pair<std::u16string, std::string> kinds[] = {
      {u"", "(none)"},
      {u"Charging", "Charging"},
      {u"Faulted\t230\t00\t11", "Faulted"},
      {u"-20\t10\t00\t1234\t", "Values"},
      {u"12\t234\t6553", "Values"},
      {u"\t00\t00", "(none)"},
      {u"Change configuration HeartbeatInterval", "Change configuration"},
      {u"Data connection changed.Bluetooth open.", "Data connection changed."},
      {u"General Exeption 00010203_04050607_08090A0B", "General Exeption"},
      {u"SmartGrid module timeout _1_2_3", "SmartGrid module timeout"},
      {u"Debug information.\t00000000\t\t", "Debug information."},
      {u"Hard reset.", "Hard reset."},
  };
  for (const auto& [text, kind] : kinds) EXPECT_EQ(Ascii(EventKind(text)), kind) << Ascii(text);

  // Seconds since 2000-01-01T00:00:00Z. 2000-03-01 is 31 + 29 days later, and 60 * 86400 =
  // 5184000. A month of 13, a space in place of the T, or any other text gives -1.
  const std::pair<std::u16string, std::int64_t> dates[] = {
      {u"2000-01-01T00:00:00Z", 0},          {u"2000-03-01T00:00:00Z", 5184000},
      {u"2024-03-15T10:30:05Z", 763813805},  {u"2100-03-01T00:00:01Z", 3160857601},
      {u"2254-12-31T23:59:59Z", 8047036799}, {u"2024-13-15T10:30:05Z", -1},
      {u"2024-03-15 10:30:05Z", -1},         {u"Date/Time", -1},
  };
  for (const auto& [date, seconds] : dates) EXPECT_EQ(SecondsOfDate(date), seconds) << Ascii(date);
}

TEST(DiagnosticsNames, TableSizesAndEnds) {
  // Every table ends where its last entry is, and gives nothing after it.
  struct Table {
    // Each table's lookup function, its entry count constant and its last entry.
    std::u16string_view (*lookup)(std::size_t);
    std::size_t size;
    const char16_t* last;
  };
  const Table tables[] = {
      {StatusName, kStatusNames, u"InoperativeReset"},
      {ConnectionEventText, kConnectionEvents, u"Bluetooth closed."},
      {WifiStateText, kWifiStates, u"Connected"},
      {ConfigurationKeyName, kConfigurationKeys, u"Wi-Fi set"},
      {LedColourName, kLedColours, u"White"},
      {OcppMessageName, kOcppMessages, u"/UpdateFirmwareResponse"},
      {VendorMessageName, kVendorMessages, u"TransactionDMC"},
      {ErrorText, kErrorTexts, u"RF interface not supported by hardware."},
      {TripTimeText, kTripTimes, u"16 ms DC"},
  };
  for (const Table& t : tables) {
    // size - 1 must give the last entry and size must give an empty view, so the count constant
    // and the table agree.
    EXPECT_EQ(t.lookup(t.size - 1), t.last);
    EXPECT_TRUE(t.lookup(t.size).empty());
  }
  // Entries the firmware's numbering pins down.
  EXPECT_EQ(StatusName(46), u"WeakSignal");
  EXPECT_EQ(StatusName(48), u"LightIntensity");
  EXPECT_EQ(ConfigurationKeyName(49), u"StopTransactionOnEVSideDisconnect");
  EXPECT_EQ(ConfigurationKeyName(94), u"amq_WebSocketPongTimeOut");
  EXPECT_EQ(OcppMessageName(29), u"/Heartbeat");
  EXPECT_EQ(OcppMessageName(30), u"/HeartbeatResponse");
  EXPECT_EQ(VendorMessageName(29), u"amqReset");
  EXPECT_EQ(ErrorText(16), u"Overcurrent protection at 125%");
  EXPECT_EQ(ErrorText(41), u"SmartGrid Module timeout:");
  EXPECT_EQ(ConnectionEventText(13), u"Cellular FTP command close.");
}

}  // namespace
}  // namespace kelvane::diagnostics
