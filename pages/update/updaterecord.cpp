/*
 * Reads firmware image files and checks them before transfer, seals headers for tests, decodes
 * connector table entries and builds the texts the update shows. ReadImageFile gives the bytes.
 * CheckImage splits them with ImageLines and rebuilds the CR LF text with RebuiltText. It then
 * verifies the header's checksum, CRC and length against that text before it takes the versions,
 * and the rebuilt text is what gets sent. ChooseModule picks the kind from the ChargePoint's
 * version or the header's unit name. ParamsFor maps that kind to its erase size and flash base,
 * which CheckImage also uses to bound the image. SealHeader computes the same three values the
 * check verifies.
 */
#include "pages/update/updaterecord.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/conversie.h"
#include "core/generations.h"
#include "core/text.h"

namespace kelvane::update {
namespace {

// Header positions (from 1).
constexpr std::size_t kChecksumAt = 1, kChecksumDigits = 4;
constexpr std::size_t kCrcAt = 5, kCrcDigits = 8;
constexpr std::size_t kLengthAt = 13, kLengthDigits = 8;
constexpr std::size_t kVersionCPAt = 21, kVersionDigits = 4;
// Both are 25: files for 256 and up hold the ChargeBox version here, older files the unit name,
// and ChooseModule and the kind decide which reading applies.
constexpr std::size_t kVersionCBAt = 25;
constexpr std::size_t kUnitNameAt = 25;
// The check values and the length: the least a header must hold.
constexpr std::size_t kHeaderFieldsEnd = kLengthAt + kLengthDigits - 1;

constexpr std::string_view kChargePointName = "CHARGEPOINT";
constexpr std::string_view kChargeBoxName = "CHARGEBOX";
// A line of a class-B image that opens the ChargeBox part reads CHARGEBOX here.
constexpr std::size_t kPartMarkerAt = 17;
constexpr char kPartEnd = ';';
// What the progress scale adds to the lines it counts.
constexpr int kMarkedPartExtra = 4;
constexpr int kWholeImageExtra = 3;

// Frames carry the image's characters as they are; these would end or
// start a frame, or be taken for a report's padding.
constexpr std::string_view kUncarriable{"\0\x02\x03", 3};

// By kind: check time limit (s), 64 KiB blocks erased, flash base, block code.
constexpr UpdateParams kParams[] = {
    {30, 8, 0x80000, 0x03},     // 1: ChargePoint below 256, 512 KiB
    {30, 3, 0x50000, 0x03},     // 2: ChargeBoxes below 256, 192 KiB
    {90, 32, 0x200000, 0x03},   // 3: 256 to 1023, 2 MiB
    {90, 128, 0x000000, 0x03},  // 4: 1024 and above, 8 MiB
};

// A connector table entry in the reply data of its read (positions from
// 1): the address (4) and length (2) echoed, then the entry.
constexpr std::size_t kEntryAt = 7;
constexpr std::size_t kSerialDigits = 8, kEntryVersionDigits = 4;

// Characters from..from+count-1 (positions from 1); shorter, or empty, where
// the text ends before.
std::string_view Field(std::string_view s, std::size_t from, std::size_t count = std::string_view::npos) {
  // The unsigned from - 1 wraps for from 0, so that also gives empty, and substr trims count at
  // the end: Field("ABCDEF", 5) is "EF" and Field("ABC", 5, 2) is empty.
  if (from - 1 >= s.size()) return {};
  return s.substr(from - 1, count);
}

bool AllDecimal(std::string_view s) {
  // An empty field is not decimal, so a field that Field cut to nothing counts as absent.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field of the connector table: present when it reads as a decimal
// number other than 0.
bool Present(std::string_view field) {
  // For example "0012" is present, while "0000" and "FFFF" are not.
  return AllDecimal(field) && field.find_first_not_of('0') != std::string_view::npos;
}

bool HeaderForm(std::string_view header) {
  // The first 20 characters (check values and length) must all be hex, so a shorter header or a
  // stray character makes the file wrong before any value is computed.
  return header.size() >= kHeaderFieldsEnd && IsHexText(header.substr(0, kHeaderFieldsEnd));
}

}  // namespace

const UpdateParams& ParamsFor(int module) {
  // Out-of-range kinds are clamped: kModuleNone (0) takes the first row and anything above 4 takes
  // the last.
  return kParams[std::clamp(module, kModuleChargePoint, kModuleClassC) - 1];
}

int ChooseModule(int cpVersion, std::string_view header) {
  // A ChargePoint of class B or C decides the kind by itself, and the header's name matters only
  // for older firmware.
  if (cpVersion >= gen::kFirstC) return kModuleClassC;
  if (cpVersion >= gen::kFirstB) return kModuleClassB;
  // Only the 11 characters from position 25 are compared, so text after CHARGEPOINT does not
  // matter, while CHARGEBOX below must fill the rest of the line exactly.
  if (Field(header, kUnitNameAt, kChargePointName.size()) == kChargePointName) return kModuleChargePoint;
  if (Field(header, kUnitNameAt) == kChargeBoxName) return kModuleChargeBox;
  return kModuleNone;
}

std::optional<std::string> ReadImageFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte beyond the largest image is enough to tell an oversize file, because its rebuilt text
  // then exceeds every kind's erase capacity and the size check in CheckImage refuses it.
  std::string bytes(kLargestImage + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short file ends with eof and fail set but not bad, so only a read error gives nothing, and
  // gcount then trims the buffer to what was read.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<std::string> ImageLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A lone CR or LF ends a line, and the pair CR LF is skipped as one below, so "AB\r\nC" gives
    // "AB" and "C". A trailing line end adds no empty line, since the loop stops at the end of the
    // bytes.
    const std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(at));
      break;
    }
    lines.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::string RebuiltText(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Two more characters per line for the CR LF, so the text is built without reallocation.
  for (const std::string& l : lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

ImageCheck CheckImage(std::string_view bytes, int module) {
  ImageCheck c;
  c.lines = ImageLines(bytes);
  // No lines means empty bytes, so the status stays NoFile.
  if (c.lines.empty()) return c;
  c.status = ImageStatus::WrongFile;
  const std::string& header = c.lines.front();
  if (!HeaderForm(header)) return c;
  // The checks run on the rebuilt text, so the header's values must match the CR LF form whatever
  // line ends the file used.
  c.text = RebuiltText(c.lines);

  // Header check, image check, length check.
  if (Checksum16(Widen(Field(header, kCrcAt))) != HexToInt(Field(header, kChecksumAt, kChecksumDigits))) return c;
  // Position 13 of the text is position 13 of the header, since the header is its first line.
  const std::string_view body = Field(c.text, kLengthAt);
  if (Crc16(Widen(body), 0, kCrcPolyFiles) != static_cast<std::uint32_t>(HexToInt(Field(header, kCrcAt, kCrcDigits))))
    return c;
  if (static_cast<std::int64_t>(body.size()) != HexToInt(Field(header, kLengthAt, kLengthDigits))) return c;

  const UpdateParams& p = ParamsFor(module);
  // Any of the three characters in kUncarriable anywhere in the text makes the image wrong.
  if (c.text.find_first_of(kUncarriable) != std::string::npos) return c;
  // The whole text, check values included, must fit the erased blocks; for example kind 2 erases 3
  // blocks, so it allows at most 196608 characters.
  if (c.text.size() > static_cast<std::size_t>(p.eraseBlocks) * kEraseBlockSize) return c;

  c.versionCP = static_cast<int>(HexToInt(Field(header, kVersionCPAt, kVersionDigits)));
  c.versionCB = static_cast<int>(HexToInt(Field(header, kVersionCBAt, kVersionDigits)));
  // Older single-unit files carry one version at 21-24, which is the ChargePoint's in a
  // ChargePoint file and is moved to versionCB for a ChargeBox file.
  if (module == kModuleChargePoint) c.versionCB = 0;
  if (module == kModuleChargeBox) {
    c.versionCB = c.versionCP;
    c.versionCP = 0;
  }
  // With both versions 0 the file would update nothing, so it stays WrongFile.
  if (c.versionCP == 0 && c.versionCB == 0) return c;
  c.status = ImageStatus::Good;
  return c;
}

std::string SealHeader(const std::vector<std::string>& bodyLines, std::string_view fields) {
  std::string tail = RebuiltText(bodyLines);
  // Length digits, fields, the header's CR LF and the rest: fields "0431" and the single line "X"
  // give 8 + 4 + 2 + 3 = 17, written as 00000011.
  const std::size_t bodyLength = kLengthDigits + fields.size() + 2 + tail.size();
  const std::string head13 = IntToHexWidth(static_cast<std::int64_t>(bodyLength), kHex8) + std::string(fields);
  const std::string body = head13 + "\r\n" + tail;
  const std::string crc = IntToHexWidth(Crc16(Widen(body), 0, kCrcPolyFiles), kHex8);
  // The checksum is taken over everything after it, CRC included, matching what CheckImage reads
  // from position 5.
  return IntToHexWidth(Checksum16(Widen(crc + head13)), kHex4) + crc + head13;
}

ConEntry DecodeConTableEntry(std::string_view data, int module) {
  // Class B entries begin with the serial, the others with the version.
  std::string_view serial, version;
  if (module == kModuleClassB) {
    serial = Field(data, kEntryAt, kSerialDigits);
    version = Field(data, kEntryAt + kSerialDigits, kEntryVersionDigits);
  } else {
    version = Field(data, kEntryAt, kEntryVersionDigits);
    serial = Field(data, kEntryAt + kEntryVersionDigits, kSerialDigits);
  }
  ConEntry e;
  // The size check refuses a field cut short by the end of the reply, and Swap32 reverses the
  // bytes, so "78563412" gives 0x12345678.
  if (serial.size() == kSerialDigits && Present(serial))
    e.serial = Swap32(static_cast<std::uint32_t>(HexToInt(serial)));
  if (version.size() == kEntryVersionDigits && Present(version))
    e.version = Swap16(static_cast<std::uint32_t>(HexToInt(version)));
  return e;
}

ConEntry DecodeBoxEntry(std::string_view memoryDigits, std::size_t serialAt, std::size_t versionAt) {
  // Offsets are in bytes, each byte is two digits and positions start at 1, so serialAt 2 reads
  // digits 5 to 12.
  const std::string_view serial = Field(memoryDigits, 2 * serialAt + 1, kSerialDigits);
  const std::string_view version = Field(memoryDigits, 2 * versionAt + 1, kEntryVersionDigits);
  ConEntry e;
  if (serial.size() == kSerialDigits && Present(serial))
    e.serial = Swap32(static_cast<std::uint32_t>(HexToInt(serial)));
  if (version.size() == kEntryVersionDigits && Present(version))
    e.version = Swap16(static_cast<std::uint32_t>(HexToInt(version)));
  return e;
}

int ChargeBoxProgressTotal(const std::vector<std::string>& lines, int module) {
  // Other kinds scale by every line, so 100 lines give 103.
  if (module != kModuleClassB) return static_cast<int>(lines.size()) + kWholeImageExtra;
  int t = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int index = static_cast<int>(i);
    if (Field(line, kPartMarkerAt, kChargeBoxName.size()) == kChargeBoxName) t = index;
    if (t != 0 && !line.empty() && line.front() == kPartEnd) t = index - t + kMarkedPartExtra;
  }
  return t;
}

std::u16string MinutesSeconds(int seconds) {
  // Negative seconds show as 00:00, and minutes are not capped at two digits, so 6000 s gives
  // "100:00".
  seconds = std::max(seconds, 0);
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d", seconds / 60, seconds % 60);
  return Widen(s);
}

std::u16string Percent(int value) { return Widen(std::to_string(value)) + u" %"; }

std::u16string VersionText(int version) { return Widen(IntToHexWidth(version, kHex4)); }

std::u16string FileFilter(int cpVersion) {
  // From class B on, one filter takes any .amq file; older ChargePoints get one filter per unit,
  // matching file names by pattern.
  if (cpVersion >= gen::kFirstB) return u"Ampliq Firmware (*.amq)|*.amq";
  return u"Ampliq G2 ChargePoint (*.amq)|chargepoint_v????.amq|Ampliq G2 ChargeBox (*.amq)|chargebox_v????.amq|"
         u"Ampliq G3 ChargeBox (*.amq)|chargeboxG3_v????.amq";
}

}  // namespace kelvane::update
