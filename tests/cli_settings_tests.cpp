// kelvane-cli's read-settings and read-connectors on the in-process
// simulated installation, run as users run them: per firmware class and
// adapter, and when the station fails.
#include <gmock/gmock.h>

#include "test_util.h"

namespace kelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::RunCli;

// What read-settings prints for the simulated installation's settings.
const std::string kSettingsOf430 =
    "[Settings]\nLedIdleTimeOn=05:00\nLedIdleTimeOff=19:00\nLedIdleState=2\nExternCurrentLoss=1\nVirtualCardId=0\n"
    "SkipAuthorize=0\nCarReconnectCharge=1\nDebugValues=0\neLaadFunction=0\nPhaseCurrentMaximum=35.0\n"
    "PhaseCurrentMinimum=6.0\nAutoStart=0\nCablePlugIn=0\nConnectorList=1\nExtraMeterValues=0\nGPSValues=1\n"
    "OfflineOnlyListed=1\nAutoStop=0\nSmartChargePause=1\nUseBackend=1\nAmountOfConnectors=3\nAutoStopOffline=0\n"
    "AuthorizeRemoteStart=0\nDebugPort=0\nSecurityLayer=0\nMinimizeServerLoad=0\nStopOnInvalidId=1\nWebSocketPong=1\n"
    "LocalAuthOffline=1\nLocalPreAuthorize=0\nServicePort=0\namqResumeAfterReset=1\namqSerialAsConnId=1\n"
    "AuthorizeCacheEnable=1\nLocalAuthorizeListEnable=1\nUnlockEVDisconnect=1\nConnectionInfo=1\n"
    "MaxUnbalanceCurrent=0\nSmartChargeRampUp=1\nUseModem=1\nHeartBeatInterval=14400\nMeterValueSampleInterval=900\n"
    "ConnectionTimeOut=60\nLightIntensity=50\nDefaultChargingDelay=0\nClockAllignMeterValues=900\n"
    "TagIdAutoStart=A1B2C3D4\n";

// The default simulator and fw=0x430,adapter=standard both print exactly kSettingsOf430, so for
// this firmware the adapter changes nothing in the output; older firmware is checked by fragments.
TEST(CliSettings, ReadSettingsPerSeriesAndAdapter) {
  EXPECT_EQ(RunCli("read-settings --simulator=latency=1", false).out, kSettingsOf430);
  // fw=0x120 begins with amqFunction and leaves TagIdAutoStart empty; the last check shows it also
  // has no amqSerialAsConnId.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"fw=0x430,adapter=standard", {kSettingsOf430}},
      {"fw=0x130", {"[Settings]\nLedIdleTimeOn=05:00\n", "amqSerialAsConnId=1\n", "TagIdAutoStart=A1B2C3D4\n"}},
      {"fw=0x130,adapter=standard", {"PhaseCurrentMaximum=35.0\n", "ClockAllignMeterValues=900\n"}},
      {"fw=0x120", {"amqFunction=1\nLedIdleTimeOn=05:00\n", "ClockAllignMeterValues=0\nTagIdAutoStart=\n"}},
  };
  // Every fragment of a case must appear, and each run must end with exit 0.
  for (const auto& [sim, parts] : cases) {
    const auto r = RunCli(std::string("read-settings --simulator=latency=1,") + sim, false);
    EXPECT_EQ(r.exitCode, 0) << sim;
    for (const std::string& part : parts) EXPECT_THAT(r.out, HasSubstr(part)) << sim;
  }
  // A missing key is checked on its own, since the fragment lists can only require text to be
  // present.
  EXPECT_THAT(RunCli("read-settings --simulator=fw=0x120,latency=1", false).out, Not(HasSubstr("amqSerialAsConnId")));
}

TEST(CliSettings, ReadConnectorsPerClassAndAdapter) {
  // Fragments per firmware and adapter. fw=0x430 with five boxes adds rfConnector sections
  // numbered 0 to 20, and unused positions read as zero serials.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"fw=0x130",
       {"[Connector0]\nSerial=20240128\nVersion=0000\nCounter=40\nVirtualCardId=0\n",
        "[Connector3]\nSerial=10240003\nVersion=0115\nCounter=331\nAvailable=1\nLightIntensity=50\nRelay32A=16/32A\n",
        "CCID=0\n", "[Connector2]\nSerial=2024002\n", "CCID_version=0102\n", "[Connector20]\nSerial=0000000\n"}},
      {"fw=0x130,adapter=standard", {"[Connector1]\nSerial=2024001\nVersion=0123\nCounter=137\nAvailable=1\n"}},
      {"fw=0x430,boxes=5",
       {"[Connector5]\nSerial=02024005\nVersion=0412\n", "RFCommunicatie=ORSA\n",
        "[rfConnector0]\nrfSerial=02024005\nrfType=ORSA\n", "[rfConnector20]\nrfSerial=00000000\nrfType=None\n"}},
      {"fw=0x430,boxes=5,adapter=standard", {"[Connector5]\nSerial=02024005\n", "RFCommunicatie=ORSA\n"}},
  };
  for (const auto& [sim, parts] : cases) {
    const auto r = RunCli(std::string("read-connectors --simulator=latency=1,") + sim, false);
    EXPECT_EQ(r.exitCode, 0) << sim;
    for (const std::string& part : parts) EXPECT_THAT(r.out, HasSubstr(part)) << sim;
    // rfind at position 0 checks that the output starts with the Connector0 section.
    EXPECT_EQ(r.out.rfind("[Connector0]\n", 0), 0u) << sim << ": the sections in their order";
  }
}

TEST(CliSettings, RefusalsAndFailures) {
  struct Case {
    const char* args;
    int exitCode;
    const char* message;
  };
  // fw=0x80 is below 0100 and is refused with exit 1, and an extra argument is bad usage with exit
  // 2. For the unplugged link, the link's message must come before the page's, in that order.
  const Case cases[] = {
      {"read-settings --simulator=fw=0x80,latency=1", 1,
       "The configuration keys cannot be read from this ChargePoint: its firmware 0080 is older than 0100."},
      {"read-connectors --simulator=fw=0x80,latency=1", 1,
       "Connector data cannot be read from this ChargePoint: its firmware 0080 is older than 0100."},
      // The link's message, then the page's (a silent station, a box that
      // does not answer: the routine tests, in virtual time).
      {"read-connectors --simulator=unplug-after=3,latency=1", 1,
       "Communication with the charge station failed.\n\nCheck the connection and retry.\n"
       "Could not read the configuration from connector 00000000.\n\nCheck the connection."},
      {"read-settings extra --simulator", 2, "Try kelvane-cli --help."},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    EXPECT_THAT(r.out, HasSubstr(c.message)) << c.args;
  }
  // --stats reports the frame and retry counts of the run.
  const auto stats = RunCli("read-settings --simulator=latency=1 --stats");
  EXPECT_EQ(stats.exitCode, 0);
  // The spaces after 6 and 0 keep frames=60 or retries=01 from passing.
  EXPECT_THAT(stats.out, HasSubstr("frames=6 retries=0 ")) << "the version, the word, two flag frames, value, tag";
}

}  // namespace
}  // namespace kelvane
