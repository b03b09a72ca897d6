// kelvane-cli's connectors, program-settings and program-connectors on the
// in-process simulated installation, run as users run them: what reaches
// the station (read back from the simulator's saved state), the label on
// standard output, the dialogs on standard error, the exit status, and bad
// usage refused before anything is sent.
#include <gmock/gmock.h>

#include "test_util.h"

namespace kelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::RunCli;

// A simulated installation kept in a state file, so that one command's
// programming is read back by the next.
// The line of a position in the grid `connectors` printed.
std::string GridLine(const std::string& grid, int row) {
  // Looks for the row number between a newline and a tab, so row 2 never matches the line of row
  // 20 and the label before the header is never taken; a row that is not printed gives an empty
  // string. For row 3 it finds "\n3\t", steps past the newline and cuts up to the next newline, so
  // the result starts with "3\t".
  std::size_t at = grid.find("\n" + std::to_string(row) + "\t");
  if (at == std::string::npos) return {};
  ++at;
  return grid.substr(at, grid.find('\n', at) - at);
}

// Each Station gets its own temporary folder and state file. The commands one Station runs
// therefore share one simulated installation, while separate Stations start fresh.
struct Station {
  // The options text is appended right after the state path, so extra simulator options would have
  // to begin with a comma.
  explicit Station(const std::string& options = "")
      : sim("--simulator=latency=0.2,state=" + (dir / "sim.state").string() + options) {}
  // The simulator option goes last on the line, after any options in args, and withStderr is
  // handed on to RunCli unchanged.
  test::CommandResult Run(const std::string& args, bool withStderr = true) const {
    return RunCli(args + " " + sim, withStderr);
  }
  // The grid as `connectors` prints it.
  std::string Grid() const { return Run("connectors", false).out; }
  // Members are built in declaration order, so moving dir below sim would have the constructor
  // take a path in a folder not yet made.
  test::TempDir dir;  // before sim, which names a file in it
  std::string sim;
};

TEST(CliPages, ConnectorsPrintsTheGrid) {
  // The grid is checked at its start (the label, the header and row 1), at row 5 of the five
  // boxes, and at row 20, the last position.
  const auto r = RunCli("connectors --simulator=latency=0.2,boxes=5", false);
  EXPECT_EQ(r.exitCode, 0);
  // rfind with position 0 can only match at the start, so this checks that the output begins with
  // the label, the header and row 1.
  EXPECT_EQ(r.out.rfind("Reading complete!\n#\tSerial\tVersion\tPhase\tMeter Address\tRelay\tCable Lock\tInput 1\t"
                        "Input 2\n1\t2024001\t0123\tL1\tDIG\t16/32A\tyes\tNot Connected\tNot Connected\n",
                        0),
            0u)
      << r.out;
  EXPECT_THAT(r.out, HasSubstr("\n5\t02024005\t0412\tL2\tDIG\t16/32A\tyes\t"));
  // An empty position prints blank fields, with only Cable Lock reading no.
  EXPECT_THAT(r.out, HasSubstr("\n20\t\t\t\t\t\tno\t\t\n"));

  // When unit 128 does not answer, the run ends with exit 1 and the failure label, and no grid
  // header is printed.
  const auto failed = RunCli("connectors --simulator=latency=0.2,silent=128");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_THAT(failed.out, HasSubstr("Reading failed!"));
  EXPECT_THAT(failed.out, Not(HasSubstr("Serial")));
}

TEST(CliPages, ProgramSettingsWritesTheChargePointAndTheBoxes) {
  // One Station serves the programming and both read-backs, so the reads see what program-settings
  // wrote.
  Station s;
  // Values are given as a user types them and are stored in the station's form. Yes and On become
  // 1, the tag is upper-cased, and the decimal comma of 8,5 becomes 8.5, as the read-back below
  // expects.
  const auto r = s.Run(
      "program-settings --set LightIntensity=70 --set AutoStart=Yes --set TagIdAutoStart=a1b2c3d4 "
      "--set LedIdleState=On --set PhaseCurrentMinimum=8,5 --set amqSerialAsConnId=0",
      false);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Programming complete!\n");
  const std::string settings = s.Run("read-settings", false).out;
  for (const char* line : {"\nLightIntensity=70\n", "\nAutoStart=1\n", "\nTagIdAutoStart=A1B2C3D4\n",
                           "\nLedIdleState=1\n", "\nPhaseCurrentMinimum=8.5\n", "\namqSerialAsConnId=0\n"})
    EXPECT_THAT(settings, HasSubstr(line));
  const std::string connectors = s.Run("read-connectors", false).out;
  // LightIntensity also reaches box 3, whose connector section carries the new value.
  EXPECT_THAT(connectors, HasSubstr("[Connector3]\nSerial=10240003\nVersion=0115\nCounter=331\nAvailable=1\n"
                                    "LightIntensity=70\n"));
}

