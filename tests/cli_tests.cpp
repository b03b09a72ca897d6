// kelvane-cli's command line: the parser on a small registry of its own,
// the help the program generates from the real registry, bad usage, the
// trace and the progress line on standard error.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/allcommands.h"
#include "cli/commandline.h"
#include "cli/terminal.h"
#include "test_util.h"

namespace kelvane {
namespace {

using cli::CommandRegistry;
using cli::Invocation;

// ---------------------------------------------------------------------------
// Helpers

// A temporary stream and what was written to it.
class Capture {
 public:
  // std::tmpfile's file is removed when it is closed, so a Capture leaves nothing behind.
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  // Text flushes, rewinds and reads up to end of file. Because the read stops at end of file, the
  // stream may be written again afterwards, and later calls return everything written so far.
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  std::FILE* file_;
};

// kelvane-cli with these arguments (shell words), its output and its error
// output apart.
using test::Outcome;

// Standard error goes to a file in a temporary folder, which is read before the folder is removed
// on return, so err comes apart from out.
Outcome RunCli(const std::string& args) {
  test::TempDir dir;
  const std::string errFile = (dir / "stderr").string();
  const test::CommandResult r = test::RunCommand(test::CliProgram() + " " + args + " 2>" + errFile);
  return {r.exitCode, r.out, test::ReadBytes(errFile)};
}

// Several runs of kelvane-cli at the same time (one after the other on
// Windows, whose shell has no background jobs); their outcomes in order.
std::vector<Outcome> RunCliTogether(const std::vector<std::string>& argsList) {
#ifdef _WIN32
  std::vector<Outcome> outcomes;
  for (const std::string& args : argsList) outcomes.push_back(RunCli(args));
  return outcomes;
#else
  // On POSIX the runs are handed to test::RunTogether as whole commands, and the outcomes come
  // back in the order of argsList.
  std::vector<std::string> commands;
  for (const std::string& args : argsList) commands.push_back(test::CliProgram() + " " + args);
  return test::RunTogether(commands);
#endif
}

#ifndef _WIN32
// Runs a shell command with its standard error on a terminal (a pseudo
// terminal); what the terminal received.
std::string RunOnTerminal(const std::string& command) {
  int terminal = -1;
  // The child gets the pseudo terminal as its controlling terminal and standard streams, and the
  // parent reads the other end through terminal.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    // execl returns only on failure; _exit(127) then ends the child without running the parent's
    // exit handlers or flushing its copied buffers.
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buf[4096];
  // Reads until the command has ended: EINTR retries, while end of file or any other error stops
  // the loop.
  for (;;) {
    const ssize_t n = read(terminal, buf, sizeof buf);
    if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the command has ended
  }
  int status = 0;
  // The child is reaped before the terminal is closed; its status is not used.
  waitpid(pid, &status, 0);
  close(terminal);
  return shown;
}
#endif

// Runs of white space as one space: help texts are wrapped to the terminal.
std::string Squeezed(const std::string& text) {
  // For example "a  b\n  c" becomes "a b c", so a wrapped help text compares equal to the one-line
  // text it came from.
  std::istringstream words(text);
  std::string out;
  for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Joins a name and its value text as the help shows them. No value gives the name alone, a value
// starting with '[' is written against the name (--x and [=V] give --x[=V]), and any other value
// follows a space (--x V).
std::string OptionShown(const std::string& name, const std::string& value) {
  if (value.empty()) return name;
  return value.front() == '[' ? name + value : name + " " + value;
}

// ---------------------------------------------------------------------------
// The parser, on a registry of two commands that record what they were given.

struct Recorded {
  // Empty or unset fields mean the runner or the factory was never reached, which the refusal test
  // relies on.
  std::vector<std::string> arguments;
  std::optional<std::string> mode;
  std::vector<Invocation::GivenOption> inOrder;
  std::optional<platform::AdapterChoice> adapter;  // what the factory was asked for
};

// Builds four commands whose runners capture rec by reference, so rec must outlive every run of
// the registry.
CommandRegistry FixtureRegistry(Recorded& rec) {
  CommandRegistry registry;
  // copy takes two arguments and --mode with a value, and it does not talk to the station, so
  // station options are refused for it.
  registry.Add({
      .name = "copy",
      .help = "copies FROM to TO",
      .arguments = {{"FROM", "source"}, {"TO", "target"}},
      .options = {{"--mode", "MODE", "how"}},
      .talksToStation = false,
      .run =
          [&rec](Invocation& in) {
            rec.arguments = {in.Argument(0), in.Argument(1)};
            rec.mode = in.Option("--mode");
            return 0;
          },
  });
  // probe sets no talksToStation, and the adapter tests below pass station options to it. It calls
  // Connect and returns ConnectStatus.
  registry.Add({
      .name = "probe",
      .help = "opens the link",
      .run =
          [](Invocation& in) {
            in.Connect();
            return in.ConnectStatus();
          },
  });
  // queue's --push takes a value and --pop takes none, and both may be repeated. OptionsInOrder
  // gives every occurrence in the order given, as RepeatableOptionsAndFlagsInTheOrderGiven
  // expects.
  registry.Add({
      .name = "queue",
      .help = "takes its options in order",
      .options = {{"--push", "V", "push V", false, true}, {"--pop", "", "pop", true, true}},
      .talksToStation = false,
      .run =
          [&rec](Invocation& in) {
            rec.inOrder = in.OptionsInOrder();
            return 0;
          },
  });
  // crash throws from its runner, and the command line must report the exception as an unexpected
  // error with exit 1.
  registry.Add({
      .name = "crash",
      .help = "fails unexpectedly",
      .talksToStation = false,
      .run = [](Invocation&) -> int { throw std::runtime_error("disk on fire"); },
  });
  return registry;
}

struct ParserRun {
  int exitCode;
  std::string out, err;
};

ParserRun RunFixture(const std::vector<std::string>& args, Recorded& rec) {
  // A fresh registry per run, bound to this run's rec.
  const CommandRegistry registry = FixtureRegistry(rec);
  // The factory records the adapter asked for and builds none.
  const platform::AdapterFactory factory = [&rec](const platform::AdapterChoice& choice, platform::EventLoop&,
                                                  std::string* error) -> std::unique_ptr<platform::Adapter> {
    rec.adapter = choice;
    *error = "no adapter in this test";
    return nullptr;
  };
  // Output and error go to separate temporary files, read back once the run is over.
  Capture out, err;
  // args hold the words after the program's name.
  const int code = cli::RunCommandLine(registry, args, factory, out.get(), err.get());
  return {code, out.Text(), err.Text()};
}

// Command options may stand before the command, after it or between its arguments, and the last
// value given wins wherever it stands.
TEST(CommandLine, CommandOptionsBeforeOrAfterTheCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> arguments;
    std::optional<std::string> mode;
  };
  // A word after --mode is its value even when it is empty or starts with a dash. After the
  // command, words that name commands are plain arguments.
  const Case cases[] = {
      {"no option", {"copy", "a", "b"}, {"a", "b"}, std::nullopt},
      {"after", {"copy", "a", "b", "--mode", "x"}, {"a", "b"}, "x"},
      {"between the arguments", {"copy", "a", "--mode=x", "b"}, {"a", "b"}, "x"},
      {"before the command", {"--mode", "x", "copy", "a", "b"}, {"a", "b"}, "x"},
      {"after counts over before", {"--mode", "x", "copy", "a", "b", "--mode", "y"}, {"a", "b"}, "y"},
      {"the last after counts", {"copy", "a", "b", "--mode", "x", "--mode", "y"}, {"a", "b"}, "y"},
      {"empty value", {"copy", "a", "b", "--mode", ""}, {"a", "b"}, ""},
      {"value with a dash", {"copy", "a", "b", "--mode", "-x"}, {"a", "b"}, "-x"},
      {"command names as arguments", {"copy", "probe", "copy"}, {"probe", "copy"}, std::nullopt},
  };
  for (const Case& c : cases) {
    Recorded rec;
    const ParserRun r = RunFixture(c.args, rec);
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(rec.arguments, c.arguments) << c.name;
    EXPECT_EQ(rec.mode, c.mode) << c.name;
  }
}

TEST(CommandLine, RepeatableOptionsAndFlagsInTheOrderGiven) {
  using Given = std::vector<Invocation::GivenOption>;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    Given inOrder;
  };
  // The order of repeatable options is kept across the command word. A flag never takes the next
  // word, so x becomes an argument that queue does not take, which ends in exit 2.
  const Case cases[] = {
      {"none", {"queue"}, 0, {}},
      {"mixed, repeated",
       {"queue", "--push", "a", "--pop", "--push=b", "--pop", "--push", "c"},
       0,
       {{"--push", "a"}, {"--pop", ""}, {"--push", "b"}, {"--pop", ""}, {"--push", "c"}}},
      {"before and after the command", {"--push", "a", "queue", "--pop"}, 0, {{"--push", "a"}, {"--pop", ""}}},
      {"a flag takes no value: the word after it is an argument", {"queue", "--pop", "x"}, 2, {}},
      {"another command's option", {"copy", "a", "b", "--pop"}, 2, {}},
  };
  for (const Case& c : cases) {
    Recorded rec;
    const ParserRun r = RunFixture(c.args, rec);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    EXPECT_EQ(rec.inOrder, c.inOrder) << c.name;
  }
}

// With no adapter option the choice is USB. Otherwise the last --simulator or --adapter on the
// whole line decides, and --simulator= with nothing after it gives the simulator with empty
// options.
TEST(CommandLine, LastAdapterOptionCounts) {
  using Kind = platform::AdapterChoice::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string value;  // simulator options or socket path
  };
  const Case cases[] = {
      {{"probe"}, Kind::Usb, ""},
      {{"--simulator", "probe"}, Kind::Simulator, ""},
      {{"probe", "--simulator=fw=1,boxes=2"}, Kind::Simulator, "fw=1,boxes=2"},
      {{"probe", "--simulator="}, Kind::Simulator, ""},
      {{"--simulator", "--adapter", "socket:/s", "probe"}, Kind::Socket, "/s"},
      {{"--adapter", "socket:/s", "probe", "--simulator=seed=3"}, Kind::Simulator, "seed=3"},
      {{"--simulator", "probe", "--adapter=usb"}, Kind::Usb, ""},
  };
  for (const Case& c : cases) {
    Recorded rec;
    const ParserRun r = RunFixture(c.args, rec);
    // ASSERT ends the case here, since rec.adapter is dereferenced below.
    ASSERT_TRUE(rec.adapter.has_value()) << c.args.front() << ": " << r.err;
    EXPECT_EQ(rec.adapter->kind, c.kind) << r.err;
    // The socket kind is compared on its path, and the other kinds on their simulator options,
    // which are empty for USB.
    EXPECT_EQ(c.kind == Kind::Socket ? rec.adapter->socketPath : rec.adapter->simulatorOptions, c.value);
    // An adapter that cannot be built is bad usage, with its reason.
    EXPECT_EQ(r.exitCode, 2);
    // The factory's error text comes first, then the hint.
    EXPECT_EQ(r.err, "no adapter in this test\nTry kelvane-cli --help.\n");
  }
}

