// The hex and check codecs, with the worked values of the station documents.
#include <gtest/gtest.h>

#include "core/addressrange.h"
#include "core/conversie.h"

namespace kelvane {
namespace {

// One row of the IntToHexWidth table; the code is one less than the number of digits printed, so
// code 3 prints four digits and code 15 prints sixteen.
struct IntToHexCase {
  std::int64_t value;
  std::uint8_t code;
  const char* expected;
};

// The value is cut to its low code + 1 digits and padded with zeros on the left. For example,
// 0x12345 at code 3 keeps 2345, and -1 at code 1 gives FF from its two's-complement bits.
TEST(IntToHexWidth, ReducesToWidthAndPads) {
  const IntToHexCase cases[] = {
      {-1, 1, "FF"},
      {0x12345, 3, "2345"},
      {255, 7, "000000FF"},
      {0, 0, "0"},
      {0x1F, 0, "F"},
      {253, 1, "FD"},
      {0x1000C, 7, "0001000C"},
      {0x12345678, 5, "345678"},
      {0x1234567, 6, "1234567"},
      {-1, 15, "FFFFFFFFFFFFFFFF"},
      {0x123456789ABCDEF0, 15, "123456789ABCDEF0"},
      {0xABCDEF, 7, "00ABCDEF"},
  };
  // int(c.code) makes the stream print the code as a number rather than as a character.
  for (const auto& c : cases)
    EXPECT_EQ(IntToHexWidth(c.value, c.code), c.expected) << c.value << " code " << int(c.code);
}

// Any character that is not a hex digit, a sign or a 0x prefix included, makes the whole text read
// as 0. Upper and lower case read alike, and an empty text also gives 0.
TEST(HexToInt, ReadsDigitsOrGivesZero) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"", 0},          {"00FF", 255}, {"ff", 255}, {"1G", 0}, {"G1", 0},
      {"-1", 0},        {"0x10", 0},   {"ED7D", 0xED7D},
      {"FFFFFFFFFFFFFFFF", -1},
      {"1FFFFFFFFFFFFFFFF", -1},  // more than 16 digits keep the low 64 bits
      {"7fffffff", 0x7FFFFFFF},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HexToInt(std::string_view(text)), expected) << text;
  // The char16_t overload reads the same digits.
  EXPECT_EQ(HexToInt(std::u16string_view(u"0400")), 0x400);
  EXPECT_EQ(HexToInt(std::u16string_view(u"\u0131")), 0) << "a wide character is no digit";
}

// Each pair of digits becomes one character, or each group of four when the second argument is
// true. A pair that is not hex gives a NUL character, while a length that is not a multiple of the
// group throws SilentAbort.
TEST(HexTextToStr, DecodesPairsAndAbortsOnOddLength) {
  EXPECT_EQ(HexTextToStr("4142"), u"AB");
  EXPECT_EQ(HexTextToStr(""), u"");
  EXPECT_EQ(HexTextToStr("41ZZ"), std::u16string(u"A") + u'\0');
  EXPECT_EQ(HexTextToStr("00410042", true), u"AB");
  EXPECT_THROW(HexTextToStr("414"), SilentAbort);
  EXPECT_THROW(HexTextToStr("004100", true), SilentAbort);
}

// Codes up to 0xFF print as two digits, so NUL prints as 00. Larger codes print in as many digits
// as they need, without padding, unless true asks for four digits per character.
TEST(StrToHexText, PrintsEachCharacter) {
  EXPECT_EQ(StrToHexText(u"AB"), "4142");
  EXPECT_EQ(StrToHexText(u"AB", true), "00410042");
  EXPECT_EQ(StrToHexText(std::u16string(u"A\0", 2)), "4100");
  EXPECT_EQ(StrToHexText(u"\u0141"), "141") << "a code above 0xFF takes the digits it needs";
  EXPECT_EQ(StrToHexText(u"\u20AC"), "20AC");
}

// The round trip is checked only for the 256 codes that print as exactly two digits, since larger
// codes do not split back into pairs.
TEST(HexTextToStr, RoundTripsStrToHexText) {
  std::u16string all;
  for (char16_t c = 0; c < 256; ++c) all.push_back(c);
  EXPECT_EQ(HexTextToStr(StrToHexText(all)), all);
}

// CharsToHex and HexToChars work on char16_t text. A trailing odd digit is dropped, and a pair
// that is not hex throws ConvertError, whose message quotes that pair with a $ in front.
TEST(CharsAndHex, KeyPressFilterHelpers) {
  EXPECT_EQ(CharsToHex(u"a"), u"61");
  EXPECT_EQ(CharsToHex(u"\u0141"), u"141");
  EXPECT_EQ(HexToChars(u"414"), u"A") << "an odd last character is ignored";
  EXPECT_EQ(HexToChars(u"6162"), u"ab");
  EXPECT_EQ(HexToChars(CharsToHex(u"z")), u"z");
  EXPECT_THROW(HexToChars(u"4Z"), ConvertError);
  try {
    HexToChars(u"41ZZ");
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'$ZZ' is not a valid integer value");
  }
}

