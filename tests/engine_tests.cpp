// The request/reply engine in virtual time, against a scripted adapter:
// retries and time-outs, the bus-free wait, assembling and matching frames.
#include "link_fixture.h"

namespace kelvane {
namespace {

using test::Body;
using test::ETX;
using test::FakeRig;
using test::STX;

TEST(Engine, SilentStationRetriesThenGivesUp) {
  struct Case {
    bool errormsg;
    std::size_t transmissions;
    std::int64_t waitMs;
    std::size_t messages;
  };
  // With errormsg false the request goes out twice and the wait ends 2000 ms after the first
  // frame, with no dialog. With true it goes out three times, the wait ends after 3000 ms and one
  // error dialog is shown. Both fit one 1000 ms wait per transmission.
  for (const Case c : {Case{false, 2, 2000, 0}, Case{true, 3, 3000, 1}}) {
    FakeRig rig;
    const std::int64_t t0 = rig.loop.NowMs();
    EXPECT_EQ(rig.link.GetFirmwareVersions(c.errormsg), 0u);
    ASSERT_EQ(rig.backend.frames.size(), c.transmissions);
    // No answer changes the request: every transmission is the same frame of STX, body, ETX and a
    // trailing 0xFF byte.
    for (const auto& f : rig.backend.frames) EXPECT_EQ(f, STX + "80FDEB790D" + ETX + '\xFF');
    // The first frame waits for the quiet bus of the first 100 ms.
    EXPECT_EQ(rig.backend.frameTimes.front() - t0, 100);
    // Measured from the first frame, so the 100 ms of quiet bus before it is not counted here.
    EXPECT_EQ(rig.loop.NowMs() - rig.backend.frameTimes.front(), c.waitMs);
    // Retries counts only the transmissions after the first, so 2 transmissions give 1 retry and 3
    // give 2.
    EXPECT_EQ(rig.link.Retries(), static_cast<long long>(c.transmissions - 1));
    ASSERT_EQ(rig.dialogs.Messages().size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(rig.dialogs.Messages()[0].text, kStationFailedMessage);
      EXPECT_EQ(rig.dialogs.Messages()[0].kind, platform::DialogKind::Error);
    }
  }
}

TEST(Engine, AnswerToTheRetryIsTaken) {
  FakeRig rig;
  int seen = 0;
  rig.backend.onFrame = [&](const std::string&) {
    // Only the second transmission is answered. 0430, the first four digits after the FD80EB
    // header, is what the call returns.
    if (++seen == 2) rig.backend.Reply("FD80EB0430010517");
  };
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x0430u);
  EXPECT_EQ(seen, 2);
  // A first transmission that went unanswered shows nothing when a retry succeeds.
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(Engine, ReplyOverSeveralReportsWithPaddingIsAssembled) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) {
    // The reply is cut at bytes 5 and 12. Its three pieces arrive 3, 4 and 5 ms after the request,
    // and the last one carries the 0xFF padding.
    const std::string reply = frame::CompleteFrame("FD80EB0430010517") + '\xFF';
    rig.backend.Deliver(reply.substr(0, 5), 3);
    rig.backend.Deliver(reply.substr(5, 7), 4);
    rig.backend.Deliver(reply.substr(12), 5);
  };
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x0430u);
  // ReplyData keeps the digits that follow the FD80EB header, taken from the joined pieces.
  EXPECT_EQ(rig.link.ReplyData(), "0430010517");
}

// How a reply may reach the tool, from the adapter or a hostile peer: the
// frame's data must come from the frame whose checksum was checked, and no
// odd piece may spoil the replies after it.
struct FramingCase {
  // Used only to label failures.
  const char* name;
  std::vector<std::string> (*reports)(const std::string& reply);  // the input reports carrying one reply
  const char* data;            // memory digits each of the two reads gives ("" = failed)
  std::size_t transmissions;   // requests sent for both reads
};

