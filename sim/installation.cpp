// The station side of the bus.
//
// Wire format, one character per byte:
//   request  STX  dest(2) FD cmd(2) fields  checksum(4)  ETX  0xFF
//   answer   STX  FD unit(2) cmd(2) fields  checksum(4)  ETX  0xFF
// The checksum is the sum/xor check of the body (destination to the last
// field).  A unit drops a request whose checksum fails, without a word.
//
// Worked exchange, the firmware versions of a ChargePoint on 0x0430 with
// second version 0x0105 and build 0x17:
//   request  02 "80FDEB" "790D" 03 FF
//   answer   02 "FD80EB" "0430" "0105" "17" "6E08" 03 FF
//
// Memory answers echo the request's address and length fields as they
// came, then the contents, two hex digits per byte in address order.  A
// request to the broadcast address BC is carried out by every unit and
// answered by none; the one exception is the box that takes a new address
// (command 11): it announces itself to the ChargePoint, and the tool
// overhears that.
#include "sim/installation.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/atomicfile.h"
#include "core/inistore.h"
#include "core/conversie.h"
#include "core/conlayout.h"
#include "core/frame.h"
#include "core/generations.h"
#include "sim/eventlog.h"
#include "sim/configcontent.h"
#include "sim/whitelistcontent.h"

