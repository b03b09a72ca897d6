// kelvane-cli's network commands on the in-process simulated installation,
// run as users run them: the record read and programmed for each firmware
// generation, presets, refusals, and the preset file listed.
#include <gtest/gtest.h>

#include "pages/network/presetrecord.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::CommandResult;

// kelvane-cli in a folder of the test's (where the settings file and the
// default preset file live); standard error joined to the output, or into
// a file (by default none).
CommandResult Cli(const test::TempDir& dir, const std::string& args, bool withStderr = false,
                  const std::string& errFile = test::kNullDevice) {
  // Builds one shell line that runs the program inside the test folder, so it finds its settings
  // file and default preset file there. Standard output is captured. Standard error is joined to
  // it with 2>&1 when withStderr is set. Otherwise it is sent to errFile, which is quoted so paths
  // with spaces work, and goes to the null device by default.
  return test::RunCommand(test::InFolder(dir.path(), test::CliProgram() + " " + args +
                                                         (withStderr ? " 2>&1" : " 2>\"" + errFile + "\"")));
}

// The exact text read-network prints for a record, with keys in a fixed order and each line ending
// in a newline. Name is always empty and PortModem always 80 here, so the comparisons only hold
// for records like that.
std::string Section(const std::string& apn, const std::string& user, const std::string& pass, const std::string& ocpp,
                    const std::string& url) {
  return "[Network]\nName=\napnName=" + apn + "\nUser=" + user + "\nPass=" + pass + "\nOCPP=" + ocpp +
         "\nPortModem=80\nURL=" + url + "\n";
}

// Each generation is read, programmed and read again through separate processes; the station
// survives between them in the simulator's state file.
TEST(CliNetwork, ReadAndProgramEachGeneration) {
  struct Case {
    const char* fw;
    std::string seeded;  // what the simulated station holds at first
  };
  // The seeded record differs by generation: only 0x80 starts with a user and password and with
  // OCPP 1.5 SOAP.
  const Case cases[] = {
      {"0x80", Section("m2m.operator.example", "kelvane", "kelvane", "1.5 SOAP",
                       "http://cs.backoffice.example:8080/ocpp15/")},
      {"0x300", Section("m2m.operator.example", "", "", "1.6 SOAP", "https://cs.backoffice.example/ocpp16/")},
      {"0x430", Section("m2m.operator.example", "", "", "1.6 JSON",
                        "wss://cs.backoffice.example:8443/ocpp/KV-2024-000128")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fw);
    test::TempDir dir;
    // A fresh folder per case gives each generation its own state file, so no case sees another's
    // writes.
    const std::string sim = " --simulator=latency=0.2,fw=" + std::string(c.fw) + ",state=" + (dir / "st.ini").string();
    const CommandResult read = Cli(dir, "read-network" + sim);
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.out, "Reading complete!\n" + c.seeded);

    // --pass "" clears the password on purpose, while --user is left out.
    const CommandResult program =
        Cli(dir, "program-network --apn internet --pass \"\" --url ws://cs.example/ocpp/ --ocpp \"1.2 SOAP\"" + sim);
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_EQ(program.out, "Programming complete!\n");
    // A user not given on the command line keeps the stored one. On 0x80 that is the seeded
    // "kelvane"; on the newer generations it was empty and stays empty. The password was given as
    // empty, so on 0x80 it goes from "kelvane" to "".
    const std::string user = std::string(c.fw) == "0x80" ? "kelvane" : "";
    EXPECT_EQ(Cli(dir, "read-network" + sim).out,
              "Reading complete!\n" + Section("internet", user, "", "1.2 SOAP", "ws://cs.example/ocpp/"));
  }
}

TEST(CliNetwork, ProgramAPresetOfTheFile) {
  test::TempDir dir;
  // The URL field is quoted in the record, so its comma stays inside the URL and is not read as a
  // field separator.
  test::WriteBytes(dir / "sites.dat",
                   network::PresetFileBytes({u"Depot,apn.depot.example,op,0,pw,0,80,1.6 SOAP,\"https://cs.example/a,b\""}));
  const std::string sim = " --simulator=latency=0.2,state=" + (dir / "st.ini").string();
  // --user overrides only that field of the preset. The read-back shows user "other" next to the
  // preset's own password "pw".
  const CommandResult r =
      Cli(dir, "program-network --presets " + (dir / "sites.dat").string() + " --preset Depot --user other" + sim);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Programming complete!\n");
  EXPECT_EQ(Cli(dir, "read-network" + sim).out,
            "Reading complete!\n" + Section("apn.depot.example", "other", "pw", "1.6 SOAP", "https://cs.example/a,b"));
  EXPECT_FALSE(std::filesystem::exists(dir / "network.dat")) << "the default preset file is not touched";

  // withStderr joins standard error, so the refusal can be searched for in out.
  const CommandResult unknown = Cli(dir, "program-network --presets " + (dir / "sites.dat").string() +
                                             " --preset Harbour" + sim, true);
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.out.find("There is no network \"Harbour\""), std::string::npos) << unknown.out;
}