// Each refusal is exit 2 with one message and the hint, found before the runner runs or the link
// is opened.
TEST(CommandLine, RefusesWhatTheCommandDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // copy a b probe gives copy three arguments. --simulator and --trace are station options,
  // refused for a command that does not talk to the station wherever they stand.
  const Case cases[] = {
      {{"probe", "--mode", "x"}, "unknown option --mode"},
      {{"--mode", "x", "probe"}, "unknown option --mode"},
      {{"copy", "a"}, "copy: wrong number of arguments."},
      {{"copy", "a", "b", "c"}, "copy: wrong number of arguments."},
      {{"copy", "a", "b", "probe"}, "copy: wrong number of arguments."},
      {{"copy", "a", "b", "--simulator"}, "copy does not talk to the station: --simulator does not apply."},
      {{"--trace", "copy", "a", "b"}, "copy does not talk to the station: --trace does not apply."},
      {{"copy", "a", "b", "--mode"}, "--mode needs a value."},
  };
  for (const Case& c : cases) {
    Recorded rec;
    const ParserRun r = RunFixture(c.args, rec);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_EQ(r.err, std::string(c.message) + "\nTry kelvane-cli --help.\n");
    // copy's runner would fill two arguments, so an empty list proves it never ran.
    EXPECT_TRUE(rec.arguments.empty()) << "the runner ran for: " << c.message;
    EXPECT_FALSE(rec.adapter.has_value()) << "the link was opened for: " << c.message;
  }
}