namespace kelvane::sim {
namespace {

// Command codes the units answer.
inline constexpr int kCmdChangeAddress = 0x11;    // broadcast: the box with the serial takes a new address
inline constexpr int kCmdReadConfig = 0x33;       // ChargeBox: its configuration text
inline constexpr int kCmdWriteConfig = 0x34;      // ChargeBox: field mask, then the text in the tool's order
inline constexpr int kCmdResetConnectors = 0x35;  // broadcast: restart of the ChargeBoxes, never answered
inline constexpr int kCmdBuildText = 0x40;        // ChargePoint: version text carrying the build number
inline constexpr int kCmdReadCcid = 0x43;         // ChargeBox: card-reader identity
inline constexpr int kCmdAnnounce = 0x6A;         // a box to the ChargePoint, after taking a new address
inline constexpr int kCmdVersions = 0xEB;         // ChargePoint: version, second version, build
inline constexpr int kCmdFirmwareInfo = 0xEC;     // ChargePoint: announcement of a firmware image
inline constexpr int kCmdRead16 = 0xF0;
inline constexpr int kCmdWrite16 = 0xF1;
inline constexpr int kCmdErase16 = 0xF2;
inline constexpr int kCmdFlashRead = 0xF3;        // ChargePoint: its flash, 32-bit addresses
inline constexpr int kCmdFlashEraseBlock = 0xF5;  // ChargePoint: one flash block
inline constexpr int kCmdFlashWriteRaw = 0xF7;    // ChargePoint: raw bytes (not hex) into flash
inline constexpr int kCmdRead32 = 0xF8;
inline constexpr int kCmdWrite32 = 0xF9;
inline constexpr int kCmdErase32 = 0xFA;
inline constexpr int kCmdResetAll = 0xFB;         // ChargePoint: restart of the installation

inline constexpr std::size_t kAddr16Digits = 4;
inline constexpr std::size_t kAddr32Digits = 8;
inline constexpr std::size_t kFlashWriteAddrDigits = 6;  // F7 carries a 6-digit address
inline constexpr std::size_t kMaskDigits = 8;            // field mask of command 34
inline constexpr std::size_t kConfigTextLength = conlayout::kConAnswerLength;
inline constexpr std::uint32_t kBoxRecordAddress = conlayout::kBoxRecordAddress;
inline constexpr std::uint32_t kBoxRecordLength = conlayout::kBoxRecordLength;
inline constexpr std::uint32_t kFlashBlockSize = 0x10000;
inline constexpr int kFlashBlockCode64K = 0x03;          // the block code of a 64 KiB block
inline constexpr int kMaxBoxAddress = 20;

// The ChargePoint's identity records, NUL padded.
inline constexpr std::uint32_t kSerialAreaAddress = 0;
inline constexpr std::uint32_t kSerialAreaLength = 32;
inline constexpr std::uint32_t kModelAreaAddress = 64;
inline constexpr std::uint32_t kModelAreaLength = 32;
inline constexpr std::uint32_t kIdentityAddress = 128;      // firmware 256 and above
inline constexpr std::uint32_t kIdentityLength = 64;
inline constexpr std::uint32_t kOldIdentityAddress = 2336;  // firmware below 256
inline constexpr std::uint32_t kOldIdentityLength = 32;
inline constexpr std::string_view kChargePointSerialText = "KV-2024-000128";
inline constexpr std::string_view kModelText = "QBX";
inline constexpr std::string_view kIdentityPrefix = "AMQ-P";
inline constexpr std::uint32_t kChargePointSerial = 0x20240128;  // its entry in the connector table

// The command-40 text: 15 characters, then the build number in decimal up
// to the first ".", then the version.
inline constexpr std::string_view kBuildTextPrefix = "AMQ-CP release ";

// The ChargePoint's back-office network record, by firmware generation:
// access block (APN name, user, password as quoted fields: a length byte
// of the value's length + 2, the value in double quotes, NUL padding),
// protocol block (port on the modem, quoted, 12 bytes; the OCPP version
// code, 32 bits least significant byte first), and server block (server
// port and host quoted, the URL and the host again plain: a length byte,
// the value, NUL padding).  The access block's fields widen at 256, the
// server block's at 1024.
struct NetworkRecordLayout {
  std::uint32_t access;
  std::uint32_t apnWidth;   // user and password: half of it each
  std::uint32_t protocol;
  std::uint32_t server;
  std::uint32_t hostWidth;
  std::uint32_t urlWidth;
};
inline constexpr std::uint32_t kNetworkPortWidth = 12;
inline constexpr NetworkRecordLayout kNetworkBelow256{0x0600, 64, 0x06E0, 0x06F4, 64, 128};
inline constexpr NetworkRecordLayout kNetworkBelow1024{0x0100, 128, 0x02E0, 0x02F4, 64, 128};
inline constexpr NetworkRecordLayout kNetworkFrom1024{0x0200, 128, 0x0460, 0x0474, 128, 256};

// What the installer last programmed, by generation: the older stations
// speak OCPP over SOAP, the newest over JSON web sockets.
struct SeededNetwork {
  std::string_view apn, user, pass, portModem;
  std::uint32_t ocppCode;
  std::string_view url, serverPort, host;
};
inline constexpr SeededNetwork kSeedBelow256{"m2m.operator.example", "kelvane", "kelvane", "80", 0x0F,
                                             "http://cs.backoffice.example:8080/ocpp15/", "8080",
                                             "cs.backoffice.example"};
inline constexpr SeededNetwork kSeedBelow1024{"m2m.operator.example", "", "", "80", 0xA0,
                                              "https://cs.backoffice.example/ocpp16/", "443",
                                              "cs.backoffice.example"};
inline constexpr SeededNetwork kSeedFrom1024{"m2m.operator.example", "", "", "80", 0xA1,
                                             "wss://cs.backoffice.example:8443/ocpp/KV-2024-000128", "8443",
                                             "cs.backoffice.example"};

std::string Hex2(std::int64_t v) { return IntToHexWidth(v, kHex2); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsHex(std::string_view s) { return std::all_of(s.begin(), s.end(), IsHexDigit); }

// A field of hex digits, all of them valid (HexToInt would read "1G" as 0).
std::optional<std::uint32_t> HexField(std::string_view s) {
  if (s.empty() || s.size() > 8 || !IsHex(s)) return std::nullopt;
  return static_cast<std::uint32_t>(HexToInt(s));
}

std::string BytesFromHex(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(HexToInt(hex.substr(i, 2))));
  return out;
}

std::string HexFromBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// True when length bytes from address stay inside the 32-bit address space.
bool Fits(std::uint32_t address, std::uint64_t length) { return std::uint64_t{address} + length <= 0x100000000ULL; }

std::string Body(int destination, int source, int command, std::string_view fields) {
  std::string body = Hex2(destination) + Hex2(source) + Hex2(command);
  body += fields;
  return body;
}

std::string Reply(const Unit& unit, int command, std::string_view fields = {}) {
  return Body(frame::kToolAddress, unit.address, command, fields);
}

bool IsBox(const Unit& unit) { return unit.address != frame::kChargePoint; }

std::string Padded(std::string_view text, std::size_t length) {
  std::string out(text.substr(0, length));
  out.resize(length, '\0');
  return out;
}

// Decimal digits as hex nibbles: 2024001 -> 0x2024001, the way the station
// writes serials.
std::uint32_t DigitsAsNibbles(std::uint32_t decimal) {
  std::uint32_t out = 0;
  for (int shift = 0; decimal != 0; shift += 4, decimal /= 10) out |= (decimal % 10) << shift;
  return out;
}

// Serial of the box on address n: two of every three have 7-digit serials,
// every third an 8-digit one, so that the tool's ChangeAdress meets both
// field widths.
std::uint32_t DefaultBoxSerial(int n) {
  return n % 3 == 0 ? DigitsAsNibbles(10240000 + static_cast<std::uint32_t>(n))
                    : DigitsAsNibbles(2024000 + static_cast<std::uint32_t>(n));
}

std::string DefaultCcid(int n, std::uint32_t serial) {
  // Characters 7..18 are what the tool keeps: CCID version (4) and check (8).
  return "CCID" + Hex2(n) + "0102" + IntToHexWidth(serial * 2654435761U, kHex8) + "01";
}

// A number as the ChargePoint keeps it: least significant byte first.
std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string QuotedField(std::string_view value, std::uint32_t width) {
  std::string f;
  f.push_back(static_cast<char>(value.size() + 2));
  f += '"';
  f += value;
  f += '"';
  f.resize(std::max<std::size_t>(f.size(), width), '\0');
  return f;
}

std::string PlainField(std::string_view value, std::uint32_t width) {
  std::string f(1, static_cast<char>(value.size()));
  f += value;
  f.resize(std::max<std::size_t>(f.size(), width), '\0');
  return f;
}

void SeedNetwork(Unit& cp) {
  const bool oldAccess = cp.firmware < gen::kFirstB;
  const bool wideServer = cp.firmware >= gen::kFirstC;
  const NetworkRecordLayout& l = oldAccess ? kNetworkBelow256 : wideServer ? kNetworkFrom1024 : kNetworkBelow1024;
  const SeededNetwork& n = oldAccess ? kSeedBelow256 : wideServer ? kSeedFrom1024 : kSeedBelow1024;
  cp.eeprom.WriteBytes(l.access, QuotedField(n.apn, l.apnWidth) + QuotedField(n.user, l.apnWidth / 2) +
                                     QuotedField(n.pass, l.apnWidth / 2));
  cp.eeprom.WriteBytes(l.protocol, QuotedField(n.portModem, kNetworkPortWidth) + LittleEndian(n.ocppCode, 4));
  cp.eeprom.WriteBytes(l.server, QuotedField(n.serverPort, kNetworkPortWidth) + QuotedField(n.host, l.hostWidth) +
                                     PlainField(n.url, l.urlWidth) + PlainField(n.host, l.hostWidth));
}

void SeedChargePoint(Unit& cp, std::span<const Unit> boxes) {
  cp.eeprom.WriteBytes(kSerialAreaAddress, Padded(kChargePointSerialText, kSerialAreaLength));
  cp.eeprom.WriteBytes(kModelAreaAddress, Padded(kModelText, kModelAreaLength));
  const bool wide = cp.firmware >= gen::kFirstC;
  const std::string identity = std::string(kIdentityPrefix) + IntToHexWidth(cp.firmware, wide ? kHex8 : kHex7);
  if (cp.firmware >= gen::kFirstB) cp.eeprom.WriteBytes(kIdentityAddress, Padded(identity, kIdentityLength));
  else cp.eeprom.WriteBytes(kOldIdentityAddress, Padded(identity, kOldIdentityLength));
  SeedNetwork(cp);

  // The connector table, the RF table and the station-wide settings as
  // the tool last programmed them (configcontent.h).
  SeedConfiguration(cp, boxes);
  // The whitelist of RFID cards (whitelistcontent.h).
  SeedWhitelist(cp);
}

void WriteBoxRecord(Unit& box) {
  box.eeprom.WriteBytes(kBoxRecordAddress, BytesFromHex(BoxRecordFromText(box.configText)));
}

// After a memory command changed a box's EEPROM: the text follows the
// record when the change touched it.
void FollowRecord(Unit& unit, std::uint32_t first, std::uint64_t end) {
  if (!IsBox(unit) || end <= kBoxRecordAddress || first >= kBoxRecordAddress + kBoxRecordLength) return;
  unit.configText = BoxTextFromRecord(unit.eeprom.ReadHex(kBoxRecordAddress, kBoxRecordLength), unit.configText);
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory: 256-byte pages; a page that holds only 0xFF is not kept.

namespace {
inline constexpr std::uint32_t kPageSize = 256;
inline constexpr char kErased = '\xFF';
std::uint32_t PageOf(std::uint32_t address) { return address & ~(kPageSize - 1); }
bool AllErased(const std::string& page) { return page.find_first_not_of(kErased) == std::string::npos; }
}  // namespace

std::uint8_t Memory::Read(std::uint32_t address) const {
  const auto it = pages_.find(PageOf(address));
  if (it == pages_.end()) return 0xFF;
  return static_cast<std::uint8_t>(it->second[address - it->first]);
}

void Memory::Write(std::uint32_t address, std::uint8_t value) {
  const std::uint32_t page = PageOf(address);
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    if (value == 0xFF) return;
    it = pages_.emplace(page, std::string(kPageSize, kErased)).first;
  }
  it->second[address - page] = static_cast<char>(value);
  if (value == 0xFF && AllErased(it->second)) pages_.erase(it);
}

std::string Memory::ReadHex(std::uint32_t address, std::uint32_t length) const {
  std::string bytes;
  bytes.reserve(length);
  for (std::uint64_t i = 0; i < length; ++i)
    bytes.push_back(static_cast<char>(Read(static_cast<std::uint32_t>(address + i))));
  return HexFromBytes(bytes);
}

void Memory::WriteBytes(std::uint32_t address, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    Write(static_cast<std::uint32_t>(address + i), static_cast<std::uint8_t>(bytes[i]));
}

void Memory::Erase(std::uint32_t first, std::uint32_t last) {
  if (last < first) return;
  // Only the pages present can hold anything; a 4 GiB erase costs no more
  // than the pages written.
  auto it = pages_.lower_bound(PageOf(first));
  while (it != pages_.end() && it->first <= last) {
    const std::uint32_t page = it->first;
    const std::uint32_t from = std::max(first, page) - page;
    const std::uint64_t pageLast = std::uint64_t{page} + kPageSize - 1;
    const auto to = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, pageLast) - page);
    std::fill(it->second.begin() + from, it->second.begin() + to + 1, kErased);
    it = AllErased(it->second) ? pages_.erase(it) : std::next(it);
  }
}

