// Conversie: the hex and check codecs of the station link.
//
// Every field of a station frame is printed with IntToHexWidth and read back
// with HexToInt; configuration files, firmware images and network presets are
// sealed with Checksum16 and Crc16.  All functions are pure.
//
// Texts the user sees or that are stored are 16-bit texts (std::u16string):
// a character's code is its 16-bit code.  Hex text is plain ASCII and is kept
// as std::string, because it is what travels on the wire.
//
// Worked values (inputs are characters, results hex):
//   Checksum16("abc")            = 2660   (sum 0x126 -> 26, xor 0x60)
//   Checksum16("123456789")      = DD31
//   Crc16("abc", 0x8005)         = 6C1B
//   Crc16("123456789", 0x8005)   = 1450
//   Crc16("abc", 0x04C11DB7)     = 00AE6325
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/silentabort.h"

namespace kelvane {

// The conversion error HexToChars raises for a pair that is no hex number.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Width codes of IntToHexWidth (code + 1 digits).
inline constexpr std::uint8_t kHex2 = 1;  // bytes, unit addresses, command codes, lengths
inline constexpr std::uint8_t kHex4 = 3;  // 16-bit addresses, checksums, 16-bit values
inline constexpr std::uint8_t kHex6 = 5;
inline constexpr std::uint8_t kHex7 = 6;
inline constexpr std::uint8_t kHex8 = 7;  // 32-bit addresses and values

// Polynomials of Crc16.
inline constexpr std::uint32_t kCrcPolySections = 0x8005;      // configuration file sections
inline constexpr std::uint32_t kCrcPolyFiles = 0x04C11DB7;     // firmware images, network presets

// The value reduced to its low 4 x (code + 1) bits, printed upper case with
// exactly code + 1 digits.  Code 15 prints a negative value as its 64-bit
// two's complement.
std::string IntToHexWidth(std::int64_t value, std::uint8_t code);

// Each character code as "%2.2X" (or "%4.4X" when wide), joined.  A code
// above 0xFF takes as many digits as it needs in the 2-digit form.
std::string StrToHexText(std::u16string_view text, bool wide = false);

// Left to right, result = result * 16 + digit, kept to 64 bits.  The first
// character that is no hex digit makes the whole result 0.  Empty text: 0.
std::int64_t HexToInt(std::string_view hex);
std::int64_t HexToInt(std::u16string_view hex);

// Groups of 2 (4 when wide) hex digits, each one character.  A group with a
// non-hex character becomes character 0.  A length that is no multiple of
// the group width raises SilentAbort.
std::u16string HexTextToStr(std::string_view hex, bool wide = false);

// Each character code as at least 2 upper-case hex digits, joined.
std::u16string CharsToHex(std::u16string_view text);

// Complete pairs from the left (an odd last character is ignored), each one
// character.  A pair that is no hex number raises ConvertError.
std::u16string HexToChars(std::u16string_view hex);

std::uint16_t Swap16(std::uint32_t value);
std::uint32_t Swap32(std::uint32_t value);

// Sum/xor check: high byte the sum of the codes mod 256, low byte their
// exclusive or, over the first count characters (count 0: up to and
// including the first terminator, or the whole text).
std::uint16_t Checksum16(std::u16string_view text, std::int32_t count = 0, char16_t terminator = 0);

// Remainder of (text as a bit string) * x^32 divided by the polynomial, used
// unchanged: no reflection, no initial value, no final xor, no implicit top
// term.  Only the low 8 bits of each character take part.
std::uint32_t Crc16(std::u16string_view text, std::int32_t count, std::uint32_t polynomial);

// Byte text <-> 16-bit text, one character per byte (codes 0..255).
std::u16string Widen(std::string_view bytes);
std::string Narrow(std::u16string_view text);  // low byte of each character

}  // namespace kelvane