// An exception out of a runner ends the run with exit 1 and its text after "Unexpected error:".
TEST(CommandLine, RunnerThatThrowsEndsAsFailed) {
  Recorded rec;
  const ParserRun r = RunFixture({"crash"}, rec);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Unexpected error: disk on fire\n");
}

// A duplicate name, an empty name and a missing runner each throw logic_error, none of those
// commands is added, and only the first command stays.
TEST(CommandRegistry, RefusesAmbiguousOrIncompleteCommands) {
  CommandRegistry registry;
  const auto run = [](Invocation&) { return 0; };
  registry.Add({.name = "one", .help = "", .run = run});
  EXPECT_THROW(registry.Add({.name = "one", .help = "again", .run = run}), std::logic_error);
  EXPECT_THROW(registry.Add({.name = "", .help = "nameless", .run = run}), std::logic_error);
  EXPECT_THROW(registry.Add({.name = "two", .help = "no runner"}), std::logic_error);
  ASSERT_EQ(registry.Commands().size(), 1u);
  EXPECT_NE(registry.Find("one"), nullptr);
  EXPECT_EQ(registry.Find("two"), nullptr);
}

// ---------------------------------------------------------------------------
// The program's help, against the registry it is generated from.

TEST(CliHelp, ListsEveryRegisteredCommandAndOption) {
  // AllCommands is the program's real registry, so the help is checked against what is registered
  // rather than a fixed list.
  const CommandRegistry registry = AllCommands();
  const Outcome r = RunCli("--help");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // Both sides are squeezed, so wrapping at any terminal width does not matter.
  const std::string help = Squeezed(r.out);
  EXPECT_NE(help.find("Usage: kelvane-cli [OPTIONS] [COMMAND]"), std::string::npos) << r.out;
  for (const cli::CommandDef& c : registry.Commands())
    EXPECT_NE(help.find(Squeezed(c.name + " " + c.help)), std::string::npos) << c.name << " missing:\n" << r.out;
  // Checks every global option, with its value text joined as OptionShown does, followed by its
  // help.
  for (const cli::GlobalOptionDef& o : cli::GlobalOptions())
    EXPECT_NE(help.find(Squeezed(OptionShown(o.name, o.valueText) + " " + o.help)), std::string::npos)
        << o.name << " missing:\n"
        << r.out;
  EXPECT_NE(help.find("-h,--help"), std::string::npos);

  // And nothing but them: every line of the Commands section names a
  // registered command.
  std::istringstream lines(r.out);
  std::string line;
  // Skips to the Commands heading; the section ends at the first empty line.
  while (std::getline(lines, line) && line != "Commands:") {
  }
  int listed = 0;
  while (std::getline(lines, line) && !line.empty()) {
    // Command lines start with exactly two spaces. Lines with a third leading space are wrapped
    // help, and lines without the two spaces are skipped as well.
    if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;  // a wrapped help line
    // The name runs from column 2 to the next space, or to the end of the line if there is none.
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_NE(registry.Find(name), nullptr) << "listed but not registered: " << name;
    ++listed;
  }
  // With every listed name registered, a count equal to the registry's size shows that no command
  // is left out.
  EXPECT_EQ(listed, static_cast<int>(registry.Commands().size()));
}