void Memory::SetPage(std::uint32_t pageAddress, std::string bytes) {
  bytes.resize(kPageSize, kErased);
  const std::uint32_t page = PageOf(pageAddress);
  if (AllErased(bytes)) pages_.erase(page);
  else pages_[page] = std::move(bytes);
}

// ---------------------------------------------------------------------------
// The two forms of a box's configuration, and the tool's form it takes over:
// the field map of core/conlayout.h, read from the box's side.

std::string BoxRecordFromText(std::string_view text) {
  return conlayout::RecordFromConText(conlayout::ConTextFromAnswer(text).value_or(std::string()));
}

std::string BoxTextFromRecord(std::string_view record, std::string_view previousText) {
  const std::optional<std::string> text = conlayout::ConTextFromRecord(record);
  return conlayout::AnswerFromConText(text.value_or(std::string()), previousText);
}

std::string BoxTextFromToolForm(std::string_view tool, std::string_view previousText) {
  return conlayout::AnswerFromConText(tool, previousText);
}

// ---------------------------------------------------------------------------

Installation::Installation(const SimOptions& options)
    : options_(options), firmware_(std::make_unique<FirmwareUpdate>(*this)) {
  Unit cp;
  cp.address = frame::kChargePoint;
  cp.serial = kChargePointSerial;
  cp.firmware = options.cpFirmware;
  units_.push_back(std::move(cp));
  for (int n = 1; n <= std::clamp(options.boxes, 0, kMaxBoxAddress); ++n) {
    Unit box;
    box.address = n;
    box.serial = DefaultBoxSerial(n);
    box.firmware = DefaultBoxFirmware(n);
    box.configText = DefaultBoxText(n);
    box.ccid = DefaultCcid(n, box.serial);
    WriteBoxRecord(box);
    units_.push_back(std::move(box));
  }
  SeedChargePoint(units_.front(), std::span<const Unit>(units_).subspan(1));
  WriteEventLog(units_.front().flash, options.cpFirmware);
  const std::vector<int>& silent = options.silentUnits;
  for (Unit& u : units_) u.silent = std::find(silent.begin(), silent.end(), u.address) != silent.end();
}