TEST(CliPages, ProgramSettingsAnswersQuestionsFromYes) {
  // Each case holds the command line, the exit status, the whole of standard output, and fragments
  // that must appear on standard error.
  struct Case {
    const char* args;
    int exitCode;
    const char* out;
    std::vector<const char*> err;
  };
  // PhaseCurrentMinimum=10 on fw=0x124 raises a question: without --yes the run ends as failed,
  // and with --yes it goes on and programs. LightIntensity=150 passes the three-digit usage check
  // (unlike 1000 in the next test) and is refused later, with exit 1 rather than 2.
  const Case cases[] = {
      {"program-settings --set PhaseCurrentMinimum=10 --simulator=fw=0x124,latency=0.2", 1, "Programming failed!\n",
       {"Minimum charge current is below 12.5A.\n\nDo you want to continue?"}},
      {"program-settings --set PhaseCurrentMinimum=10 --yes --simulator=fw=0x124,latency=0.2", 0,
       "Programming complete!\n", {"Minimum charge current is below 12.5A."}},
      {"program-settings --set PhaseCurrentMinimum=16 --set PhaseCurrentMaximum=16 --simulator=latency=0.2", 1,
       "Programming failed!\n",
       {"Not all submitted values in the configuration keys are valid.\n\nCheck the values and retry."}},
      {"program-settings --set LightIntensity=150 --simulator=latency=0.2", 1, "Programming failed!\n",
       {"Not all submitted values in the configuration keys are valid."}},
      {"program-settings --simulator=fw=0x80,latency=0.2", 1, "Reading failed!\n",
       {"Could not read the configuration keys from the ChargePoint."}},
  };
  for (const Case& c : cases) {
    // A fresh folder per case, so each case reads only its own standard error.
    test::TempDir dir;
    const std::string errFile = (dir / "err").string();
    // The shell redirects standard error to a file, so r.out holds only standard output and the
    // dialogs are read from the file.
    const auto r = test::RunCommand(std::string(KELVANE_CLI) + " " + c.args + " 2>" + errFile);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    for (const char* text : c.err) EXPECT_THAT(test::ReadBytes(errFile), HasSubstr(text)) << c.args;
  }
}

TEST(CliPages, BadUsageIsRefusedBeforeAnythingIsSent) {
  // Rows run from 1 to 20, so 0 and 21 are both refused. --add takes no value, so the 3 after it
  // is an argument the command does not take.
  const std::pair<const char*, const char*> cases[] = {
      {"program-settings --set Brightness=5", "--set Brightness=5: no such setting on the page (LightIntensity, "},
      {"program-settings --set HeartBeatInterval=60", "no such setting on the page"},
      {"program-settings --set LedIdleState=Dim", "the control takes Off (0), On (1), Time (2)."},
      {"program-settings --set AutoStart=maybe", "the control takes No (0), Yes (1)."},
      {"program-settings --set LedIdleTimeOn=25:00", "the control takes a time hh:mm."},
      {"program-settings --set LightIntensity=1000", "the control takes up to 3 digits."},
      {"program-settings --set TagIdAutoStart=XYZ", "the control takes up to 20 hex digits."},
      {"program-settings --set PhaseCurrentMinimum=6..0", "the control takes digits with at most one '.'."},
      {"program-settings --set LightIntensity", "--set LightIntensity: KEY=VALUE."},
      {"program-connectors --remove 21", "--remove 21: a row from 1 to 20."},
      {"program-connectors --remove 0", "--remove 0: a row from 1 to 20."},
      {"program-connectors --move 3:sideways", "--move 3:sideways: N:up, N:down, N:top or N:bottom"},
      {"program-connectors --move up", "--move up: N:up"},
      {"program-connectors --add 3", "wrong number of arguments"},
  };
  for (const auto& [args, message] : cases) {
    // --trace makes every written frame visible, so the absence of one below shows the refusal
    // came before any traffic.
    const auto r = RunCli(std::string(args) + " --simulator=latency=0.2 --trace");
    // Exit 2 marks bad usage, apart from the exit 1 of a station that refuses a value.
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_THAT(r.out, HasSubstr(message)) << args;
    // " WR " marks a frame written to the station in the trace, as the trace test in cli_tests.cpp
    // shows.
    EXPECT_THAT(r.out, Not(HasSubstr(" WR "))) << args << ": nothing sent";
  }
}