TEST(CliHelp, EachCommandDescribesItsArgumentsAndOptions) {
  const CommandRegistry registry = AllCommands();
  for (const cli::CommandDef& c : registry.Commands()) {
    const Outcome r = RunCli(c.name + " --help");
    ASSERT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    const std::string help = Squeezed(r.out);
    EXPECT_NE(help.find(Squeezed(c.help)), std::string::npos) << c.name << ":\n" << r.out;
    // Required arguments stand bare and optional ones in brackets: a required A and an optional B
    // give "Usage: kelvane-cli NAME [OPTIONS] A [B]".
    std::string usage = "Usage: kelvane-cli " + c.name + " [OPTIONS]";
    for (const cli::ArgumentDef& a : c.arguments) usage += " " + (a.required ? a.name : "[" + a.name + "]");
    EXPECT_NE(help.find(usage), std::string::npos) << r.out;
    for (const cli::ArgumentDef& a : c.arguments)
      EXPECT_NE(help.find(Squeezed(a.name + " " + a.help)), std::string::npos) << c.name << " " << a.name;
    for (const cli::OptionDef& o : c.options)
      EXPECT_NE(help.find(Squeezed(o.name + " " + o.valueName + " " + o.help)), std::string::npos)
          << c.name << " " << o.name << ":\n"
          << r.out;
    // A station command names the station options; check-config has none.
    for (const cli::GlobalOptionDef& o : cli::GlobalOptions()) {
      // Only the station options are checked, and they must be shown exactly for the commands that
      // talk to the station.
      if (!o.station) continue;
      const bool shown = help.find(OptionShown(o.name, o.valueText)) != std::string::npos;
      EXPECT_EQ(shown, c.talksToStation) << c.name << " " << o.name << ":\n" << r.out;
    }
  }
}

// ---------------------------------------------------------------------------
// Bad usage of the program: exit 2, the problem and the hint, nothing on
// standard output, and nothing sent (each case names the simulator, so a
// check that let the command through would run it).