std::vector<std::string> Whole(const std::string& r) { return {r}; }
// The reply without its last byte, then that 0xFF byte alone.
std::vector<std::string> TailApart(const std::string& r) { return {r.substr(0, r.size() - 1), "\xFF"}; }
// Each byte of the reply becomes a report of its own.
std::vector<std::string> BytePerReport(const std::string& r) {
  std::vector<std::string> out;
  for (const char c : r) out.emplace_back(1, c);
  return out;
}
// Two 0xFF bytes and some text ahead of the STX, in the same report as the reply.
std::vector<std::string> NoiseFirst(const std::string& r) { return {"\xFF\xFFnoise" + r}; }
// An STX and a body that never reach an ETX, in a report before the real reply.
std::vector<std::string> BrokenFrameFirst(const std::string& r) { return {STX + "FD80F80000", r}; }
// A second complete frame directly behind the reply's 0xFF, in the same report.
std::vector<std::string> SecondFrameBehind(const std::string& r) { return {r + frame::CompleteFrame("FD80F1")}; }
// A valid frame of header and echo only, its checksum digits, junk and a
// second ETX: the checksum must not pass for memory.
std::vector<std::string> EchoOnlyThenJunk(const std::string&) {
  return {frame::CompleteFrame("FD80F80000004002") + "junk" + ETX + '\xFF'};
}
// Length 02 asks for four data digits, but only AB follows the echoed header.
std::vector<std::string> ShortReply(const std::string&) { return {frame::CompleteFrame("FD80F80000004002AB") + '\xFF'}; }

TEST(Engine, OnlyTheCheckedFrameCarriesDataAndNoPieceSpoilsTheNext) {
  const FramingCase cases[] = {
      {"whole reply in one report", Whole, "ABCD", 2},
      {"0xFF tail in a report of its own", TailApart, "ABCD", 2},
      {"one byte per report", BytePerReport, "ABCD", 2},
      {"noise before the STX", NoiseFirst, "ABCD", 2},
      {"a broken frame's start before the STX", BrokenFrameFirst, "ABCD", 2},
      {"a second frame behind the ETX", SecondFrameBehind, "ABCD", 2},
      {"header and echo only, junk, a second ETX", EchoOnlyThenJunk, "", 6},
      {"too short for the digits asked", ShortReply, "", 6},
  };
  // Each case gets a new rig, and inside it the same read runs twice, so anything left over from
  // the first reply's pieces would show up in the second read.
  for (const FramingCase& c : cases) {
    FakeRig rig;
    rig.backend.onFrame = [&](const std::string&) {
      // Reports start 5 ms after each request and follow one per ms.
      int at = 5;
      // FD80F8, the echoed address 00000040 and the length 02 come before ABCD, the data the read
      // must return.
      for (const std::string& report : c.reports(frame::CompleteFrame("FD80F80000004002ABCD") + '\xFF'))
        rig.backend.Deliver(report, at++);
    };
    for (int read = 0; read < 2; ++read)
      EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0x40, 2), c.data) << c.name << ", read " << read;
    // A good read costs one request and a failed read is sent three times, so two failed reads
    // make 6.
    EXPECT_EQ(rig.backend.frames.size(), c.transmissions) << c.name;
    // A read that failed says so: the link's message, once per read.
    EXPECT_EQ(rig.dialogs.Messages().size(), std::string(c.data).empty() ? 2u : 0u) << c.name;
  }
}

// A reply that fills one report exactly pushes its 0xFF tail into a report
// of its own; the next reply must not be lost behind it.
TEST(Engine, ATailInAReportOfItsOwnDoesNotSpoilTheNextReply) {
  FakeRig rig;
  int seen = 0;
  rig.backend.onFrame = [&](const std::string&) {
    ++seen;
    // The lone 0xFF arrives at 1 ms, before the reply at 3 ms, the way a leftover tail would.
    rig.backend.Deliver("\xFF", 1);
    rig.backend.Reply("FD80EB0430010517", 3);
  };
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x0430u);
  EXPECT_EQ(seen, 1) << "answered the first time";
}