// The boxes 1, 2 and 3 answer on their addresses; the list buttons move
// them, and Program gives each the address of its position.  (A box taken
// off the list stays on its address, so the cases keep every box on it.)
TEST(CliPages, ProgramConnectorsRunsTheButtonsInTheOrderGiven) {
  // Expected tails of the grid lines after the row number: b1, b2 and b3 for the three boxes, and
  // none for an empty position.
  const std::string b1 = "\t2024001\t0123\tL1\tDIG\t16/32A\tyes\tNot Connected\tNot Connected";
  const std::string b2 = "\t2024002\t0117\tL2\tDIG\t16/32A\tyes\tNot Connected\tNot Connected";
  const std::string b3 = "\t10240003\t0115\tL3\tDIG\t16/32A\tyes\tNot Connected\tNot Connected";
  const std::string none = "\t\t\t\t\t\tno\t\t";
  struct Case {
    const char* operations;
    std::vector<std::pair<int, std::string>> rows;
  };
  // Buttons are applied left to right. With 3:top then 3:bottom, the order first becomes b3,b1,b2,
  // then row 3 (now b2) goes to row 20. With 3:bottom then 3:top, the order first becomes b1,b2
  // with b3 at 20, then the now empty row 3 comes to the top, so row 1 is empty. In the last case
  // the two adds leave rows 1 to 3 as they were, and 1:down swaps rows 1 and 2.
  const Case cases[] = {
      {"--move 3:top --move 3:bottom", {{1, b3}, {2, b1}, {3, none}, {20, b2}}},
      {"--move 3:bottom --move 3:top", {{1, none}, {2, b1}, {3, b2}, {20, b3}}},
      {"--remove 3", {{1, b1}, {2, b2}, {3, none}}},
      {"--add --add --move 1:down", {{1, b2}, {2, b1}, {3, b3}}},
  };
  for (const Case& c : cases) {
    // A new Station per case, so no case starts from another's programming.
    Station s;
    const auto r = s.Run(std::string("program-connectors ") + c.operations, false);
    EXPECT_EQ(r.exitCode, 0) << c.operations;
    EXPECT_EQ(r.out, "Programming complete!\n") << c.operations;
    const std::string grid = s.Grid();
    // GridLine returns the line with its row number, so the expected line is the row number
    // followed by the tail.
    for (const auto& [row, line] : c.rows) EXPECT_EQ(GridLine(grid, row), std::to_string(row) + line) << c.operations;
  }
}

TEST(CliPages, ProgramConnectorsFollowsTheConnectorListSetting) {
  Station s;
  // The ChargePoint's connector-list switch (flag byte 30) off.
  ASSERT_EQ(s.Run("write-eeprom 128 0x261E 00").exitCode, 0);
  // With the list setting off, pressing a list button is a station refusal (exit 1), not bad
  // usage, and nothing is programmed.
  const auto r = s.Run("program-connectors --add");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, HasSubstr("The connector list cannot be changed: the ChargePoint's \"Connector List\" setting is No."));
  EXPECT_THAT(r.out, Not(HasSubstr("Programming")));
  // Without list buttons pressed the page still programs.
  EXPECT_EQ(s.Run("program-connectors", false).out, "Programming complete!\n");
}

}  // namespace
}  // namespace kelvane
