// The application settings file: remembered folders and names, defaults,
// read-only between writes, and folders that cannot be written.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <tuple>
#include <vector>

#include "core/inistore.h"
#include "core/settingsfile.h"
#include "test_util.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// Nothing has been written yet, so each getter returns its built-in default: a path falls back to
// the process's current folder at the time of the call, and the network file name falls back to
// "network.dat".
TEST(SettingsFile, DefaultsBeforeAnyWrite) {
  test::TempDir dir;
  SettingsFile s(dir.path());
  EXPECT_EQ(s.get_path(u"Diagnostic_dir"), FromUtf8(fs::current_path().string()));
  EXPECT_EQ(s.get_name(u"network_file_dir"), u"network.dat");
  // Reading alone creates no file. The file appears only with the first set_path or set_name.
  EXPECT_FALSE(fs::exists(s.File()));
}

TEST(SettingsFile, RemembersFoldersAndNamesAndStaysReadOnly) {
  test::TempDir dir;
  SettingsFile s(dir.path());
  // Only the folder part of the given path is stored, so "/data/logs/x.xls" is remembered as
  // "/data/logs".
  s.set_path(u"Diagnostic_dir", u"/data/logs/x.xls");
  EXPECT_EQ(s.get_path(u"diagnostic_DIR"), u"/data/logs") << "section names ignore case";
  // The file name is fixed, and the file sits in the folder handed to the constructor.
  EXPECT_EQ(s.File(), dir.path() / "ampliq_kelvane_config.ini");
  // Only the owner's write bit is checked, right after the first write. This is why the later
  // writes must succeed over a read-only file.
  const auto perms = fs::status(s.File()).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << "read-only between writes";
  // A second write succeeds although the file is read-only.
  s.set_path(u"last_used_dir", u"/home/u/configs/station.amq");
  // set_name and set_path on the same section fill two separate keys, so one section ends up
  // holding both the name "kpn.dat" and the folder "/srv/presets".
  s.set_name(u"network_file_dir", u"/srv/presets/kpn.dat");
  s.set_path(u"network_file_dir", u"/srv/presets/kpn.dat");
  // No error was recorded by the writes made over the read-only file.
  EXPECT_FALSE(s.LastWriteError().has_value());
  EXPECT_EQ(s.get_path(u"last_used_dir"), u"/home/u/configs");
  EXPECT_EQ(s.get_path(u"Diagnostic_dir"), u"/data/logs");
  EXPECT_EQ(s.get_name(u"network_file_dir"), u"kpn.dat");
  EXPECT_EQ(s.get_path(u"network_file_dir"), u"/srv/presets");
  // The expected bytes fix the layout: CRLF line ends, a blank line after each section, name
  // before path inside a section, and each section spelled as it was written, not as it was later
  // looked up.
  EXPECT_EQ(test::ReadBytes(s.File()),
            "[Diagnostic_dir]\r\npath=/data/logs\r\n\r\n"
            "[last_used_dir]\r\npath=/home/u/configs\r\n\r\n"
            "[network_file_dir]\r\nname=kpn.dat\r\npath=/srv/presets\r\n\r\n");
}

// Folder names come back exactly: code-page text stays 8-bit as the
// earlier tool wrote it; a name the code page cannot hold makes the file
// UTF-8.
TEST(SettingsFile, FolderNamesComeBackExactly) {
  // Each case pairs a folder with whether the saved file must start with the UTF-8 byte-order
  // mark; utf8 is false for the first two cases, true for the last two.
  const struct {
    const char* name;
    std::u16string folder;
    bool utf8;
  } cases[] = {
      {"ascii", u"/home/u/configs", false},
      {"code page", u"/home/u/Stationen/K\u00F6ln \u20AC", false},
      {"cyrillic", u"/home/u/\u0441\u0442\u0430\u043D\u0446\u0438\u044F", true},
      {"beyond 16 bits", u"/home/u/\U0001F50C", true},
  };
  // A fresh folder per case keeps the file written for one case from being read by the next.
  for (const auto& c : cases) {
    test::TempDir dir;
    SettingsFile s(dir.path());
    // A file name is appended so that set_path has something to strip, leaving exactly c.folder
    // stored.
    s.set_path(u"last_used_dir", c.folder + u"/site.amq");
    EXPECT_FALSE(s.LastWriteError().has_value()) << c.name;
    EXPECT_EQ(s.get_path(u"last_used_dir"), c.folder) << c.name;
    const std::string bytes = test::ReadBytes(s.File());
    // rfind with a start of 0 only matches at offset 0, so this tests whether the file begins with
    // the three mark bytes.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0) == 0, c.utf8) << c.name;
    // A second SettingsFile on the same folder must parse the file from disk. This checks the
    // encoding round trip rather than the copy held in memory.
    EXPECT_EQ(SettingsFile(dir.path()).get_path(u"last_used_dir"), c.folder) << c.name << ": read anew";
  }
}