TEST(Engine, ReplyAfterGiveUpIsIgnored) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) {
    // Only the first transmission is answered, and 2500 ms late. That is beyond the 2000 ms after
    // which GetFirmwareVersions(false) gives up.
    if (rig.backend.frames.size() == 1) rig.backend.Reply("FD80EB0430010517", 2500);
  };
  EXPECT_EQ(rig.link.GetFirmwareVersions(false), 0u);  // gives up after 2 s
  rig.loop.RunFor(1000);                                 // the late reply arrives now
  // Nothing of the late frame is taken: ReplyReceived, WaitForReply and ReplyData all stay as they
  // were after the give-up.
  EXPECT_FALSE(rig.link.ReplyReceived());
  EXPECT_FALSE(rig.link.WaitForReply());
  EXPECT_TRUE(rig.link.ReplyData().empty());
}

TEST(Engine, VersionReplyThatIsNoVersionFailsWithTheMessage) {
  struct Case {
    const char* name;
    const char* body;
    std::uint32_t version;
    std::size_t transmissions;
  };
  // A body that is too short is dropped like no reply and is sent again, three times in all. A
  // full-length body that is not hex, or is zero, counts as a reply, so it is not asked again, but
  // it still fails with the message.
  const Case cases[] = {
      {"a version", "FD80EB0430010517", 0x430, 1},
      {"no data", "FD80EB", 0, 3},  // too short: no reply, retried
      {"three digits", "FD80EB043", 0, 3},
      {"no hex", "FD80EBZZZZ010517", 0, 1},
      {"zero", "FD80EB0000010517", 0, 1},
  };
  for (const Case& c : cases) {
    FakeRig rig;
    rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply(c.body); };
    EXPECT_EQ(rig.link.GetFirmwareVersions(true), c.version) << c.name;
    EXPECT_EQ(rig.backend.frames.size(), c.transmissions) << c.name;
    // Every case that returns 0 must show exactly the one station message.
    const std::size_t messages = c.version == 0 ? 1 : 0;
    ASSERT_EQ(rig.dialogs.Messages().size(), messages) << c.name << ": 0 is never returned without a word";
    if (messages) EXPECT_EQ(rig.dialogs.Messages()[0].text, kStationFailedMessage) << c.name;
  }
}

TEST(Engine, HeaderIsMatchedExactlyAndOnlyAsPrefix) {
  struct Case {
    const char* name;
    std::string reply;
    bool matches;
  };
  // ReadEEPROM16 expects the header FD80F0, the echoed address 0040 and the length 02. The header
  // is compared byte for byte with its case, and only over its own length, so other data digits
  // still match.
  const Case cases[] = {
      {"exact reply", "FD80F0004002AABB", true},
      {"lower-case header", "fd80f0004002AABB", false},
      {"other address echoed", "FD80F0004102AABB", false},
      {"other unit", "FD03F0004002AABB", false},
      {"fields after the header differ", "FD80F0004002CCDD", true},
  };
  for (const auto& c : cases) {
    FakeRig rig;
    // This runs past the first 100 ms of quiet bus, so the request goes out at once.
    rig.loop.RunFor(200);
    // The request is started without waiting. The reply is fed in right after, and WaitReplyDone
    // runs the loop until the wait ends.
    rig.link.ReadEEPROM16(128, 0x40, 2);
    rig.backend.Reply(c.reply);
    rig.link.WaitReplyDone();
    EXPECT_EQ(rig.link.ReplyReceived(), c.matches) << c.name;
  }
}

TEST(Engine, CorruptFrameIsDroppedAndTheRetryServes) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) {
    std::string reply = frame::CompleteFrame("FD80EB0430010517") + '\xFF';
    // One byte of the first reply's body is changed, so its checksum fails and the frame is
    // dropped. The second transmission gets an intact reply.
    if (rig.backend.frames.size() == 1) reply[9] = '9';  // one changed byte: checksum fails
    rig.backend.Deliver(reply, 5);
  };
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x0430u);
  EXPECT_EQ(rig.backend.frames.size(), 2u);
}

TEST(Engine, BusCountsAsBusyFor100msAfterData) {
  FakeRig rig;
  rig.loop.RunFor(500);
  // After 500 ms without data the bus is free.
  EXPECT_FALSE(rig.link.BusUsed());
  // Data with no frame end marks the bus as busy.
  rig.backend.Deliver("noise without frame end", 0);
  rig.loop.RunFor(10);
  EXPECT_TRUE(rig.link.BusUsed());
  const std::int64_t t = rig.loop.NowMs();
  rig.link.GetFirmwareVersions(false);
  // The request waits out the 100 ms after that data, 10 ms of which have already passed, so it
  // waits at least 90 ms.
  EXPECT_GE(rig.backend.frameTimes.front() - t, 90);
}

