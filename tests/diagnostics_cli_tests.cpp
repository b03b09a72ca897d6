// kelvane-cli's diagnostics commands on the in-process simulated
// installation, run as users run them: the export saved as the window saves
// it, and the offline decoding of a read-flash dump.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_util.h"

namespace kelvane {
namespace {

using test::RunCli;

std::string WithoutCR(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// The export of each generation equals the offline decoding of the same
// log area dumped with read-flash.
TEST(CliDiagnostics, SavedExportEqualsTheDecodedDump) {
  struct Case {
    const char* sim;
    const char* area;  // ADDR LEN of the log area
    const char* fw;
  };
  const Case cases[] = {
      {"fw=0xF0", "0x40000 65536", "0xF0"},
      {"fw=0x130,adapter=standard", "0x40000 65536", "304"},
      {"fw=0x430", "0x7F0000 65536", "0x430"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sim);
    test::TempDir dir;
    const std::string sim = std::string(" --simulator=latency=0.2,") + c.sim;
    const std::string file = (dir / "log.xls").string();
    const auto saved = RunCli("diagnostics --save " + file + sim, false);
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.out, "300\n");
    const std::string bytes = test::ReadBytes(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, 64), "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\r\n");

    const auto dump = RunCli(std::string("read-flash ") + c.area + sim, false);
    ASSERT_EQ(dump.exitCode, 0);
    test::WriteBytes(dir / "log.hex", dump.out);
    const auto decoded = RunCli("decode-diagnostics " + (dir / "log.hex").string() + " --fw " + c.fw, false);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.out, WithoutCR(bytes));
  }
}

TEST(CliDiagnostics, FailedReadWritesNoFile) {
  test::TempDir dir;
  const std::string file = (dir / "log.xls").string();
  test::WriteBytes(file, "earlier\r\n");
  const auto r = RunCli("diagnostics --save " + file + " --simulator=silent=128,latency=1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Communication with the charge station failed."), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadBytes(file), "earlier\r\n");
  // Falls silent during the read: after the version and 20 flash frames.
  const auto cut = RunCli("diagnostics --save " + file + " --simulator=unplug-after=22,latency=1");
  EXPECT_EQ(cut.exitCode, 1) << cut.out;
  EXPECT_EQ(test::ReadBytes(file), "earlier\r\n");
}

TEST(CliDiagnostics, BadUsageAndBadDumps) {
  test::TempDir dir;
  test::WriteBytes(dir / "odd.hex", "ABC\n");
  test::WriteBytes(dir / "text.hex", "hello world\n");
  // One 16-byte record with blanks and line ends in the dump.
  test::WriteBytes(dir / "one.hex", "18030F0A1E050A37A3F1 000000000000\r\nFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n");
  EXPECT_EQ(RunCli("diagnostics --simulator").exitCode, 2) << "--save missing";
  EXPECT_EQ(RunCli("decode-diagnostics " + (dir / "one.hex").string()).exitCode, 2) << "--fw missing";
  EXPECT_EQ(RunCli("decode-diagnostics " + (dir / "one.hex").string() + " --fw 0x10000").exitCode, 2);
  EXPECT_EQ(RunCli("decode-diagnostics " + (dir / "odd.hex").string() + " --fw 1").exitCode, 1);
  EXPECT_EQ(RunCli("decode-diagnostics " + (dir / "text.hex").string() + " --fw 1").exitCode, 1);
  EXPECT_EQ(RunCli("decode-diagnostics " + (dir / "missing.hex").string() + " --fw 1").exitCode, 1);
  const auto r = RunCli("decode-diagnostics " + (dir / "one.hex").string() + " --fw 0xF0", false);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\n"
            "2024-03-15T10:30:05Z\t33\t-55\tWi-Fi.\t3\tHard reset.\n");
}

}  // namespace
}  // namespace kelvane
