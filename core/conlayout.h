// Connector records: the ChargePoint's connector table, and the
// configuration text of a ChargeBox with its two station forms.
//
// 1. The connector table, in the EEPROM of the ChargePoint: 21 entries,
//    entry 0 for the ChargePoint itself, entry n for the ChargeBox on unit
//    address n.  Numbers are stored least significant byte first; a serial
//    holds its decimal digits as hex nibbles (1234567 as 0x01234567).
//    Byte offsets within an entry, by ChargePoint generation (generations.h):
//
//      class  address  entry  version  serial  counter  kept prefix
//      A          140     14     0-1     2-5    10-13        7
//      B         1024     48     4-5     0-3      6-9        7
//      C         3328    256     4-5     0-3      6-9        8
//
//    An entry whose serial reads 1 stands for a position added by the user
//    whose ChargeBox is not known yet: writing the list leaves its first
//    "kept prefix" bytes as the ChargePoint has them.  The firmware update
//    reads the first 10 bytes of each entry (version and serial in every
//    class).
//
//    Worked example: class B, entry 1 (at 1024 + 48 = 0x0430) for the box
//    with serial 1234567, version 0x0123 and counter 5:
//      67 45 23 01  23 01  05 00 00 00  followed by 38 bytes 00
//    Reading the head of entry 2 in class B: request body 80FDF004600A
//    (10 bytes at 0x0460).
//
// 2. The connector configuration text: one ChargeBox's configuration as the
//    tool holds it, 86 hex digits (43 bytes), fields most significant byte
//    first.  The box keeps it in its own order: as the answer D of command
//    33 (86 digits; the text sent with command 34 is in the tool's order),
//    and as the record E of 36 bytes at its EEPROM address 80 (72 digits),
//    which holds the connection time-out in tenths.  Positions from 1:
//
//      text    width   from the answer D   from the record E
//      1-2        2    37-38               37-38
//      3-14      12    25-36               25-36
//      15-34     20    39-58               39-58
//      35-42      8    "0000" + 5-8        1-8 as a number, divided by 10
//      43-50      8    9-16                9-16
//      51-58      8    17-24               17-24
//      59-86  28/14    59-86               59-72
//
//    So a text from the record is 72 characters long; answer positions 1-4
//    and 73-86 are not in the record.
//
//    Worked example (the simulated box on address 1):
//      D = 0000003C0000012C0000003C0100000100014100010000000000010100
//          00011E060103E801000000000000
//      E = 000002580000012C0000003C0100000100014100010000000000010100
//          00011E060103E8
//      text from D = 41010000010001000100000000000101000000003C0000012C
//                    0000003C00011E060103E801000000000000
//      text from E = its first 72 characters (0x258 = 600 tenths = 0x3C).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/generations.h"

namespace kelvane::conlayout {

// ---- Connector table --------------------------------------------------------

inline constexpr int kConTableEntries = 21;
// Bytes of an entry the firmware update reads (ReadConTable).
inline constexpr int kConTableHeadLength = 10;

struct ConTable {
  std::uint32_t address;      // EEPROM of the ChargePoint
  std::uint32_t entryLength;  // bytes
  std::uint32_t versionAt;    // 16-bit
  std::uint32_t serialAt;     // 32-bit; 1 marks a position whose box is not known yet
  std::uint32_t counterAt;    // 32-bit
  std::uint32_t keptPrefix;   // bytes an entry with serial 1 leaves untouched

