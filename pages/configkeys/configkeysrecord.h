// The configuration keys: the ChargePoint's station-wide settings (the
// back-office protocol keys and the vendor settings), their memory map per
// firmware series, and their codecs to and from the page's store, section
// "Settings".
//
// EEPROM of the ChargePoint (unit 128), by firmware series:
//
//   block                 series 1 (256-1023)   series 2 (1024 and up)   bytes
//   vendor-function word  752                   1136                       4
//   flag block            2304                  9728                      64
//   value block           2368                  9792                      36
//   tag block             2416                  9840                      24
//   backend word          2052                  9220                       4
//
// Firmware below 256 keeps no settings the tool can reach.  Encodings:
//   switch byte  1 on, anything else off; inverted switches 0 on;
//                CarReconnectCharge on unless 1 (erased 0xFF reads off,
//                inverted off, CarReconnectCharge on)
//   32-bit value least significant byte first; the store keeps it signed,
//                so erased memory reads -1
//   time         hour, minute, second, one spare byte
//   current      32-bit value in tenths of an ampere
//   tag          length n, n characters of one byte, 0, zeros; n = 0 or
//                255: no tag
//   words        vendor-function word all FF (on) or all 00 (off); backend
//                word the UseBackend switch as a 32-bit value
//
// Station data lines as read: 4 - vendor-function word, flag block, value
// block, tag block.  As programmed: 11 (kProgrammedLines); line 3 is empty,
// line 6 the configuration text every ChargeBox takes (core/conlayout.h),
// all zeros but light intensity, auto start, ramp-up and serial-as-id.
//
// Worked example, series 2: flag bytes 0-8 = 05 00 00 00 13 00 00 00 02
// decode to LedIdleTimeOn=05:00, LedIdleTimeOff=19:00, LedIdleState=2, and
// program back as line 1 = 050000001300000002 at 9728.  Flag bytes 20-27 =
// 5E 01 00 00 3C 00 00 00 are PhaseCurrentMaximum=35.0 and
// PhaseCurrentMinimum=6.0; with AutoStart=1 line 2 is 5E0100003C00000001.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inistore.h"
#include "core/stationdata.h"