Installation::~Installation() = default;

std::vector<TimedEvent> Installation::TakeTimedEvents() { return firmware_->TakeEvents(); }

Unit* Installation::FindUnit(int address) {
  for (Unit& u : units_)
    if (u.address == address) return &u;
  return nullptr;
}

const Unit* Installation::FindUnit(int address) const {
  for (const Unit& u : units_)
    if (u.address == address) return &u;
  return nullptr;
}

Unit& Installation::ChargePoint() { return units_.front(); }

void Installation::Put(std::string_view body, std::vector<std::string>& out) {
  out.push_back(frame::CompleteFrame(body) + frame::kTail);
  ++counters_.repliesSent;
}

std::vector<std::string> Installation::OnBusFrame(std::string_view frame) {
  std::vector<std::string> out;
  if (!frame.empty() && frame.back() == frame::kTail) frame.remove_suffix(1);

  ++counters_.framesReceived;
  busTimeExactMs_ += options_.latencyMs;
  counters_.busTimeMs = std::llround(busTimeExactMs_);
  if (frame == lastFrame_) ++counters_.retriesSeen;
  lastFrame_ = std::string(frame);

  // Exactly one frame, STX to its (first) ETX, with a correct checksum.
  if (frame.size() < frame::kMinTrimmedFrame || frame.front() != frame::kStx ||
      frame.find(frame::kEtx) != frame.size() - 1 || !frame::CheckFrame(frame))
    return out;
  const std::string_view body = frame.substr(1, frame.size() - 6);
  const auto destination = HexField(body.substr(0, 2));
  const auto source = HexField(body.substr(2, 2));
  const auto command = HexField(body.substr(4, 2));
  if (!destination || !source || !command || *source != frame::kToolAddress) return out;
  const std::string_view fields = body.substr(frame::kHeaderLength);

  if (static_cast<int>(*destination) == frame::kBroadcast) {
    ExecuteBroadcast(static_cast<int>(*command), fields, out);
    return out;
  }
  // Every unit on the address hears the request.  Two boxes on one address
  // (between two address changes) answer at once and their frames collide:
  // nothing readable reaches the tool.
  std::vector<std::string> answers;
  for (Unit& u : units_) {
    if (u.address != static_cast<int>(*destination) || u.silent || firmware_->Restarting(u.address)) continue;
    if (Answer a = Execute(u, static_cast<int>(*command), fields)) answers.push_back(std::move(*a));
  }
  if (answers.size() == 1) Put(answers.front(), out);
  return out;
}

