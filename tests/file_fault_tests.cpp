// Files that survive: a write that fails at any step - creating the
// temporary file, writing it (a full disk), flushing it, closing it,
// renaming it into place - leaves the old file exactly as it was, leaves no
// temporary file behind, and hands its reason to the caller, which tells
// the user.  The faults come from the writer's injection seam.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/adapterchoice.h"
#include "app/allcommands.h"
#include "app/allmodels.h"
#include "cli/commandline.h"
#include "core/atomicfile.h"
#include "core/envelope.h"
#include "core/inistore.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link/usbhidctrl.h"
#include "pages/network/presetrecord.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"
#include "sim/installation.h"
#include "sim/simhid.h"
#include "test_util.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr std::string_view kOld = "[Old]\r\nKept=yes\r\n\r\n";

// The names in a folder, so that a left-over temporary file shows.
std::vector<std::string> Names(const fs::path& folder) {
  // Sorting makes the comparison independent of directory order, so a temporary file left beside
  // the target shows up as an extra name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tests expect each writer to pass on the operating system's own text for the error, so they
// compare against the same strerror text.
std::string ErrorText(int error) { return std::strerror(error); }

// ---- The writer itself, at each step --------------------------------------

struct StepCase {
  const char* name;
  WriteFault fault;
};

// There is one case for each step of the write; the quota case is compiled only where the platform
// defines EDQUOT.
const StepCase kSteps[] = {
    {"open: folder not writable", {WriteStep::Open, EACCES}},
    {"write: disk full", {WriteStep::Write, ENOSPC}},
#ifdef EDQUOT
    {"write: quota exceeded", {WriteStep::Write, EDQUOT}},
#endif
    {"flush: device error", {WriteStep::Flush, EIO}},
    {"close: late error of a network share", {WriteStep::Close, EIO}},
    {"rename: file in use", {WriteStep::Rename, EBUSY}},
};

TEST(AtomicWrite, AFailedStepKeepsTheOldFileAndSaysWhy) {
  for (const StepCase& c : kSteps) {
    // Each case runs in the same loop, so the trace labels a failure with the step that caused it.
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps any file left over by one step from hiding or causing a
    // failure in the next.
    TempDir dir;
    const fs::path file = dir / "site.amq";
    WriteBytes(file, std::string(kOld));
    std::optional<std::string> error;
    {
      // The fault is active only inside these braces, so the retry at the end of the loop runs
      // without it.
      const ScopedWriteFault fault(c.fault);
      // The new content is 4096 bytes, larger than the old content, so a partly written file could
      // not look like the old one.
      error = WriteFileAtomically(file, std::string(4096, 'n'));
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(*error, HasSubstr("site.amq"));
    EXPECT_THAT(*error, HasSubstr(ErrorText(c.fault.error)));
    EXPECT_EQ(ReadBytes(file), kOld);
    // Only the target's name may remain, which proves no temporary file was left after the
    // failure.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"site.amq"});
    // A file that did not exist is not created by a failed write.
    {
      const ScopedWriteFault fault(c.fault);
      // The target does not exist yet, so a failed write must not create it under any name.
      EXPECT_TRUE(WriteFileAtomically(dir / "new.amq", "new").has_value());
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"site.amq"});
    // Once the fault is gone the same write goes through.
    EXPECT_FALSE(WriteFileAtomically(file, "new").has_value());
    EXPECT_EQ(ReadBytes(file), "new");
  }
}

#ifndef _WIN32  // Windows files have no POSIX permission bits (a file takes its folder's rights)
TEST(AtomicWrite, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const fs::path file = dir / "network.dat";
  WriteBytes(file, "old");
  // Replace sets exactly owner read and write (0600) and clears every other bit, so any bit taken
  // from the default mode would show.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  ASSERT_FALSE(WriteFileAtomically(file, "new").has_value());
  // Masking with perms::all keeps only the permission bits, so the result is compared with 0600
  // alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(file), "new");
  // A new file gets what the file-creation mask allows, as any other file.
  const mode_t mask = ::umask(022);
  ASSERT_FALSE(WriteFileAtomically(dir / "fresh.txt", "x").has_value());
  ::umask(mask);
  EXPECT_EQ(fs::status(dir / "fresh.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}
#endif

// ---- Every writer of the tool hands the reason on -------------------------

struct WriterCase {
  const char* name;
  const char* file;
  std::function<std::optional<std::string>(const fs::path&)> write;
};

// Each lambda builds the smallest content its writer accepts and returns the writer's error, which
// is empty on success.
std::vector<WriterCase> Writers() {
  return {
      {"configuration file", "site.amq",
       [](const fs::path& p) {
         IniStore s;
         s.WriteString(u"Kelvane", u"Identity", u"new");
         return SealAndWrite(s, p);
       }},
      {"default file sealed on loading", "default.dat",
       [](const fs::path& p) {
         IniStore s;
         s.WriteString(kSecFile, kKeyName, kDefaultFileName);
         s.WriteString(kSecFile, kKeyCode, kMagicCode);
         // Only writeBackError of the result is checked here: the error from writing the file back
         // to p.
         return TestLegality(s, kDefaultFileName, EnvelopeKind::DefaultFile, &p).writeBackError;
       }},
      {"network presets", "network.dat",
       [](const fs::path& p) { return network::SavePresetFile(p, {u"\"site\",apn,,0,,0,80,1.6 JSON,ws://h/"}); }},
      {"settings file", "ampliq_kelvane_config.ini",
       [](const fs::path& p) {
         // The settings object is given the folder; the test expects it to write
         // ampliq_kelvane_config.ini there when a value is set.
         SettingsFile settings(p.parent_path());
         settings.set_path(u"last_used_dir", u"/data/sites/x.amq");
         // The write happens inside set_path, so the error is read afterwards from LastWriteError.
         return settings.LastWriteError();
       }},
      {"communication history", "history.txt",
       [](const fs::path& p) {
         // A virtual clock lets the simulated device run without waiting in real time.
         platform::StdEventLoop loop(platform::StdEventLoop::Clock::Virtual);
         platform::ScriptedDialogs dialogs;
         sim::SimHidBackend backend(loop, sim::SimOptions{});
         TUSB_HID_Control hid(loop, backend, dialogs);
         hid.AddToHistory(u"a line");
         return hid.SaveHistory(p);
       }},
      {"simulator state", "state.ini",
       [](const fs::path& p) { return sim::Installation(sim::SimOptions{}).SaveState(p.string()); }},
  };
}

// Every writer meets the same full-disk fault at the write step and must keep the old bytes and
// report the ENOSPC text.
TEST(FileWriters, FullDiskKeepsEachOldFileAndReportsIt) {
  for (const WriterCase& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const fs::path file = dir / w.file;
    WriteBytes(file, std::string(kOld));
    std::optional<std::string> error;
    {
      const ScopedWriteFault fault({WriteStep::Write, ENOSPC});
      error = w.write(file);
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(*error, HasSubstr(ErrorText(ENOSPC)));
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{w.file});
    // The writer really writes through the seam: without the fault it succeeds.
    EXPECT_FALSE(w.write(file).has_value());
    // The file must differ from kOld afterwards, which proves this writer goes through the faulted
    // write path and does not use another route.
    EXPECT_NE(ReadBytes(file), kOld);
  }
}

TEST(FileWriters, SettingsFileThatCannotBeWrittenIsSaid) {
  TempDir dir;
  SettingsFile settings(dir.path());
  std::vector<std::u16string> told;
  // The callback collects each message the settings file reports about a failed write.
  settings.OnWriteError([&](const std::u16string& text) { told.push_back(text); });
  settings.set_path(u"last_used_dir", u"/data/a/x.amq");
  // The first set succeeds, so nothing is reported.
  EXPECT_TRUE(told.empty());
  {
    // This time the fault is at the rename step, so the temporary file was already written when
    // the failure occurs.
    const ScopedWriteFault fault({WriteStep::Rename, EACCES});
    settings.set_path(u"last_used_dir", u"/data/b/x.amq");
  }
  // One failed write gives exactly one message.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(ToUtf8(told[0]), HasSubstr("ampliq_kelvane_config.ini could not be written"));
  EXPECT_THAT(ToUtf8(told[0]), HasSubstr(ErrorText(EACCES)));
  // get_path gives back the folder of the first path, so the failed second set left the earlier
  // value in place.
  EXPECT_EQ(settings.get_path(u"last_used_dir"), u"/data/a");
}

// ---- The user is told: the commands as users run them ----------------------

struct CliRun {
  int status;
  std::string out, err;
};

// Runs the command line with the full command and model registries and captures its status and
// both output streams.
CliRun RunCli(const std::vector<std::string>& args) {
  const cli::CommandRegistry registry = AllCommands();
  const ModelRegistry models = AllModels();
  TempDir streams;
  // The streams are real files opened w+ so the command can write to them as FILE pointers.
  std::FILE* out = std::fopen((streams / "out").string().c_str(), "w+");
  std::FILE* err = std::fopen((streams / "err").string().c_str(), "w+");
  const int status = cli::RunCommandLine(registry, args, MakeAdapter, out, err, &models);
  // Closing flushes the buffered output before the files are read back.
  std::fclose(out);
  std::fclose(err);
  return {status, ReadBytes(streams / "out"), ReadBytes(streams / "err")};
}

struct CommandCase {
  const char* name;
  const char* file;                                                 // the file the command writes
  std::function<void(const fs::path&)> prepare;                     // its old content
  std::function<std::vector<std::string>(const fs::path&)> command;  // the command line
  const char* said;                                                 // what the user reads first
};

std::vector<CommandCase> Commands() {
  // Returns a prepare step that copies a golden data file to the target path; copy_file needs the
  // target to be absent, which each fresh folder provides.
  const auto copy = [](const char* golden) {
    return [golden](const fs::path& p) { fs::copy_file(test::DataFile(golden), p); };
  };
  return {
      {"check-config seals a configuration file", "magic.amq", copy("magic.amq"),
       [](const fs::path& p) { return std::vector<std::string>{"check-config", p.string()}; },
       "could not seal the file"},
      {"presets seals a preset file", "network.dat",
       [](const fs::path& p) { WriteBytes(p, "5678kwastjesopdeluf\r\n\"site\",apn,,0,,0,80,1.6 JSON,ws://h/\r\n"); },
       [](const fs::path& p) { return std::vector<std::string>{"presets", p.string()}; },
       "could not be written"},
      {"diagnostics saves its export", "log.xls", [](const fs::path& p) { WriteBytes(p, std::string(kOld)); },
       [](const fs::path& p) {
         return std::vector<std::string>{"diagnostics", "--save", p.string(), "--simulator=latency=0"};
       },
       "log.xls"},
      {"the simulator keeps its state", "state.ini",
       [](const fs::path& p) {
         // A read with a state file makes the simulator create that file, giving the later write
         // an old state to keep. The ASSERT only returns from this lambda.
         ASSERT_EQ(RunCli({"read-eeprom", "128", "0", "4", "--simulator=latency=0,state=" + p.string()}).status, 0);
       },
       [](const fs::path& p) {
         return std::vector<std::string>{"write-eeprom", "128", "0", "A5", "--simulator=latency=0,state=" + p.string()};
       },
       "The simulator state was not saved"},
  };
}

TEST(FileWriters, CommandsFailWithTheReasonAndKeepTheOldFile) {
  for (const CommandCase& c : Commands()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / c.file;
    c.prepare(file);
    const std::string before = ReadBytes(file);
    // An empty file would make "keeps the old file" trivially true, so the prepare step must leave
    // content.
    ASSERT_FALSE(before.empty());
    CliRun run;
    {
      // The fault covers the whole command run, so any file the command writes fails at the write
      // step.
      const ScopedWriteFault fault({WriteStep::Write, ENOSPC});
      run = RunCli(c.command(file));
    }
    // The command must exit with status 1. Both streams are printed on a mismatch.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // said is the phrase the user reads for this command, followed by the system's reason.
    EXPECT_THAT(run.err, HasSubstr(c.said));
    EXPECT_THAT(run.err, HasSubstr(ErrorText(ENOSPC)));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{c.file});
    // Without the fault the same command writes the file.
    const CliRun again = RunCli(c.command(file));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(ReadBytes(file), before);
  }
}

}  // namespace
}  // namespace kelvane
