// Firmware image files: the checks, the kind of update, the lines, the
// connector table entries and the ChargeBox progress scale.  The image
// files come from tests/data/regenerate-firmware.sh, sealed by the
// independent tools/seal_firmware.py; images built here are sealed with the
// core's check functions directly, not with the code under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/conversie.h"
#include "pages/update/updaterecord.h"
#include "test_util.h"

namespace kelvane {
namespace {

using namespace update;

// Reads a file from the test data folder whole; the cases below index into it by position, so it
// must be the exact bytes on disk.
std::string Image(const char* name) { return test::ReadBytes(test::DataFile(name)); }

// Header and lines of an image whose checks hold; `length` replaces the
// body's length in the header when given (the other checks still hold).
std::string Sealed(const std::vector<std::string>& lines, const std::string& fields, long long length = -1) {
  // The body is every line with CR LF appended, the last line included, just as the checked text
  // always ends.
  std::string tail;
  for (const std::string& l : lines) tail += l + "\r\n";
  // The length covers the 8 length digits, the fields, the header's CR LF and the body, but not
  // the 4 check digits and 8 CRC digits before them. For {"AB"} and "04310124" it is 8 + 8 + 2 + 4
  // = 22, the 00000016 of the worked example below.
  const long long real = 8 + static_cast<long long>(fields.size()) + 2 + static_cast<long long>(tail.size());
  const std::string head13 = IntToHexWidth(length < 0 ? real : length, kHex8) + fields;
  // The CRC runs over the length, the fields, the header's line end and the whole body, so a
  // change to any later line breaks it. It is written as 8 hex digits.
  const std::string crc = IntToHexWidth(Crc16(Widen(head13 + "\r\n" + tail), 0, 0x04C11DB7), kHex8);
  // The 4-digit checksum covers the CRC digits and the rest of the header, but not itself, and it
  // goes first. The header line's CR LF follows the fields.
  return IntToHexWidth(Checksum16(Widen(crc + head13)), kHex4) + crc + head13 + "\r\n" + tail;
}

// Each good file must pass for its own module, give the ChargePoint and ChargeBox versions from
// its header, and hand back a text that ends in CR LF.
TEST(UpdateImage, GoodFilesOfEveryKind) {
  struct Case {
    const char* file;
    int module;
    int cp, cb;
  };
  // A version of 0 means the file carries none for that unit.
  const Case cases[] = {
      {"fw-c-0431.amq", kModuleClassC, 0x0431, 0x0124},
      {"fw-c-0431-lf.amq", kModuleClassC, 0x0431, 0x0124},     // values of the CR LF text
      {"fw-c-0431-lower.amq", kModuleClassC, 0x0431, 0x0124},  // check digits in lower case
      {"fw-c-cbonly.amq", kModuleClassC, 0, 0x0125},
      {"fw-b-0141.amq", kModuleClassB, 0x0141, 0x0124},
      {"chargepoint_v00F1.amq", kModuleChargePoint, 0x00F1, 0},  // "CHAR" at 25-28 is no version
      {"chargebox_v0061.amq", kModuleChargeBox, 0, 0x0061},      // the version at 21-24 is the ChargeBox's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ImageCheck image = CheckImage(Image(c.file), c.module);
    EXPECT_EQ(image.status, ImageStatus::Good);
    EXPECT_EQ(image.versionCP, c.cp);
    EXPECT_EQ(image.versionCB, c.cb);
    // This holds for the LF and lower-case files as well, because the text handed on is rebuilt
    // from the lines rather than being the bytes read.
    EXPECT_EQ(image.text.substr(image.text.size() - 2), "\r\n");
  }
  // The LF file is transferred as the CR LF text its values were made on.
  EXPECT_EQ(CheckImage(Image("fw-c-0431-lf.amq"), kModuleClassC).text, Image("fw-c-0431.amq"));
  // 10000 bytes is the size the transfer test splits into 227 frames of 44 characters and one of
  // 12.
  EXPECT_EQ(Image("fw-c-0431.amq").size(), 10000u);
}

TEST(UpdateImage, EveryBrokenCheckRefusesTheFile) {
  const std::string good = Image("fw-c-0431.amq");
  // Takes a 1-based position. Each caller picks a replacement that differs from the character
  // already there, so the file really changes.
  auto changed = [&](std::size_t position, char c) {
    std::string s = good;
    s[position - 1] = c;
    return s;
  };
  // find gives the index of the first CR, so position +10 is index +9: the eighth character of the
  // second line, past the header.
  const std::size_t inSecondLine = good.find("\r\n") + 10;
  // A body for sealed images. With "04310124" the real length is 8 + 8 + 2 + 15 + 6 = 39, so the
  // 0x40 below is wrong while the CRC and checksum still hold.
  const std::vector<std::string> lines = {":10000000AABB", ";end"};
  struct Case {
    const char* name;
    std::string bytes;
    int module;
    ImageStatus expected;
  };
  // Only the empty file is NoFile. A missing final line end is rebuilt and passes. NUL and ETX are
  // refused even when every check value matches.
  const Case cases[] = {
      {"empty file", "", kModuleClassC, ImageStatus::NoFile},
      {"first check value alone", changed(1, good[0] == 'D' ? 'E' : 'D'), kModuleClassC, ImageStatus::WrongFile},
      {"an image check digit", changed(6, good[5] == '0' ? '1' : '0'), kModuleClassC, ImageStatus::WrongFile},
      {"the ChargePoint version", changed(24, '2'), kModuleClassC, ImageStatus::WrongFile},
      {"a character of a later line", changed(inSecondLine, good[inSecondLine - 1] == 'A' ? 'B' : 'A'),
       kModuleClassC, ImageStatus::WrongFile},
      {"the last line end missing: rebuilt", good.substr(0, good.size() - 2), kModuleClassC, ImageStatus::Good},
      {"sealed, but with the wrong length", Sealed(lines, "04310124", 0x40), kModuleClassC, ImageStatus::WrongFile},
      {"sealed with the right length", Sealed(lines, "04310124"), kModuleClassC, ImageStatus::Good},
      {"a header too short for its check values", "0000\r\n", kModuleClassC, ImageStatus::WrongFile},
      {"a line of nothing", "\r\n", kModuleClassC, ImageStatus::WrongFile},
      {"no version for either unit", Sealed(lines, "00000000"), kModuleClassC, ImageStatus::WrongFile},
      {"a NUL in the image", Sealed({std::string("AB\0CD", 5)}, "04310124"), kModuleClassC, ImageStatus::WrongFile},
      {"an ETX in the image", Sealed({"AB\x03" "CD"}, "04310124"), kModuleClassC, ImageStatus::WrongFile},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckImage(c.bytes, c.module).status, c.expected) << c.name;
}

TEST(UpdateImage, LargerThanTheErasedFlashIsRefused) {
  // Kind 2 erases 3 blocks of 64 KiB: an image that does not fit would be
  // written over flash nobody erased.
  const std::vector<std::string> block(3 * 0x10000 / 64, std::string(62, '0'));
  std::vector<std::string> more = block;
  more.push_back(std::string(62, '0'));
  // 3071 lines are 196544 bytes. With the 35-byte header (4 + 8 + 8 + 13 + 2) that makes 196579,
  // within the 196608 of three blocks.
  const std::string fits = Sealed(std::vector<std::string>(block.begin(), block.end() - 1), "0061CHARGEBOX");
  // 3073 lines are 196672 bytes, over three blocks before the header is even counted.
  const std::string tooLong = Sealed(more, "0061CHARGEBOX");
  ASSERT_LE(fits.size(), 3u * 0x10000);
  ASSERT_GT(tooLong.size(), 3u * 0x10000);
  EXPECT_EQ(CheckImage(fits, kModuleChargeBox).status, ImageStatus::Good);
  EXPECT_EQ(CheckImage(tooLong, kModuleChargeBox).status, ImageStatus::WrongFile);
  EXPECT_EQ(CheckImage(tooLong, kModuleClassC).status, ImageStatus::Good) << "128 blocks hold it";
}

TEST(UpdateImage, AHugeFileIsNotReadWhole) {
  test::TempDir dir;
  const std::filesystem::path huge = dir / "video.amq";
  test::WriteBytes(huge, "");
  std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);  // sparse: 3 GiB of nothing
  const std::optional<std::string> bytes = ReadImageFile(huge);
  ASSERT_TRUE(bytes);
  // Reading stops one byte past kLargestImage, enough for the check to see the file is too large
  // without holding 3 GiB.
  EXPECT_EQ(bytes->size(), kLargestImage + 1);
  EXPECT_EQ(CheckImage(*bytes, kModuleClassC).status, ImageStatus::WrongFile);
  // A file within the limit is read whole.
  EXPECT_EQ(ReadImageFile(test::DataFile("fw-c-0431.amq"))->size(), 10000u);
  // A missing file gives no value, unlike an empty file, which reads as an empty string and checks
  // as NoFile.
  EXPECT_FALSE(ReadImageFile(dir / "missing.amq"));
}

TEST(UpdateImage, SealedHeaderOfTheWorkedExample) {
  // The length field here is 00000016 = 22, as worked out for Sealed. SealHeader returns the
  // header without its CR LF.
  EXPECT_EQ(SealHeader({"AB"}, "04310124"), "D60001DC39930000001604310124");
  const std::vector<std::string> body = {":00000001FF", "X"};
  // The caller adds the header's CR LF itself and ends every body line, the last included, with CR
  // LF.
  const std::string file = SealHeader(body, "0141CHARGEPOINT") + "\r\n:00000001FF\r\nX\r\n";
  EXPECT_EQ(CheckImage(file, kModuleChargePoint).status, ImageStatus::Good);
  EXPECT_EQ(CheckImage(file, kModuleChargePoint).versionCP, 0x0141);
}

TEST(UpdateImage, LinesEndAtCrLfOrCrLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A line ends at CR LF, at a lone LF or at a lone CR; a final line end adds no empty line, and
  // empty input gives no lines. In "a\n\r\nb\r\r\n" the LF ends "a", the CR LF ends an empty line,
  // the CR ends "b", and the last CR LF ends another empty line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\r\nb\r\r\n", {"a", "", "b", ""}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageLines(c.bytes), c.lines) << c.bytes;
  }
  // Every line, the last and the empty ones included, gets CR LF.
  EXPECT_EQ(RebuiltText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(UpdateKind, ByTheChargePointsVersionAndBelow256ByTheHeader) {
  // 24 characters, so any name appended starts at position 25, where the header is read for
  // versions below 256.
  const std::string head = "0000000000000000000000F1";
  struct Case {
    int version;
    std::string header;
    int module;
  };
  // From 1024 up the result is class C, and from 256 to 1023 class B, whatever the header says.
  // Below 256 the name at position 25 decides, in upper case only. CHARGEBOX must run to the line
  // end, while CHARGEPOINT is read from its 11 positions alone.
  const Case cases[] = {
      {0x430, head + "CHARGEBOX", kModuleClassC},
      {1024, head, kModuleClassC},
      {1023, head, kModuleClassB},
      {256, head + "CHARGEPOINT", kModuleClassB},
      {255, head + "CHARGEPOINT", kModuleChargePoint},
      {255, head + "CHARGEPOINT v2", kModuleChargePoint},  // positions 25-35 only
      {0x10, head + "CHARGEBOX", kModuleChargeBox},
      {255, head + "CHARGEBOX2", kModuleNone},              // to the line end
      {255, head + "CHARGEBOX-G3", kModuleNone},
      {255, head + "chargepoint", kModuleNone},
      {255, head, kModuleNone},
      {255, "", kModuleNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseModule(c.version, c.header), c.module) << c.version << " " << c.header;
}

TEST(ConnectorTable, FieldsPresentOnlyAsDecimalDigits) {
  // Reply data: address 4, length 2, then the entry.
  struct Case {
    const char* name;
    std::string data;
    int module;
    std::uint32_t serial, version;
  };
  // Class B entries put the serial first; other modules put the version first. Digits come in byte
  // pairs from the low byte up, so "01400202" gives 0x02024001 and "2301" gives 0x0123. A field
  // with a digit above 9, an all-F entry, or a reply too short for the entry gives 0.
  const Case cases[] = {
      {"class B: serial, then version", "04300A" "01400202" "2301" "00000000", kModuleClassB, 0x02024001, 0x0123},
      {"older: version, then serial", "00A80A" "2301" "01400202" "0000000000", kModuleChargeBox, 0x02024001, 0x0123},
      {"class C reads as the older order", "00A80A" "1701" "03002410" "0000000000", kModuleClassC, 0x10240003,
       0x0117},
      {"a hex letter makes a field absent", "04300A" "0140020A" "F000" "00000000", kModuleClassB, 0, 0},
      {"erased entry", "04300A" "FFFFFFFF" "FFFF" "FFFFFFFF", kModuleClassB, 0, 0},
      {"empty entry", "04300A" "00000000" "0000" "00000000", kModuleClassB, 0, 0},
      {"a reply cut short", "04300A" "0140", kModuleClassB, 0, 0},
  };
  for (const Case& c : cases) {
    // The module picks which field order the entry is read in.
    const ConEntry e = DecodeConTableEntry(c.data, c.module);
    EXPECT_EQ(e.serial, c.serial) << c.name;
    EXPECT_EQ(e.version, c.version) << c.name;
  }
}

TEST(ChargeBoxScale, FromTheMarkedPartOrTheWholeImage) {
  const std::string marker = "#PART 00000002  CHARGEBOX";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int module;
    int total;
  };
  // For class B the total is the number of lines from the marker to the first later line starting
  // with ';', plus 4: a marker at 3 and ";cb" at 6 give 7. Other kinds count every line plus 3,
  // and class B without a marker gives 0.
  const Case cases[] = {
      {"marked part", {"h", "a", ";cp", marker, "b", "c", ";cb"}, kModuleClassB, 6 - 3 + 4},
      {"a ';' before the part does not count", {"h", ";x", marker, ";cb", "d"}, kModuleClassB, 3 - 2 + 4},
      {"no marked part", {"h", "a", ";cp", "b"}, kModuleClassB, 0},
      {"marker never closed", {"h", "a", marker, "b"}, kModuleClassB, 2},
      {"older kinds: every line", {"h", "a", marker, ";b"}, kModuleChargeBox, 4 + 3},
      {"class C: every line", {"h"}, kModuleClassC, 1 + 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ChargeBoxProgressTotal(c.lines, c.module), c.total) << c.name;
  // The test image: the marker at line 42, its closing line at 73.
  EXPECT_EQ(ChargeBoxProgressTotal(ImageLines(Image("fw-b-0141.amq")), kModuleClassB), 73 - 42 + 4);
  EXPECT_EQ(ChargeBoxProgressTotal(ImageLines(Image("fw-b-0141-nocb.amq")), kModuleClassB), 0);
}

TEST(UpdateTexts, TimesPercentagesAndFilters) {
  // Minutes are not folded into hours, so 3600 s shows as 60:00, and a negative count shows as
  // 00:00.
  const std::pair<int, std::u16string> times[] = {{0, u"00:00"}, {29, u"00:29"}, {89, u"01:29"},
                                                  {90, u"01:30"}, {3600, u"60:00"}, {-3, u"00:00"}};
  for (const auto& [seconds, text] : times) EXPECT_EQ(MinutesSeconds(seconds), text) << seconds;
  EXPECT_EQ(Percent(37), u"37 %");
  EXPECT_EQ(VersionText(0x431), u"0431");
  // From 256 up there is one filter for every .amq file; below 256 there are three, one per file
  // name pattern.
  EXPECT_EQ(FileFilter(256), u"Ampliq Firmware (*.amq)|*.amq");
  EXPECT_EQ(FileFilter(255),
            u"Ampliq G2 ChargePoint (*.amq)|chargepoint_v????.amq|Ampliq G2 ChargeBox (*.amq)|chargebox_v????.amq|"
            u"Ampliq G3 ChargeBox (*.amq)|chargeboxG3_v????.amq");
}

}  // namespace
}  // namespace kelvane
