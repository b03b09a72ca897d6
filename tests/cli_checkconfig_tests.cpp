// kelvane-cli check-config, run as users run it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/inistore.h"
#include "test_util.h"

namespace kelvane {
namespace {

using RunResult = test::CommandResult;
using test::RunCli;

// Each golden file is copied under its own name into a fresh folder, since
// check-config may seal (rewrite) what it checks.
struct CliCase {
  // Name of the golden file; the copy in the fresh folder keeps this name, so checks that depend
  // on the file name see the original one.
  const char* file;
  // 0 when the file is judged legal and 1 when it is judged illegal; exit code 2 is left to
  // unreadable files and bad usage, as the later tests show.
  int exitCode;
  // The exact text expected on stdout, compared whole, so every newline and blank line counts.
  const char* output;
};

// Each case gets its own TempDir, so a file that check-config seals cannot change the golden copy
// or a later case.
TEST(CheckConfig, VerdictsOnGoldenFiles) {
  // The renamed and the edited station12 files are both refused with this same text.
  const char* illegal = "Selected file does not contain a legal configuration.\n\nChoose another file.\n";
  const CliCase cases[] = {
      {"station12.amq", 0, "legal\n"},
      {"station12-commented.amq", 0, "legal\n"},
      {"station12-renamed.amq", 1, illegal},
      {"station12-edited.amq", 1, illegal},
      {"legacy.amq", 0, "legacy\nlegal\n"},
      {"default.dat", 0, "legal\n"},
      {"magic.amq", 0, "legal\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::filesystem::copy_file(test::DataFile(c.file), dir / c.file);
    const RunResult r = RunCli("check-config " + (dir / c.file).string());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(r.out, c.output) << c.file;
  }
}

// Two runs on one copy: the first must rewrite the file so the magic value is gone, and the second
// must still find the rewritten file legal.
TEST(CheckConfig, MagicFileIsSealedOnDisk) {
  test::TempDir dir;
  std::filesystem::copy_file(test::DataFile("magic.amq"), dir / "magic.amq");
  EXPECT_EQ(RunCli("check-config " + (dir / "magic.amq").string()).exitCode, 0);
  EXPECT_EQ(test::ReadBytes(dir / "magic.amq").find("kwastjes"), std::string::npos);
  EXPECT_EQ(RunCli("check-config " + (dir / "magic.amq").string()).out, "legal\n");
}

// A default.dat written by hand is refused with wording of its own for the default file, still
// with exit 1.
TEST(CheckConfig, DefaultFileMessage) {
  test::TempDir dir;
  test::WriteBytes(dir / "default.dat", "[File]\r\nName=default.dat\r\nCode=0000\r\n");
  const RunResult r = RunCli("check-config " + (dir / "default.dat").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Default file does not contain a legal configuration.\n\nDefault not available.\n");
}

// Files check-config cannot check: exit 2 at once, with what is wrong;
// never a wait on a FIFO nor a read of endless data.
#ifndef _WIN32  // FIFOs, search permissions and symbolic links as POSIX has them
TEST(CheckConfig, UnreadableFilesSayWhy) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  // mkfifo returns 0 on success; opening a FIFO for reading would block until a writer appears, so
  // check-config has to refuse it by its type.
  ASSERT_EQ(mkfifo((dir / "fifo.amq").c_str(), 0644), 0);
  {
    std::ofstream(dir / "huge.amq") << "[File]\r\n";
    fs::resize_file(dir / "huge.amq", IniStore::kMaxFileBytes + 1);  // sparse: no 16 MiB written
  }
  std::ofstream(dir / "fits.amq") << "[File]\r\n";
  // huge.amq is one byte over kMaxFileBytes and fits.amq is exactly at it, so the two files
  // bracket the limit.
  fs::resize_file(dir / "fits.amq", IniStore::kMaxFileBytes);
  struct Case {
    std::string file;
    const char* problem;
  };
  const Case cases[] = {
      {(dir / "nothere.amq").string(), "no such file."},
      {(dir / "nothere" / "x.amq").string(), "no such file."},
      {dir.path().string(), "is a folder, not a file."},
      {(dir / "fifo.amq").string(), "is no regular file."},
      {"/dev/zero", "is no regular file."},
      {(dir / "huge.amq").string(), "is larger than 16 MiB; a configuration file is a few kilobytes."},
  };
  for (const Case& c : cases) {
    // The path is quoted so the shell passes it as one argument, and 2>&1 puts stderr into out, so
    // the message can be compared whole.
    const test::CommandResult r = test::RunCommand(std::string(KELVANE_CLI) + " check-config '" + c.file + "' 2>&1");
    EXPECT_EQ(r.exitCode, 2) << c.file;
    // Each message is the path as given, then a colon and the problem.
    EXPECT_EQ(r.out, c.file + ": " + c.problem + "\n");
  }
  // Exactly 16 MiB is still read (and found illegal).
  EXPECT_EQ(RunCli("check-config " + (dir / "fits.amq").string(), false).exitCode, 1);
}

TEST(CheckConfig, FileBehindAFolderThatCannotBeSearchedIsPermissionDenied) {
  // Root ignores search permission, so the test needs a prefix that drops privileges and is
  // skipped when there is none.
  const auto unprivileged = test::UnprivilegedPrefix();
  if (!unprivileged) GTEST_SKIP() << "running as root without setpriv";
  test::TempDir dir;
  std::filesystem::create_directory(dir / "closed");
  std::filesystem::copy_file(test::DataFile("station12.amq"), dir / "closed" / "station12.amq");
  std::filesystem::permissions(dir / "closed", std::filesystem::perms::none);
  const std::string file = (dir / "closed" / "station12.amq").string();
  const test::CommandResult r = test::RunCommand(*unprivileged + KELVANE_CLI + " check-config " + file + " 2>&1");
  // Search permission comes back right after the run, so the folder can be removed once TempDir
  // goes away.
  std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_all);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, file + ": permission denied.\n");
}

TEST(CheckConfig, SealingThroughALinkSealsTheFileItPointsTo) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directory(dir / "files");
  fs::copy_file(test::DataFile("magic.amq"), dir / "files" / "magic.amq");
  // A relative target resolves against the folder that holds the link, here files/magic.amq.
  fs::create_symlink(fs::path("files") / "magic.amq", dir / "magic.amq");  // relative, as users make them
  const RunResult r = RunCli("check-config " + (dir / "magic.amq").string());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "legal\n");
  EXPECT_TRUE(fs::is_symlink(dir / "magic.amq")) << "the link stays a link";
  EXPECT_EQ(test::ReadBytes(dir / "files" / "magic.amq").find("kwastjes"), std::string::npos) << "the file is sealed";
  EXPECT_EQ(fs::directory_iterator(dir / "files")->path().filename(), "magic.amq") << "no temporary file left";
}

