// kelvane-cli check-config, run as users run it.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"

namespace kelvane {
namespace {

using RunResult = test::CommandResult;
using test::RunCli;

// Each golden file is copied under its own name into a fresh folder, since
// check-config may seal (rewrite) what it checks.
struct CliCase {
  const char* file;
  int exitCode;
  const char* output;
};

TEST(CheckConfig, VerdictsOnGoldenFiles) {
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

TEST(CheckConfig, MagicFileIsSealedOnDisk) {
  test::TempDir dir;
  std::filesystem::copy_file(test::DataFile("magic.amq"), dir / "magic.amq");
  EXPECT_EQ(RunCli("check-config " + (dir / "magic.amq").string()).exitCode, 0);
  EXPECT_EQ(test::ReadBytes(dir / "magic.amq").find("kwastjes"), std::string::npos);
  EXPECT_EQ(RunCli("check-config " + (dir / "magic.amq").string()).out, "legal\n");
}

TEST(CheckConfig, DefaultFileMessage) {
  test::TempDir dir;
  test::WriteBytes(dir / "default.dat", "[File]\r\nName=default.dat\r\nCode=0000\r\n");
  const RunResult r = RunCli("check-config " + (dir / "default.dat").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Default file does not contain a legal configuration.\n\nDefault not available.\n");
}

TEST(CheckConfig, MissingOrUnreadableFile) {
  test::TempDir dir;
  RunResult r = RunCli("check-config " + (dir / "nothere.amq").string());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("nothere.amq"), std::string::npos);
  r = RunCli("check-config " + dir.path().string());
  EXPECT_EQ(r.exitCode, 2) << "a folder is no file";
}

TEST(Cli, HelpVersionAndBadUsage) {
  RunResult r = RunCli("--help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("check-config"), std::string::npos);
  r = RunCli("--version");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("kelvane-cli ", 0), 0u);
  EXPECT_EQ(RunCli("").exitCode, 2);
  EXPECT_EQ(RunCli("frobnicate").exitCode, 2);
  EXPECT_EQ(RunCli("check-config").exitCode, 2);
}

}  // namespace
}  // namespace kelvane
