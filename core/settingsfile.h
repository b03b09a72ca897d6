// The application settings file "ampliq_kelvane_config.ini": the folder last
// used for each kind of file, and the name of the last network presets file.
//
//   [last_used_dir]     path     configuration files
//   [network_file_dir]  path     network presets file
//                       name
//   [Diagnostic_dir]    path     diagnostics exports
//   [update_dir]        path     firmware images
//
// There is no cache: every call reads the file anew, and every write
// replaces it at once (atomically).  Between writes the file is read-only
// (and hidden on Windows); the tool itself rewrites it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::u16string_view kSettingsFileName = u"ampliq_kelvane_config.ini";
inline constexpr std::u16string_view kDefaultNetworkFile = u"network.dat";

class SettingsFile {
 public:
  // directory: the folder current when the main window was created.  When
  // it cannot be written, fallbackDirectory (the user's configuration
  // folder) takes its place, once; FallbackNotice then says so.
  explicit SettingsFile(std::filesystem::path directory, std::filesystem::path fallbackDirectory = {});

  std::u16string get_path(std::u16string_view name) const;
  std::u16string get_name(std::u16string_view name) const;
  void set_path(std::u16string_view name, std::u16string_view pathname);
  void set_name(std::u16string_view name, std::u16string_view filename);

  const std::filesystem::path& File() const { return file_; }
  // A text for the communication history when the fallback folder is used;
  // empty otherwise.
  const std::u16string& FallbackNotice() const { return notice_; }
  // The reason the last write failed, if it did.
  const std::optional<std::string>& LastWriteError() const { return writeError_; }
  // Told, with a text for the user, whenever a write fails: the host puts
  // it where the user sees it (the communication history, standard error).
  // The folders are remembered again with the next write that succeeds.
  void OnWriteError(std::function<void(const std::u16string& text)> tell) { tell_ = std::move(tell); }

 private:
  void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  std::filesystem::path file_;
  std::u16string notice_;
  std::optional<std::string> writeError_;
  std::function<void(const std::u16string&)> tell_;
};

// The folder part of a full file name (up to and including the last path
// separator) with the trailing separator removed; the file-name part is
// what follows it.  A file in the root of a drive gives "C:"; in the root
// of a Unix file system "/".
std::u16string FolderPart(std::u16string_view pathname);
std::u16string NamePart(std::u16string_view pathname);

}  // namespace kelvane
