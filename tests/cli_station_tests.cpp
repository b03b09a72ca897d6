// kelvane-cli's station commands on the in-process simulated installation,
// run as users run them.
#include <gtest/gtest.h>

#include "test_util.h"

namespace kelvane {
namespace {

using test::RunCli;

// fw=1072 is the decimal form of 0x430, and its record shows version 0430.23. For fw=0x80 the
// version has no build part.
TEST(CliStation, PrintsTheRecordPerGeneration) {
  const std::pair<const char*, const char*> cases[] = {
      {"fw=0x80", "serial: KV-2024-000128\nversion: 0080\nidentity: AMQ-P0000080\nmodel: QBX\n"},
      {"fw=0x140", "serial: KV-2024-000128\nversion: 0140.23\nidentity: AMQ-P0000140\nmodel: QBX\n"},
      {"fw=1072", "serial: KV-2024-000128\nversion: 0430.23\nidentity: AMQ-P00000430\nmodel: QBX\n"},
  };
  for (const auto& [sim, expected] : cases) {
    const auto r = RunCli(std::string("station --simulator=") + sim + ",latency=1", false);
    EXPECT_EQ(r.exitCode, 0) << sim;
    EXPECT_EQ(r.out, expected) << sim;
  }
}

TEST(CliStation, ProgramsAndKeepsStateBetweenRuns) {
  test::TempDir dir;
  // Both runs name the same state file, so the second sees what the first programmed.
  const std::string sim = " --simulator=latency=1,state=" + (dir / "installation.state").string();
  // The shell passes "QBX Duo" as one word, so the model keeps its space.
  auto r = RunCli("program-station --identity SITE-42 --model \"QBX Duo\"" + sim);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "Programming complete!\n");
  r = RunCli("station" + sim, false);
  EXPECT_NE(r.out.find("identity: SITE-42\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("model: QBX Duo\n"), std::string::npos) << r.out;
}

TEST(CliStation, RefusesBadTextsBeforeSending) {
  // An empty identity and one holding a tab fail as values, with exit 1, and so do the 33
  // characters that pass the model limit of 32.
  const std::pair<std::string, const char*> cases[] = {
      {"--identity \"\" --model Q", "Not all submitted values in Station are valid.\n\nCheck the values and retry.\n"},
      {"--identity \"a\tb\" --model Q", "Not all submitted values in Station are valid."},
      {"--identity ok --model " + std::string(33, 'x'), "The model is longer than the station can hold (32"},
  };
  for (const auto& [args, message] : cases) {
    const auto r = RunCli("program-station " + args + " --simulator=latency=1");
    EXPECT_EQ(r.exitCode, 1) << args;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
  // A missing --model is bad usage with exit 2, found before any value is checked.
  EXPECT_EQ(RunCli("program-station --identity x --simulator").exitCode, 2) << "--model missing";
}

TEST(CliStation, SilentStationAndBadUsage) {
  // Unit 128 does not answer, and --stats shows three frames, two of them retries, before the run
  // fails.
  auto r = RunCli("firmware-version --simulator=silent=128,latency=1 --stats");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Communication with the charge station failed.\n\nCheck the connection and retry."),
            std::string::npos);
  EXPECT_NE(r.out.find("frames=3 retries=2 "), std::string::npos) << r.out;
  // Too few arguments, a word that is no number, an odd count of hex digits, an unknown simulator
  // option and an unknown adapter each end with exit 2.
  EXPECT_EQ(RunCli("read-eeprom 128 0x10 --simulator").exitCode, 2);
  EXPECT_EQ(RunCli("read-eeprom 128 zz 4 --simulator").exitCode, 2);
  EXPECT_EQ(RunCli("write-eeprom 128 0 ABC --simulator").exitCode, 2) << "odd hex";
  EXPECT_EQ(RunCli("station --simulator=nonsense=1").exitCode, 2);
  EXPECT_EQ(RunCli("station --adapter tcp:1").exitCode, 2);
}

TEST(CliStation, MemoryRoundTripAndNumbers) {
  test::TempDir dir;
  // Firmware 0x424 with the standard adapter, with its state kept between runs.
  const std::string sim = " --simulator=fw=0x424,adapter=standard,latency=1,state=" + (dir / "s").string();
  // 65520 is 0xFFF0, and 21 bytes from there end at 0x10004, past 0xFFFF, which this firmware
  // accepts.
  EXPECT_EQ(RunCli("write-eeprom 128 65520 00112233445566778899AABBCCDDEEFF0011223344" + sim).exitCode, 0);
  auto r = RunCli("read-eeprom 128 0xFFF0 21" + sim, false);
  EXPECT_EQ(r.out, "00112233445566778899AABBCCDDEEFF0011223344\n");
  // Erasing 0xFFF0 through 0x10004 leaves all 21 bytes reading as FF, 42 hex digits.
  EXPECT_EQ(RunCli("erase-eeprom 0xFFF0 0x10004" + sim).exitCode, 0);
  r = RunCli("read-eeprom 128 0xFFF0 21" + sim, false);
  EXPECT_EQ(r.out, std::string(42, 'F') + "\n");
}

}  // namespace
}  // namespace kelvane