TEST(CliNetwork, RefusalsNeverReachTheStation) {
  struct Case {
    const char* name;
    std::string args;
    int exitCode;
    const char* out;      // standard output
    const char* saying;   // on standard error
  };
  // An OCPP version the parser rejects ends with exit code 2 and no output. Values refused by the
  // page's checks end with code 1 and "Programming failed!". The length cases use 62 characters,
  // one over the 61 the 0x80 layout holds.
  const Case cases[] = {
      {"unknown OCPP version", "--ocpp 1.7", 2, "", "--ocpp 1.7: not an OCPP version"},
      {"ftp URL", "--url ftp://cs.example/", 1, "Programming failed!\n",
       "Not all submitted values in network are valid."},
      {"port no number", "--port 8o", 1, "Programming failed!\n", "Not all submitted values in network are valid."},
      {"APN too long below 256", "--apn " + std::string(62, 'a'), 1, "Programming failed!\n",
       "The APN name is longer than this station can hold (61 characters)."},
      {"host too long below 1024", "--url ws://" + std::string(62, 'h') + "/", 1, "Programming failed!\n",
       "The server host in the URL is longer than this station can hold (61 characters)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string sim = " --simulator=latency=0.2,fw=0x80,state=" + (dir / "st.ini").string();
    // Standard error goes to a file so that out holds only standard output and the message can
    // still be checked.
    const CommandResult r = Cli(dir, "program-network " + c.args + sim, false, (dir / "err").string());
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(test::ReadBytes(dir / "err").find(c.saying), std::string::npos) << test::ReadBytes(dir / "err");
    // The read-back still equals the seeded 0x80 record, which shows that no refusal wrote
    // anything.
    EXPECT_EQ(Cli(dir, "read-network" + sim).out,
              "Reading complete!\n" + Section("m2m.operator.example", "kelvane", "kelvane", "1.5 SOAP",
                                              "http://cs.backoffice.example:8080/ocpp15/"));
  }
  test::TempDir dir;
  // This run has no state file; the station gives no answers, so the read fails with exit 1 and
  // prints no section.
  const CommandResult silent = Cli(dir, "read-network --simulator=silent=128,latency=1", true);
  EXPECT_EQ(silent.exitCode, 1);
  EXPECT_NE(silent.out.find("Communication with the charge station failed."), std::string::npos);
  EXPECT_NE(silent.out.find("Reading failed!"), std::string::npos);
  EXPECT_EQ(silent.out.find("[Network]"), std::string::npos);
}

TEST(CliNetwork, PresetsListsTheFileAsThePageLoadsIt) {
  test::TempDir dir;
  // Given as a file, sealed on request.
  test::WriteBytes(dir / "mine.dat", "5678kwastjesopdeluf\r\nb,apn,u,1,p,0,81,1.5 SOAP,\"http://h/a,b\"\r\n"
                                     "A,apn2,,0,,0,80,1.6 JSON,ws://h/\r\n");
  const CommandResult listed = Cli(dir, "presets " + (dir / "mine.dat").string());
  EXPECT_EQ(listed.exitCode, 0);
  // Fields are joined by tabs and the URL is printed without its quotes. The records come out as A
  // then b, not in file order.
  EXPECT_EQ(listed.out, "A\tapn2\t\t0\t\t0\t80\t1.6 JSON\tws://h/\n"
                        "b\tapn\tu\t1\tp\t0\t81\t1.5 SOAP\thttp://h/a,b\n");
  // Listing rewrites the file with a 20-character header and CRLF, 22 bytes in all.
  EXPECT_EQ(test::ReadBytes(dir / "mine.dat").substr(0, 22), "600E010C9F5A0000004C\r\n") << "sealed with its header";
  // Listing the sealed file again gives the same output, so sealing kept every record.
  EXPECT_EQ(Cli(dir, "presets " + (dir / "mine.dat").string()).out, listed.out);

  // The default file, named by the settings: created empty when missing.
  const CommandResult none = Cli(dir, "presets");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(std::filesystem::exists(dir / "network.dat"));

  // A file that fails its check: set aside, said, exit 1.
  std::string damaged = test::ReadBytes(dir / "mine.dat");
  // Changing one byte near the end of the sealed file makes it fail its check.
  damaged[damaged.size() - 4] = 'X';
  test::WriteBytes(dir / "mine.dat", damaged);
  const CommandResult bad = Cli(dir, "presets " + (dir / "mine.dat").string());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "The network file \"mine.dat\" failed its check; it was kept as \"mine.dat.bad\" and the list "
                     "of networks starts empty.\n");
  EXPECT_EQ(test::ReadBytes(dir / "mine.dat.bad"), damaged);
  // presets rejects --simulator as a usage error (exit 2) instead of opening a link.
  EXPECT_EQ(Cli(dir, "presets --simulator", true).exitCode, 2) << "presets does not talk to the station";
}

}  // namespace
}  // namespace kelvane
