// The station frame: everything between the tool and the installation.
//
// Wire format (one character per byte, positions from 1):
//
//   pos 1      STX (0x02)
//   pos 2..3   destination unit address, 2 upper-case hex digits
//   pos 4..5   source unit address, 2 hex digits
//   pos 6..7   command code, 2 hex digits
//   pos 8..    fields of the command (n characters, usually hex; may be 0)
//   8+n..11+n  frame checksum, 4 upper-case hex digits, over the body only
//   12+n       ETX (0x03)
//   13+n       0xFF (frames the tool sends only)
//
// The body is positions 2..7+n (header and fields).  The checksum is the
// sum/xor check of Checksum16 over the body.
//
// Worked example, reading 32 bytes at 0x0040 of the ChargePoint (F0):
//   body 80FDF0004020, checksum 8E7A,
//   frame STX "80FDF00040208E7A" ETX 0xFF.
// The firmware version request 80FDEB has checksum 790D.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::frame {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kTail = '\xFF';  // after the ETX of every frame the tool sends

// Unit addresses on the station bus.
inline constexpr int kToolAddress = 253;       // FD: the tool; source of requests, destination of replies
inline constexpr int kChargePoint = 128;       // 80: the ChargePoint
inline constexpr int kBroadcast = 188;         // BC: all units; never answered to the tool
inline constexpr int kFirmwareTransfer = 112;  // 70: the ChargeBox under firmware update

// A trimmed received frame is at least STX + header (6) + checksum (4) + ETX.
inline constexpr std::size_t kMinTrimmedFrame = 12;
inline constexpr std::size_t kHeaderLength = 6;

std::uint16_t FrameChecksum(std::string_view text);

// Body = destination + 253 + command + fields (2 hex digits each, fields as given).
std::string RequestBody(int destination, int command, std::string_view fields);

// STX + body + checksum + ETX: the form of flag frames (no 0xFF tail).
std::string CompleteFrame(std::string_view body);

// STX + body + checksum + ETX + 0xFF: a frame as the tool sends it.
std::string RequestFrame(int destination, int command, std::string_view fields);

// The header a reply to a request to `unit` carries: FD + unit + command, then
// the echoed fields (memory commands echo address and length).
std::string ReplyHeader(int unit, int command, std::string_view echoedFields = {});

// True when the text holds, from position 1, a frame with a correct checksum:
// the four characters before the first ETX, read with HexToInt, equal the
// check of the characters from position 2 up to the checksum.  Position 1
// itself and everything after the first ETX are not examined.
bool CheckFrame(std::string_view received);

// Removes everything before the first STX and after the last ETX.
void TrimFrame(std::string& text);

// The fields of a trimmed frame: from position 8, length - 12 characters.
std::string FrameData(std::string_view trimmed);

// True when the trimmed frame's characters from position 2 begin with header
// (case-sensitive).  An empty header matches every frame.
bool MatchesHeader(std::string_view trimmed, std::string_view header);

}  // namespace kelvane::frame
