// The configuration file envelope: section "File" names the file and carries
// an integrity code over all sections, so that the tool refuses files that
// were edited by hand, renamed or damaged.
//
// Integrity code: the section names sorted with SortCompare; for each, its
// lines in stored order (in "File" - and, with the legacy rule, in
// "ConfigurationFile" - the first "Code" line left out), sorted with
// SortCompare, each followed by CR LF, joined; Crc16 (polynomial 0x8005) of
// that text as 4 hex digits.  Then Checksum16 of the digits so far, as 4 hex
// digits.  A file with the sections Connector1, File, Kelvane, Network,
// ProgramCards and Settings has a code of 28 hex digits.
//
// The magic value "5678kwastjesopdeluf" in place of the code seals the file
// with its computed code when it is loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/inistore.h"

namespace kelvane {

inline constexpr std::u16string_view kMagicCode = u"5678kwastjesopdeluf";
inline constexpr std::u16string_view kDefaultFileName = u"default.dat";

inline constexpr std::u16string_view kSecFile = u"File";
inline constexpr std::u16string_view kSecLegacy = u"ConfigurationFile";
inline constexpr std::u16string_view kKeyName = u"Name";
inline constexpr std::u16string_view kKeyEdit = u"Edit";
inline constexpr std::u16string_view kKeyCode = u"Code";

// The messages of the two file kinds when they fail the legality test.
inline constexpr std::u16string_view kIllegalConfigMessage =
    u"Selected file does not contain a legal configuration.\r\n\r\nChoose another file.";
inline constexpr std::u16string_view kIllegalDefaultMessage =
    u"Default file does not contain a legal configuration.\r\n\r\nDefault not available.";

// The order of section names and of lines: case ignored; at the first
// differing character, punctuation and symbols (among them "=") before
// digits, digits before letters, letters alphabetically; a prefix first.
int SortCompare(std::u16string_view a, std::u16string_view b);

std::u16string IntegrityCode(const IniStore& file, bool legacyRule);

enum class EnvelopeKind {
  ConfigurationFile,  // ".amq": legacy layout accepted, legacy rule on
  DefaultFile,        // "default.dat": only "File" is read, legacy rule off
};

struct LegalityResult {
  bool legal = false;
  bool legacy = false;        // "File" has no "Name": a file of tool version V010
  bool magicApplied = false;  // the magic value was replaced by the computed code
  std::u16string name;        // the name the file claims
  std::u16string computed;    // the integrity code computed over the file
  std::optional<std::string> writeBackError;  // the sealed file could not be written
};

// Tests a loaded file against the name it is expected to carry.  When the
// stored code is the magic value, "File"."Code" is set to the computed code
// and, when writeBackPath is given, the file is written back at once (not
// when it holds a character its 8-bit code page cannot hold: then
// writeBackError says which line).
LegalityResult TestLegality(IniStore& file, std::u16string_view expectedName, EnvelopeKind kind,
                            const std::filesystem::path* writeBackPath);

// Seals the file for path ("Name" = file-name part, "Edit" = 1, "Code") and
// writes it.  Returns the reason when the file could not be written.  A file
// of the old layout loses its "ConfigurationFile" envelope: it is written in
// the new layout.  A file holding a character its 8-bit code page cannot
// hold is not written (it would fail its own code once read back): the
// reason names the line.
std::optional<std::string> SealAndWrite(IniStore& file, const std::filesystem::path& path);

// Sets "Name", "Edit" and "Code" for the file name without writing.
void Seal(IniStore& file, std::u16string_view fileName);

// The file-name part of a path as a 16-bit text.
std::u16string FileNamePart(const std::filesystem::path& path);

}  // namespace kelvane
