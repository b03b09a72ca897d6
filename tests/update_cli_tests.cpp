// kelvane-cli's firmware commands as users run them: check-firmware on the
// image files, and update-firmware on the in-process simulated
// installation (real time, short durations).
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace kelvane {
namespace {

using test::RunCli;

// Path of a test data file, as the shell takes it.
std::string Data(const char* name) { return test::DataFile(name).string(); }

// Short enough for a test, in real time.
const std::string kQuick = "latency=0.5,boxes=1,fw-check=0.2,fw-box=0.2,fw-install=0.2,fw-restart=0";

// On success the whole of standard output must match exactly, with standard error discarded. On
// failure the output, including standard error, must contain the expected text. --cp-version
// accepts decimal (1024 is 0x400) and hex. Exit 1 is for bad or missing files; exit 2 is for bad
// arguments.
TEST(CliCheckFirmware, KindAndVersionsOrTheUpdatesMessage) {
  test::TempDir dir;
  std::string changed = test::ReadBytes(test::DataFile("fw-c-0431.amq"));
  // Alters the byte at offset 500 between 'A' and 'B'. The size stays the same but the content
  // changes, so the check must reject the file.
  changed[500] = changed[500] == 'A' ? 'B' : 'A';
  test::WriteBytes(dir / "changed.amq", changed);
  struct Case {
    std::string args;
    int exit;
    std::string out;  // the whole of standard output, or a part of standard error
  };
  const Case cases[] = {
      {Data("fw-c-0431.amq"), 0, "kind=4 cp=0431 cb=0124\n"},
      {Data("fw-c-0431-lf.amq") + " --cp-version 1024", 0, "kind=4 cp=0431 cb=0124\n"},
      {Data("fw-b-0141.amq") + " --cp-version 0x130", 0, "kind=3 cp=0141 cb=0124\n"},
      {Data("chargepoint_v00F1.amq") + " --cp-version 240", 0, "kind=1 cp=00F1 cb=0000\n"},
      {Data("chargebox_v0061.amq") + " --cp-version 0xF0", 0, "kind=2 cp=0000 cb=0061\n"},
      {Data("fw-c-cbonly.amq"), 0, "kind=4 cp=0000 cb=0125\n"},
      {Data("chargeboxG3_v0062.amq") + " --cp-version 0xF0", 1, "names neither CHARGEPOINT nor CHARGEBOX"},
      {(dir / "changed.amq").string(), 1, "Selected file does not contain correct firmware.\nSelect another file.\n"},
      {(dir / "missing.amq").string(), 1, "No firmware file selected.\nSelect a file.\n"},
      {Data("fw-c-0431.amq") + " --cp-version 0", 2, "--cp-version 0: not a firmware version"},
      {Data("fw-c-0431.amq") + " --cp-version 0x10000", 2, "not a firmware version"},
      {Data("fw-c-0431.amq") + " --simulator", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Standard error is joined only when a failure is expected.
    const auto r = RunCli("check-firmware " + c.args, c.exit == 0 ? false : true);
    EXPECT_EQ(r.exitCode, c.exit) << r.out;
    if (c.exit == 0) EXPECT_EQ(r.out, c.out);
    else EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

// Exit 0 and the "now runs" line come only when the image's version runs afterwards. An image for
// the ChargeBoxes only ends with "Update finished." alone. Standard error is discarded here, so
// `out` is standard output only.
TEST(CliUpdateFirmware, DoneOnlyWhenTheImagesVersionRunsAfterwards) {
  struct Case {
    const char* name;
    std::string sim, file;
    int exit;
    std::string out;  // standard output
  };
  const Case cases[] = {
      {"newest generation", "fw=0x430", Data("fw-c-0431.amq"), 0,
       "Update finished.\nThe ChargePoint now runs firmware 0431.\n"},
      {"256 to 1023, its boxes followed", "fw=0x130", Data("fw-b-0141.amq"), 0,
       "Update finished.\nThe ChargePoint now runs firmware 0141.\n"},
      {"ChargeBoxes only: done when it finished", "fw=0x430", Data("fw-c-cbonly.amq"), 0, "Update finished.\n"},
      {"falls silent during the transfer", "fw=0x430,unplug-after=200", Data("fw-c-0431.amq"), 1,
       "Data transfer failed.\nUpdate shall not proceed.\n"},
      {"below 256, naming neither unit", "fw=0xF0", Data("chargeboxG3_v0062.amq"), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's simulator options come first, and kQuick's are appended after a comma.
    const auto r = RunCli("update-firmware " + c.file + " --simulator=" + c.sim + "," + kQuick, false);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_EQ(r.out, c.out);
  }
  // Standard error carries each status as it changes.
  const auto both = RunCli("update-firmware " + Data("fw-c-0431.amq") + " --simulator=fw=0x430," + kQuick);
  for (const char* line : {"Checking file : ...\\fw-c-0431.amq\n", "Preparing Kelvane: 0 %\n",
                           "Transfering file to Kelvane: 100 %\n", "Checking transfered file in Kelvane: OK\n",
                           "Programming ChargeBox: Installing\n", "Programming ChargePoint: OK\n"})
    EXPECT_NE(both.out.find(line), std::string::npos) << line;
  const auto neither = RunCli("update-firmware " + Data("chargeboxG3_v0062.amq") + " --simulator=fw=0xF0," + kQuick);
  EXPECT_NE(neither.out.find("names neither CHARGEPOINT nor CHARGEBOX"), std::string::npos) << neither.out;
}

// A corrupted image is rejected after a single frame, the version question. The trailing space
// keeps "frames=10" or higher from matching.
TEST(CliUpdateFirmware, BadImageSendsNothingButTheVersionQuestion) {
  test::TempDir dir;
  std::string changed = test::ReadBytes(test::DataFile("fw-c-0431.amq"));
  changed[500] = changed[500] == 'A' ? 'B' : 'A';
  test::WriteBytes(dir / "changed.amq", changed);
  const auto r = RunCli("update-firmware " + (dir / "changed.amq").string() + " --stats --simulator=" + kQuick);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Selected file does not contain correct firmware."), std::string::npos);
  EXPECT_NE(r.out.find("frames=1 "), std::string::npos) << r.out;
}

TEST(CliUpdateFirmware, TheSimulatorsStateKeepsTheNewVersion) {
  test::TempDir dir;
  // Both runs share one state file, so the second sees what the first left behind.
  const std::string sim = " --simulator=fw=0x130,state=" + (dir / "station.ini").string() + "," + kQuick;
  ASSERT_EQ(RunCli("update-firmware " + Data("fw-b-0141.amq") + sim, false).exitCode, 0);
  const auto version = RunCli("firmware-version" + sim, false);
  EXPECT_EQ(version.exitCode, 0);
  // Only the first four characters, the version digits, are compared.
  EXPECT_EQ(version.out.substr(0, 4), "0141");
}

}  // namespace
}  // namespace kelvane
