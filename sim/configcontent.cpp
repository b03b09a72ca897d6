// The simulated installation's configuration content (see configcontent.h).
//
// The ChargePoint's station-wide settings, in its EEPROM by series (from
// 256; 1024 and up at the second address):
//
//   vendor-function word   752 / 1136   FF FF FF FF (connector numbering by serial)
//   flag block            2304 / 9728   64 bytes, below
//   value block           2368 / 9792   32-bit values, least significant byte first
//   tag block             2416 / 9840   length, characters, 0
//   backend word          2052 / 9220   01 00 00 00 (online station)
//
// Flag block: lighting on 05:00:00 and off 19:00:00 (hour, minute, second,
// spare), by time (02); phase currents 35.0 A and 6.0 A (tenths, 32-bit);
// one byte per switch.  Value block: heartbeat 14400 s, meter values every
// 900 s, connection time-out 60 s, light 50 %, no charging delay, clock
// aligned every 900 s.
#include "sim/configcontent.h"

#include <algorithm>

#include "core/conlayout.h"
#include "core/conversie.h"
#include "core/generations.h"

namespace kelvane::sim {
namespace {

using conlayout::ConField;

// Box firmware by (address - 1) mod 4, and that of every fifth box.
constexpr int kBoxFirmware[] = {0x0123, 0x0117, 0x0115, 0x00F0};
constexpr int kNewestBoxEvery = 5;
constexpr int kNewestBoxFirmware = 0x0412;

// The station-wide values the boxes share.
constexpr int kLightIntensity = 50;  // percent
constexpr int kAutoStart = 0;

// ---- ChargePoint memory ----------------------------------------------------------

struct SettingsAddresses {
  std::uint32_t vendorWord, flagBlock, valueBlock, tagBlock, backendWord;
};
constexpr SettingsAddresses kSeries1{752, 2304, 2368, 2416, 2052};
constexpr SettingsAddresses kSeries2{1136, 9728, 9792, 9840, 9220};
constexpr std::uint32_t kFlagBlockLength = 64;
constexpr std::uint32_t kValueBlockLength = 36;
constexpr std::uint32_t kTagBlockLength = 24;

// The flag block, byte by byte (offsets from its start).
constexpr std::uint8_t kFlagBlock[kFlagBlockLength] = {
    0x05, 0x00, 0x00, 0x00,  //  0 lighting on 05:00:00
    0x13, 0x00, 0x00, 0x00,  //  4 lighting off 19:00:00
    0x02,                    //  8 lighting by time
    0x01,                    //  9 on a lost RS485 current: minimum
    0x00,                    // 10
    0x00, 0x00,              // 11 virtual card id, skip authorize
    0x00,                    // 13 car reconnect charge (on: not 1)
    0x00, 0x00,              // 14 debug values, e-Laad LEDs
    0x00, 0x00, 0x00, 0x00,  // 16
    0x5E, 0x01, 0x00, 0x00,  // 20 phase current maximum 35.0 A
    0x3C, 0x00, 0x00, 0x00,  // 24 phase current minimum 6.0 A
    0x00, 0x00, 0x01, 0x00,  // 28 auto start, cable plug-in, connector list, extra meter values
    0x01, 0x01, 0x00, 0x01,  // 32 GPS, offline only listed, auto stop, smart charge pause
    0x01, 0x00, 0x00, 0x00,  // 36 use backend, number of connectors (set below), auto stop offline,
                             //    authorize remote start
    0x00, 0x00, 0x01, 0x00,  // 40 debug port, security layer, minimize server load (inverted: off),
                             //    stop on invalid id (inverted: on)
    0x00, 0x00, 0x00, 0x00,  // 44 web socket pong (inverted: on)
    0x00, 0x01, 0x00, 0x01,  // 48 local auth offline (inverted: on), local pre-authorize (off),
                             //    service port, resume after reset
    0x01, 0x00, 0x00, 0x00,  // 52 serial as connector id
    0x01, 0x01, 0x00, 0x00,  // 56 authorize cache, local list, unlock on EV disconnect (inverted: on),
                             //    connection info (inverted: on)
    0x01, 0x00, 0x01, 0x01,  // 60 max unbalance current (inverted: off), -, smart charge ramp-up, modem
};
constexpr std::uint32_t kAmountOfConnectorsAt = 37;

constexpr std::uint32_t kValueBlock[] = {14400, 900, 60, kLightIntensity, 0, 0, 0, 0, 900};
constexpr std::string_view kTag = "A1B2C3D4";

// The connector table's counter of each unit (transactions so far).
std::uint32_t Counter(int address) { return 40 + 97 * static_cast<std::uint32_t>(address); }
constexpr int kChargePointEntry = 0;

// The RF table of generation C.
constexpr std::uint32_t kRfTableAddress = 12800;
constexpr std::uint32_t kRfEntryLength = 16;
constexpr int kRfEntries = 10;
constexpr std::uint8_t kRfMarker = 2;
// Partner types in turn: ORSA, Kestrada, UMRA.
int RfType(int k) { return 1 + k % 3; }

std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string Hex2(std::int64_t v) { return IntToHexWidth(v, kHex2); }

void SeedConnectorTable(Unit& cp, std::span<const Unit> boxes) {
  const conlayout::ConTable& t = conlayout::ConTableFor(cp.firmware);
  const bool rf = gen::GenerationOf(cp.firmware) == gen::Generation::C;
  cp.eeprom.WriteBytes(t.address, std::string(t.Length(), '\0'));
  const auto entry0 = static_cast<std::uint32_t>(t.EntryAddress(kChargePointEntry));
  cp.eeprom.WriteBytes(entry0 + t.serialAt, LittleEndian(cp.serial, 4));
  cp.eeprom.WriteBytes(entry0 + t.counterAt, LittleEndian(Counter(kChargePointEntry), 4));
  if (rf) cp.eeprom.WriteBytes(kRfTableAddress, std::string(kRfEntries * kRfEntryLength, '\0'));
  int k = 0;
  for (const Unit& box : boxes) {
    const auto entry = static_cast<std::uint32_t>(t.EntryAddress(box.address));
    cp.eeprom.WriteBytes(entry + t.serialAt, LittleEndian(box.serial, 4));
    cp.eeprom.WriteBytes(entry + t.versionAt, LittleEndian(static_cast<std::uint32_t>(box.firmware), 2));
    cp.eeprom.WriteBytes(entry + t.counterAt, LittleEndian(Counter(box.address), 4));
    // A box of the newest generation talks to its RF partner: its entry
    // says how, and the RF table holds the partner, packed in table order.
    if (!rf || box.firmware < gen::kBoxRfPartnerFrom || k == kRfEntries) continue;
    cp.eeprom.Write(entry + static_cast<std::uint32_t>(t.rfTypeAt), static_cast<std::uint8_t>(RfType(k)));
    const std::uint32_t at = kRfTableAddress + static_cast<std::uint32_t>(k) * kRfEntryLength;
    cp.eeprom.WriteBytes(at, LittleEndian(box.serial, 4));
    cp.eeprom.Write(at + 6, static_cast<std::uint8_t>(RfType(k)));
    cp.eeprom.Write(at + 7, kRfMarker);
    ++k;
  }
}

void SeedSettings(Unit& cp, int boxCount) {
  if (cp.firmware < gen::kFirstB) return;  // older firmware keeps no settings there
  const SettingsAddresses& a = cp.firmware < gen::kFirstC ? kSeries1 : kSeries2;
  std::string flags(std::begin(kFlagBlock), std::end(kFlagBlock));
  flags[kAmountOfConnectorsAt] = static_cast<char>(boxCount);
  cp.eeprom.WriteBytes(a.flagBlock, flags);
  std::string values;
  for (std::uint32_t v : kValueBlock) values += LittleEndian(v, 4);
  values.resize(kValueBlockLength, '\0');
  cp.eeprom.WriteBytes(a.valueBlock, values);
  std::string tag = static_cast<char>(kTag.size()) + std::string(kTag);
  tag.resize(kTagBlockLength, '\0');
  cp.eeprom.WriteBytes(a.tagBlock, tag);
  cp.eeprom.WriteBytes(a.vendorWord, std::string(4, '\xFF'));
  cp.eeprom.WriteBytes(a.backendWord, LittleEndian(1, 4));
}

// ---- Field mask of command 34 -----------------------------------------------------

struct MaskBit {
  int bit;
  std::size_t firstByte;
  std::size_t bytes;
};
constexpr MaskBit kMaskBits[] = {
    {0, 0, 1},   {1, 1, 1},   {2, 2, 1},   {3, 3, 1},   {4, 4, 1},   {5, 5, 1},   {6, 6, 1},  {7, 7, 1},
    {8, 8, 1},   {9, 9, 1},   {10, 10, 4}, {11, 14, 1}, {12, 15, 1}, {13, 16, 1}, {14, 19, 2}, {15, 21, 4},
    {16, 25, 4}, {17, 29, 1}, {18, 30, 1}, {19, 31, 1}, {20, 32, 1}, {21, 33, 1}, {22, 34, 2}, {23, 36, 1},
    {24, 37, 1}, {25, 38, 1}, {26, 39, 1}, {27, 40, 1}, {28, 41, 1}, {29, 42, 1},
};

}  // namespace

int DefaultBoxFirmware(int n) {
  if (n % kNewestBoxEvery == 0) return kNewestBoxFirmware;
  return kBoxFirmware[static_cast<std::size_t>(n - 1) % std::size(kBoxFirmware)];
}

std::string DefaultBoxText(int n) {
  std::string text(conlayout::kConTextLength, '0');
  const std::pair<ConField, std::string> fields[] = {
      {ConField::LightIntensity, Hex2(kLightIntensity)},
      {ConField::Relay, "01"},
      {ConField::KwhMeterAddress, "01"},            // on the bus
      {ConField::Phase, Hex2(((n - 1) % 3) * 2)},  // L1, L2, L3 in turn
      {ConField::CableLock, "01"},
      {ConField::ELaadFunction, "01"},
      {ConField::ProtectionRelay, "01"},
      {ConField::AutoStart, Hex2(kAutoStart)},
      {ConField::ConnectionTimeOut, "003C"},        // 60
      {ConField::StatusBInterval, "0000012C"},      // 300
      {ConField::MeterValueSampleInterval, "0000003C"},
      {ConField::Ccid, "01"},
      {ConField::TripCurrentAC, "1E"},              // 30
      {ConField::TripCurrentDC, "06"},
      {ConField::AuthorizeRemoteStart, "01"},
      {ConField::PulsesPerKwh, "03E8"},             // 1000
      {ConField::ServicePort, "01"},
      {ConField::VerifyByte40, "01"},               // smart charge ramp-up, as the ChargePoint's
      {ConField::VerifyByte42, "01"},               // serial as connector id, as the ChargePoint's
  };
  for (const auto& [field, value] : fields) conlayout::SetField(text, field, value);
  return conlayout::AnswerFromConText(text, std::string(conlayout::kConAnswerLength, '0'));
}

void SeedConfiguration(Unit& chargePoint, std::span<const Unit> boxes) {
  SeedConnectorTable(chargePoint, boxes);
  SeedSettings(chargePoint, static_cast<int>(boxes.size()));
}

std::string TakeConfiguration(std::uint32_t mask, std::string_view toolText, std::string_view previousText) {
  std::string text = conlayout::ConTextFromAnswer(previousText).value_or(std::string(conlayout::kConTextLength, '0'));
  for (const MaskBit& m : kMaskBits) {
    if ((mask & (1u << m.bit)) == 0 || toolText.size() < 2 * (m.firstByte + m.bytes)) continue;
    text.replace(2 * m.firstByte, 2 * m.bytes, toolText.substr(2 * m.firstByte, 2 * m.bytes));
  }
  return conlayout::AnswerFromConText(text, previousText);
}

bool AnswersCcid(int boxFirmware) { return boxFirmware >= gen::kBoxCcidLineFrom; }

}  // namespace kelvane::sim