Installation::Answer Installation::Execute(Unit& unit, int command, std::string_view fields) {
  switch (command) {
    case kCmdRead16:
    case kCmdWrite16:
    case kCmdErase16:
    case kCmdRead32:
    case kCmdWrite32:
    case kCmdErase32:
      return ExecuteMemory(unit, command, fields);
    default:
      return IsBox(unit) ? ExecuteChargeBox(unit, command, fields) : ExecuteChargePoint(unit, command, fields);
  }
}

Installation::Answer Installation::ExecuteMemory(Unit& unit, int command, std::string_view fields) {
  const bool wide = command == kCmdRead32 || command == kCmdWrite32 || command == kCmdErase32;
  if (wide && unit.firmware < gen::kFirstB) return std::nullopt;  // unknown to older firmware
  const std::size_t addrDigits = wide ? kAddr32Digits : kAddr16Digits;
  const std::size_t headDigits = addrDigits + 2;  // address and length

  if (command == kCmdErase16 || command == kCmdErase32) {
    if (fields.size() != 2 * addrDigits) return std::nullopt;
    const auto first = HexField(fields.substr(0, addrDigits));
    const auto last = HexField(fields.substr(addrDigits, addrDigits));
    if (!first || !last || *last < *first) return std::nullopt;
    unit.eeprom.Erase(*first, *last);  // the end address is erased too
    FollowRecord(unit, *first, std::uint64_t{*last} + 1);
    return Reply(unit, command, fields);
  }

  if (fields.size() < headDigits) return std::nullopt;
  const auto address = HexField(fields.substr(0, addrDigits));
  const auto length = HexField(fields.substr(addrDigits, 2));
  if (!address || !length || !Fits(*address, *length)) return std::nullopt;
  const std::string_view head = fields.substr(0, headDigits);

  if (command == kCmdRead16 || command == kCmdRead32) {
    if (fields.size() != headDigits) return std::nullopt;
    return Reply(unit, command, std::string(head) + unit.eeprom.ReadHex(*address, *length));
  }
  // A write whose data do not match its length field is not carried out:
  // writing part of it would leave memory that nobody asked for.
  const std::string_view data = fields.substr(headDigits);
  if (data.size() != 2 * std::size_t{*length} || !IsHex(data)) return std::nullopt;
  const std::string bytes = BytesFromHex(data);
  for (std::uint32_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t at = *address + i;
    const bool worn = std::any_of(unit.wornEeprom.begin(), unit.wornEeprom.end(),
                                  [at](const auto& r) { return at >= r.first && at <= r.second; });
    if (!worn) unit.eeprom.Write(at, static_cast<std::uint8_t>(bytes[i]));
  }
  FollowRecord(unit, *address, std::uint64_t{*address} + *length);
  return Reply(unit, command, head);
}