TEST(Engine, BusIsFreeAtOnceAfterAReply) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply("FD80EB0430010517", 5); };
  rig.link.GetFirmwareVersions(true);
  // A reply that ended a wait frees the bus at once, without the 100 ms.
  EXPECT_FALSE(rig.link.BusUsed());
}

TEST(Engine, RetryCountZeroEndsAfterOneInterval) {
  FakeRig rig;
  rig.loop.RunFor(200);
  const std::int64_t t = rig.loop.NowMs();
  // ResetConnectors(csstHard) sends a single frame with body BCFD350C and never repeats it. Its
  // wait ends after one 1000 ms interval.
  rig.link.ResetConnectors(csstHard);
  EXPECT_TRUE(rig.link.WaitForReply());
  rig.link.WaitReplyDone();
  EXPECT_EQ(rig.loop.NowMs() - t, 1000);
  ASSERT_EQ(rig.backend.frames.size(), 1u);
  EXPECT_EQ(Body(rig.backend.frames[0]), "BCFD350C");
}

TEST(Engine, AnyValidFrameEndsAHeaderlessWait) {
  FakeRig rig;
  rig.loop.RunFor(200);
  rig.link.ResetConnectors(csstHard);
  // A frame with any body, here 8003CCDD, ends the wait of ResetConnectors, which has no header to
  // match.
  rig.backend.Reply("8003CCDD", 30);
  rig.link.WaitReplyDone();
  EXPECT_TRUE(rig.link.ReplyReceived());
}

TEST(Engine, RequestDuringARunningTimeOutGetsTheRestOfItsPeriod) {
  FakeRig rig;
  rig.loop.RunFor(200);
  rig.link.ResetConnectors(csstHard);
  rig.loop.RunFor(300);
  const std::int64_t t = rig.loop.NowMs();
  // The reset's time-out started 300 ms ago and keeps running, so the read's first retransmission
  // comes 1000 - 300 = 700 ms later. frames[2] is that retransmission, after the reset frame and
  // the read.
  rig.link.ReadEEPROM16(128, 0, 1);  // the time-out keeps running
  rig.loop.WaitUntil([&] { return rig.backend.frames.size() == 3; });
  EXPECT_EQ(rig.backend.frameTimes[2] - t, 700) << "first retransmission after the remaining 700 ms";
}

TEST(Engine, CancelRequestedSendsNothing) {
  FakeRig rig;
  rig.loop.RunFor(200);
  // Set before the call, so the read sends nothing and its wait ends by time-out.
  CancelRequested = true;
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0, 100), "");
  EXPECT_TRUE(rig.backend.frames.empty());
  EXPECT_EQ(rig.dialogs.Messages().size(), 1u) << "the wait ends by time-out with the link's message";
}

TEST(Engine, CancelStopsAReadAfterTheFrameInProgress) {
  FakeRig rig;
  rig.backend.onFrame = [&](const std::string& f) {
    const std::string body = Body(f);  // 80FDF8 aaaaaaaa ll
    // The request body is 80FDF8, then eight address digits and two length digits. The reply
    // echoes those ten digits and gives two A digits for each byte asked.
    rig.backend.Reply("FD80F8" + body.substr(6, 10) + std::string(2 * std::stoi(body.substr(14, 2), nullptr, 16), 'A'));
    // Cancel comes while the first frame's reply is on its way. That frame completes, no next
    // frame is sent, and the read returns empty without a dialog.
    CancelRequested = true;
  };
  EXPECT_EQ(rig.link.ReadEEPROM(128, 0x430, 0, 200), "");
  EXPECT_EQ(rig.backend.frames.size(), 1u);
  EXPECT_TRUE(rig.dialogs.Messages().empty()) << "a cancel shows nothing";
}

