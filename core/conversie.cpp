/*
 * Hex and check codecs for the station link, built on two shared helpers: HexDigitValue reads one
 * digit and HexAtLeast prints upper-case hex with zero padding. IntToHexWidth masks a value to its
 * width before printing. The parsers either turn a bad digit into 0 or throw, depending on the
 * function. Checksum16 and Crc16 each choose a character count first and then fold the characters
 * into their check value. Widen and Narrow move between bytes and 16-bit text one character per
 * byte.
 */
#include "core/conversie.h"

#include <cstdio>

namespace kelvane {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexDigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Upper-case hex of value with at least minDigits digits.
std::string HexAtLeast(std::uint64_t value, int minDigits) {
  std::string out;
  do {
    // Digits are made from the low nibble up and put in front; do-while makes 0 print as "0".
    out.insert(out.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(out.size()) < minDigits) out.insert(0, minDigits - out.size(), '0');
  return out;
}

template <typename CharT>
std::int64_t HexToIntImpl(std::basic_string_view<CharT> hex) {
  std::uint64_t result = 0;
  for (CharT c : hex) {
    // Goes through the unsigned type so that a byte above 0x7F keeps its own code instead of being
    // sign-extended.
    const int digit = HexDigitValue(static_cast<char32_t>(static_cast<std::make_unsigned_t<CharT>>(c)));
    if (digit < 0) return 0;
    // Unsigned arithmetic wraps, so more than 16 digits keep only the low 64 bits.
    result = result * 16 + static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::int64_t>(result);
}

}  // namespace

std::string IntToHexWidth(std::int64_t value, std::uint8_t code) {
  const int digits = code + 1;
  auto v = static_cast<std::uint64_t>(value);
  // For example, -1 with code 3 is masked to 0xFFFF and gives "FFFF". Code 15 skips the mask
  // because a 64-bit shift is undefined.
  if (code < 15) v &= (std::uint64_t{1} << (4 * digits)) - 1;
  return HexAtLeast(v, digits);
}

std::string StrToHexText(std::u16string_view text, bool wide) {
  std::string out;
  out.reserve(text.size() * (wide ? 4 : 2));
  for (char16_t c : text) out += HexAtLeast(c, wide ? 4 : 2);
  return out;
}

std::int64_t HexToInt(std::string_view hex) { return HexToIntImpl(hex); }
std::int64_t HexToInt(std::u16string_view hex) { return HexToIntImpl(hex); }

std::u16string HexTextToStr(std::string_view hex, bool wide) {
  const std::size_t group = wide ? 4 : 2;
  // SilentAbort is thrown before any output is built.
  if (hex.size() % group != 0) throw SilentAbort{};
  std::u16string out;
  out.reserve(hex.size() / group);
  for (std::size_t i = 0; i < hex.size(); i += group)
    out.push_back(static_cast<char16_t>(HexToInt(hex.substr(i, group))));
  return out;
}

std::u16string CharsToHex(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    for (char d : HexAtLeast(c, 2)) out.push_back(static_cast<char16_t>(d));
  return out;
}

std::u16string HexToChars(std::u16string_view hex) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]);
    const int lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      std::string pair = "$";
      // The message shows the offending pair narrowed to bytes, prefixed by "$".
      pair += Narrow(hex.substr(i, 2));
      throw ConvertError("'" + pair + "' is not a valid integer value");
    }
    out.push_back(static_cast<char16_t>(hi * 16 + lo));
  }
  return out;
}

std::uint16_t Swap16(std::uint32_t value) {
  return static_cast<std::uint16_t>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF));
}

std::uint32_t Swap32(std::uint32_t value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

std::uint16_t Checksum16(std::u16string_view text, std::int32_t count, char16_t terminator) {
  // A negative count counts as 0, so it falls through to the terminator search.
  std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  if (n > text.size()) n = text.size();
  if (n == 0) {
    const std::size_t pos = text.find(terminator);
    n = pos == std::u16string_view::npos ? text.size() : pos + 1;
  }
  std::uint32_t sum = 0;
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += text[i];
    x ^= text[i];
  }
  return static_cast<std::uint16_t>(((sum % 256) * 256 + x) % 65536);
}

std::uint32_t Crc16(std::u16string_view text, std::int32_t count, std::uint32_t polynomial) {
  // The highest set bit of the polynomial, bit 0 not counted.
  std::uint32_t top = 1;
  for (std::uint32_t rest = polynomial & ~std::uint32_t{1}; rest != 0;) {
    top <<= 1;
    rest &= ~top;
  }
  // Unlike Checksum16, a count of zero or less means the whole text, with no terminator search.
  std::size_t n = count <= 0 ? text.size() : static_cast<std::size_t>(count);
  if (n > text.size()) n = text.size();

  std::uint32_t r = 0;
  auto shiftIn = [&](std::uint32_t bit) {
    r = (r << 1) | bit;
    if ((r & top) != 0) r ^= polynomial;
  };
  for (std::size_t i = 0; i < n; ++i)
    for (int b = 7; b >= 0; --b) shiftIn((text[i] >> b) & 1u);
  // Shifting in 32 zero bits is the multiplication by x^32.
  for (int i = 0; i < 32; ++i) shiftIn(0);
  return r;
}

std::u16string Widen(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  // Passing through unsigned char keeps byte 0xE9 as code 0xE9 rather than a sign-extended value.
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

std::string Narrow(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  return out;
}

}  // namespace kelvane
