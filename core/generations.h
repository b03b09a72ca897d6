// Firmware generations: the version numbers at which the station's commands
// and memory layouts change.
//
// A version is the 16-bit number a unit reports (the ChargePoint with
// command EB, a ChargeBox through the connector table); the tool shows it
// as 4 hex digits, so 256 is shown as 0100, 279 as 0117, 1024 as 0400.
// Every threshold the engine, the simulated installation and the record
// codecs compare a version with lives here, so that a generation boundary
// cannot be moved in one place and forgotten in another.
//
// Generations of the ChargePoint (the classes of its memory layouts):
//
//   A  below 256      16-bit memory commands only (F0/F1/F2); connector
//                     table of 14-byte entries at 140
//   B  256 to 1023    also the 32-bit commands (F8/F9/FA); connector table
//                     of 48-byte entries at 1024
//   C  1024 and up    connector table of 256-byte entries at 3328, with
//                     the RF table beside it; long erases take up to 30 s
//
// Worked example: a ChargePoint reporting 0x0430 (1072) is generation C;
// it answers the build number inside its EB reply (1061 and up), not with
// the command-40 text (1024 to 1060).
#pragma once

#include <cstddef>
#include <limits>

namespace kelvane::gen {

// Both ends included.
struct VersionRange {
  int first;
  int last;
  constexpr bool Contains(int version) const { return version >= first && version <= last; }
};

inline constexpr int kNoUpperEnd = std::numeric_limits<int>::max();

enum class Generation { A, B, C };

// ---- ChargePoint and ChargeBox memory commands and layouts ----------------

// From here a unit knows the 32-bit memory commands, and the ChargePoint
// keeps its class B layouts (identity at 128, connector table at 1024).
inline constexpr int kFirstB = 256;
// From here the ChargePoint keeps its class C layouts (connector table at
// 3328, RF table) and prints its default identity with 8 digits.
inline constexpr int kFirstC = 1024;

constexpr Generation GenerationOf(int version) {
  return version < kFirstB ? Generation::A : version < kFirstC ? Generation::B : Generation::C;
}

// EEPROM erase modes of the ChargePoint: pieces below 80 (16-bit) and from
// 256 to 288 (32-bit); one long erase otherwise, waited for 20 s, from
// generation C 30 s.
inline constexpr int kErasePieces16Below = 80;
inline constexpr VersionRange kErasePieces32{256, 288};

// ---- ChargePoint firmware commands -----------------------------------------

// Where the ChargePoint gives its build number: the fifth byte of the EB
// reply, or the command-40 text up to its first ".".  Other versions have
// none.
inline constexpr VersionRange kBuildInVersionsReply[] = {{320, 1023}, {1061, kNoUpperEnd}};
inline constexpr VersionRange kBuildInBuildText[] = {{311, 319}, {1024, 1060}};

// The Station page shows a build number after the version for these.
inline constexpr VersionRange kStationShowsBuildNumber[] = {{0x138, 0x3FF}, {0x422, kNoUpperEnd}};

// These versions answer a firmware announcement (EC) with a station
// message instead of a reply.
inline constexpr VersionRange kFirmwareInfoAsMessage{1024, 1060};

// ---- ChargePoint firmware update --------------------------------------------

// What the ChargePoint sends once it has checked a new image: a status
// report from 1061 on, the answer to the announcement as a station message
// from 1025 to 1060, the broadcast that it starts installing from 257 to
// 1024; up to 256 nothing (its answer to the announcement is all).
inline constexpr int kUpdateStatusReportFrom = 1061;
inline constexpr VersionRange kUpdateCheckAnswered{1025, 1060};
inline constexpr VersionRange kUpdateCheckStartBroadcast{257, 1024};
// From here the ChargePoint installs the image on the ChargeBoxes without
// telling the tool; up to here the tool follows each ChargeBox's
// installation through the ChargePoint's frames to it.
inline constexpr int kUpdateSelfInstallFrom = 1025;

// ---- ChargeBox firmware ----------------------------------------------------

// From here a ChargeBox answers command 33 and takes command 34 (through
// the LM adapter); older boxes are read through their EEPROM record.
inline constexpr int kBoxConfigCommandFrom = 57;
// This one version answers command 43 to the ChargePoint's address.
inline constexpr int kBoxCcidToChargePoint = 279;
// Boxes of these versions announce a new address soon enough to be waited
// for; the others are given a short pause and the engine's retries.
inline constexpr VersionRange kBoxAnnouncesNewAddress{275, 1023};

// ---- Connector records (versions of the ChargeBox in its table entry) -------

// Boxes up to this version have only the 16A and 16/32A relays: a higher
// relay code reads as 16/32A.
inline constexpr int kBoxTwoRelaysUpTo = 280;
// From here a box has a residual-current device whose identity (command
// 43) follows its configuration text in the station data.
inline constexpr int kBoxCcidLineFrom = 279;
// From here a box may have an RF partner in the ChargePoint's RF table.
inline constexpr int kBoxRfPartnerFrom = 1025;
// Checking a box after the Configuration Keys page wrote to it: byte 40
// (smart charge ramp-up) for these, byte 42 (serial as connector id) from
// the second range's start on.
inline constexpr VersionRange kBoxVerifiesRampUp[] = {{311, 1023}, {1058, kNoUpperEnd}};
inline constexpr int kBoxVerifiesSerialAsIdFrom = 1058;

// ---- Configuration keys (versions of the ChargePoint) -----------------------

// The vendor-function word is the switch amqFunction in these; later
// firmware keeps the connector-numbering switch in flag byte 52.
inline constexpr VersionRange kSettingsVendorFunction[] = {{0, 296}, {1024, 1039}};
inline constexpr VersionRange kSettingsSerialAsConnId[] = {{304, 1023}, {1040, kNoUpperEnd}};
// From here the value block holds the clock-aligned interval and the tag
// block the auto-start tag.
inline constexpr int kSettingsClockAlignedFrom = 290;
// These keep the card id an automatic start uses (the tag block).
inline constexpr VersionRange kSettingsTagIdAutoStart[] = {{306, 1023}, {1042, kNoUpperEnd}};
// Below this the ChargePoint cannot charge below 12.5 A: programming a
// lower minimum current asks first.
inline constexpr int kMinimumCurrentQuestionBelow = 293;

template <std::size_t N>
constexpr bool InAny(const VersionRange (&ranges)[N], int version) {
  for (const VersionRange& r : ranges)
    if (r.Contains(version)) return true;
  return false;
}

}  // namespace kelvane::gen