  constexpr std::uint32_t Length() const { return entryLength * kConTableEntries; }
  constexpr std::int64_t EntryAddress(int entry) const {
    return address + static_cast<std::int64_t>(entry) * entryLength;
  }
};

inline constexpr ConTable kConTableA{140, 14, 0, 2, 10, 7};
inline constexpr ConTable kConTableB{1024, 48, 4, 0, 6, 7};
inline constexpr ConTable kConTableC{3328, 256, 4, 0, 6, 8};

constexpr const ConTable& ConTableFor(int swVersion) {
  switch (gen::GenerationOf(swVersion)) {
    case gen::Generation::A: return kConTableA;
    case gen::Generation::B: return kConTableB;
    default: return kConTableC;
  }
}

// ---- ChargeBox configuration text --------------------------------------------

inline constexpr std::size_t kConTextLength = 86;        // from command 33 (and sent with 34)
inline constexpr std::size_t kConAnswerLength = 86;      // the box's own order
inline constexpr std::uint32_t kBoxRecordAddress = 80;   // EEPROM of the ChargeBox
inline constexpr std::uint32_t kBoxRecordLength = 36;    // bytes; 72 hex digits

// How a piece of the text is made from its source.
enum class Coding {
  Copy,          // as it stands
  ZeroExtended,  // "0" characters in front, up to the text's width
  Tenths,        // the source as a number, divided by 10, printed with the text's width
};

struct ConPiece {
  std::size_t textAt;  // from 1
  std::size_t width;   // characters in the text
  std::size_t sourceAt;
  std::size_t sourceWidth;
  Coding coding;
};

inline constexpr ConPiece kTextFromAnswer[] = {
    {1, 2, 37, 2, Coding::Copy},          {3, 12, 25, 12, Coding::Copy}, {15, 20, 39, 20, Coding::Copy},
    {35, 8, 5, 4, Coding::ZeroExtended},  {43, 8, 9, 8, Coding::Copy},   {51, 8, 17, 8, Coding::Copy},
    {59, 28, 59, 28, Coding::Copy},
};
inline constexpr ConPiece kTextFromRecord[] = {
    {1, 2, 37, 2, Coding::Copy},   {3, 12, 25, 12, Coding::Copy}, {15, 20, 39, 20, Coding::Copy},
    {35, 8, 1, 8, Coding::Tenths}, {43, 8, 9, 8, Coding::Copy},   {51, 8, 17, 8, Coding::Copy},
    {59, 14, 59, 14, Coding::Copy},
};

// The text from the answer to command 33 (at least 86 characters; more are
// ignored), or nothing when the answer is shorter.
std::optional<std::string> ConTextFromAnswer(std::string_view answer);
// The 72-character text from the EEPROM record (at least 72 digits), or
// nothing when the record is shorter.
std::optional<std::string> ConTextFromRecord(std::string_view record);

// The box's side: the answer it gives after taking over a text (86
// characters, or 72 from a record), and its record.  Answer positions the
// text does not carry (1-4; 73-86 for a 72-character text) keep their
// characters from previousAnswer (padded with "0" to 86).
std::string AnswerFromConText(std::string_view text, std::string_view previousAnswer);
// The 72-digit record of a text; pieces the text is too short for stay zero.
std::string RecordFromConText(std::string_view text);

// The fields of the text, by position from 1, with the lowest ChargeBox
// version whose field is decoded (0: all versions).
enum class ConField {
  LightIntensity,
  Relay,
  Input1,
  Input2,
  KwhMeterAddress,
  Phase,
  CableLock,
  CarReconnectCharge,
  ELaadFunction,
  VirtualCardId,
  DefaultChargingDelay,
  ProtectionRelay,
  AutoStart,
  CablePlugIn,
  ConnectionTimeOut,
  StatusBInterval,
  MeterValueSampleInterval,
  AutoStop,
  Ccid,
  TripCurrentAC,
  TripCurrentDC,
  AuthorizeRemoteStart,
  PulsesPerKwh,
  ServicePort,
  VerifyByte40,  // compared by the verification only
  VerifyByte42,  // compared by the verification only
};

struct ConFieldPlace {
  ConField field;
  std::size_t at;  // from 1
  std::size_t width;
  int fromVersion;
};

inline constexpr ConFieldPlace kConFields[] = {
    {ConField::LightIntensity, 1, 2, 0},
    {ConField::Relay, 3, 2, 0},
    {ConField::Input1, 5, 2, 0},
    {ConField::Input2, 7, 2, 0},
    {ConField::KwhMeterAddress, 9, 2, 0},
    {ConField::Phase, 11, 2, 0},
    {ConField::CableLock, 13, 2, 0},
    {ConField::CarReconnectCharge, 15, 2, 0},
    {ConField::ELaadFunction, 17, 2, 257},
    {ConField::VirtualCardId, 19, 2, 0},
    {ConField::DefaultChargingDelay, 21, 8, 0},
    {ConField::ProtectionRelay, 29, 2, 257},
    {ConField::AutoStart, 31, 2, 0},
    {ConField::CablePlugIn, 33, 2, 0},
    {ConField::ConnectionTimeOut, 39, 4, 0},
    {ConField::StatusBInterval, 43, 8, 0},
    {ConField::MeterValueSampleInterval, 51, 8, 0},
    {ConField::AutoStop, 59, 2, 0},
    {ConField::Ccid, 61, 2, 279},
    {ConField::TripCurrentAC, 63, 2, 281},
    {ConField::TripCurrentDC, 65, 2, 281},
    {ConField::AuthorizeRemoteStart, 67, 2, 281},
    {ConField::PulsesPerKwh, 69, 4, 281},
    {ConField::ServicePort, 73, 2, 291},
    {ConField::VerifyByte40, 81, 2, 0},
    {ConField::VerifyByte42, 85, 2, 0},
};

const ConFieldPlace& PlaceOf(ConField field);
// The field's characters, or empty when the text is too short to hold it.
std::string_view FieldOf(std::string_view text, ConField field);
// Places value into the text; false (and the text unchanged) when the value
// is not exactly the field's width or the text is too short to hold it.
bool SetField(std::string& text, ConField field, std::string_view value);

}  // namespace kelvane::conlayout