TEST(CliUsage, BadInputsExitTwoWithTheirMessage) {
  struct Case {
    const char* args;
    const char* err;
  };
  // The hint that every usage error ends with.
  const char* hint = "Try kelvane-cli --help.\n";
  // Range messages name the last byte. For example, 0xFFFFFFCD with 55 bytes ends at 0xFFFFFFCD +
  // 0x36 = 0x100000003, and the write's 104 hex digits are 52 bytes ending at 0x100000001.
  // 4294967296 and 0x100000000 are both 2^32, one past the largest 32-bit value. fw=200 and fw=100
  // are decimal, 0xC8 and 0x64, both below 0x100.
  const Case cases[] = {
      {"frobnicate --simulator", "Unknown command 'frobnicate'. Try kelvane-cli --help.\n"},
      {"--simulator", "No command given.\n"},
      {"--bogus firmware-version --simulator", "unknown option --bogus\n"},
      {"firmware-version --simulator --bogus", "unknown option --bogus\n"},
      {"firmware-version -x --simulator", "unknown option -x\n"},
      {"firmware-version station --simulator", "firmware-version: wrong number of arguments.\n"},
      {"read-eeprom 128 0x10 --simulator", "read-eeprom: wrong number of arguments.\n"},
      {"read-eeprom 128 zz 4 --simulator", "'zz' is no number (decimal, or hex with 0x).\n"},
      {"read-eeprom 128 -1 4 --simulator", "'-1' is no number (decimal, or hex with 0x).\n"},
      {"read-eeprom 128 0x 4 --simulator", "'0x' is no number (decimal, or hex with 0x).\n"},
      {"read-eeprom 128 0 4294967296 --simulator", "read-eeprom: 4294967296 is out of range.\n"},
      {"read-eeprom 128 0x100000000 4 --simulator", "read-eeprom: 0x100000000 is out of range.\n"},
      {"read-eeprom 128 0 99999999999999999999999 --simulator",
       "read-eeprom: 99999999999999999999999 is out of range.\n"},
      {"read-eeprom 0 0 4 --simulator",
       "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).\n"},
      {"read-eeprom 254 0 4 --simulator",
       "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).\n"},
      {"read-eeprom 128 0 0 --simulator", "LEN must be 1 to 1048576.\n"},
      {"read-flash 0 0x100001 --simulator", "LEN must be 1 to 1048576.\n"},
      {"write-eeprom 128 0 ABC --simulator", "write-eeprom: HEX must be an even number of hex digits.\n"},
      {"write-eeprom 128 0 GG --simulator", "write-eeprom: HEX must be an even number of hex digits.\n"},
      {"erase-eeprom 0x20 0x10 --simulator", "erase-eeprom: END lies before ADDR.\n"},
      {"read-eeprom 128 0 12345678901 --simulator", "read-eeprom: 12345678901 is out of range.\n"},
      {"write-eeprom 188 0 AA --simulator",
       "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).\n"},
      // Ranges the memory commands cannot name: refused, never cut to
      // their address field (the station would read or write elsewhere).
      {"read-eeprom 128 0xFFFFFFCD 55 --simulator",
       "read-eeprom: the range 0xFFFFFFCD..0x100000003 passes the last address 0xFFFFFFFF.\n"},
      {"write-eeprom 128 0xFFFFFFCE 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
       "0123456789ABCDEF01234567 --simulator",
       "write-eeprom: the range 0xFFFFFFCE..0x100000001 passes the last address 0xFFFFFFFF.\n"},
      {"read-flash 0xFFFFFFF0 0x11 --simulator",
       "read-flash: the range 0xFFFFFFF0..0x100000000 passes the last address 0xFFFFFFFF.\n"},
      {"read-eeprom 128 0x10000 4 --simulator=fw=200",
       "read-eeprom: the range 0x10000..0x10003 passes 0xFFFF: the unit is addressed with 16-bit memory commands "
       "(every ChargeBox, the ChargePoint below firmware 0100).\n"},
      {"write-eeprom 1 0x10000 AABBCCDD --simulator",
       "write-eeprom: the range 0x10000..0x10003 passes 0xFFFF: the unit is addressed with 16-bit memory commands "
       "(every ChargeBox, the ChargePoint below firmware 0100).\n"},
      {"read-eeprom 3 0xFFFF 2 --simulator",
       "read-eeprom: the range 0xFFFF..0x10000 passes 0xFFFF: the unit is addressed with 16-bit memory commands "
       "(every ChargeBox, the ChargePoint below firmware 0100).\n"},
      {"erase-eeprom 0x10000 0x10003 --simulator=fw=100",
       "erase-eeprom: the range 0x10000..0x10003 passes 0xFFFF: the unit is addressed with 16-bit memory commands "
       "(every ChargeBox, the ChargePoint below firmware 0100).\n"},
      {"erase-eeprom 0xFFF0 0x10000 --simulator=fw=100",
       "erase-eeprom: the range 0xFFF0..0x10000 passes 0xFFFF: the unit is addressed with 16-bit memory commands "
       "(every ChargeBox, the ChargePoint below firmware 0100).\n"},
      {"program-station --identity x --simulator", "program-station needs --identity TEXT and --model TEXT.\n"},
      {"program-station --identity x --simulator --model", "--model needs a value.\n"},
      {"firmware-version --identity x --simulator", "unknown option --identity\n"},
      {"station --simulator=nonsense=1", "unknown simulator option 'nonsense'\n"},
      {"station --adapter tcp:1", "--adapter tcp:1: expected socket:PATH or usb\n"},
      {"station --adapter", "--adapter needs a value, for example socket:/tmp/kelvane.sock or usb\n"},
      {"check-config", "check-config needs exactly one FILE.\n"},
      {"check-config a b", "check-config needs exactly one FILE.\n"},
      {"check-config a --simulator", "check-config does not talk to the station: --simulator does not apply.\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    // The unknown-command message already carries the hint within its line, so it is compared as
    // is; every other message gets the hint appended.
    const bool ownHint = std::string(c.err).find(hint) != std::string::npos;
    EXPECT_EQ(r.err, ownHint ? std::string(c.err) : std::string(c.err) + hint) << c.args;
    // Usage errors print nothing on standard output.
    EXPECT_EQ(r.out, "") << c.args;
  }
}

// Each width's last four bytes are served: 0xFFFFFFFC..0xFFFFFFFF for 32-bit commands, and
// 0xFFFC..0xFFFF for box 3 and for the ChargePoint on fw=200. The erase ends on 0xFFFF, whereas an
// end of 0x10000 was refused above.
TEST(CliUsage, RangesUpToTheReachOfTheCommandsAreServed) {
  // The last bytes each width can name; the simulated memory there reads FF.
  const char* lines[] = {
      "read-eeprom 128 0xFFFFFFFC 4 --simulator=latency=1",
      "read-eeprom 3 0xFFFC 4 --simulator=latency=1",
      "read-eeprom 128 0xFFFC 4 --simulator=latency=1,fw=200",
      "read-flash 0xFFFFFFFC 4 --simulator=latency=1",
  };
  for (const char* line : lines) {
    const Outcome r = RunCli(line);
    EXPECT_EQ(r.exitCode, 0) << line << ": " << r.err;
    EXPECT_EQ(r.out, "FFFFFFFF\n") << line;
  }
  const Outcome erase = RunCli("erase-eeprom 0xFFF0 0xFFFF --simulator=latency=1,fw=100");
  EXPECT_EQ(erase.exitCode, 0) << erase.err;
}

// An adapter the build lacks (USB without hidapi, the socket peer in a
// Windows build) is named in --adapter's help and refused as bad usage
// before anything is opened.
TEST(CliUsage, AdaptersTheBuildLacksAreNamedAndRefused) {
  const struct {
    const char* option;
    bool inThisBuild;
    const char* said;
  } cases[] = {
      {"--adapter usb", platform::BuildHasUsbAdapter(), "this build has no USB support"},
      {"--adapter socket:kelvane.sock", platform::BuildHasSocketPeer(), "this build has no socket peer"},
  };
  // The help names a lacking adapter exactly when the build lacks it.
  const std::string help = Squeezed(RunCli("--help").out);
  for (const auto& c : cases) {
    EXPECT_EQ(help.find(c.said) == std::string::npos, c.inThisBuild) << c.option;
    // An adapter the build has is checked only in the help.
    if (c.inThisBuild) continue;
    const Outcome r = RunCli(std::string("station ") + c.option);
    EXPECT_EQ(r.exitCode, 2) << c.option;
    EXPECT_EQ(r.out, "") << c.option;
    // The error must begin with the reason and point to --simulator.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("use --simulator"), std::string::npos) << r.err;
  }
}

TEST(CliUsage, NoArgumentsShowsTheHelpOnStandardError) {
  // With no words at all, the help goes to standard error with exit 2, and it equals what --help
  // prints on standard output.
  const Outcome bare = RunCli("");
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, RunCli("--help").out);
}

