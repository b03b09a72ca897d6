/*
 * Builds and checks station frames. RequestBody puts three 2-digit hex header fields before the
 * command's fields, CompleteFrame wraps a body in STX, its 4-digit checksum and ETX, and
 * RequestFrame adds the 0xFF tail. On the receiving side, TrimFrame first cuts raw input down to
 * STX through the last ETX; CheckFrame, MatchesHeader and FrameData then read the checksum, header
 * and fields at fixed offsets.
 */
#include "core/frame.h"

#include "core/conversie.h"

namespace kelvane::frame {

std::uint16_t FrameChecksum(std::string_view text) {
  std::uint32_t sum = 0;
  std::uint32_t x = 0;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    sum += code;
    x ^= code;
  }
  // The high byte is the byte sum mod 256 and the low byte is the xor of all bytes. For "AB" (65,
  // 66): sum 131 = 0x83, xor 0x03, giving 0x8303.
  return static_cast<std::uint16_t>(((sum % 256) * 256 + x) % 65536);
}

std::string RequestBody(int destination, int command, std::string_view fields) {
  std::string body = IntToHexWidth(destination, kHex2);
  body += IntToHexWidth(kToolAddress, kHex2);
  body += IntToHexWidth(command, kHex2);
  body += fields;
  return body;
}

std::string CompleteFrame(std::string_view body) {
  std::string out(1, kStx);
  out += body;
  out += IntToHexWidth(FrameChecksum(body), kHex4);
  out += kEtx;
  return out;
}

std::string RequestFrame(int destination, int command, std::string_view fields) {
  return CompleteFrame(RequestBody(destination, command, fields)) + kTail;
}

std::string ReplyHeader(int unit, int command, std::string_view echoedFields) {
  std::string header = IntToHexWidth(kToolAddress, kHex2);
  header += IntToHexWidth(unit, kHex2);
  header += IntToHexWidth(command, kHex2);
  header += echoedFields;
  return header;
}

bool CheckFrame(std::string_view received) {
  const std::size_t etx = received.find(kEtx);
  // 0-based index of the ETX; the checksum field needs the four characters
  // before it and must leave position 1 (index 0) to the STX.
  if (etx == std::string_view::npos || etx < 5) return false;
  const std::uint64_t stored = static_cast<std::uint64_t>(HexToInt(received.substr(etx - 4, 4)));
  // The covered text runs from index 1 up to the checksum. With the ETX at index 10, the checksum
  // is at 6..9 and 5 characters at 1..5 are covered.
  const std::string_view covered = received.substr(1, etx - 5);
  return (stored & 0xFFFF) == FrameChecksum(covered);
}

void TrimFrame(std::string& text) {
  const std::size_t first = text.find(kStx);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.rfind(kEtx);
  if (last == std::string::npos || last < first) {
    text.clear();
    return;
  }
  // The last ETX is kept inclusive, so the 0xFF tail and anything after it are dropped.
  text = text.substr(first, last - first + 1);
}

std::string FrameData(std::string_view trimmed) {
  if (trimmed.size() < kMinTrimmedFrame) return {};
  // Index 7 skips the STX and the 6 header characters. The 12 subtracted also drop the checksum
  // and the ETX, so a 16-character frame yields 4 field characters.
  return std::string(trimmed.substr(7, trimmed.size() - kMinTrimmedFrame));
}

bool MatchesHeader(std::string_view trimmed, std::string_view header) {
  if (header.empty()) return true;
  // The size test keeps compare within range; the comparison starts at index 1, just past the STX.
  return trimmed.size() >= 1 + header.size() && trimmed.compare(1, header.size(), header) == 0;
}

}  // namespace kelvane::frame
