// Network presets: the named networks an installer keeps in a preset file.
//
// Preset record: 9 text fields joined by commas; a field holding a comma or
// a double quote is enclosed in double quotes, each double quote inside
// doubled.
//
//   0 name   1 APN name   2 APN user   3 user adjustable ("1"/"0")
//   4 APN password   5 password adjustable ("1"/"0")   6 port on the modem
//   7 OCPP version name   8 server URL
//
// e.g.  Harbour,m2m.example,,0,,0,80,1.6 JSON,"ws://cs.example/a,b"
// The configuration of a record is its text from the first ',' on.
//
// Preset file: one line per entry, CR LF, one byte per character
// (Windows-1252).  Line 1 is the header C R N, 20 upper-case hex digits:
//   C (4)  Checksum16 of the 16 digits R N
//   R (8)  Crc16, polynomial 0x04C11DB7, of the body text
//   N (8)  the number of characters of the body text
// The body text is every following line with its CR LF.  Records are kept
// sorted without regard to case.  A header that is exactly
// "5678kwastjesopdeluf" asks the tool to seal the file: it computes the
// header and rewrites the file.
//
// Worked example: the empty list's header is 00000000000000000000.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::network {

inline constexpr int kPresetFieldCount = 9;
enum PresetField {
  kPresetName = 0,
  kPresetApn = 1,
  kPresetUser = 2,
  kPresetUserAdjustable = 3,
  kPresetPass = 4,
  kPresetPassAdjustable = 5,
  kPresetPort = 6,
  kPresetOcpp = 7,
  kPresetUrl = 8,
};

// The record that stands for the list item "add a network".
inline constexpr std::u16string_view kEmptyPreset = u",,,0,,0,,,";

using PresetFields = std::vector<std::u16string>;  // always kPresetFieldCount entries when split

// Splits a record into its 9 fields (missing ones ""; further ones
// dropped), undoing the quoting.
PresetFields SplitPreset(std::u16string_view record);
// Joins fields into a record, quoting those that need it.
std::u16string JoinPreset(const PresetFields& fields);
// The record's text from its first ',' on ("" when it has none).
std::u16string_view PresetConfiguration(std::u16string_view record);

// Sorts records without regard to case.
void SortPresets(std::vector<std::u16string>& records);

// The header for these records (the body is each record followed by CR LF).
std::u16string PresetHeader(const std::vector<std::u16string>& records);
// True when the header matches the records.
bool HeaderMatches(std::u16string_view header, const std::vector<std::u16string>& records);

inline constexpr std::u16string_view kPresetMagic = u"5678kwastjesopdeluf";

// A preset file's bytes split into its lines (CR LF; a lone LF or CR also
// ends a line), decoded from Windows-1252.
std::vector<std::u16string> PresetFileLines(std::string_view bytes);

// What a preset file's text holds.
struct ParsedPresets {
  enum class Status {
    Valid,   // header matches (or the file is empty)
    Magic,   // sealed on request: write it back with its header
    Failed,  // header does not match the records
  } status = Status::Valid;
  std::vector<std::u16string> records;  // the records as in the file (empty when Failed)
};
ParsedPresets ParsePresetFile(std::string_view bytes);

// The file's bytes for these records: sorted, header first.  The header
// is computed over the text as it reads back, so a character the code page
// cannot hold (written as "?") does not break the check.
std::string PresetFileBytes(std::vector<std::u16string> records);

// Loading a preset file as the page does.
struct PresetLoad {
  enum class Outcome {
    Loaded,    // the records of a valid file
    Created,   // the file did not exist and was created empty
    Sealed,    // the magic header was replaced by the computed one
    SetAside,  // failed its check: renamed to badPath, the list starts empty
    Kept,      // failed its check and could not be renamed: the list starts
               // empty and the file must not be overwritten
  } outcome = Outcome::Loaded;
  std::vector<std::u16string> records;
  std::filesystem::path badPath;    // SetAside: where the file went
  std::optional<std::string> error; // a file that could not be written, created or renamed
  // For the user: what happened to a file that failed its check; empty
  // otherwise.
  std::u16string message;
};
PresetLoad LoadPresetFile(const std::filesystem::path& path);

// Writes the records (sorted, with their header) so that a failure leaves
// the old file as it was.  Returns the reason when it could not be written.
std::optional<std::string> SavePresetFile(const std::filesystem::path& path, std::vector<std::u16string> records);

// The free name for a file that failed its check: <name>.bad, or
// <name>.bad.2, .bad.3 ... when earlier ones exist.
std::filesystem::path BadFileName(const std::filesystem::path& path);

}  // namespace kelvane::network