TEST(CheckConfig, SealThatCannotBeWrittenFailsAndSaysSo) {
  namespace fs = std::filesystem;
  const auto unprivileged = test::UnprivilegedPrefix();
  if (!unprivileged) GTEST_SKIP() << "running as root without setpriv";
  test::TempDir dir;
  fs::create_directory(dir / "readonly");
  fs::copy_file(test::DataFile("magic.amq"), dir / "readonly" / "magic.amq");
  // Read and search rights but no write: the file can be read, but nothing in the folder can be
  // created, renamed or removed.
  fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string file = (dir / "readonly" / "magic.amq").string();
  test::TempDir errDir;
  const test::CommandResult r =
      test::RunCommand(*unprivileged + KELVANE_CLI + " check-config " + file + " 2>" + (errDir / "err").string());
  fs::permissions(dir / "readonly", fs::perms::owner_all);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "") << "never 'legal' for a file that still holds the magic value";
  // rfind at position 0 checks that the message starts with this prefix; the reason after the
  // prefix is not fixed by the test.
  EXPECT_EQ(test::ReadBytes(errDir / "err").rfind(file + ": could not seal the file: ", 0), 0u)
      << test::ReadBytes(errDir / "err");
  // The failed seal leaves the file unchanged, magic value included.
  EXPECT_NE(test::ReadBytes(file).find("kwastjes"), std::string::npos);
}

#endif

// No command, an unknown command and check-config without a file all exit with 2, the same code as
// an unreadable file.
TEST(Cli, HelpVersionAndBadUsage) {
  RunResult r = RunCli("--help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("check-config"), std::string::npos);
  r = RunCli("--version");
  EXPECT_EQ(r.exitCode, 0);
  // The output must start with the program name and a space; the version after it is not checked.
  EXPECT_EQ(r.out.rfind("kelvane-cli ", 0), 0u);
  EXPECT_EQ(RunCli("").exitCode, 2);
  EXPECT_EQ(RunCli("frobnicate").exitCode, 2);
  EXPECT_EQ(RunCli("check-config").exitCode, 2);
}

}  // namespace
}  // namespace kelvane