TEST(CliUsage, OptionsStandBeforeOrAfterTheCommand) {
  // The socket adapter named first is overridden by the --simulator after the command, so /nowhere
  // is never opened. The default simulated firmware prints 0430 build 23.
  const char* lines[] = {
      "firmware-version --simulator=latency=1",
      "--simulator=latency=1 firmware-version",
      "--adapter socket:/nowhere firmware-version --simulator=latency=1",
  };
  for (const char* line : lines) {
    const Outcome r = RunCli(line);
    EXPECT_EQ(r.exitCode, 0) << line << ": " << r.err;
    EXPECT_EQ(r.out, "0430 build 23\n") << line;
  }
}

// ---------------------------------------------------------------------------
// Failures: exit 1 whenever the link or the simulated installation's state
// file failed, whatever was printed before.

TEST(CliFailure, EveryStationCommandFailsWhenTheLinkDiesAfterTheVersion) {
  // The version request goes through; the next frame pulls the plug.  (The
  // erase on firmware 0x120 goes in pieces, each waited for 1 s, not 30.)
  const std::vector<std::string> commands = {
      "firmware-version",  // its build number is asked second
      "read-eeprom 128 0 4",
      "write-eeprom 128 0x2000 AABB",
      "erase-eeprom 0x2000 0x2010 --simulator=fw=0x120,unplug-after=1,latency=1",
      "read-flash 0 4",
      "station",
      "program-station --identity X --model Y",
      "restart",
  };
  std::vector<std::string> lines;
  // Every run gets unplug-after=1. The erase line already names its own simulator options with
  // fw=0x120, and since the last --simulator counts, appending the common one would drop fw=0x120,
  // so that line is put back as written.
  for (const std::string& c : commands) lines.push_back(c + " --simulator=unplug-after=1,latency=1");
  lines[3] = commands[3];
  // The runs go at the same time to shorten the test.
  const std::vector<Outcome> outcomes = RunCliTogether(lines);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Outcome& r = outcomes[i];
    EXPECT_EQ(r.exitCode, 1) << commands[i] << ": " << r.err;
    // No partial result: a command that fails prints nothing on standard output, not even
    // firmware-version, whose version request went through before the plug was pulled.
    EXPECT_EQ(r.out, "") << commands[i] << ": no result for a command that failed";
    EXPECT_NE(r.err, "") << commands[i] << ": says why";
  }
}

