// The connector records: the connector table per generation, and the
// ChargeBox configuration text against both of the box's forms.  Expected
// values are worked by hand from the field positions.
#include <gtest/gtest.h>

#include "core/conlayout.h"

namespace kelvane::conlayout {
namespace {

// One case per ChargePoint version, holding what ConTableFor must report for that version's
// connector table. The table holds 21 entries, so each expected length is 21 × entryLength: 21 ×
// 14 = 294, 21 × 48 = 1008 and 21 × 256 = 5376.
struct TableCase {
  int version;
  std::uint32_t address, entryLength, length;
  std::int64_t entry2;  // address of entry 2
  // In the first generation the version sits at byte 0 and the serial at byte 2 of an entry; from
  // version 256 the serial comes first at 0 and the version follows at 4.
  std::uint32_t versionAt, serialAt, keptPrefix;
};

TEST(ConTable, LayoutPerGeneration) {
  // The cases pair the two ends of each generation: 0 and 255, 256 and 1023, 1024 and 0x430. A
  // boundary moved by one version fails one case of its pair.
  const TableCase cases[] = {
      {0, 140, 14, 294, 168, 0, 2, 7},           {255, 140, 14, 294, 168, 0, 2, 7},
      {256, 1024, 48, 1008, 1120, 4, 0, 7},      {1023, 1024, 48, 1008, 1120, 4, 0, 7},
      {1024, 3328, 256, 5376, 3840, 4, 0, 8},    {0x430, 3328, 256, 5376, 3840, 4, 0, 8},
  };
  for (const TableCase& c : cases) {
    const ConTable& t = ConTableFor(c.version);
    EXPECT_EQ(t.address, c.address) << c.version;
    EXPECT_EQ(t.entryLength, c.entryLength) << c.version;
    EXPECT_EQ(t.Length(), c.length) << c.version;
    // Every expected entry2 equals address + 2 × entryLength: 140 + 28 = 168, 1024 + 96 = 1120 and
    // 3328 + 512 = 3840.
    EXPECT_EQ(t.EntryAddress(2), c.entry2) << c.version;
    EXPECT_EQ(t.versionAt, c.versionAt) << c.version;
    EXPECT_EQ(t.serialAt, c.serialAt) << c.version;
    EXPECT_EQ(t.keptPrefix, c.keptPrefix) << c.version;
  }
}

// The simulated box on address 1 (the worked example of conlayout.h).
const std::string kAnswer = "0000003C0000012C0000003C0100000100014100010000000000010100" "00011E060103E801000000000000";
// The same box as kAnswer in its 72-character record form. Its first eight characters hold 0x258 =
// 600 tenths where the answer holds 0x3C = 60 whole units.
const std::string kRecord = "000002580000012C0000003C0100000100014100010000000000010100" "00011E060103E8";
const std::string kText = "41010000010001000100000000000101000000003C0000012C" "0000003C00011E060103E801000000000000";

// Every position a different character, so that a piece taken from the
// wrong place shows.
const std::string kDistinctAnswer =
    R"(!"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuv)";
// Traced by character: text 1-2 are answer 37-38, 3-4 are 25-26, 5-14 are 27-36, 15-34 are 39-58,
// 35-38 are zeros, 39-58 are answer 5-24 and 59-86 are 59-86. Answer characters 1-4 appear nowhere
// in the text.
const std::string kTextOfDistinctAnswer =
    R"(EF9:;<=>?@ABCDGHIJKLMNOPQRSTUVWXYZ0000%&'()*+,-./012345678[\]^_`abcdefghijklmnopqrstuv)";
// Record bytes 00, 01, ... 23; 0x00010203 tenths are 6605 = 0x19CD.
const std::string kDistinctRecord = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223";
// Text characters 35-42 carry record bytes 0-3 divided by ten, as 000019CD. The text stops at 72
// characters, the length of the record.
const std::string kTextOfDistinctRecord = "120C0D0E0F1011131415161718191A1B1C000019CD0405060708090A0B1D1E1F20212223";

// A conversion that yields nothing stops the whole test at the ASSERT_TRUE, so the empty optional
// is never dereferenced.
TEST(ConText, FromEitherFormOfTheBox) {
  const std::tuple<const char*, std::optional<std::string>, std::string> cases[] = {
      {"worked answer", ConTextFromAnswer(kAnswer), kText},
      {"worked record", ConTextFromRecord(kRecord), kText.substr(0, 72)},
      {"answer, every character different", ConTextFromAnswer(kDistinctAnswer), kTextOfDistinctAnswer},
      {"record, every byte different", ConTextFromRecord(kDistinctRecord), kTextOfDistinctRecord},
      {"answer with more characters", ConTextFromAnswer(kAnswer + "FFFF"), kText},
  };
  for (const auto& [name, got, expected] : cases) {
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, expected) << name;
  }
  // One character short of the 86-character answer gives no text at all, not a partial one. The
  // record below is likewise one short of its 72 characters.
  EXPECT_FALSE(ConTextFromAnswer(kAnswer.substr(0, 85)));
  EXPECT_FALSE(ConTextFromRecord(kRecord.substr(0, 71)));
  EXPECT_FALSE(ConTextFromAnswer(""));
}

