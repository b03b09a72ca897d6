// Station frames: building, checking, trimming and matching.
#include <gtest/gtest.h>

#include "core/frame.h"

namespace kelvane::frame {
namespace {

// Single-character strings for the frame markers, so frames can be built by concatenation.
const std::string STX(1, kStx);
const std::string ETX(1, kEtx);
const std::string TAIL(1, kTail);

TEST(Frame, RequestFramesOfTheDocuments) {
  EXPECT_EQ(RequestBody(kChargePoint, 0xF0, "004020"), "80FDF0004020");
  EXPECT_EQ(FrameChecksum("80FDF0004020"), 0x8E7A);
  // A request frame is STX, the body, its checksum as four upper-case hex digits, ETX and then the
  // tail character.
  EXPECT_EQ(RequestFrame(kChargePoint, 0xF0, "004020"), STX + "80FDF00040208E7A" + ETX + TAIL);
  EXPECT_EQ(FrameChecksum("80FDEB"), 0x790D);
  EXPECT_EQ(RequestFrame(kChargePoint, 0xEB, ""), STX + "80FDEB790D" + ETX + TAIL);
  // For a frame with no fields, 13 = 1 STX + 6 body + 4 checksum + 1 ETX + 1 tail.
  EXPECT_EQ(RequestFrame(kChargePoint, 0xEB, "").size(), 13u) << "a frame without fields";
  EXPECT_EQ(FrameChecksum("80FDFB0C"), 0xED7D);
  // A reply header has the first two byte pairs of the request swapped: 80FD becomes FD80.
  EXPECT_EQ(ReplyHeader(kChargePoint, 0xF0, "004020"), "FD80F0004020");
}

TEST(Frame, FlagFramesOfTheFirmwareTables) {
  const std::pair<const char*, const char*> flags[] = {
      {"8070E1", "457B"}, {"8070E3", "4779"}, {"8070E4AA00", "2A7E"}, {"BC80E5", "6779"},
      {"BC80E080", "CA74"}, {"FD80ED11", "DD0B"}, {"FD80ED10", "DC0A"},
  };
  // CompleteFrame appends the checksum and ETX but no tail, unlike RequestFrame.
  for (const auto& [body, check] : flags) EXPECT_EQ(CompleteFrame(body), STX + body + check + ETX) << body;
}

struct CheckCase {
  const char* name;
  std::string text;
  bool valid;
};

// Only the text up to the first ETX is checked, so anything after it, even a second frame or
// padding, is ignored.
TEST(CheckFrame, ValidatesTheFirstFrameOnly) {
  const std::string good = STX + "FD80EB0424000017" + "XXXX" + ETX;
  const std::string reply = CompleteFrame("FD80EB04240000171A");
  // The first character is skipped without being compared to STX. An extra leading character
  // therefore shifts the body, and the checksum then fails. An empty body has checksum 0000. Fewer
  // than four characters before ETX is invalid.
  const CheckCase cases[] = {
      {"complete reply", reply, true},
      {"reply with tail and padding", reply + TAIL + std::string(20, '\0'), true},
      {"lower-case checksum digits", STX + "80FDF0004020" + "8e7a" + ETX, true},
      {"wrong checksum", STX + "80FDF0004020" + "8E7B" + ETX, false},
      {"no ETX", STX + "80FDF00040208E7A", false},
      {"character before STX", "X" + reply, false},
      {"second frame after the first", reply + CompleteFrame("FD80F1") + TAIL, true},
      {"bad first frame, good second", STX + "FD80EB0000" + ETX + reply, false},
      {"non-hex checksum", good, false},
      {"empty", "", false},
      {"only ETX", ETX, false},
      {"ETX too early for a checksum", STX + "12" + ETX, false},
      {"empty body, zero checksum", STX + "0000" + ETX, true},
      {"STX not examined", "Z" + reply.substr(1), true},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckFrame(c.text), c.valid) << c.name;
}

TEST(TrimFrame, KeepsStxToLastEtx) {
  // Trimming keeps everything from the first STX through the last ETX. Without an ETX after an STX
  // the result is empty.
  const std::pair<std::string, std::string> cases[] = {
      {CompleteFrame("FD80EB") + TAIL + std::string(40, '\0'), CompleteFrame("FD80EB")},
      {"ab" + CompleteFrame("FD80EB"), CompleteFrame("FD80EB")},
      {CompleteFrame("FD80EB") + TAIL + CompleteFrame("FD80F1"), CompleteFrame("FD80EB") + TAIL + CompleteFrame("FD80F1")},
      {"no frame at all", ""},
      {ETX + STX + "abc", ""},
      {"", ""},
  };
  // Each pair is taken by value, so TrimFrame works on a copy and the const table stays unchanged.
  for (auto [in, expected] : cases) {
    TrimFrame(in);
    EXPECT_EQ(in, expected);
  }
}

TEST(FrameData, FromPositionEight) {
  // The data is the body after STX and the six-character header, up to the four checksum digits.
  EXPECT_EQ(FrameData(CompleteFrame("FD80EB04240000171A")), "04240000171A");
  EXPECT_EQ(FrameData(CompleteFrame("FD80FB")), "");
  EXPECT_EQ(FrameData(STX + "12" + ETX), "") << "too short to hold data";
}

TEST(MatchesHeader, PrefixIsCaseSensitive) {
  const std::string reply = CompleteFrame("FD80F000402000112233");
  // The header is compared as a prefix of the frame after STX.
  EXPECT_TRUE(MatchesHeader(reply, "FD80F0004020"));
  EXPECT_TRUE(MatchesHeader(reply, "FD80F0")) << "fields after the header are not compared";
  EXPECT_FALSE(MatchesHeader(reply, "FD80F0004021"));
  EXPECT_FALSE(MatchesHeader(CompleteFrame("fd80f0004020"), "FD80F0004020"));
  EXPECT_TRUE(MatchesHeader(reply, "")) << "an empty header matches every frame";
  EXPECT_TRUE(MatchesHeader("", ""));
  // A frame shorter than the header does not match.
  EXPECT_FALSE(MatchesHeader(STX + "FD8", "FD80F0"));
}

}  // namespace
}  // namespace kelvane::frame
