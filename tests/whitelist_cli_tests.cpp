// kelvane-cli whitelist on the in-process simulated installation, run as
// users run it: read, program and clear for each class, the questions and
// --yes, card lists that are refused before anything is sent, and bad
// usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "pages/whitelist/whitelistcsvrecord.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::CommandResult;

// kelvane-cli on a simulated installation of this firmware that keeps its
// state in the folder; standard error joined to the output or left out.
struct Site {
  // The simulator option points the state at dir/st. dir is declared before sim and so is built
  // first, which this initializer relies on.
  explicit Site(const std::string& fw) : sim(" --simulator=latency=0.2,fw=" + fw + ",state=" + (dir / "st").string()) {}
  // The command runs through a shell in the temporary folder with single-quoted paths. Standard
  // error is either merged into the captured output or discarded.
  CommandResult Cli(const std::string& args, bool withStderr = false) const {
    return test::RunCommand("cd '" + dir.path().string() + "' && " + KELVANE_CLI + " whitelist " + args + sim +
                            (withStderr ? " 2>&1" : " 2>/dev/null"));
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  test::TempDir dir;
  std::string sim;
};

// Uses std::getline, so a final newline adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cards of a CSV text (its lines after the header), in any order.
std::vector<std::string> CardSet(const std::string& csv) {
  std::vector<std::string> lines = Lines(csv);
  lines.erase(lines.begin());
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every class runs the same flow in virtual time (whitelist_tests.cpp) and
// over the socket (socket_e2e_test.sh); here the command as a whole, on
// classes A and C.
TEST(CliWhitelist, ReadProgramReadBackAndClear) {
  // Firmwares 0x80 and 0x430 stand for classes A and C. Their reads yield 32 and 42 lines: the
  // status line, the header, then 30 or 40 cards.
  for (const char* fw : {"0x80", "0x430"}) {
    SCOPED_TRACE(fw);
    Site s(fw);
    const CommandResult read = s.Cli("read");
    EXPECT_EQ(read.exitCode, 0);
    const std::vector<std::string> lines = Lines(read.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Reading complete!");
    EXPECT_EQ(lines[1], "card_id,expiry,group_id,pause_s,max_current_a");
    EXPECT_EQ(lines[2], "0451C7A4F79B97,2025-01-01T00:00:00,STAFF,0,16.0");
    EXPECT_EQ(lines.size(), std::string(fw) == "0x80" ? 32u : 42u);

    EXPECT_EQ(s.Cli("read --csv " + s.File("a.csv")).out, "Reading complete!\n");
    const std::string a = test::ReadBytes(s.File("a.csv"));
    // The CSV file is standard output without its first line, "Reading complete!".
    EXPECT_EQ(a, read.out.substr(read.out.find('\n') + 1)) << "the file holds what standard output shows";

    const CommandResult program = s.Cli("program " + s.File("a.csv") + " --yes");
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_EQ(program.out, "Programming complete!\n");
    EXPECT_EQ(s.Cli("read --csv " + s.File("b.csv")).exitCode, 0);
    const std::string b = test::ReadBytes(s.File("b.csv"));
    EXPECT_EQ(CardSet(b), CardSet(a));
    // Written from the row after the station's last entry (row 11).
    EXPECT_EQ(Lines(b)[1], Lines(a)[12]);

    const CommandResult clear = s.Cli("clear --yes");
    EXPECT_EQ(clear.exitCode, 0);
    EXPECT_EQ(clear.out, "Clearing complete.\n");
    // After clearing, the read prints only the status line and the header.
    EXPECT_EQ(s.Cli("read").out, "Reading complete!\ncard_id,expiry,group_id,pause_s,max_current_a\n");
  }
}

TEST(CliWhitelist, WithoutYesNothingIsWritten) {
  Site s("0x430");
  const std::string before = s.Cli("read").out;
  test::WriteBytes(s.File("one.csv"), std::string(whitelist::kCsvHeader) + "\nA1,2025-01-01T00:00:00,,0,16.0\n");

  // Without --yes the question is printed and answered No, and the command exits with 1. Its
  // output still ends with "Reading complete!".
  const CommandResult program = s.Cli("program " + s.File("one.csv"), true);
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_EQ(program.out,
            "All current programcards will be removed,\nand replaced with new cards from the table.\n\n\nDo you want "
            "to continue?\n(answered No; pass --yes to agree)\nReading complete!\n");
  const CommandResult clear = s.Cli("clear");
  EXPECT_EQ(clear.exitCode, 1);
  EXPECT_EQ(clear.out, "Clearing failed.\n");
  // Neither refused command changed the station: the read output is identical to the one taken
  // before.
  EXPECT_EQ(s.Cli("read").out, before);
}

TEST(CliWhitelist, CardListsAreCheckedBeforeAnythingIsSent) {
  Site s("0x430");
  std::string bad(whitelist::kCsvHeader);
  bad += "\nA1,2025-01-01T00:00:00,,0,16.0\nA2,2025-01-01,,0,16.0\n,2025-01-01T00:00:00,,0,16.0\n";
  test::WriteBytes(s.File("bad.csv"), bad);
  const CommandResult r = s.Cli("program " + s.File("bad.csv") + " --yes --stats", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "line 3: expiry is no date and time of the form YYYY-MM-DDThh:mm:ss\n"
                   "line 4: card_id is empty: every card needs its id\n"
                   "The card list " + s.File("bad.csv") + " was not programmed; nothing was sent.\n");

  const CommandResult missing = s.Cli("program " + s.File("none.csv") + " --yes", true);
  // A missing file is a usage error (exit 2) with the help hint, unlike invalid content (exit 1).
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "The card list \"" + s.File("none.csv") + "\" does not exist.\nTry kelvane-cli --help.\n");

  // More cards than any white list holds: the table is refused whole.
  std::string many(whitelist::kCsvHeader);
  // Cards C0 to C250 make 251, one more than the limit of 250, so the whole table is refused and
  // nothing on the station changes.
  for (int i = 0; i < 251; ++i) many += "\nC" + std::to_string(i) + ",2030-01-01T00:00:00,,0,16.0";
  test::WriteBytes(s.File("many.csv"), many);
  const std::string before = s.Cli("read").out;
  const CommandResult refused = s.Cli("program " + s.File("many.csv") + " --yes", true);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out,
            "Row 251: a white list holds at most 250 cards; the table has 251.\n\nCorrect the card list, import it "
            "and program again.\nProgramming failed!\n");
  EXPECT_EQ(s.Cli("read").out, before);

  // 250 fit; read back in the order they were written: from row 12, after
  // the station's last entry.
  many.erase(many.rfind('\n'));
  test::WriteBytes(s.File("250.csv"), many);
  EXPECT_EQ(s.Cli("program " + s.File("250.csv") + " --yes").out, "Programming complete!\n");
  const std::vector<std::string> back = Lines(s.Cli("read").out);
  // 252 lines are the status line, the header and 250 cards.
  ASSERT_EQ(back.size(), 252u);
  EXPECT_EQ(back[2], "C11,2030-01-01T00:00:00,C11,0,16.0");
  EXPECT_EQ(back[240], "C249,2030-01-01T00:00:00,C249,0,16.0");
  EXPECT_EQ(back[241], "C0,2030-01-01T00:00:00,C0,0,16.0");
  EXPECT_EQ(back[251], "C10,2030-01-01T00:00:00,C10,0,16.0");
}

TEST(CliWhitelist, AnEmptyCardListClearsTheStationsList) {
  Site s("0x130");
  test::WriteBytes(s.File("empty.csv"), std::string(whitelist::kCsvHeader) + "\n");
  // On firmware 0x130, programming a list with no cards clears the station's list and reports it
  // as a clear.
  const CommandResult r = s.Cli("program " + s.File("empty.csv") + " --yes");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Clearing complete.\n");
  EXPECT_EQ(s.Cli("read").out, "Reading complete!\ncard_id,expiry,group_id,pause_s,max_current_a\n");
}

TEST(CliWhitelist, ASilentStationFails) {
  Site s("0x430");
  // The extra simulator setting is appended to the option string that Cli uses.
  s.sim += ",silent=128";
  const CommandResult r = s.Cli("read", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find("Communication with the charge station failed."), 0u) << r.out;
  // The last 16 characters are exactly "Reading failed!\n", so no table follows the failure
  // message.
  EXPECT_EQ(r.out.substr(r.out.size() - 16), "Reading failed!\n") << "and no table";
}

TEST(CliWhitelist, BadUsage) {
  Site s("0x430");
  test::WriteBytes(s.File("a.csv"), std::string(whitelist::kCsvHeader) + "\n");
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "whitelist: give the action (read, program FILE.csv or clear)."},
      {"erase", "whitelist erase: the action is read, program or clear."},
      {"read " + s.File("a.csv"), "whitelist read takes no FILE; --csv FILE writes the cards to a file."},
      {"read --csv \"\"", "--csv needs a file."},
      {"program", "whitelist program needs the card list FILE.csv."},
      {"program " + s.File("a.csv") + " --csv x.csv", "--csv belongs to whitelist read."},
      {"clear " + s.File("a.csv"), "whitelist clear takes no FILE."},
      {"clear extra words", "whitelist: give the action (read, program FILE.csv or clear)."},
  };
  // Every case is a usage error: exit code 2, and the message followed by the help hint. Extra
  // words after clear get the same generic message as no action at all.
  for (const auto& c : cases) {
    const CommandResult r = s.Cli(c.args, true);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_EQ(r.out, c.message + "\nTry kelvane-cli --help.\n") << c.args;
  }
}

}  // namespace
}  // namespace kelvane
