// The ChargePoint's identity record and its codecs.
//
// EEPROM of the ChargePoint (unit 128), text one byte per character, padded
// with NUL to the area's length:
//
//   item       firmware below 256     firmware 256 and above   written
//   serial     0, 32 bytes            0, 32 bytes              no
//   model      64, 32 bytes           64, 32 bytes             yes
//   identity   2336 (0x920), 32       128 (0x80), 64           yes
//
// Station data lines: read: serial, model, identity (hex), build number
// (plain text, empty when the version has none); program: model, identity.
// Example: the model "AB" is written as 4142 followed by 30 NUL bytes (60
// zeros).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/inistore.h"
#include "core/stationdata.h"

namespace kelvane::station {

inline constexpr Area kSerialArea{0, 32};
inline constexpr Area kModelArea{64, 32};
Area IdentityArea(int swVersion);

// Section and keys of the page's store.
inline constexpr std::u16string_view kSection = u"Station";
inline constexpr std::u16string_view kKeySerial = u"Serial";
inline constexpr std::u16string_view kKeyModel = u"Model";
inline constexpr std::u16string_view kKeyIdentity = u"Identity";
inline constexpr std::u16string_view kKeyBuildNr = u"BuildNr";

inline constexpr std::u16string_view kDefaultModel = u"QBX";

// Versions 0x138..0x3FF and from 0x422 on carry a build number.
bool HasBuildNumber(int swVersion);

// "AMQ-P" + the version in hex: 7 digits below 1024, 8 from 1024 (the
// identity programmed when the store has none).
std::u16string DefaultIdentity(int swVersion);
// The identity shown when the store has none: always 7 digits.
std::u16string DefaultIdentityShown(int swVersion);

// Decodes the four read lines into the store's section "Station".
void MemDataFromStation(const StationData& lines, IniStore& memData);

// The two lines to program: model and identity, NUL-padded to at least
// their area's length (longer texts are not cut here: see CheckFits).
StationData MemDataToStation(const IniStore& memData, int swVersion);

// The version label: 4 hex digits, and "." + build number where the
// version has one.
std::u16string VersionText(int swVersion, std::u16string_view buildNr);

// An identity or model text the station can take: every character from 32
// to 127, and not empty.
bool ValidText(std::u16string_view text);

// Refuses model or identity texts longer than their station area, with a
// message naming the field and its limit; empty when both fit.
std::u16string CheckFits(std::u16string_view model, std::u16string_view identity, int swVersion);

// The footer's messages when the record could not be read, programmed or
// verified.
inline constexpr std::u16string_view kReadStationFailed =
    u"Could not read the station information from the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kProgramStationFailed =
    u"Could not program the station information for the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kVerifyStationFailed =
    u"The Station information is different from the station.\r\n\r\nPlease program again.";

// The restart's result when the ChargePoint did not acknowledge its reset.
inline constexpr std::u16string_view kRestartNotAcknowledged =
    u"Restart failed: the ChargePoint did not acknowledge it. Check the connection.";

inline constexpr std::u16string_view kInvalidMessage =
    u"Not all submitted values in Station are valid.\r\n\r\nCheck the values and retry.";

}  // namespace kelvane::station