Installation::Answer Installation::ExecuteChargePoint(Unit& unit, int command, std::string_view fields) {
  switch (command) {
    case kCmdVersions:
      if (!fields.empty()) return std::nullopt;
      return Reply(unit, command,
                   IntToHexWidth(unit.firmware, kHex4) + IntToHexWidth(options_.cpSecondVersion, kHex4) +
                       Hex2(options_.cpBuild));
    case kCmdBuildText:
      if (!fields.empty()) return std::nullopt;
      return Reply(unit, command,
                   std::string(kBuildTextPrefix) + std::to_string(options_.cpBuild) + "." +
                       IntToHexWidth(unit.firmware, kHex4));
    case kCmdFlashRead: {
      if (fields.size() != kAddr32Digits + 2) return std::nullopt;
      const auto address = HexField(fields.substr(0, kAddr32Digits));
      const auto length = HexField(fields.substr(kAddr32Digits, 2));
      if (!address || !length || !Fits(*address, *length)) return std::nullopt;
      return Reply(unit, command, std::string(fields) + unit.flash.ReadHex(*address, *length));
    }
    case kCmdFirmwareInfo:
      return firmware_->Announce(unit, fields);
    case kCmdFlashEraseBlock: {
      if (fields.size() != kAddr32Digits + 2) return std::nullopt;
      const auto address = HexField(fields.substr(0, kAddr32Digits));
      const auto code = HexField(fields.substr(kAddr32Digits, 2));
      // Only the 64 KiB block is known here; another code is not confirmed,
      // so the tool does not take an erase for done that never happened.
      if (!address || !code || static_cast<int>(*code) != kFlashBlockCode64K) return std::nullopt;
      const std::uint32_t block = *address & ~(kFlashBlockSize - 1);
      unit.flash.Erase(block, block + (kFlashBlockSize - 1));
      return Reply(unit, command, fields);
    }
    case kCmdFlashWriteRaw: {
      if (fields.size() < kFlashWriteAddrDigits) return std::nullopt;
      const auto address = HexField(fields.substr(0, kFlashWriteAddrDigits));
      if (!address) return std::nullopt;
      unit.flash.WriteBytes(*address, fields.substr(kFlashWriteAddrDigits));  // raw bytes, one per character
      return Reply(unit, command);
    }
    case kCmdResetAll:
      if (!HexField(fields) || fields.size() != 2) return std::nullopt;
      ++counters_.resets;
      return Reply(unit, command);
    default:
      return std::nullopt;
  }
}

Installation::Answer Installation::ExecuteChargeBox(Unit& unit, int command, std::string_view fields) {
  switch (command) {
    case kCmdReadConfig:
      if (!fields.empty()) return std::nullopt;
      return Reply(unit, command, unit.configText);
    case kCmdWriteConfig: {
      // Field mask, then the text in the tool's order; the box takes the
      // fields the mask selects (configcontent.h) and keeps the rest.
      if (fields.size() != kMaskDigits + kConfigTextLength || !IsHex(fields)) return std::nullopt;
      unit.configText = TakeConfiguration(*HexField(fields.substr(0, kMaskDigits)), fields.substr(kMaskDigits),
                                          unit.configText);
      WriteBoxRecord(unit);
      return Reply(unit, command);
    }
    case kCmdReadCcid:
      if (!fields.empty() || !AnswersCcid(unit.firmware)) return std::nullopt;
      if (unit.firmware == gen::kBoxCcidToChargePoint)
        return Body(frame::kChargePoint, unit.address, command, unit.ccid);
      return Reply(unit, command, unit.ccid);
    default:
      return std::nullopt;
  }
}

void Installation::ExecuteBroadcast(int command, std::string_view fields, std::vector<std::string>& out) {
  if (command == kCmdChangeAddress) {
    ChangeAddress(fields, out);
    return;
  }
  if (command == kCmdResetConnectors) {
    if (fields.size() == 2 && HexField(fields)) ++counters_.connectorResets;
    return;
  }
  // Everybody carries it out; nobody answers a broadcast.
  for (Unit& u : units_)
    if (!u.silent) (void)Execute(u, command, fields);
}