// A key that is present with an empty value is returned as empty; defaults apply only when the key
// is absent.
TEST(SettingsFile, EmptyValueIsNotTheDefault) {
  test::TempDir dir;
  test::WriteBytes(dir / "ampliq_kelvane_config.ini", "[update_dir]\r\npath=\r\n[network_file_dir]\r\nname=\r\n");
  SettingsFile s(dir.path());
  EXPECT_EQ(s.get_path(u"update_dir"), u"");
  EXPECT_EQ(s.get_name(u"network_file_dir"), u"");
}

TEST(SettingsFile, GarbageFileGivesDefaultsAndIsReplacedOnWrite) {
  test::TempDir dir;
  // The explicit length of 15 is needed because the bytes start with a NUL, which would otherwise
  // end the string at once.
  test::WriteBytes(dir / "ampliq_kelvane_config.ini", std::string("\x00\xFF\x13garbage[[[\n=\n", 15));
  SettingsFile s(dir.path());
  // An unreadable file yields defaults rather than an error.
  EXPECT_EQ(s.get_name(u"network_file_dir"), u"network.dat");
  s.set_path(u"update_dir", u"/fw/image.amq");
  // The value reads back, so the garbage on disk did not block the write.
  EXPECT_EQ(s.get_path(u"update_dir"), u"/fw");
}

// A root keeps its separator ("/"), a bare name has an empty folder, and a trailing separator
// gives an empty name with the separator dropped from the folder.
TEST(SettingsFile, FolderAndNameParts) {
  std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>> cases = {
      {u"/data/logs/x.xls", u"/data/logs", u"x.xls"},
      {u"/x.xls", u"/", u"x.xls"},
      {u"x.xls", u"", u"x.xls"},
      {u"/a/b/", u"/a/b", u""},
  };
#ifdef _WIN32
  // Either separator; the root of a drive is the drive.
  cases.insert(cases.end(), {
                                {u"C:\\Sites\\North\\a.amq", u"C:\\Sites\\North", u"a.amq"},
                                {u"C:\\a.amq", u"C:", u"a.amq"},
                                {u"D:\\logs/x.xls", u"D:\\logs", u"x.xls"},
                            });
#endif
  for (const auto& [path, folder, name] : cases) {
    EXPECT_EQ(FolderPart(path), folder) << ToUtf8(path);
    EXPECT_EQ(NamePart(path), name) << ToUtf8(path);
  }
}

// The folder becomes writable again right after construction, yet File() still names the fallback.
// So the choice of folder is made in the constructor.
TEST(SettingsFile, UnwritableFolderFallsBackAndSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows folder's read-only mark does not stop writing into it";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
#endif
  test::TempDir dir;
  fs::create_directories(dir / "ro");
  // The owner may read and enter the folder but not write into it, which makes it unwritable for
  // any user but root.
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  SettingsFile s(dir / "ro", dir / "fallback");
  // Write rights are restored before File() is checked, and the settings object must not react to
  // this.
  fs::permissions(dir / "ro", fs::perms::owner_all);
  EXPECT_EQ(s.File(), dir / "fallback" / "ampliq_kelvane_config.ini");
  EXPECT_FALSE(s.FallbackNotice().empty());
  s.set_path(u"update_dir", u"/fw/x.amq");
  EXPECT_EQ(s.get_path(u"update_dir"), u"/fw");
}

TEST(SettingsFile, MissingFolderFallsBack) {
  test::TempDir dir;
  // A folder that does not exist is treated like one that cannot be written, and the notice says
  // so in those words.
  SettingsFile s(dir / "does-not-exist", dir / "fallback");
  EXPECT_EQ(s.File(), dir / "fallback" / "ampliq_kelvane_config.ini");
  EXPECT_NE(s.FallbackNotice().find(u"cannot be written"), std::u16string::npos);
  s.set_path(u"update_dir", u"/fw/x.amq");
  EXPECT_EQ(s.get_path(u"update_dir"), u"/fw");
}

#ifdef _WIN32
// Between writes the file is hidden and read-only, as the earlier Windows
// tool kept it; each write replaces it all the same.
TEST(SettingsFile, HiddenAndReadOnlyBetweenWritesOnWindows) {
  test::TempDir dir;
  SettingsFile s(dir.path());
  // True only when the file could be queried (INVALID_FILE_ATTRIBUTES means it could not) and both
  // the hidden and read-only attributes are set.
  auto protectedNow = [&] {
    const DWORD a = GetFileAttributesW(s.File().c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) && (a & FILE_ATTRIBUTE_READONLY);
  };
  s.set_path(u"update_dir", u"C:\\fw\\image.amq");
  EXPECT_TRUE(protectedNow()) << "after the first write";
  s.set_path(u"last_used_dir", u"C:\\Sites\\North\\a.amq");
  // gtest streams the message only when the check fails, so the optional is dereferenced only when
  // it holds an error.
  EXPECT_FALSE(s.LastWriteError().has_value()) << *s.LastWriteError();
  EXPECT_TRUE(protectedNow()) << "after a write over the protected file";
  EXPECT_EQ(s.get_path(u"update_dir"), u"C:\\fw");
  EXPECT_EQ(s.get_path(u"last_used_dir"), u"C:\\Sites\\North");
}
#endif

}  // namespace
}  // namespace kelvane