TEST(Engine, EndlessGarbageIsCappedAndTheLinkRecovers) {
  FakeRig rig;
  // 2000 reports of 64 bytes each, one per ms, with no frame among them. The link must still
  // answer the next request afterwards.
  for (int i = 0; i < 2000; ++i) rig.backend.Deliver(std::string(64, 'G'), i);
  rig.loop.RunFor(2500);
  rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply("FD80EB0430010517"); };
  EXPECT_EQ(rig.link.GetFirmwareVersions(true), 0x0430u);
}

TEST(Engine, ShortOrNonHexReadReplyIsNoData) {
  // Length 04 asks for eight data digits: the first reply has only two, and the second has eight
  // that are not hex.
  const char* replies[] = {"FD80F000400400", "FD80F0004004ZZZZZZZZ"};
  for (const char* body : replies) {
    FakeRig rig;
    rig.backend.onFrame = [&](const std::string&) { rig.backend.Reply(body); };
    EXPECT_EQ(rig.link.ReadEEPROM(128, 0x50, 0x40, 4), "") << body;  // 16-bit reads (F0) below firmware 256
    ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
  }
}

TEST(Engine, MessagesAndFlagsAreMatchedBesideTheReply) {
  FakeRig rig;
  rig.link.GetFirmwareStatus();
  rig.link.FlagFirmwareCBEnable();
  // The ED reply sets the message with data 11. The two E3 replies set ChargeBox flag 227 (0xE3).
  rig.backend.Reply("FD80ED11", 1);
  rig.backend.Reply("8070E3", 2);
  rig.backend.Reply("8070E3", 3);
  rig.loop.RunFor(10);
  EXPECT_TRUE(rig.link.MessageReceived());
  EXPECT_EQ(rig.link.MessageData(), "11");
  EXPECT_EQ(rig.link.FlagFirmwareCBCheck(), 227);
  rig.link.FlagFirmwareCBClear(227);
  // One clear removes the flag, even though E3 arrived twice.
  EXPECT_EQ(rig.link.FlagFirmwareCBCheck(), 0);
  rig.backend.Reply("8070E3", 1);
  // E080 from BC sets flag 224 (0xE0), after the E3 has arrived.
  rig.backend.Reply("BC80E080", 2);
  rig.loop.RunFor(10);
  EXPECT_EQ(rig.link.FlagFirmwareCBCheck(), 227) << "table order, not arrival order";
  rig.link.FlagFirmwareCBClear(227);
  EXPECT_EQ(rig.link.FlagFirmwareCBCheck(), 224);
  rig.link.FlagFirmwareCBClear(238);  // no ChargeBox code: nothing
  EXPECT_EQ(rig.link.FlagFirmwareCBCheck(), 224);
  rig.link.FlagFirmwareCPEnable();
  EXPECT_EQ(rig.link.FlagFirmwareCPCheck(), 0) << "filling clears all flags";
  // An ED reply with data 10 now sets ChargePoint flag 239.
  rig.backend.Reply("FD80ED10", 1);
  rig.loop.RunFor(10);
  EXPECT_EQ(rig.link.FlagFirmwareCPCheck(), 239);
  rig.link.FlagFirmwareCPDisable();
  // Disabling clears the flag again.
  EXPECT_EQ(rig.link.FlagFirmwareCPCheck(), 0);
}

TEST(Engine, FramesLongerThanOneReportGoInPiecesOf63) {
  FakeRig rig;
  rig.loop.RunFor(200);
  rig.link.WriteLocFlashRaw(0x10, std::string(44, 'x'));
  ASSERT_EQ(rig.backend.reports.size(), 1u) << "44 data characters make exactly 63";
  // This frame is 123 bytes long: its first 63 bytes go in report 1 and the rest in report 2.
  rig.link.WriteEEPROM32(128, 0, 50, std::string(100, 'A'));
  ASSERT_EQ(rig.backend.reports.size(), 3u);
  EXPECT_EQ(rig.backend.reports[1].size(), 65u) << "whole output reports";
  EXPECT_EQ(rig.backend.reports[1][0], '\0') << "report number 0";
  // The second piece starts right after the report number and holds frame bytes 63 to 122.
  EXPECT_EQ(rig.backend.reports[2].substr(1, 123 - 63), rig.backend.frames.back().substr(63));
}

}  // namespace
}  // namespace kelvane
