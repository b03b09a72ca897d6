// The station commands of kelvane-cli: each opens the link (real adapter,
// simulated installation or socket peer), asks the ChargePoint's firmware
// version as the pages do, and runs one station routine.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/adapterchoice.h"
#include "app/cli_commands.h"
#include "app/inistore.h"
#include "link/communicatie.h"
#include "link/conversie.h"
#include "link/frame.h"
#include "link/usbhidctrl.h"
#include "pages/station/stationrecord.h"
#include "pages/station/stationroutines.h"
#include "platform/scripteddialogs.h"
#include "platform/stdeventloop.h"
#include "sim/simhid.h"

namespace kelvane::cli {
namespace {

// Parses a non-negative decimal number, or a hexadecimal one after a 0x or 0X prefix, of at most
// ten digits, so the result always fits in int64. A sign, a bare "0x" or any other character gives
// nullopt. Example: "0x1F" leaves digits "1F", giving 1*16+15 = 31.
std::optional<std::int64_t> ParseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
  }
  return v;
}

// Returns true for an empty string; callers check emptiness themselves.
bool IsHexText(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The link and everything under it, for one command.
class Session {
 public:
  // Builds the layers in dependency order: the adapter on the event loop, the HID controller on
  // the adapter's backend, and the link on the controller, all sharing the console dialogs. It
  // returns null only when the adapter cannot be made. An unconnected adapter is reported on
  // stderr, but the session is still returned.
  static std::unique_ptr<Session> Open(const AdapterChoice& choice, bool yes, std::string* error) {
    std::unique_ptr<Session> s(new Session(yes));
    auto adapter = AdapterSetup::Make(choice, s->loop_, error);
    if (!adapter) return nullptr;
    s->adapter_ = std::make_unique<AdapterSetup>(std::move(*adapter));
    s->hid_ = std::make_unique<TUSB_HID_Control>(s->loop_, s->adapter_->Backend(), s->dialogs_);
    s->link_ = std::make_unique<TComKelvane>(s->loop_, *s->hid_, s->dialogs_);
    s->hid_->Scan();
    s->hid_->StartMonitoring();
    if (s->hid_->Devices().front()->DevicePath.empty())
      std::fprintf(stderr, "The adapter (USB 04d8:003f, serial QBX-130212) is not connected.\n");
    return s;
  }

  // The link and the controller are released first, explicitly, so that the simulator state is
  // saved only after both are gone. The save also happens before the adapter is destroyed with the
  // remaining members.
  ~Session() {
    link_.reset();
    hid_.reset();
    if (adapter_)
      if (const auto error = adapter_->SaveSimulatorState())
        std::fprintf(stderr, "The simulator state was not saved: %s\n", error->c_str());
  }

  TComKelvane& Link() { return *link_; }
  platform::StdEventLoop& Loop() { return loop_; }

  // bus_ms stays 0 unless the adapter is the simulator; wall_ms counts from the session's
  // construction.
  void PrintStats(std::FILE* err) const {
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    long long bus = 0;
    if (sim::SimHidBackend* sim = adapter_->Simulator()) bus = sim->GetInstallation().Counters().busTimeMs;
    std::fprintf(err, "frames=%lld retries=%lld wall_ms=%lld bus_ms=%lld\n", link_->FramesSent(), link_->Retries(),
                 static_cast<long long>(wall), bus);
  }

 private:
  explicit Session(bool yes) : dialogs_(yes) {}

  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  platform::ConsoleDialogs dialogs_;
  std::unique_ptr<AdapterSetup> adapter_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int Usage(std::FILE* err, const std::string& what) {
  std::fprintf(err, "%s\nTry kelvane-cli --help.\n", what.c_str());
  return 2;
}

// Parses args[from] through args[from+count-1]. At the first bad one it stores that text in *bad
// and returns an empty vector, so callers test bad rather than the vector.
std::vector<std::int64_t> Numbers(const std::vector<std::string>& args, std::size_t from, std::size_t count,
                                  std::string* bad) {
  std::vector<std::int64_t> out;
  for (std::size_t i = from; i < from + count; ++i) {
    const auto n = ParseNumber(args[i]);
    if (!n) {
      *bad = args[i];
      return {};
    }
    out.push_back(*n);
  }
  return out;
}


int Fail(std::FILE* err, std::u16string_view message) {
  std::fprintf(err, "%s\n", platform::TerminalText(message).c_str());
  return 1;
}

// Reads the station record and converts it into an IniStore section with MemDataFromStation, then
// prints four of its keys. The version line combines the firmware version with the stored build
// number.
int StationRecord(TComKelvane& link, int version, std::FILE* out, std::FILE* err) {
  station::StationData data;
  if (!station::ReadStation(link, data, version)) return Fail(err, station::kReadStationFailed);
  IniStore store;
  station::MemDataFromStation(data, store);
  auto key = [&](std::u16string_view k) { return ToUtf8(store.ReadString(station::kSection, k)); };
  std::fprintf(out, "serial: %s\nversion: %s\nidentity: %s\nmodel: %s\n", key(station::kKeySerial).c_str(),
               ToUtf8(station::VersionText(version, store.ReadString(station::kSection, station::kKeyBuildNr))).c_str(),
               key(station::kKeyIdentity).c_str(), key(station::kKeyModel).c_str());
  return 0;
}

// Checks the lengths against the firmware version before anything is sent. It then builds the
// record from an IniStore holding only identity and model, programs it, and reads it back to
// verify. Each step's failure prints its own message and returns 1.
int ProgramStationRecord(TComKelvane& link, int version, const std::u16string& identity, const std::u16string& model,
                         std::FILE* out, std::FILE* err) {
  const std::u16string tooLong = station::CheckFits(model, identity, version);
  if (!tooLong.empty()) return Fail(err, tooLong);
  IniStore store;
  store.WriteString(station::kSection, station::kKeyIdentity, identity);
  store.WriteString(station::kSection, station::kKeyModel, model);
  const station::StationData data = station::MemDataToStation(store, version);
  if (!station::ProgramStation(link, data, version)) return Fail(err, station::kProgramStationFailed);
  if (!station::VerifyStation(link, data, version)) return Fail(err, station::kVerifyStationFailed);
  std::fprintf(out, "Programming complete!\n");
  return 0;
}

}  // namespace

bool IsStationCommand(const std::string& name) {
  return name == "firmware-version" || name == "read-eeprom" || name == "write-eeprom" || name == "erase-eeprom" ||
         name == "read-flash" || name == "station" || name == "program-station" || name == "restart";
}

// Parses the options and checks every argument before the session is opened, so usage errors (exit
// 2) never reach the device. The firmware version is always asked first and is passed to whichever
// routine runs after it.
int RunStationCommand(std::vector<std::string> args, std::FILE* out, std::FILE* err) {
  std::string error;
  const auto choice = TakeAdapterOptions(args, &error);
  if (!choice) return Usage(err, error);
  bool stats = false, yes = false;
  std::u16string identity, model;
  bool haveIdentity = false, haveModel = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--stats") stats = true;
    else if (a == "--yes") yes = true;
    else if ((a == "--identity" || a == "--model") && i + 1 < args.size())
      (a == "--identity" ? (haveIdentity = true, identity) : (haveModel = true, model)) = FromUtf8(args[++i]);
    else rest.push_back(a);
  }
  const std::string command = rest.empty() ? "" : rest[0];
  // These are the expected word counts, including the command: 1 for the commands without
  // arguments, 3 for read-flash ADDR LEN and erase-eeprom ADDR END, and 4 for read-eeprom UNIT
  // ADDR LEN and write-eeprom UNIT ADDR HEX. Any other name also expects 4.
  std::size_t wanted = 4;
  if (command == "firmware-version" || command == "station" || command == "restart" || command == "program-station")
    wanted = 1;
  else if (command == "erase-eeprom" || command == "read-flash")
    wanted = 3;
  if (rest.size() != wanted) return Usage(err, command + ": wrong number of arguments.");
  if (command == "program-station") {
    if (!haveIdentity || !haveModel) return Usage(err, "program-station needs --identity TEXT and --model TEXT.");
    // Refused before anything is sent, as the page refuses its edits.
    if (!station::ValidText(identity) || !station::ValidText(model)) return Fail(err, station::kInvalidMessage);
  }
  std::string bad;
  std::vector<std::int64_t> n;
  // For the read and erase commands, n holds every argument after the command. For write-eeprom it
  // holds only UNIT and ADDR, because HEX is checked separately.
  if (command == "read-eeprom" || command == "read-flash" || command == "erase-eeprom")
    n = Numbers(rest, 1, rest.size() - 1, &bad);
  else if (command == "write-eeprom")
    n = Numbers(rest, 1, 2, &bad);
  if (!bad.empty()) return Usage(err, "'" + bad + "' is no number (decimal, or hex with 0x).");
  // Example: "0a1B" passes and is upper-cased before sending, while "abc" fails on its odd length.
  if (command == "write-eeprom" && (rest[3].size() % 2 != 0 || rest[3].empty() || !IsHexText(rest[3])))
    return Usage(err, "write-eeprom: HEX must be an even number of hex digits.");
  if ((command == "read-eeprom" || command == "write-eeprom") && (n[0] < 1 || n[0] > 253))
    return Usage(err, "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).");
  // Every parsed number must fit in 32 bits; a value such as 0x1FFFFFFFF parses but is refused
  // here, with its original text in the message.
  for (std::size_t i = 0; i < n.size(); ++i)
    if (n[i] > 0xFFFFFFFFLL) return Usage(err, "'" + rest[i + 1] + "' is out of range.");
  // n.back() is LEN for both reads: rest[3] for read-eeprom and rest[2] for read-flash.
  if ((command == "read-eeprom" || command == "read-flash") && (n.back() < 1 || n.back() > 0x100000))
    return Usage(err, "LEN must be 1 to 1048576.");

  const std::unique_ptr<Session> session = Session::Open(*choice, yes, &error);
  if (!session) return Usage(err, error);

  TComKelvane& link = session->Link();
  int rc = 0;
  const std::uint32_t version = link.GetFirmwareVersions(true);
  // A version of 0 ends the command with 1 before any routine runs; --stats still prints.
  if (version == 0) {
    rc = 1;
  } else if (command == "station") {
    rc = StationRecord(link, static_cast<int>(version), out, err);
  } else if (command == "program-station") {
    rc = ProgramStationRecord(link, static_cast<int>(version), identity, model, out, err);
  } else if (command == "restart") {
    station::RestartSequence(link, nullptr);
    std::fprintf(out, "Restart sent.\n");
  } else if (command == "firmware-version") {
    std::string text = IntToHexWidth(version, kHex4);
    if (station::HasBuildNumber(static_cast<int>(version))) {
      const std::u16string build = link.GetFirmwareVersionBuildnr(static_cast<int>(version));
      if (!build.empty()) text += " build " + ToUtf8(build);
    }
    std::fprintf(out, "%s\n", text.c_str());
  } else {
    // Only the two EEPROM commands take a UNIT. read-flash and erase-eeprom always address the
    // ChargePoint, so their n[0] is an address.
    const int unit = command == "read-eeprom" || command == "write-eeprom" ? static_cast<int>(n[0]) : frame::kChargePoint;
    // A ChargeBox is read with the block sizes of old firmware.
    const int swVer = unit == frame::kChargePoint ? static_cast<int>(version) : 0;
    if (command == "read-eeprom") {
      const std::string hex = link.ReadEEPROM(unit, swVer, n[1], static_cast<int>(n[2]));
      if (hex.empty()) rc = 1;
      else std::fprintf(out, "%s\n", hex.c_str());
    } else if (command == "read-flash") {
      const std::string hex = link.ReadFlash(unit, swVer, n[0], static_cast<int>(n[1]));
      if (hex.empty()) rc = 1;
      else std::fprintf(out, "%s\n", hex.c_str());
    } else if (command == "write-eeprom") {
      std::string hex = rest[3];
      for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The length passed is in bytes, two hex digits each: "0A1B" writes 2 bytes.
      rc = link.WriteEEPROM(unit, swVer, n[1], static_cast<int>(hex.size() / 2), hex) ? 0 : 1;
    } else if (command == "erase-eeprom") {
      // This order check runs only after the session is open and the version has been asked.
      if (n[1] < n[0]) return Usage(err, "erase-eeprom: END lies before ADDR.");
      rc = link.EraseEEPROM(unit, swVer, n[0], n[1]) ? 0 : 1;
    }
  }
  if (stats) session->PrintStats(err);
  return rc;
}

}  // namespace kelvane::cli