TEST(ConText, TheBoxSideIsTheInverse) {
  EXPECT_EQ(RecordFromConText(kText), kRecord) << "60 in the text, 600 tenths in the record";
  EXPECT_EQ(AnswerFromConText(kText, ""), kAnswer);
  // With kDistinctAnswer as the previous answer, its characters 1-4 fill the places the text does
  // not hold, so the whole answer comes back unchanged.
  EXPECT_EQ(AnswerFromConText(kTextOfDistinctAnswer, kDistinctAnswer), kDistinctAnswer);
  // Answer positions 1-4 are not in the text: the box keeps its own.
  const std::string previous = "ABCD" + std::string(82, '9');
  EXPECT_EQ(AnswerFromConText(kText, previous), "ABCD" + kAnswer.substr(4));
  // A text from the record carries no positions 73-86 either.
  EXPECT_EQ(AnswerFromConText(kText.substr(0, 72), previous), "ABCD" + kAnswer.substr(4, 68) + std::string(14, '9'));
  // Tenths are whole units in the text: 0x259 tenths read as 0x3C, written back as 0x258.
  EXPECT_EQ(RecordFromConText(*ConTextFromRecord("00000259" + kRecord.substr(8))), kRecord);
}

TEST(ConFields, PlacesAreInTextOrderAndTakeTheirCharacters) {
  std::size_t previousEnd = 0;
  for (const ConFieldPlace& p : kConFields) {
    // Places are 1-based and inclusive: PulsesPerKwh at 69 with width 4 ends at 72, and the next
    // field must start above that. Starting previousEnd at 0 lets the first field sit at 1.
    EXPECT_GT(p.at, previousEnd) << "fields in text order, not overlapping, at " << p.at;
    previousEnd = p.at + p.width - 1;
    EXPECT_LE(previousEnd, kConTextLength);
    // PlaceOf must return the very entry of kConFields, compared by address, so each field has
    // exactly one place.
    EXPECT_EQ(&PlaceOf(p.field), &p);
  }
  // Each case gives a field, the characters of kTextOfDistinctAnswer it must take, and the
  // fromVersion its place must carry.
  const std::tuple<ConField, const char*, int> cases[] = {
      {ConField::LightIntensity, "EF", 0},          {ConField::Relay, "9:", 0},
      {ConField::DefaultChargingDelay, "MNOPQRST", 0}, {ConField::ProtectionRelay, "UV", 257},
      {ConField::AutoStart, "WX", 0},               {ConField::ConnectionTimeOut, "%&'(", 0},
      {ConField::StatusBInterval, ")*+,-./0", 0},   {ConField::AutoStop, "[\\", 0},
      {ConField::Ccid, "]^", 279},                  {ConField::PulsesPerKwh, "efgh", 281},
      {ConField::ServicePort, "ij", 291},           {ConField::VerifyByte40, "qr", 0},
      {ConField::VerifyByte42, "uv", 0},
  };
  for (const auto& [field, chars, from] : cases) {
    EXPECT_EQ(FieldOf(kTextOfDistinctAnswer, field), chars) << static_cast<int>(field);
    EXPECT_EQ(PlaceOf(field).fromVersion, from) << static_cast<int>(field);
  }
  // ServicePort lies beyond character 72, so a record-sized text yields an empty field.
  EXPECT_EQ(FieldOf(kTextOfDistinctRecord, ConField::ServicePort), "") << "not in a 72-character text";
}

TEST(ConFields, SetFieldRefusesWhatDoesNotFit) {
  std::string text(kConTextLength, '0');
  // SetField accepts only a value exactly as wide as the field. Here "03E8" fills characters
  // 69-72, which is the 0-based substr(68, 4).
  EXPECT_TRUE(SetField(text, ConField::PulsesPerKwh, "03E8"));
  EXPECT_EQ(text.substr(68, 4), "03E8");
  // Three characters for a four-character field are refused, and so are three characters for the
  // two-character LightIntensity.
  EXPECT_FALSE(SetField(text, ConField::PulsesPerKwh, "3E8"));
  EXPECT_FALSE(SetField(text, ConField::LightIntensity, "123"));
  std::string shortText(72, '0');
  // A field past the end of a 72-character text is refused, and the text is left as it was.
  EXPECT_FALSE(SetField(shortText, ConField::ServicePort, "01"));
  EXPECT_EQ(shortText, std::string(72, '0'));
  // Both refused calls left the text untouched around the accepted PulsesPerKwh value.
  EXPECT_EQ(text, std::string(68, '0') + "03E8" + std::string(14, '0'));
}

}  // namespace
}  // namespace kelvane::conlayout