namespace kelvane::configkeys {

inline constexpr int kChargePoint = 128;

// ---- Memory map -------------------------------------------------------------------

struct SettingsMap {
  Area vendorWord;
  Area flagBlock;
  Area valueBlock;
  Area tagBlock;
  Area backendWord;
};
inline constexpr SettingsMap kSeries1{{752, 4}, {2304, 64}, {2368, 36}, {2416, 24}, {2052, 4}};
inline constexpr SettingsMap kSeries2{{1136, 4}, {9728, 64}, {9792, 36}, {9840, 24}, {9220, 4}};

// The map of the version's series; nullptr below 256.
const SettingsMap* SettingsMapFor(int swVersion);

// The blocks ReadSettings reads, in the order of the read lines.
std::vector<Area> ReadAreas(const SettingsMap& map);

// ---- Flag block ---------------------------------------------------------------------

enum class FlagKind {
  Time,         // hour, minute, second, spare: "hh:nn"
  LedState,     // 0 Off, 1 On, 2 Time; above 2 reads as 2
  CurrentLoss,  // 0 Maximum, 1 Minimum, 2 Pause; above 2 reads as 0
  Switch,       // 1 on
  Inverted,     // 0 on
  OnUnlessOne,  // CarReconnectCharge
  Current,      // 32-bit tenths of an ampere: "35.0"
  Amount,       // number of connectors: 0 reads as 8, above 20 as 20
  SerialAsId,   // a switch, kept only by the firmware that has it
};

struct FlagField {
  int at;
  std::u16string_view key;
  FlagKind kind;
};

inline constexpr FlagField kFlagFields[] = {
    {0, u"LedIdleTimeOn", FlagKind::Time},
    {4, u"LedIdleTimeOff", FlagKind::Time},
    {8, u"LedIdleState", FlagKind::LedState},
    {9, u"ExternCurrentLoss", FlagKind::CurrentLoss},
    {11, u"VirtualCardId", FlagKind::Switch},
    {12, u"SkipAuthorize", FlagKind::Switch},
    {13, u"CarReconnectCharge", FlagKind::OnUnlessOne},
    {14, u"DebugValues", FlagKind::Switch},
    {15, u"eLaadFunction", FlagKind::Switch},
    {20, u"PhaseCurrentMaximum", FlagKind::Current},
    {24, u"PhaseCurrentMinimum", FlagKind::Current},
    {28, u"AutoStart", FlagKind::Switch},
    {29, u"CablePlugIn", FlagKind::Switch},
    {30, u"ConnectorList", FlagKind::Switch},
    {31, u"ExtraMeterValues", FlagKind::Switch},
    {32, u"GPSValues", FlagKind::Switch},
    {33, u"OfflineOnlyListed", FlagKind::Switch},
    {34, u"AutoStop", FlagKind::Switch},
    {35, u"SmartChargePause", FlagKind::Switch},
    {36, u"UseBackend", FlagKind::Switch},
    {37, u"AmountOfConnectors", FlagKind::Amount},
    {38, u"AutoStopOffline", FlagKind::Switch},
    {39, u"AuthorizeRemoteStart", FlagKind::Switch},
    {40, u"DebugPort", FlagKind::Switch},
    {41, u"SecurityLayer", FlagKind::Switch},
    {42, u"MinimizeServerLoad", FlagKind::Inverted},
    {43, u"StopOnInvalidId", FlagKind::Inverted},
    {44, u"WebSocketPong", FlagKind::Inverted},
    {48, u"LocalAuthOffline", FlagKind::Inverted},
    {49, u"LocalPreAuthorize", FlagKind::Inverted},
    {50, u"ServicePort", FlagKind::Switch},
    {51, u"amqResumeAfterReset", FlagKind::Switch},
    {52, u"amqSerialAsConnId", FlagKind::SerialAsId},
    {56, u"AuthorizeCacheEnable", FlagKind::Switch},
    {57, u"LocalAuthorizeListEnable", FlagKind::Switch},
    {58, u"UnlockEVDisconnect", FlagKind::Inverted},
    {59, u"ConnectionInfo", FlagKind::Inverted},
    {60, u"MaxUnbalanceCurrent", FlagKind::Inverted},
    {62, u"SmartChargeRampUp", FlagKind::Switch},
    {63, u"UseModem", FlagKind::Switch},
};

// ---- Value block ----------------------------------------------------------------------

struct ValueField {
  int at;
  std::u16string_view key;
  int fromVersion;  // 0: every version; below it the key is written 0
};
inline constexpr ValueField kValueFields[] = {
    {0, u"HeartBeatInterval", 0},     {4, u"MeterValueSampleInterval", 0}, {8, u"ConnectionTimeOut", 0},
    {12, u"LightIntensity", 0},       {16, u"DefaultChargingDelay", 0},    {32, u"ClockAllignMeterValues", 290},
};

// ---- The store --------------------------------------------------------------------------

inline constexpr std::u16string_view kSection = u"Settings";
inline constexpr std::u16string_view kKeyAmqFunction = u"amqFunction";
inline constexpr std::u16string_view kKeySerialAsConnId = u"amqSerialAsConnId";
inline constexpr std::u16string_view kKeyTag = u"TagIdAutoStart";

// What the page shows where the store has no value ("display defaults");
// keys without one are kept but shown by no control.
struct ShownDefault {
  std::u16string_view key;
  std::u16string_view value;
};
inline constexpr ShownDefault kShownDefaults[] = {
    {u"LedIdleTimeOn", u"05:00"},       {u"LedIdleTimeOff", u"19:00"},      {u"LedIdleState", u"2"},
    {u"ExternCurrentLoss", u"1"},       {u"VirtualCardId", u"0"},           {u"SkipAuthorize", u"0"},
    {u"CarReconnectCharge", u"1"},      {u"DebugValues", u"0"},             {u"eLaadFunction", u"0"},
    {u"PhaseCurrentMaximum", u"35.0"},  {u"PhaseCurrentMinimum", u"6.0"},   {u"AutoStart", u"0"},
    {u"CablePlugIn", u"0"},             {u"ConnectorList", u"1"},           {u"ExtraMeterValues", u"0"},
    {u"GPSValues", u"1"},               {u"OfflineOnlyListed", u"1"},       {u"AutoStop", u"0"},
    {u"SmartChargePause", u"1"},        {u"UseBackend", u"1"},              {u"AmountOfConnectors", u"8"},
    {u"AutoStopOffline", u"0"},         {u"AuthorizeRemoteStart", u"0"},    {u"DebugPort", u"0"},
    {u"SecurityLayer", u"0"},           {u"amqResumeAfterReset", u"1"},     {u"amqFunction", u"1"},
    {u"SmartChargeRampUp", u"1"},       {u"HeartBeatInterval", u"14400"},   {u"MeterValueSampleInterval", u"900"},
    {u"ConnectionTimeOut", u"60"},      {u"LightIntensity", u"50"},         {u"DefaultChargingDelay", u"0"},
    {u"ClockAllignMeterValues", u"0"},  {u"TagIdAutoStart", u""},
};

// The caption of the connector-numbering rows: the vendor function of older
// firmware, or the serial-as-connector-id switch.
inline constexpr std::u16string_view kCaptionAmqFunction = u"amq Function:";
inline constexpr std::u16string_view kCaptionSerialAsConnId = u"Serial as connectorId:";
std::u16string_view NumberingCaption(int swVersion);

// ---- Codecs ----------------------------------------------------------------------------------

// Decodes the 4 read lines into section "Settings", in the order of the
// blocks; keys it does not write keep their values.  An invalid time ends
// the decoding: the keys before it stay written, and the result names the
// field and its bytes.  Empty when all was decoded.
std::u16string MemDataFromStation(const StationData& lines, int swVersion, IniStore& store);

// The 11 programmed lines, by line number.
inline constexpr int kProgrammedLines = 11;
inline constexpr int kConTextLine = 6;

struct Encoded {
  StationData lines;
  std::u16string error;  // a value that does not fit its station field; lines then empty
};
Encoded MemDataToStation(const IniStore& store);

// Where ProgramSettings writes the lines, in its order (lines 3 and 6 are
// not written to the ChargePoint).
enum class Block { VendorWord, Flag, Value, Tag, Backend };
struct ProgrammedLine {
  int line;
  Block block;
  int offset;
  int length;
};
inline constexpr ProgrammedLine kProgramOrder[] = {
    {0, Block::VendorWord, 0, 4}, {1, Block::Flag, 0, 9},  {2, Block::Flag, 20, 9},
    {8, Block::Flag, 52, 1},      {9, Block::Flag, 62, 1}, {4, Block::Flag, 35, 2},
    {5, Block::Value, 12, 4},     {10, Block::Tag, 0, 24}, {7, Block::Backend, 0, 4},
};
Area TargetOf(const ProgrammedLine& line, const SettingsMap& map);

// "35.0" from 350; the value divided by 10 with one decimal, "." as
// separator.
std::u16string CurrentText(std::int32_t tenths);
// "35.0" -> 350: the decimal number times 10, truncated toward zero;
// nullopt for a text that is no decimal number or does not fit 32 bits.
std::optional<std::int32_t> CurrentTenths(std::u16string_view text);
// A time text "hh:nn" (or "hh:nn:ss"): hour and minute, or nullopt.
std::optional<std::pair<int, int>> ParseTime(std::u16string_view text);

// ---- Messages -------------------------------------------------------------------------------

inline constexpr std::u16string_view kReadSettingsFailed =
    u"Could not read the configuration keys from the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kProgramSettingsFailed =
    u"Could not program the configuration keys for the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kVerifySettingsFailed =
    u"The configuration keys are different from the station.\r\n\r\nPlease program again.";
inline constexpr std::u16string_view kInvalidMessage =
    u"Not all submitted values in the configuration keys are valid.\r\n\r\nCheck the values and retry.";
inline constexpr std::u16string_view kMinimumCurrentQuestion =
    u"Minimum charge current is below 12.5A.\r\n\r\nDo you want to continue?";
// Firmware below 256 keeps no settings the tool can read.
std::u16string SettingsNotReadable(int swVersion);

}  // namespace kelvane::configkeys