// Fields: serial (7 digits up to 0x9999999, else 8), new address (2), serial
// width in bytes (03 or 04).  With a 7-digit serial the field count is odd,
// so the layout follows from the total length.
void Installation::ChangeAddress(std::string_view fields, std::vector<std::string>& out) {
  std::size_t serialDigits = 0;
  if (fields.size() == 7 + 2 + 2) serialDigits = 7;
  else if (fields.size() == 8 + 2 + 2) serialDigits = 8;
  else return;
  const auto serial = HexField(fields.substr(0, serialDigits));
  const auto address = HexField(fields.substr(serialDigits, 2));
  const auto width = HexField(fields.substr(serialDigits + 2, 2));
  if (!serial || !address || !width) return;
  if (*width != (serialDigits == 7 ? 3U : 4U)) return;  // the width must agree with the digits sent
  if (*address < 1 || *address > static_cast<std::uint32_t>(kMaxBoxAddress)) return;
  for (Unit& u : units_) {
    if (!IsBox(u) || u.silent || u.serial != *serial) continue;
    u.address = static_cast<int>(*address);
    Put(Body(frame::kChargePoint, u.address, kCmdAnnounce, IntToHexWidth(u.serial, kHex8)), out);
    return;
  }
}

// ---------------------------------------------------------------------------
// State file: INI text.
//
//   [KelvaneSimState]  Format=1, SecondVersion, Build, Units (count)
//   [Counters]         FramesReceived, RepliesSent, RetriesSeen, BusTimeMs,
//                      Resets, ConnectorResets
//   [Unit<i>]          Address, Serial (0x hex), Firmware (0x hex),
//                      ConfigText, CCID, Silent
//   [Unit<i>.EEPROM]   <page address, 8 hex digits>=<512 hex digits>
//   [Unit<i>.Flash]    the same
// Unit0 is the ChargePoint.  Only pages that hold anything but 0xFF are
// written.

namespace {

inline constexpr std::u16string_view kStateSection = u"KelvaneSimState";
inline constexpr std::u16string_view kCountersSection = u"Counters";
inline constexpr long long kStateFormat = 1;
inline constexpr std::size_t kMaxCcidLength = 64;

std::u16string U16(std::string_view s) { return std::u16string(s.begin(), s.end()); }
std::string U8(std::u16string_view s) { return Narrow(s); }
std::u16string UnitSection(std::size_t i) { return U16("Unit" + std::to_string(i)); }

void SaveMemory(IniStore& store, const std::u16string& section, const Memory& memory) {
  for (const auto& [page, bytes] : memory.Pages())
    store.WriteString(section, U16(IntToHexWidth(page, kHex8)), U16(HexFromBytes(bytes)));
}

bool LoadMemory(const IniStore& store, const std::u16string& section, Memory& memory, std::string* error) {
  const IniStore::Section* s = store.FindSection(section);
  if (s == nullptr) return true;  // nothing written: all erased
  for (const std::u16string& line : s->lines) {
    const std::string key = U8(LineKey(line));
    const std::size_t eq = line.find(u'=');
    const std::string value = eq == std::u16string::npos ? std::string() : U8(line.substr(eq + 1));
    const auto page = HexField(key);
    if (key.size() != 8 || !page || (*page % kPageSize) != 0 || value.size() != 2 * kPageSize || !IsHex(value)) {
      *error = "[" + U8(section) + "] " + key + ": not a 256-byte memory page";
      return false;
    }
    memory.SetPage(*page, BytesFromHex(value));
  }
  return true;
}

bool Printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::optional<std::string> Installation::SaveState(const std::string& path) const {
  IniStore store;
  store.WriteInteger(kStateSection, u"Format", kStateFormat);
  store.WriteInteger(kStateSection, u"SecondVersion", options_.cpSecondVersion);
  store.WriteInteger(kStateSection, u"Build", options_.cpBuild);
  store.WriteInteger(kStateSection, u"Units", static_cast<long long>(units_.size()));
  store.WriteInteger(kCountersSection, u"FramesReceived", counters_.framesReceived);
  store.WriteInteger(kCountersSection, u"RepliesSent", counters_.repliesSent);
  store.WriteInteger(kCountersSection, u"RetriesSeen", counters_.retriesSeen);
  store.WriteInteger(kCountersSection, u"BusTimeMs", counters_.busTimeMs);
  store.WriteInteger(kCountersSection, u"Resets", counters_.resets);
  store.WriteInteger(kCountersSection, u"ConnectorResets", counters_.connectorResets);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const Unit& u = units_[i];
    const std::u16string section = UnitSection(i);
    store.WriteInteger(section, u"Address", u.address);
    store.WriteString(section, u"Serial", U16("0x" + IntToHexWidth(u.serial, kHex8)));
    store.WriteString(section, u"Firmware", U16("0x" + IntToHexWidth(u.firmware, kHex4)));
    store.WriteString(section, u"ConfigText", U16(u.configText));
    store.WriteString(section, u"CCID", U16(u.ccid));
    store.WriteBool(section, u"Silent", u.silent);
    SaveMemory(store, section + u".EEPROM", u.eeprom);
    SaveMemory(store, section + u".Flash", u.flash);
  }
  return WriteFileAtomically(PathFromUtf8(path), store.Serialize());
}

