// kelvane-cli read-all, program-all, default-config and compare run as
// users run them, on the in-process simulated installation that keeps its
// state in the test's folder: what they print, their exit status, the
// files they write, and the backups in the user's data folder.
#include <gtest/gtest.h>

#include "core/envelope.h"
#include "core/inistore.h"
#include "pages/installation/installationrecord.h"
#include "test_util.h"

namespace kelvane::installation {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;

// A simulated installation in a folder of its own, which is also the
// user's data folder (its backups go to kelvane-tool/backups there).
struct Site {
  // A command on the installation.
  CommandResult Cli(const std::string& args, bool withStderr = false) const {
    return Run(args + " " + Simulator(), withStderr);
  }
  // A command that talks to no station.
  CommandResult Run(const std::string& args, bool withStderr = false) const {
    const std::string folder = dir.path().string();
#ifdef _WIN32
    const std::string data = "set \"APPDATA=" + folder + "\" && ";
#else
    const std::string data = "XDG_DATA_HOME=\"" + folder + "\" ";
#endif
    const std::string errors = withStderr ? " 2>&1" : std::string(" 2>") + test::kNullDevice;
    return test::RunCommand(test::InFolder(dir.path(), data + test::CliProgram() + " " + args + errors));
  }
  std::string Simulator() const { return "--simulator=latency=0.2,state=\"" + (dir / "station.state").string() + "\""; }
  std::string File(const std::string& name) const { return "\"" + (dir / name).string() + "\""; }
  std::vector<fs::path> Backups() const { return BackupsOf(dir / "kelvane-tool" / "backups", u"KV-2024-000128"); }
  // The frames a command sent, from its --stats line.
  static long long Frames(const std::string& output) {
    const std::size_t at = output.find("frames=");
    return at == std::string::npos ? -1 : std::stoll(output.substr(at + 7));
  }

  test::TempDir dir;
};

// The settings of a saved file changed and sealed again under its name.
void Edit(const fs::path& file, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  IniStore content = IniStore::Load(file);
  content.WriteString(section, key, value);
  ASSERT_FALSE(SealAndWrite(content, file).has_value());
}

TEST(CliInstallation, ReadAllProgramAllAndCompare) {
  Site s;
  const CommandResult read = s.Cli("read-all --save " + s.File("a.amq"));
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out, "Reading complete!\n");
  EXPECT_EQ(s.Run("check-config " + s.File("a.amq")).out, "legal\n");
  EXPECT_EQ(s.Backups().size(), 1u) << "every read keeps a backup";

  const CommandResult same = s.Cli("compare " + s.File("a.amq"));
  EXPECT_EQ(same.exitCode, 0);
  EXPECT_EQ(same.out, "Reading complete!\n");

  Edit(s.dir / "a.amq", u"Settings", u"LightIntensity", u"70");
  const CommandResult differs = s.Cli("compare " + s.File("a.amq"));
  EXPECT_EQ(differs.exitCode, 1);
  EXPECT_EQ(differs.out, "Reading complete!\nSettings.LightIntensity: station=50 file=70\n");

  const CommandResult program = s.Cli("program-all " + s.File("a.amq") + " --yes");
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_EQ(program.out, "Programming complete!\n");
  const CommandResult after = s.Cli("compare " + s.File("a.amq"));
  EXPECT_EQ(after.exitCode, 0) << after.out;
  EXPECT_EQ(s.Backups().size(), 5u);

  // The backup taken before programming holds what the station held.
  fs::path before = s.Backups()[3];
  EXPECT_EQ(IniStore::Load(before).ReadString(u"Settings", u"LightIntensity"), u"50");
}

TEST(CliInstallation, ProgramAllOfABadFileSendsNothingAfterTheRead) {
  Site s;
  ASSERT_EQ(s.Cli("read-all --save " + s.File("a.amq")).exitCode, 0);
  const long long readFrames = Site::Frames(s.Cli("read-all --stats", true).out);
  ASSERT_GT(readFrames, 0);
  fs::copy_file(s.dir / "a.amq", s.dir / "renamed.amq");
  const std::string a = test::ReadBytes(s.dir / "a.amq");
  test::WriteBytes(s.dir / "truncated.amq", a.substr(0, a.size() / 3));
  test::WriteBytes(s.dir / "binary.amq", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 13));

  for (const char* file : {"renamed.amq", "truncated.amq", "binary.amq"}) {
    SCOPED_TRACE(file);
    const CommandResult r = s.Cli("program-all " + s.File(file) + " --yes --stats", true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Selected file does not contain a legal configuration.\n\nChoose another file."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Site::Frames(r.out), readFrames) << "only the read went to the station";
    EXPECT_EQ(r.out.find("Programming"), std::string::npos);
  }
  const CommandResult missing = s.Cli("program-all " + s.File("missing.amq"), true);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.out.find("missing.amq: no such file."), std::string::npos) << missing.out;
  EXPECT_EQ(s.Cli("compare").exitCode, 2);
}

TEST(CliInstallation, DefaultConfigNeedsNoStation) {
  test::TempDir dir;
  auto run = [&](const std::string& args) {
    return test::RunCommand(test::InFolder(dir.path(), test::CliProgram() + " " + args + " 2>&1"));
  };
  const CommandResult saved = run("default-config --save \"" + (dir / "d.amq").string() + "\"");
  EXPECT_EQ(saved.exitCode, 0) << saved.out;
  EXPECT_EQ(saved.out, "");
  EXPECT_EQ(run("check-config \"" + (dir / "d.amq").string() + "\"").out, "legal\n");
  EXPECT_EQ(IniStore::Load(dir / "d.amq").ReadString(u"Kelvane", u"Model"), u"QBX");

  const CommandResult usage = run("default-config");
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.out.find("default-config needs --save FILE."), std::string::npos);
  // A folder that does not exist: said, and nothing written.
  const CommandResult unwritable = run("default-config --save \"" + (dir / "no" / "d.amq").string() + "\"");
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.out.find("could not be saved as d.amq"), std::string::npos) << unwritable.out;
}

}  // namespace
}  // namespace kelvane::installation
