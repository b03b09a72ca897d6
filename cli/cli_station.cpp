// The station commands of kelvane-cli: each opens the link (real adapter,
// simulated installation or socket peer), asks the ChargePoint's firmware
// version as the pages do, and runs one station routine.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "core/inistore.h"
#include "link/communicatie.h"
#include "core/conversie.h"
#include "core/frame.h"
#include "link/usbhidctrl.h"
#include "pages/station/stationrecord.h"
#include "pages/station/stationroutines.h"
#include "platform/adapter.h"
#include "platform/std/scripteddialogs.h"
#include "platform/std/stdeventloop.h"

namespace kelvane::cli {
namespace {

// Accepts plain decimal, or hex after 0x or 0X, with at most 10 digits, which keeps any value far
// inside int64. A sign, spaces, an empty string or a bare "0x" give nullopt. For example, "0x1F"
// gives 31, while "0x" is read as decimal and fails at 'x'. Check later bounds every number to
// 0xFFFFFFFF.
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

// Returns true for an empty string; Check refuses an empty HEX separately, before this test.
bool IsHexText(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The link and everything under it, for one command.
class Session {
 public:
  // Builds the stack in dependency order: the factory's adapter on the session's loop, the HID
  // control over the adapter's backend, then the link over the HID control. When the factory
  // returns null, this returns nullptr and leaves the factory's error text for the caller. An
  // unplugged adapter only prints a warning, and the session still opens.
  static std::unique_ptr<Session> Open(const platform::AdapterFactory& factory, const platform::AdapterChoice& choice,
                                       bool yes, std::string* error) {
    std::unique_ptr<Session> s(new Session(yes));
    s->adapter_ = factory(choice, s->loop_, error);
    if (!s->adapter_) return nullptr;
    s->hid_ = std::make_unique<TUSB_HID_Control>(s->loop_, s->adapter_->Backend(), s->dialogs_);
    s->link_ = std::make_unique<TComKelvane>(s->loop_, *s->hid_, s->dialogs_);
    // Scan fills the device list before monitoring starts, and the check below reads its first
    // entry.
    s->hid_->Scan();
    s->hid_->StartMonitoring();
    if (s->hid_->Devices().front()->DevicePath.empty())
      std::fprintf(stderr, "The adapter (USB 04d8:003f, serial QBX-130212) is not connected.\n");
    return s;
  }

  // Destroys the link before the HID control it was built on, and both before the adapter saves
  // its state.
  ~Session() {
    link_.reset();
    hid_.reset();
    if (adapter_)
      if (const auto error = adapter_->SaveState())
        std::fprintf(stderr, "The simulator state was not saved: %s\n", error->c_str());
  }

  TComKelvane& Link() { return *link_; }
  platform::StdEventLoop& Loop() { return loop_; }

  // Wall time counts from the session's construction, so it includes opening the adapter and the
  // version query. Bus time is the adapter's own figure.
  void PrintStats(std::FILE* err) const {
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    const long long bus = adapter_->BusTimeMs();
    std::fprintf(err, "frames=%lld retries=%lld wall_ms=%lld bus_ms=%lld\n", link_->FramesSent(), link_->Retries(),
                 static_cast<long long>(wall), bus);
  }

 private:
  explicit Session(bool yes) : dialogs_(yes) {}

  // The loop runs on the real clock, so the wall time PrintStats reports is elapsed time.
  platform::StdEventLoop loop_{platform::StdEventLoop::Clock::Real};
  platform::ConsoleDialogs dialogs_;
  std::unique_ptr<platform::Adapter> adapter_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TComKelvane> link_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Exit code 2 marks bad usage, apart from 1 for a station failure.
int Usage(std::FILE* err, const std::string& what) {
  std::fprintf(err, "%s\nTry kelvane-cli --help.\n", what.c_str());
  return 2;
}

// Parses count words starting at index from; the caller has already matched the word count. On the
// first bad word it stores that word in bad and returns an empty vector. Callers therefore test
// bad, since a command with no numbers also yields an empty result.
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


// Prints the message in its terminal form and returns 1, the station-failure exit code.
int Fail(std::FILE* err, std::u16string_view message) {
  std::fprintf(err, "%s\n", platform::TerminalText(message).c_str());
  return 1;
}

// Reads the record for this firmware version and converts it into an IniStore section. It then
// prints serial, identity and model from that section. The version line combines the numeric
// version with the stored build number.
int StationRecord(TComKelvane& link, int version, std::FILE* out, std::FILE* err) {
  StationData data;
  if (!station::ReadStation(link, data, version)) return Fail(err, station::kReadStationFailed);
  IniStore store;
  station::MemDataFromStation(data, store);
  auto key = [&](std::u16string_view k) { return ToUtf8(store.ReadString(station::kSection, k)); };
  std::fprintf(out, "serial: %s\nversion: %s\nidentity: %s\nmodel: %s\n", key(station::kKeySerial).c_str(),
               ToUtf8(station::VersionText(version, store.ReadString(station::kSection, station::kKeyBuildNr))).c_str(),
               key(station::kKeyIdentity).c_str(), key(station::kKeyModel).c_str());
  return 0;
}

// Refuses an identity or model that does not fit this version before anything is sent. It then
// programs the record and reads it back to verify it. Either step failing returns 1 with its own
// message, and only both succeeding prints completion.
int ProgramStationRecord(TComKelvane& link, int version, const std::u16string& identity, const std::u16string& model,
                         std::FILE* out, std::FILE* err) {
  const std::u16string tooLong = station::CheckFits(model, identity, version);
  if (!tooLong.empty()) return Fail(err, tooLong);
  IniStore store;
  store.WriteString(station::kSection, station::kKeyIdentity, identity);
  store.WriteString(station::kSection, station::kKeyModel, model);
  const StationData data = station::MemDataToStation(store, version);
  if (!station::ProgramStation(link, data, version)) return Fail(err, station::kProgramStationFailed);
  if (!station::VerifyStation(link, data, version)) return Fail(err, station::kVerifyStationFailed);
  std::fprintf(out, "Programming complete!\n");
  return 0;
}


// A station command: its name, how many numbers follow it, whether a hex
// text follows them, and what it does once the ChargePoint's version is
// known.
struct Request {
  std::string command;
  std::vector<std::int64_t> numbers;
  std::string hex;
  std::u16string identity, model;
};

using Runner = int (*)(TComKelvane& link, int version, const Request& r, std::FILE* out, std::FILE* err);

// A ChargeBox is read and written with the block sizes of old firmware.
int VersionFor(int unit, int version) { return unit == frame::kChargePoint ? version : 0; }

// An empty reply means the read failed: no output and exit code 1.
int PrintHex(const std::string& hex, std::FILE* out) {
  if (hex.empty()) return 1;
  std::fprintf(out, "%s\n", hex.c_str());
  return 0;
}

// The build number is asked for only on versions that have one, and it is left off when the answer
// is empty.
int RunFirmwareVersion(TComKelvane& link, int version, const Request&, std::FILE* out, std::FILE*) {
  std::string text = IntToHexWidth(version, kHex4);
  if (station::HasBuildNumber(version)) {
    const std::u16string build = link.GetFirmwareVersionBuildnr(version);
    if (!build.empty()) text += " build " + ToUtf8(build);
  }
  std::fprintf(out, "%s\n", text.c_str());
  return 0;
}

int RunReadEeprom(TComKelvane& link, int version, const Request& r, std::FILE* out, std::FILE*) {
  const int unit = static_cast<int>(r.numbers[0]);
  return PrintHex(link.ReadEEPROM(unit, VersionFor(unit, version), r.numbers[1], static_cast<int>(r.numbers[2])), out);
}

int RunWriteEeprom(TComKelvane& link, int version, const Request& r, std::FILE*, std::FILE*) {
  const int unit = static_cast<int>(r.numbers[0]);
  // Each byte is two hex digits, so HEX "0A1B" writes 2 bytes; Check has already made the length
  // even.
  const int length = static_cast<int>(r.hex.size() / 2);
  return link.WriteEEPROM(unit, VersionFor(unit, version), r.numbers[1], length, r.hex) ? 0 : 1;
}

// Erasing and flash reads always address the ChargePoint with its own version; only the EEPROM
// read and write take a UNIT.
int RunEraseEeprom(TComKelvane& link, int version, const Request& r, std::FILE*, std::FILE*) {
  return link.EraseEEPROM(frame::kChargePoint, version, r.numbers[0], r.numbers[1]) ? 0 : 1;
}

int RunReadFlash(TComKelvane& link, int version, const Request& r, std::FILE* out, std::FILE*) {
  return PrintHex(link.ReadFlash(frame::kChargePoint, version, r.numbers[0], static_cast<int>(r.numbers[1])), out);
}

int RunStation(TComKelvane& link, int version, const Request&, std::FILE* out, std::FILE* err) {
  return StationRecord(link, version, out, err);
}

int RunProgramStation(TComKelvane& link, int version, const Request& r, std::FILE* out, std::FILE* err) {
  return ProgramStationRecord(link, version, r.identity, r.model, out, err);
}

// Sends the restart sequence without a label and always returns 0.
int RunRestart(TComKelvane& link, int, const Request&, std::FILE* out, std::FILE*) {
  RestartSequence(link, nullptr);
  std::fprintf(out, "Restart sent.\n");
  return 0;
}

struct StationCommand {
  const char* name;
  std::size_t numbers;
  bool hex;
  Runner run;
};

// The numbers and hex columns fix the word count. "read-eeprom 128 0x10 16" is 1 + 3 words, and
// "write-eeprom 128 0 AABB" is 1 + 2 + 1. program-station takes its texts from --identity and
// --model instead.
constexpr StationCommand kCommands[] = {
    {"firmware-version", 0, false, RunFirmwareVersion},
    {"read-eeprom", 3, false, RunReadEeprom},    // UNIT ADDR LEN
    {"write-eeprom", 2, true, RunWriteEeprom},   // UNIT ADDR HEX
    {"erase-eeprom", 2, false, RunEraseEeprom},  // ADDR END
    {"read-flash", 2, false, RunReadFlash},      // ADDR LEN
    {"station", 0, false, RunStation},
    {"program-station", 0, false, RunProgramStation},
    {"restart", 0, false, RunRestart},
};

// Linear search by exact name; nullptr for an unknown command.
const StationCommand* FindCommand(const std::string& name) {
  for (const StationCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Checks the arguments before anything is sent; the problem, or empty.
std::string Check(const StationCommand& command, const Request& r) {
  const std::string& c = r.command;
  if (command.hex && (r.hex.empty() || r.hex.size() % 2 != 0 || !IsHexText(r.hex)))
    return c + ": HEX must be an even number of hex digits.";
  // Every number must fit in 32 bits, so 4294967296 is refused while 0xFFFFFFFF passes.
  for (const std::int64_t n : r.numbers)
    if (n > 0xFFFFFFFFLL) return c + ": " + std::to_string(n) + " is out of range.";
  if ((c == "read-eeprom" || c == "write-eeprom") && (r.numbers[0] < 1 || r.numbers[0] > 253))
    return "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).";
  // numbers.back() is LEN for both commands, since LEN is their last number (index 2 for
  // read-eeprom, 1 for read-flash).
  if ((c == "read-eeprom" || c == "read-flash") && (r.numbers.back() < 1 || r.numbers.back() > 0x100000))
    return "LEN must be 1 to 1048576.";
  // ADDR equal to END passes; only a reversed range is refused.
  if (c == "erase-eeprom" && r.numbers[1] < r.numbers[0]) return "erase-eeprom: END lies before ADDR.";
  return {};
}

}  // namespace

bool IsStationCommand(const std::string& name) { return FindCommand(name) != nullptr; }

// Adapter options are taken from args first. Then --stats, --yes, --identity and --model are
// picked out, and every other word counts toward the command and its arguments. An --identity or
// --model with no word after it falls into words and then fails the argument count.
int RunStationCommand(std::vector<std::string> args, std::FILE* out, std::FILE* err,
                      const platform::AdapterFactory& factory) {
  std::string error;
  const auto choice = platform::TakeAdapterOptions(args, &error);
  if (!choice) return Usage(err, error);

  Request request;
  bool stats = false, yes = false, haveIdentity = false, haveModel = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--stats") stats = true;
    else if (a == "--yes") yes = true;
    else if (a == "--identity" && i + 1 < args.size()) haveIdentity = true, request.identity = FromUtf8(args[++i]);
    else if (a == "--model" && i + 1 < args.size()) haveModel = true, request.model = FromUtf8(args[++i]);
    else words.push_back(a);
  }
  const StationCommand* cmd = words.empty() ? nullptr : FindCommand(words[0]);
  if (cmd == nullptr) return Usage(err, "No station command given.");
  request.command = cmd->name;
  // The command word itself, plus its numbers, plus one HEX word when the command takes one.
  if (words.size() != 1 + cmd->numbers + (cmd->hex ? 1 : 0))
    return Usage(err, request.command + ": wrong number of arguments.");
  std::string bad;
  request.numbers = Numbers(words, 1, cmd->numbers, &bad);
  if (!bad.empty()) return Usage(err, "'" + bad + "' is no number (decimal, or hex with 0x).");
  if (cmd->hex) {
    request.hex = words.back();
    // HEX is upper-cased before Check and before sending, so "0a1b" and "0A1B" write the same
    // bytes.
    for (char& c : request.hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (const std::string problem = Check(*cmd, request); !problem.empty()) return Usage(err, problem);
  // The identity and model options are required and validated only for program-station; other
  // commands ignore them.
  if (request.command == "program-station") {
    if (!haveIdentity || !haveModel) return Usage(err, "program-station needs --identity TEXT and --model TEXT.");
    // Refused before anything is sent, as the page refuses its edits.
    if (!station::ValidText(request.identity) || !station::ValidText(request.model))
      return Fail(err, station::kInvalidMessage);
  }

  const std::unique_ptr<Session> session = Session::Open(factory, *choice, yes, &error);
  if (!session) return Usage(err, error);
  // Every command first asks the ChargePoint's version, as the pages do.
  const std::uint32_t version = session->Link().GetFirmwareVersions(true);
  // A version of 0 means the query failed, so the command is not run and the exit code is 1.
  // Statistics are still printed afterwards when --stats was given.
  const int rc = version == 0 ? 1 : cmd->run(session->Link(), static_cast<int>(version), request, out, err);
  if (stats) session->PrintStats(err);
  return rc;
}

}  // namespace kelvane::cli
