/*
 * Keeps the tool's remembered folders and network file name in one INI file, whose location is
 * fixed once at construction: the given folder if a probe file can be created there, otherwise the
 * fallback folder. Each getter loads the file anew through IniStore and returns a default when the
 * key is absent. Each setter reduces a full pathname to its folder or name part and passes it to
 * Write, which lifts the file's protection, rewrites that one key, saves, and protects the file
 * again.
 */
#include "core/settingsfile.h"

#include <fstream>
#include <system_error>

#include "core/inistore.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvane {
namespace fs = std::filesystem;
namespace {

// Windows accepts both slash kinds as separators; other systems accept only '/'.
bool IsSeparator(char16_t c) {
#ifdef _WIN32
  return c == u'\\' || c == u'/';
#else
  return c == u'/';
#endif
}

// Scans from the end so the last separator wins: "a/b/c" gives 3, and a text without a separator
// gives npos.
std::size_t LastSeparator(std::u16string_view p) {
  for (std::size_t i = p.size(); i > 0; --i)
    if (IsSeparator(p[i - 1])) return i - 1;
  return std::u16string_view::npos;
}

// Writability is tested by creating a real probe file, not by reading permission bits; a missing
// path or a path that is not a directory counts as not writable.
bool FolderWritable(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  const fs::path probe = dir / ".kelvane-write-test";
  if (!std::ofstream(probe, std::ios::binary)) return false;
  fs::remove(probe, ec);
  return true;
}

// Read-only (and hidden where the platform has it) between writes.
void Protect(const fs::path& file) {
#ifdef _WIN32
  SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
#else
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
#endif
}

void Unprotect(const fs::path& file) {
#ifdef _WIN32
  // A read-only file cannot be replaced on Windows; hidden only.
  SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
  (void)file;  // renaming over a read-only file needs only the folder's permission
#endif
}

}  // namespace

std::u16string FolderPart(std::u16string_view pathname) {
  const std::size_t sep = LastSeparator(pathname);
  // A bare name such as "net.dat" has no folder part and gives an empty text; "C:\dir\f.ini" gives
  // "C:\dir" on Windows.
  if (sep == std::u16string_view::npos) return {};
  if (sep == 0) return std::u16string(pathname.substr(0, 1));  // the Unix root keeps its "/"
  return std::u16string(pathname.substr(0, sep));
}

std::u16string NamePart(std::u16string_view pathname) {
  const std::size_t sep = LastSeparator(pathname);
  // A trailing separator yields an empty name; "a/b.dat" gives "b.dat", and a text without a
  // separator is returned whole.
  return std::u16string(sep == std::u16string_view::npos ? pathname : pathname.substr(sep + 1));
}

SettingsFile::SettingsFile(fs::path directory, fs::path fallbackDirectory) {
  file_ = directory / fs::path(ToUtf8(kSettingsFileName));
  // The fallback takes over only when one was given. An error while creating it is ignored, so the
  // failure surfaces later, on the first write.
  if (!fallbackDirectory.empty() && !FolderWritable(directory)) {
    std::error_code ec;
    fs::create_directories(fallbackDirectory, ec);
    file_ = fallbackDirectory / fs::path(ToUtf8(kSettingsFileName));
    notice_ = u"The folder " + PathText(directory) + u" cannot be written; the settings are kept in " +
              PathText(file_) + u".";
  }
}

std::u16string SettingsFile::get_path(std::u16string_view name) const {
  const IniStore s = IniStore::Load(file_);
  if (s.ValueExists(name, u"path")) return s.ReadString(name, u"path");
  std::error_code ec;
  // With no stored path the working folder is offered; if it cannot be determined, the error code
  // leaves an empty path and so an empty text.
  return PathText(fs::current_path(ec));
}

std::u16string SettingsFile::get_name(std::u16string_view name) const {
  const IniStore s = IniStore::Load(file_);
  if (s.ValueExists(name, u"name")) return s.ReadString(name, u"name");
  return std::u16string(kDefaultNetworkFile);
}

void SettingsFile::set_path(std::u16string_view name, std::u16string_view pathname) {
  Write(name, u"path", FolderPart(pathname));
}

void SettingsFile::set_name(std::u16string_view name, std::u16string_view filename) {
  Write(name, u"name", NamePart(filename));
}

void SettingsFile::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  // Must precede the save, since on Windows a read-only file cannot be replaced.
  Unprotect(file_);
  IniStore s = IniStore::Load(file_);
  s.WriteString(section, key, value);
  // The settings file never leaves this machine: a folder name the code
  // page cannot hold is kept exactly by writing the file in UTF-8.
  writeError_ = s.Save(file_, s.FitsCp1252() ? IniStore::Encoding::Cp1252 : IniStore::Encoding::Utf8Bom);
  // Protection is restored whether or not the save worked. writeError_ is assigned on every write,
  // so a later success clears an earlier failure.
  Protect(file_);
  if (writeError_ && tell_)
    tell_(u"The settings file " + FromUtf8(file_.string()) + u" could not be written: " + FromUtf8(*writeError_));
}

}  // namespace kelvane
