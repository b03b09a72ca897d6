// The link's own commands on the command line: the ChargePoint's firmware
// version, and reading, writing and erasing station memory.  Each checks its
// arguments before the link opens, then runs one transfer with its total
// announced to the progress line.
#include <cctype>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "core/addressrange.h"
#include "core/conversie.h"
#include "core/frame.h"
#include "core/generations.h"
#include "core/text.h"

namespace kelvane::cli {
namespace {

// The unit addresses a memory command may name: 128 the ChargePoint, 1 to
// 20 the ChargeBoxes, and the other addresses of the bus up to 253 - but
// not the broadcast, which no unit acknowledges: a write to it would be
// reported done without any unit having taken it.
constexpr std::uint32_t kFirstUnit = 1;
constexpr std::uint32_t kLastUnit = 253;
// The longest read, bytes: 1 MiB, the largest memory of a station.
constexpr std::uint32_t kMaxReadLength = 0x100000;

constexpr const char* kUnitProblem = "UNIT must be a unit address (128 the ChargePoint, 1 to 20 the ChargeBoxes).";
constexpr const char* kLengthProblem = "LEN must be 1 to 1048576.";

const ArgumentDef kUnit{"UNIT", "128 the ChargePoint, 1 to 20 a ChargeBox"};
const ArgumentDef kAddress{"ADDR", "the first address"};

bool IsUnit(std::uint32_t unit) { return unit >= kFirstUnit && unit <= kLastUnit && unit != frame::kBroadcast; }
bool IsReadLength(std::uint32_t length) { return length >= 1 && length <= kMaxReadLength; }

// A ChargeBox is read and written with the block sizes of old firmware.
int VersionFor(std::uint32_t unit, int version) { return unit == frame::kChargePoint ? version : 0; }

// A range beyond the reach of the commands that carry it would be read or
// written at the address cut to its field (core/addressrange.h): refused
// before any memory frame is sent.  "" when the range fits.
std::string RangeProblem(const Invocation& in, const AddressRange& range, AddressWidth width) {
  if (WithinReach(range, width)) return {};
  if (!WithinReach(range, AddressWidth::Bits32))
    return in.Command() + ": the range " + RangeText(range) + " passes the last address 0xFFFFFFFF.";
  return in.Command() + ": the range " + RangeText(range) +
         " passes 0xFFFF: the unit is addressed with 16-bit memory commands (every ChargeBox, the ChargePoint "
         "below firmware 0100).";
}

// The width of the EEPROM commands for a unit: a ChargeBox is always
// addressed with the 16-bit commands, the ChargePoint by its firmware.
AddressWidth UnitWidth(std::uint32_t unit, int chargePointVersion) {
  return EepromWidth(VersionFor(unit, chargePointVersion));
}

int PrintHex(const std::string& hex, std::FILE* out) {
  if (hex.empty()) return 1;
  std::fprintf(out, "%s\n", hex.c_str());
  return 0;
}

int RunFirmwareVersion(Invocation& in) {
  StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  std::string text = IntToHexWidth(s->version, kHex4);
  if (gen::InAny(gen::kStationShowsBuildNumber, s->version)) {
    const std::u16string build = s->link.GetFirmwareVersionBuildnr(s->version);
    // The build number was asked and not given: the link said so, and the
    // version alone is not the answer.
    if (s->link.FailuresShown() > 0) return 1;
    if (!build.empty()) text += " build " + ToUtf8(build);
  }
  std::fprintf(in.Out(), "%s\n", text.c_str());
  return 0;
}

int RunReadEeprom(Invocation& in) {
  const auto n = in.NumberArguments(3);
  if (!n.problem.empty()) return in.Usage(n.problem);
  const std::uint32_t unit = n.values[0], address = n.values[1], length = n.values[2];
  if (!IsUnit(unit)) return in.Usage(kUnitProblem);
  if (!IsReadLength(length)) return in.Usage(kLengthProblem);
  const AddressRange range{address, length};
  // What can be refused before the link opens is: past 2^32, or a ChargeBox past 0xFFFF.
  std::string problem = RangeProblem(in, range, UnitWidth(unit, gen::kFirstB));
  if (!problem.empty()) return in.Usage(problem);
  StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  problem = RangeProblem(in, range, UnitWidth(unit, s->version));
  if (!problem.empty()) return in.Usage(problem);
  const int version = VersionFor(unit, s->version);
  s->link.ProgressEEPROMLength(version, address, static_cast<int>(length), true);
  return PrintHex(s->link.ReadEEPROM(static_cast<int>(unit), version, address, static_cast<int>(length)), in.Out());
}

int RunWriteEeprom(Invocation& in) {
  const auto n = in.NumberArguments(2);
  if (!n.problem.empty()) return in.Usage(n.problem);
  std::string hex = in.Argument(2);
  if (hex.empty() || hex.size() % 2 != 0 || !IsHexText(hex))
    return in.Usage(in.Command() + ": HEX must be an even number of hex digits.");
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::uint32_t unit = n.values[0], address = n.values[1];
  if (!IsUnit(unit)) return in.Usage(kUnitProblem);
  const AddressRange range{address, hex.size() / 2};
  std::string problem = RangeProblem(in, range, UnitWidth(unit, gen::kFirstB));
  if (!problem.empty()) return in.Usage(problem);
  StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  problem = RangeProblem(in, range, UnitWidth(unit, s->version));
  if (!problem.empty()) return in.Usage(problem);
  const int version = VersionFor(unit, s->version);
  const int length = static_cast<int>(hex.size() / 2);
  s->link.ProgressEEPROMLength(version, address, length, false);
  return s->link.WriteEEPROM(static_cast<int>(unit), version, address, length, hex) ? 0 : 1;
}

int RunEraseEeprom(Invocation& in) {
  const auto n = in.NumberArguments(2);
  if (!n.problem.empty()) return in.Usage(n.problem);
  const std::uint32_t address = n.values[0], end = n.values[1];
  if (end < address) return in.Usage("erase-eeprom: END lies before ADDR.");
  StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  // The range runs from ADDR to END, END included: both are address fields.
  const std::string problem =
      RangeProblem(in, AddressRange{address, std::uint64_t{end} - address + 1}, EepromWidth(s->version));
  if (!problem.empty()) return in.Usage(problem);
  return s->link.EraseEEPROM(frame::kChargePoint, s->version, address, end) ? 0 : 1;
}

int RunReadFlash(Invocation& in) {
  const auto n = in.NumberArguments(2);
  if (!n.problem.empty()) return in.Usage(n.problem);
  const std::uint32_t address = n.values[0], length = n.values[1];
  if (!IsReadLength(length)) return in.Usage(kLengthProblem);
  const std::string problem = RangeProblem(in, AddressRange{address, length}, AddressWidth::Bits32);
  if (!problem.empty()) return in.Usage(problem);
  StationLink* s = in.Connect();
  if (s == nullptr) return in.ConnectStatus();
  s->link.ProgressFlashLength(s->version, address, static_cast<int>(length), true);
  return PrintHex(s->link.ReadFlash(frame::kChargePoint, s->version, address, static_cast<int>(length)), in.Out());
}

}  // namespace

void RegisterLinkCommands(CommandRegistry& registry) {
  registry.Add({
      .name = "firmware-version",
      .help = "the ChargePoint's firmware version (4 hex digits) and its build number where the version has one",
      .run = RunFirmwareVersion,
  });
  registry.Add({
      .name = "read-eeprom",
      .help = "print LEN bytes of a unit's EEPROM as hex",
      .arguments = {kUnit, kAddress, {"LEN", "the number of bytes, 1 to 1048576"}},
      .run = RunReadEeprom,
  });
  registry.Add({
      .name = "write-eeprom",
      .help = "write the bytes HEX into a unit's EEPROM",
      .arguments = {kUnit, kAddress, {"HEX", "the bytes, two hex digits each"}},
      .run = RunWriteEeprom,
  });
  registry.Add({
      .name = "erase-eeprom",
      .help = "erase the ChargePoint's EEPROM from ADDR to END",
      .arguments = {kAddress, {"END", "the address the erased range ends at, not before ADDR"}},
      .run = RunEraseEeprom,
  });
  registry.Add({
      .name = "read-flash",
      .help = "print LEN bytes of the ChargePoint's flash as hex",
      .arguments = {kAddress, {"LEN", "the number of bytes, 1 to 1048576"}},
      .run = RunReadFlash,
  });
}

}  // namespace kelvane::cli
