// Text helpers every layer uses: the 8-bit code page of stored files,
// UTF-8 at the edges (command lines, terminals, the form boundary),
// comparisons without regard to case, and the parsing of numbers.
//
// Stored and user-visible texts are 16-bit texts (std::u16string); wire
// data and hex digits are byte texts (std::string).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Case-insensitive (ASCII and Latin-1 letters) equality of two texts.
bool SameText(std::u16string_view a, std::u16string_view b);
// The text with its letters folded as SameText compares them:
// SameText(a, b) exactly when CaseFolded(a) == CaseFolded(b).  For keys of
// hashed lookups.
std::u16string CaseFolded(std::u16string_view text);

// Windows-1252 <-> 16-bit text.  Characters that code page cannot hold are
// written as "?".
std::u16string DecodeCp1252(std::string_view bytes);
std::string EncodeCp1252(std::u16string_view text);
// True when EncodeCp1252 keeps every character.
bool FitsCp1252(std::u16string_view text);

// UTF-8 <-> 16-bit text.  Malformed UTF-8 gives U+FFFD per bad byte.
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// A file path as a 16-bit text, the same on every platform: Windows names
// files in UTF-16, Linux in bytes that are UTF-8 by convention (read as
// FromUtf8 reads them).
std::u16string PathText(const std::filesystem::path& path);
// The file a UTF-8 text names (a command-line argument): on Linux its bytes
// as they are, on Windows its characters.
std::filesystem::path PathFromUtf8(std::string_view text);

// Integer parsing as stored values are read: optional sign, decimal digits,
// or "$"/"0x" followed by hex digits.  Nothing else.
std::optional<long long> ParseInteger(std::u16string_view text);

// True when every character is a hex digit (either case); true for "".
bool IsHexText(std::string_view text);

// A number as people type it on a command line or in a settings text:
// decimal digits, or "0x"/"0X" followed by hex digits; no sign, no spaces.
struct ParsedNumber {
  enum class Status { Ok, NotANumber, OutOfRange } status = Status::NotANumber;
  std::uint64_t value = 0;
};
ParsedNumber ParseNumber(std::string_view text, std::uint64_t max);

}  // namespace kelvane