// Swap16 reverses the two low bytes and ignores the rest. Swap32 reverses four bytes, so applying
// it twice gives the value back.
TEST(Swap, ReversesBytes) {
  EXPECT_EQ(Swap16(0x1234), 0x3412);
  EXPECT_EQ(Swap16(0xABCD1234), 0x3412) << "only the low 16 bits are used";
  EXPECT_EQ(Swap32(0x12345678), 0x78563412u);
  EXPECT_EQ(Swap32(Swap32(0xDEADBEEF)), 0xDEADBEEFu);
}

// Worked for abc: the sum 0x61 + 0x62 + 0x63 = 0x126 gives 26 for the high byte, and 0x61 ^ 0x62 ^
// 0x63 = 0x60 gives the low byte, so the result is 0x2660.
TEST(Checksum16, SumInHighByteXorInLowByte) {
  EXPECT_EQ(Checksum16(u"abc"), 0x2660);
  EXPECT_EQ(Checksum16(u"123456789"), 0xDD31);
  EXPECT_EQ(Checksum16(u""), 0);
  const std::u16string withNul(u"abc\0def", 7);
  EXPECT_EQ(Checksum16(withNul), Checksum16(u"abc")) << "the check ends at the first NUL";
  EXPECT_EQ(Checksum16(u"abcdef", 3), Checksum16(u"abc")) << "an explicit count";
  EXPECT_EQ(Checksum16(u"abc", 99), Checksum16(u"abc")) << "count beyond the text is cut";
  EXPECT_EQ(Checksum16(u"ab;cd", 0, u';'), Checksum16(u"ab;")) << "terminator included";
}

// One Crc16 row: the text, the polynomial constant and the expected value.
struct CrcCase {
  const char16_t* text;
  std::uint32_t poly;
  std::uint32_t expected;
};

// Both polynomials give 0 for an empty text; the other rows fix the values for two short texts.
TEST(Crc16, WorkedValuesOfBothPolynomials) {
  const CrcCase cases[] = {
      {u"abc", kCrcPolySections, 0x6C1B},
      {u"123456789", kCrcPolySections, 0x1450},
      {u"abc", kCrcPolyFiles, 0x00AE6325},
      {u"123456789", kCrcPolyFiles, 0x0318E533},
      {u"", kCrcPolySections, 0},
      {u"", kCrcPolyFiles, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc16(c.text, 0, c.poly), c.expected) << std::hex << c.poly;
}

// Only the low byte of each character enters the CRC, so U+0141 counts as 0x41, the code of A.
TEST(Crc16, OnlyTheLowByteOfACharacterCounts) {
  EXPECT_EQ(Crc16(u"\u0141", 0, kCrcPolySections), Crc16(u"A", 0, kCrcPolySections));
  EXPECT_LT(Crc16(u"any text at all", 0, kCrcPolySections), 0x8000u) << "at most 15 significant bits";
  EXPECT_LT(Crc16(u"any text at all", 0, kCrcPolyFiles), 0x04000000u) << "at most 26 significant bits";
}

// The ranges the memory commands can name: every byte below the reach of
// the width, computed without wrapping.
TEST(AddressRange, WithinReachOfEachWidth) {
  // One range, with whether it fits the 16-bit and the 32-bit commands.
  struct Case {
    std::uint64_t first, length;
    bool bits16, bits32;
  };
  // 0xFFFFFFCD + 55 = 0x100000004, so that range's last byte lies past the 32-bit space. The last
  // two rows would overflow first + length, so the check must hold without that sum wrapping.
  const Case cases[] = {
      {0, 0x10000, true, true},                    // all of the 16-bit space
      {0xFFFF, 1, true, true},                     // its last byte
      {0xFFFF, 2, false, true},                    // one past it
      {0x10000, 4, false, true},                   // 0x10000 would travel as 0000
      {0x10000, 0, false, true},                   // an empty range counts where it starts
      {0xFFFFFFFC, 4, false, true},                // the last bytes of the 32-bit space
      {0xFFFFFFCD, 55, false, false},              // ends at 0x100000003
      {0x100000000, 0, false, false},
      {0, UINT64_MAX, false, false},               // no wrap of first + length
      {UINT64_MAX, UINT64_MAX, false, false},
  };
  for (const Case& c : cases) {
    const AddressRange r{c.first, c.length};
    EXPECT_EQ(WithinReach(r, AddressWidth::Bits16), c.bits16) << RangeText(r);
    EXPECT_EQ(WithinReach(r, AddressWidth::Bits32), c.bits32) << RangeText(r);
  }
}

// The text gives the first and last byte, a single address for one byte and (empty) for length 0.
// At UINT64_MAX the last byte shows as the first rather than wrapping.
TEST(AddressRange, TextNamesFirstAndLastByte) {
  EXPECT_EQ(RangeText({0x10000, 4}), "0x10000..0x10003");
  EXPECT_EQ(RangeText({0x40, 1}), "0x40");
  EXPECT_EQ(RangeText({0x40, 0}), "0x40 (empty)");
  EXPECT_EQ(RangeText({UINT64_MAX, 2}), "0xFFFFFFFFFFFFFFFF..0xFFFFFFFFFFFFFFFF");
  // EepromWidth gives 16-bit commands for 255 and 32-bit ones for 256.
  EXPECT_EQ(EepromWidth(255), AddressWidth::Bits16);
  EXPECT_EQ(EepromWidth(256), AddressWidth::Bits32);
}

}  // namespace
}  // namespace kelvane
