// Firmware image files: the checks before anything is sent, the kind of
// update, the update parameters, the ChargePoint's connector table as the
// update reads it, and the progress scale of the ChargeBox installation.
//
// An image is a text file.  It is read as lines (a line ends at CR, LF or
// CR LF) and rebuilt with CR LF after every line, the last included; the
// checks and the transfer work on that text, so a file saved with LF line
// ends passes when its values were computed on the CR LF text.  The first
// line is the header (positions from 1, hex digits of either case):
//
//   1-4    Checksum16 of the header from position 5 to its end
//   5-12   Crc16 with polynomial 0x04C11DB7 of the body
//   13-20  length of the body in characters
//   21-24  ChargePoint firmware version (a ChargeBox-only file: the ChargeBox's)
//   25-28  ChargeBox firmware version              files for firmware 256 and up
//   25-35  "CHARGEPOINT", or 25 to the line end "CHARGEBOX"    below 256
//
// The body is the rebuilt text from character 13 on: the header's length
// and versions, its CR LF and every further line with its CR LF.  It
// excludes the two check values.
//
// Worked example, a two-line image for firmware 1024 and above:
//   D60001DC39930000001604310124 CR LF  AB CR LF
//   body   "0000001604310124" CR LF "AB" CR LF, 22 (0x16) characters
//   Crc16(body, 0x04C11DB7) = 0001DC39,  Checksum16 of "0001DC39...0124" = D600
//   versions: ChargePoint 0x0431, ChargeBox 0x0124.
//
// In files for firmware 256 to 1023 a line that reads "CHARGEBOX" at
// positions 17-25 opens the ChargeBox part, and lines beginning with ";"
// close parts; the ChargeBox installation scales its progress by them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::update {

// ---- Kinds of update and their parameters -----------------------------------

// The kind of update (the value Module): what the image updates, and which
// parameters of the table below apply.
inline constexpr int kModuleNone = 0;        // below 256, the header names neither unit
inline constexpr int kModuleChargePoint = 1; // below 256: the ChargePoint
inline constexpr int kModuleChargeBox = 2;   // below 256: the ChargeBoxes
inline constexpr int kModuleClassB = 3;      // 256 to 1023: both from one image
inline constexpr int kModuleClassC = 4;      // 1024 and above: both from one image

struct UpdateParams {
  int checkLimitS;          // the ChargePoint's check of the image must end within this
  int eraseBlocks;          // 64 KiB blocks of the download flash erased before the transfer
  std::uint32_t flashBase;  // where the image goes in the ChargePoint's flash
  int blockCode;            // the erase command's code of a 64 KiB block
};
// Module 1 to 4.
const UpdateParams& ParamsFor(int module);

inline constexpr std::uint32_t kEraseBlockSize = 0x10000;
// Characters of the image per transfer frame: with its address a frame of
// exactly 63 characters, one report of the adapter.
inline constexpr std::size_t kPieceLength = 44;

// The kind for a ChargePoint of version cpVersion and an image with this
// header line: 1 to 4, or kModuleNone for a file below 256 whose header
// names neither unit.
int ChooseModule(int cpVersion, std::string_view header);

// ---- Checking an image --------------------------------------------------------

// The rebuilt text of an image is never shorter than its file, and no kind
// takes more than this.
inline constexpr std::size_t kLargestImage = 128 * kEraseBlockSize;

// The file's bytes, at most one more than the largest image: a longer file
// (a wrong pick of many gigabytes, say) is refused by the checks without
// being read whole.  Nothing when it cannot be read.
std::optional<std::string> ReadImageFile(const std::filesystem::path& file);

// The file's lines; a line ends at CR, LF or CR LF.
std::vector<std::string> ImageLines(std::string_view bytes);
// Every line followed by CR LF, the last one included.
std::string RebuiltText(const std::vector<std::string>& lines);

enum class ImageStatus {
  Good,
  NoFile,     // empty or unreadable
  WrongFile,  // a check value, the length or the header's form is wrong
};

struct ImageCheck {
  ImageStatus status = ImageStatus::NoFile;
  // Versions in the image after the kind rule; 0: that part is not updated.
  int versionCP = 0;
  int versionCB = 0;
  std::vector<std::string> lines;  // the file's lines
  std::string text;                // the rebuilt text that is transferred
};

// Checks a file's bytes for an update of this kind (1 to 4): header check,
// image check, length check, in this order, stopping at the first failure;
// then the versions by the kind rule.  An image that the frames cannot
// carry or the download flash cannot hold, or that names no version at
// all, is a wrong file too: it must never be sent.
ImageCheck CheckImage(std::string_view bytes, int module);

// The header line that seals these image lines (from the second line on)
// with the given text from position 21 on: the encoder beside the checker,
// for tests and benchmarks.
std::string SealHeader(const std::vector<std::string>& bodyLines, std::string_view fields);

// ---- The ChargePoint's connector table ------------------------------------------

inline constexpr int kConTableEntries = 21;  // entry 0 the ChargePoint, 1-20 the ChargeBoxes

struct ConEntry {
  std::uint32_t serial = 0;   // 0: absent
  std::uint32_t version = 0;  // 0: absent
};

// An entry from the reply data of its read (address 4 digits, length 2,
// then the entry's 20 digits).  Module 3: serial at data characters 7-14,
// version at 15-18; otherwise version at 7-10, serial at 11-18.  A field
// is present only when it reads as a decimal number other than 0 (a hex
// letter, an erased entry of all F included, makes it absent); its value
// is then its hex value with the bytes reversed.
ConEntry DecodeConTableEntry(std::string_view replyData, int module);

// A ChargeBox entry of the connector table as the ChargePoint's own layout
// keeps it (firmware 256 and above): memory digits from the entry's start,
// the serial (4 bytes) at serialAt, the version (2 bytes) at versionAt,
// each little-endian; present as above.  What the update reads after the
// installation, to see which box runs which version.
ConEntry DecodeBoxEntry(std::string_view memoryDigits, std::size_t serialAt, std::size_t versionAt);

// ---- Progress of the ChargeBox installation --------------------------------------

// The scale T of the ChargeBox phase.  Module 3: from the ChargeBox part's
// marker line to the ";" line closing it, plus 4 (0 when the image has no
// marked ChargeBox part); other kinds: the number of lines + 3.
int ChargeBoxProgressTotal(const std::vector<std::string>& lines, int module);

// ---- Texts ---------------------------------------------------------------------

// Seconds as minutes and seconds, two digits each: 89 -> "01:29".
std::u16string MinutesSeconds(int seconds);
// "37 %".
std::u16string Percent(int value);
// A firmware version as the tool shows it: 4 upper-case hex digits.
std::u16string VersionText(int version);

// The file choice: the open dialog's title, its remembered folder (the
// settings file's section), default extension and filter by the
// ChargePoint's version.
inline constexpr std::u16string_view kOpenTitle = u"Open firmware file";
inline constexpr std::u16string_view kUpdateDir = u"update_dir";
inline constexpr std::u16string_view kDefaultExt = u"amq";
std::u16string FileFilter(int cpVersion);

}  // namespace kelvane::update
