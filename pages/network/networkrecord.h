// The ChargePoint's back-office network record and its codecs.
//
// ChargePoint EEPROM (unit 128), addresses and lengths in bytes:
//
//   block                    below 256      256 to 1023    1024 and above
//   access block             0x0600, 128    0x0100, 256    0x0200, 256
//   protocol block           0x06E0,  16    0x02E0,  16    0x0460,  16
//   server block (written)   0x06F4, 268    0x02F4, 268    0x0474, 524
//   URL field (read)         0x0740, 128    0x0340, 128    0x0500, 256
//
// The access block widths switch at 256, the server block widths at 1024.
// The URL field is the third field of the server block, 76 bytes (newest
// generation: 140 bytes) into it.
//
// Text fields hold one byte per character (its code; no code above 255):
//   quoted field of width W: byte 0 = length + 2, then '"', the value, '"',
//     then 0x00 up to W bytes;
//   plain field of width W:  byte 0 = length, then the value, then 0x00 up
//     to W bytes.
//
//   access block    APN name (quoted, A), user (quoted, A/2), password
//                   (quoted, A/2); A = 128, below 256: 64
//   protocol block  port on the modem (quoted, 12), OCPP version code
//                   (32 bits, least significant byte first, bytes 12-15)
//   server block    server port (quoted, 12), host (quoted, H), the URL as
//                   typed (plain, U), the host again (plain, H);
//                   H = 128 and U = 256 from 1024, H = 64 and U = 128 below
//
// Worked example: the APN name "internet" is stored as
//   0A 22 69 6E 74 65 72 6E 65 74 22 00 00 ... (up to the field's width)
// and the OCPP version "1.6 JSON" (code 0xA1) as A1 00 00 00.
//
// Station data lines: as read, access block, protocol block, URL field; as
// programmed, access block, protocol block, the whole server block.  Two
// upper-case hex digits per byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/inistore.h"
#include "core/stationdata.h"

namespace kelvane::network {

// Where the record lies and how wide its fields are, for one firmware
// generation.
struct NetworkLayout {
  Area access;
  Area protocol;
  Area server;    // as written
  Area urlField;  // as read: the URL field inside the server block
  int apnWidth;   // APN name; user and password take half of it each
  int hostWidth;  // host, quoted and plain
  int urlWidth;   // the URL as typed
};
const NetworkLayout& LayoutFor(int swVersion);

// Widths that are the same in every generation.
inline constexpr int kPortWidth = 12;          // port on the modem, server port
inline constexpr int kOcppCodeOffset = 12;     // bytes 12-15 of the protocol block
inline constexpr int kOcppCodeBytes = 4;

// The OCPP versions, in the order of the page's list.
struct OcppVersion {
  std::u16string_view name;
  std::uint32_t code;
};
inline constexpr std::array<OcppVersion, 5> kOcppVersions{{
    {u"1.2 SOAP", 0x0C},
    {u"1.5 SOAP", 0x0F},
    {u"1.5+ SOAP", 0x10},
    {u"1.6 JSON", 0xA1},
    {u"1.6 SOAP", 0xA0},
}};
// The version a code not in the table, or a missing name, stands for.
inline constexpr std::u16string_view kDefaultOcpp = u"1.2 SOAP";
// The name of a code; a code not in the table gives "1.2 SOAP".
std::u16string_view OcppName(std::uint32_t code);
// The index of a name in the list (exact text), if it is one of the five.
std::optional<int> OcppIndex(std::u16string_view name);

// Field codecs, hex text in and out.  The encoders do not cut a value that
// is too long for its field: the field then grows (see CheckFits).
std::string EncodeQuoted(std::u16string_view value, int width);
std::string EncodePlain(std::u16string_view value, int width);
// Decode the field starting at hex digit `at` of a line.  A length byte
// larger than the field runs on into the bytes behind it, up to the end of
// the line; a quoted length of 0, 1 or 2 gives "".
std::u16string DecodeQuoted(std::string_view line, std::size_t at = 0);
std::u16string DecodePlain(std::string_view line, std::size_t at = 0);

// The server block's port and host, taken from the URL: a leading
// "http://" or "ws://" gives port 80, "https://" or "wss://" 443 (schemes
// in any case); the path is dropped; "host:port" gives that port.
struct ServerAddress {
  std::u16string port;
  std::u16string host;
};
ServerAddress SplitUrl(std::u16string_view url);

// Section and keys of the page's store.
inline constexpr std::u16string_view kSection = u"Network";
inline constexpr std::u16string_view kKeyName = u"Name";
inline constexpr std::u16string_view kKeyApnName = u"apnName";
inline constexpr std::u16string_view kKeyUser = u"User";
inline constexpr std::u16string_view kKeyPass = u"Pass";
inline constexpr std::u16string_view kKeyOcpp = u"OCPP";
inline constexpr std::u16string_view kKeyPortModem = u"PortModem";
inline constexpr std::u16string_view kKeyUrl = u"URL";

// Decodes the three read lines into section "Network" ("Name" always "").
void MemDataFromStation(const StationData& lines, int swVersion, IniStore& memData);

// The three lines to program, from section "Network" (missing keys "",
// missing "OCPP" "1.2 SOAP").
StationData MemDataToStation(const IniStore& memData, int swVersion);

// Refuses values that do not fit their station field for this firmware
// generation - rather than let a long field push the fields behind it out
// of the block - with a message naming the field and its limit, and the
// key of the store the value comes from; nothing when everything fits.
struct FitProblem {
  std::u16string_view key;
  std::u16string message;
};
std::optional<FitProblem> CheckFits(const IniStore& memData, int swVersion);

// The built-in network of the page's Default button.  Its APN and
// back-office host are build settings (see the README).
struct BuiltInNetwork {
  std::u16string_view name;
  std::u16string_view apn;
  std::u16string_view host;
};
BuiltInNetwork BuiltIn();
// Writes the built-in network into section "Network".
void WriteBuiltIn(IniStore& memData);

// The messages of the record's transfers.
inline constexpr std::u16string_view kReadNetworkFailed =
    u"Could not read the network configuration from the ChargePoint.\r\n\r\nCheck the connection.";
inline constexpr std::u16string_view kProgramNetworkFailed =
    u"Could not program the network configuration for the ChargePoint.\r\n\r\nCheck the connection.";
// The page's own Program, and Program Kelvane (which words it in plural).
inline constexpr std::u16string_view kVerifyNetworkFailed =
    u"The network configuration is different from the station.\r\n\r\nPlease program again.";
inline constexpr std::u16string_view kVerifyAllNetworkFailed =
    u"The network configurations are different from the station.\r\n\r\nPlease program again.";

}  // namespace kelvane::network
