// The in-memory INI store: pages' data stores, configuration files, the
// default file and the settings file all use it.
//
// Reading form:
//   - 8-bit text in Windows-1252 (so files move between Windows and Linux
//     machines unchanged); a file starting with a UTF-8 or UTF-16 byte-order
//     mark is read in that encoding.
//   - Lines end with CR LF; a lone LF or CR also ends a line.
//   - Every line is trimmed of leading and trailing white space (codes up to
//     32).  Empty lines and lines starting with ";" are ignored, and so are
//     lines before the first section header.
//   - "[name]" opens a section (name trimmed, compared without regard to
//     case).  A repeated section header makes the lines up to the next
//     header ignored.
//   - Other lines are split at their first "=": key with trailing spaces
//     removed, value with leading spaces removed, stored as key=value.  A
//     line without "=" is stored as it is.  Repeated keys are kept as
//     further lines; lookups (case-insensitive) find the first.
//
// Writing form: each section in creation order as "[name]", its lines, one
// empty line; Windows-1252, CR LF.  Reading a file the tool wrote and
// writing it again gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace kelvane {

class IniStore {
 public:
  struct Section {
    std::u16string name;
    std::vector<std::u16string> lines;  // "key=value" or a bare key
  };

  // How a store is written: the 8-bit code page of configuration files, or
  // UTF-8 with its byte-order mark for a machine-local file whose texts
  // that code page cannot hold (Parse reads both).
  enum class Encoding { Cp1252, Utf8Bom };

  static IniStore Parse(std::string_view bytes);
  std::string Serialize(Encoding encoding = Encoding::Cp1252) const;

  // The largest file Load reads.  A configuration, default or settings
  // file is a few kilobytes; anything near this size is no such file, and
  // reading it would only exhaust memory.
  static constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

  // What keeps a file from being read as a configuration file, found
  // before it is opened: missing (or behind a missing folder), behind a
  // folder the user may not search, a folder, no regular file (a FIFO would
  // block, a device may never end), or larger than kMaxFileBytes.  Other
  // gives the system's reason in `reason`.
  enum class FileTrouble { None, Missing, Denied, Folder, NotRegular, TooLarge, Other };
  static FileTrouble Check(const std::filesystem::path& path, std::string* reason = nullptr);

  // Loads a file; a missing or unreadable file, one that is no regular
  // file (a FIFO, a device) or one larger than kMaxFileBytes gives an
  // empty store and false (the caller decides whether that is worth a
  // message).
  static IniStore Load(const std::filesystem::path& path, bool* readable = nullptr);

  // Replaces the file only after the new content is completely written:
  // temporary file in the same folder, flushed, then renamed over the old
  // one.  On failure the old file is untouched and the reason is returned.
  std::optional<std::string> Save(const std::filesystem::path& path, Encoding encoding = Encoding::Cp1252) const;

  // True when every text of the store survives the 8-bit code page.
  bool FitsCp1252() const;

  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def = {}) const;
  long long ReadInteger(std::u16string_view section, std::u16string_view key, long long def) const;
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool def) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;

  void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void WriteInteger(std::u16string_view section, std::u16string_view key, long long value);
  void WriteBool(std::u16string_view section, std::u16string_view key, bool value);

  bool SectionExists(std::u16string_view section) const;
  void EraseSection(std::u16string_view section);
  void DeleteKey(std::u16string_view section, std::u16string_view key);
  void Clear() { sections_.clear(); }
  bool Empty() const { return sections_.empty(); }

  const std::vector<Section>& Sections() const { return sections_; }
  const Section* FindSection(std::u16string_view name) const;

 private:
  Section* FindSectionMutable(std::u16string_view name);
  Section& SectionFor(std::u16string_view name);

  std::vector<Section> sections_;
};

// The key of a stored line: the part before its first "=", or the whole line.
std::u16string_view LineKey(std::u16string_view line);

}  // namespace kelvane