TEST(CliFailure, StateThatCannotBeSavedFailsTheCommand) {
  test::TempDir dir;
  // The state file lies in a folder that does not exist, so saving fails after the command ran.
  const std::string state = (dir / "no such folder" / "state.ini").string();
  // The option is quoted for the shell because the path has spaces in it.
  const Outcome r = RunCli("write-eeprom 128 0x10 AA \"--simulator=latency=1,state=" + state + "\"");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("The simulator state was not saved: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("What the command changed in the simulated installation is lost."), std::string::npos);

  // A state file that can be written keeps what the command wrote.
  const std::string good = (dir / "state.ini").string();
  // This path has no spaces, so it needs no quotes.
  EXPECT_EQ(RunCli("write-eeprom 128 0x10 AA --simulator=latency=1,state=" + good).exitCode, 0);
  const Outcome back = RunCli("read-eeprom 128 0x10 1 --simulator=latency=1,state=" + good);
  EXPECT_EQ(back.exitCode, 0) << back.err;
  // The byte written by the first run is read by the second run through the state file.
  EXPECT_EQ(back.out, "AA\n");
}

// ---------------------------------------------------------------------------
// --trace and the progress line.

TEST(CliTrace, PrintsTheHistoryOnStandardErrorOnly) {
  const std::string read = "read-eeprom 128 0x40 4 --simulator=latency=1";
  // Without --trace nothing goes to standard error, and with it standard output is unchanged.
  const Outcome plain = RunCli(read);
  const Outcome traced = RunCli(read + " --trace");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(traced.exitCode, 0);
  EXPECT_EQ(traced.out, plain.out);

  // Each line stamped "dd-mm-yy hh:nn:ss.zzz  "; the adapter's arrival,
  // then the version request and the read, written and answered.
  std::vector<std::string> lines;
  std::istringstream in(traced.err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five lines: the adapter's arrival, then a request and its answer for the version and another
  // pair for the read.
  ASSERT_EQ(lines.size(), 5u) << traced.err;
  // Each line begins with the date and the time to milliseconds, then two spaces.
  const std::regex stamp(R"(^\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d  .*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
  EXPECT_NE(lines[0].find("Arrival of AMPLIQ USB-to-Kelvane-LM"), std::string::npos);
  EXPECT_NE(lines[1].find("  WR 00  <STX>80FDEB"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("  RD 00  <STX>FD80EB"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("  WR 00  <STX>80FDF8000000400"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("  RD 00  <STX>FD80F8000000400"), std::string::npos) << lines[4];
  // TraceText spells out control characters (tested below), so none but the newline reaches
  // standard error.
  for (const char c : traced.err)
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "raw control character in the trace";
}

TEST(CliProgress, NoneWhenStandardErrorIsNoTerminal) {
  // Long enough to show on a terminal (below): 13 frames of 40 ms.
  const Outcome r = RunCli("read-eeprom 128 0 600 --simulator=latency=40");
  EXPECT_EQ(r.exitCode, 0);
  // 600 bytes print as 1200 hex digits and a newline.
  EXPECT_EQ(r.out.size(), 1201u);
  // Standard error is a file here, so no progress line is drawn.
  EXPECT_EQ(r.err, "");
}

#ifndef _WIN32  // a pseudo terminal is POSIX's
TEST(CliProgress, OneLineRewrittenAndWipedOnATerminal) {
  test::TempDir dir;
  const auto outFile = dir / "out";
  // Standard output goes to a file, so the terminal receives only standard error, where the
  // progress line is drawn.
  const std::string shown = RunOnTerminal(std::string(KELVANE_CLI) +
                                          " read-eeprom 128 0 600 --simulator=latency=40 >" + outFile.string());
  EXPECT_EQ(test::ReadBytes(outFile).size(), 1201u) << "standard output keeps only the data";
  // The full bar: kCells marks and 100%.
  const std::string full = "read-eeprom [" + std::string(cli::ProgressLine::kCells, '#') + "] 100%";
  EXPECT_NE(shown.find("\r" + full), std::string::npos) << shown;
  // The wipe is a carriage return, spaces over the full line, and another carriage return.
  const std::string wipe = "\r" + std::string(full.size(), ' ') + "\r";
  ASSERT_GE(shown.size(), wipe.size());
  EXPECT_EQ(shown.substr(shown.size() - wipe.size()), wipe) << "the line is wiped at the end";
  // The bar is only ever rewritten in place with carriage returns.
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "never more than the one line";
}
#endif

// The progress line itself, on a stream and a clock of the test's own.
class ProgressLineTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  // The clock is the fixture's now_, so time passes only through Wait. The lambda captures this,
  // so a line must not outlive the fixture.
  cli::ProgressLine Line(bool enabled) {
    return cli::ProgressLine(stream_.get(), enabled, "read", [this] { return now_; });
  }
  void Wait(std::chrono::milliseconds ms) { now_ += ms; }
  std::string Shown() const { return stream_.Text(); }

  // stream_ collects everything the lines write, and now_ starts at the clock's epoch.
  Capture stream_;
  Clock::time_point now_{};
};

TEST_F(ProgressLineTest, TextPerPosition) {
  struct Case {
    int position, max;
    const char* text;
  };
  // There are 30 cells: 5 of 10 fills 15, and 1 of 3 fills 10 and shows 33%. A total of 0 shows an
  // empty bar at 0%.
  const Case cases[] = {
      {0, 10, "read [..............................]   0%"},
      {5, 10, "read [###############...............]  50%"},
      {1, 3, "read [##########....................]  33%"},
      {10, 10, "read [##############################] 100%"},
      {0, 0, "read [..............................]   0%"},  // no total yet: no division by zero
  };
  for (const Case& c : cases) {
    // Built without a clock, so Text depends only on the position and the total.
    cli::ProgressLine line(stream_.get(), true, "read");
    line.SetMax(c.max);
    line.SetPosition(c.position);
    EXPECT_EQ(line.Text(), c.text);
  }
}

TEST_F(ProgressLineTest, ShowsOnlyOnATerminalAfterTheDelay) {
  {
    // The disabled line lives in its own block, so anything it might write on destruction is also
    // in the stream before the check.
    cli::ProgressLine off = Line(false);
    off.SetMax(10);
    Wait(std::chrono::seconds(5));
    off.StepIt();
    off.Clear();
  }
  EXPECT_EQ(Shown(), "") << "not a terminal";

  cli::ProgressLine on = Line(true);
  on.SetMax(10);
  // The first step comes before kShowAfter and draws nothing.
  on.StepIt();
  EXPECT_EQ(Shown(), "") << "a short command shows nothing";
  Wait(cli::ProgressLine::kShowAfter);
  // The second step, after the delay, draws 2 of 10: 20% and 6 of the 30 cells.
  on.StepIt();
  EXPECT_EQ(Shown(), "\rread [######........................]  20%");
}

TEST_F(ProgressLineTest, RewritesOnlyWhatChangesAndWipesForOtherLines) {
  cli::ProgressLine line = Line(true);
  line.SetMax(1000);
  Wait(cli::ProgressLine::kShowAfter);
  // The first draw, at 500 of 1000.
  line.SetPosition(500);
  line.StepIt();  // 50.1 %: the same text, not written again
  const std::string half = "\rread [###############...............]  50%";
  EXPECT_EQ(Shown(), half);

  // half begins with its carriage return, so the spaces cover one character fewer than half's
  // size.
  const std::string wipe = "\r" + std::string(half.size() - 1, ' ') + "\r";
  // PrintLine wipes the bar, writes its line with a newline, and draws the bar again below it.
  line.PrintLine("a trace line");
  EXPECT_EQ(Shown(), half + wipe + "a trace line\n" + half) << "the trace above, the bar beneath";
  line.Clear();
  line.Clear();  // nothing shown: nothing written
  EXPECT_EQ(Shown(), half + wipe + "a trace line\n" + half + wipe);
  // After Clear, the bar is not drawn back under a printed line.
  line.PrintLine("another");
  EXPECT_EQ(Shown(), half + wipe + "a trace line\n" + half + wipe + "another\n") << "a wiped line stays wiped";
}

TEST(TraceText, SpellsOutControlCharacters) {
  // TraceText turns UTF-16 into UTF-8 and spells out control characters. C0 controls and DEL
  // appear by name, and C1 controls as two hex digits in angle brackets. U+00FF, U+00A0 and U+20AC
  // come out as their UTF-8 bytes.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"plain text", "plain text"},
      {u"\x02" u"80FD\x03\xFF", "<STX>80FD<ETX>\xC3\xBF"},
      {u"\x1B[2J", "<ESC>[2J"},
      {u"a\tb\rc", "a<HT>b<CR>c"},
      {u"\x7F\x85\x9F\xA0", "<DEL><85><9F>\xC2\xA0"},
      {u"\u20AC", "\xE2\x82\xAC"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(cli::TraceText(line), expected);
}

}  // namespace
}  // namespace kelvane