bool Installation::LoadState(const std::string& path, std::string* error) {
  std::string message;
  auto fail = [&](std::string text) {
    if (error != nullptr) *error = path + ": " + std::move(text);
    return false;
  };
  const std::optional<std::string> bytes = ReadWholeFile(PathFromUtf8(path));
  if (!bytes) return fail("cannot be read");
  const IniStore store = IniStore::Parse(*bytes);
  if (store.ReadInteger(kStateSection, u"Format", 0) != kStateFormat)
    return fail("not a simulator state file (no [KelvaneSimState] Format=1)");

  const long long count = store.ReadInteger(kStateSection, u"Units", 0);
  if (count < 1 || count > 1 + kMaxBoxAddress) return fail("[KelvaneSimState] Units: not 1 to 21");

  std::vector<Unit> units;
  for (long long i = 0; i < count; ++i) {
    const std::u16string section = UnitSection(static_cast<std::size_t>(i));
    const std::string where = "[" + U8(section) + "] ";
    if (!store.SectionExists(section)) return fail(where + "missing");
    Unit u;
    u.address = static_cast<int>(store.ReadInteger(section, u"Address", -1));
    const bool chargePoint = i == 0;
    if (chargePoint ? u.address != frame::kChargePoint : (u.address < 1 || u.address > kMaxBoxAddress))
      return fail(where + "Address: " + (chargePoint ? "the first unit must be the ChargePoint (128)" : "not 1 to 20"));
    const long long serial = store.ReadInteger(section, u"Serial", -1);
    if (serial < 0 || serial > 0xFFFFFFFFLL) return fail(where + "Serial: not a 32-bit number");
    u.serial = static_cast<std::uint32_t>(serial);
    const long long firmware = store.ReadInteger(section, u"Firmware", -1);
    if (firmware < 0 || firmware > 0xFFFF) return fail(where + "Firmware: not a 16-bit number");
    u.firmware = static_cast<int>(firmware);
    u.configText = U8(store.ReadString(section, u"ConfigText"));
    if (!chargePoint && (u.configText.size() != kConfigTextLength || !IsHex(u.configText)))
      return fail(where + "ConfigText: not 86 hex digits");
    u.ccid = U8(store.ReadString(section, u"CCID"));
    if (u.ccid.size() > kMaxCcidLength || !Printable(u.ccid)) return fail(where + "CCID: not a short printable text");
    u.silent = store.ReadBool(section, u"Silent", false);
    if (!LoadMemory(store, section + u".EEPROM", u.eeprom, &message) ||
        !LoadMemory(store, section + u".Flash", u.flash, &message))
      return fail(message);
    units.push_back(std::move(u));
  }

  BusCounters counters;
  const std::pair<std::u16string_view, long long*> counterKeys[] = {
      {u"FramesReceived", &counters.framesReceived}, {u"RepliesSent", &counters.repliesSent},
      {u"RetriesSeen", &counters.retriesSeen},       {u"BusTimeMs", &counters.busTimeMs},
      {u"Resets", &counters.resets},                 {u"ConnectorResets", &counters.connectorResets}};
  for (const auto& [key, value] : counterKeys) {
    *value = store.ReadInteger(kCountersSection, key, 0);
    if (*value < 0) return fail("[Counters] " + U8(key) + ": negative");
  }

  // Everything checked: only now replace the running state.
  units_ = std::move(units);
  counters_ = counters;
  busTimeExactMs_ = static_cast<double>(counters_.busTimeMs);
  lastFrame_.clear();
  options_.cpFirmware = units_.front().firmware;
  const long long second = store.ReadInteger(kStateSection, u"SecondVersion", options_.cpSecondVersion);
  options_.cpSecondVersion = static_cast<int>(second & 0xFFFF);
  options_.cpBuild = static_cast<int>(store.ReadInteger(kStateSection, u"Build", options_.cpBuild) & 0xFF);
  options_.boxes = static_cast<int>(units_.size()) - 1;
  options_.silentUnits.clear();
  for (const Unit& u : units_)
    if (u.silent) options_.silentUnits.push_back(u.address);
  return true;
}

}  // namespace kelvane::sim
