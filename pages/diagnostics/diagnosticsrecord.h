// The ChargePoint's event log and its export.
//
// The log is a ring of fixed-size records in the ChargePoint's flash (unit
// 128), 64 KiB long:
//
//   firmware        start     slot size   slots
//   below 256       0x40000   16 bytes    4096
//   256 to 1023     0x40000   32 bytes    2048
//   1024 and above  0x7F0000  32 bytes    2048
//
// Slot k lies at start + k x slot size.  Record layout (b0 ... b31):
//
//   b0          year - 2000; 0xFF marks an empty (erased) slot
//   b1 b2       month, day
//   b3 b4 b5    hour, minute, second (UTC)
//   b6          cellular signal code
//   b7          b8 bit 7 set: Wi-Fi signal magnitude; otherwise the online type
//   b8          bit 7 Wi-Fi flag; bits 6-5 online type (with the flag);
//               bits 4-0 ChargeBox number
//   b9          event code
//   b10 ...     event parameters (per event code, see EventText)
//
// Each record becomes one line of the export, fields separated by TAB:
// date, cellular signal, Wi-Fi signal, online type, ChargeBox, event text
// (which may hold further TAB-separated fields).  Worked example, a
// ChargeBox announcement on box 3 over Wi-Fi:
//
//   slot   18 03 0F 0A 1E 05 0A 37 A3 EE ...
//   line   2024-03-15T10:30:05Z <TAB> 33 <TAB> -55 <TAB> Wi-Fi. <TAB> 3 <TAB> ChargeBox announced.
//
// Two fields name bytes the record may not have, and this decoder settles
// them so:
// - event 227 ends with a flag bit "of the byte after b31", outside the
//   32-byte slot; it is taken from bit 7 of b31, whose lower 7 bits select
//   the trip time text before it;
// - on firmware below 256 the slots are 16 bytes long: a field made of bytes
//   beyond b15 writes nothing for the bytes that do not exist, while the
//   line's literal texts and TABs stay, so that the columns of a line keep
//   their places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::diagnostics {

// The log area of a firmware generation.
struct LogArea {
  std::int64_t address;  // first byte in the ChargePoint's flash
  int length;            // bytes
  int slotSize;          // bytes per record
  int Slots() const { return length / slotSize; }
};
LogArea LogAreaFor(int swVersion);

// Byte 0 of an empty (erased) slot.
inline constexpr std::uint8_t kEmptyMark = 0xFF;

// The export's first line; its fields are the record line's first five and
// the event text.
inline constexpr std::u16string_view kHeaderLine =
    u"Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError";

// The line of one record, without its line end.  slot holds the record's
// bytes (a text of one character per byte); bytes beyond its end do not
// exist (see above).  An empty slot gives its line like any other: the
// choice of records is ExportOrder's.
std::u16string RecordLine(std::string_view slot);

// The event text alone (the line's last field), for event code b9.
std::u16string EventText(std::string_view slot);

// Hex text (two digits per byte, as the flash read gives it) as bytes;
// nothing when it is no hex text of whole bytes.
std::optional<std::string> LogBytesFromHex(std::string_view hex);

// The slots a log area's bytes hold, in slot order; a last slot that is not
// complete is left out.
std::vector<std::string_view> SplitSlots(std::string_view bytes, int slotSize);

// The slots to export, in the order of their lines: from the slot just
// below the highest run of empty slots (the newest record when the station
// fills the ring upwards) down to slot 0, ending at the first empty slot.
// Without an empty slot, or when everything below the highest empty run is
// empty, from the last slot down.
std::vector<std::size_t> ExportOrder(const std::vector<std::string_view>& slots);

// The export's lines: the header, then one line per chosen record.
std::vector<std::u16string> ExportLines(const std::vector<std::string_view>& slots);

// The export file's bytes: 8-bit text (code page 1252, as the viewer reads
// it), every line ending CR LF.
std::string ExportFileBytes(const std::vector<std::u16string>& lines);

// ---------------------------------------------------------------------------
// Fields of a record line, for the viewer.

// A line of an export file split into its fields; nothing is checked but
// the number of TABs.
struct ExportLine {
  std::u16string date;        // "2024-03-15T10:30:05Z"
  std::u16string cellular;    // decimal
  std::u16string wifi;        // "-55" or "0"
  std::u16string onlineType;  // "Wi-Fi.", "Cellular.", "Wi-Fi & Cellular.", "None."
  std::u16string chargeBox;   // decimal
  std::u16string text;        // the event text with its own TABs
};
// False for a line with fewer than five TABs (no record line).
bool SplitExportLine(std::u16string_view line, ExportLine& out);

// The kind of event a line's event text tells: the fixed text of events 225
// and 234 to 255 without their parameters ("Change configuration",
// "General Exeption"), the status name of events 0 to 97 and 226, "Values"
// for the measurement records 227 and 228, and "(none)" for an empty text.
std::u16string EventKind(std::u16string_view eventText);

// Seconds since 2000-01-01T00:00:00Z of a line's date, or -1 when it is no
// date of the export's form.
std::int64_t SecondsOfDate(std::u16string_view date);

// One record of an export file, as the viewer shows it.
struct ViewerRecord {
  ExportLine fields;
  std::u16string kind;        // EventKind of the text
  std::int64_t seconds = -1;  // SecondsOfDate; -1 for no date
};

// The records of an export file's bytes (8-bit text, CR LF or LF lines);
// the header and lines that are no record lines are left out.
std::vector<ViewerRecord> RecordsOfExport(std::string_view bytes);

// ---------------------------------------------------------------------------
// The name tables, each indexed from 0; a lookup outside its table gives
// nothing.

std::u16string_view StatusName(std::size_t i);           // 98: "Accepted" ...
std::u16string_view ConnectionEventText(std::size_t i);  // 18
std::u16string_view WifiStateText(std::size_t i);        // 8
std::u16string_view ConfigurationKeyName(std::size_t i); // 103
std::u16string_view LedColourName(std::size_t i);        // 8
std::u16string_view OcppMessageName(std::size_t i);      // 57
std::u16string_view VendorMessageName(std::size_t i);    // 46
std::u16string_view ErrorText(std::size_t i);            // 44
std::u16string_view TripTimeText(std::size_t i);         // 20

inline constexpr std::size_t kStatusNames = 98;
inline constexpr std::size_t kConnectionEvents = 18;
inline constexpr std::size_t kWifiStates = 8;
inline constexpr std::size_t kConfigurationKeys = 103;
inline constexpr std::size_t kLedColours = 8;
inline constexpr std::size_t kOcppMessages = 57;
inline constexpr std::size_t kVendorMessages = 46;
inline constexpr std::size_t kErrorTexts = 44;
inline constexpr std::size_t kTripTimes = 20;

// Event codes with a text of their own.
namespace event {
inline constexpr int kLastStatus = 97;         // 0..97: a status name
inline constexpr int kDebugInformation = 225;
inline constexpr int kStatusValues = 226;
inline constexpr int kMeasurement = 227;
inline constexpr int kMeterValues = 228;
inline constexpr int kDataConnection = 234;
inline constexpr int kCellularConnection = 235;
inline constexpr int kWifiConnection = 236;
inline constexpr int kPowerUp = 237;
inline constexpr int kChargeBoxAnnounced = 238;
inline constexpr int kChargeBoxRemoved = 239;
inline constexpr int kChangeConfiguration = 240;
inline constexpr int kHardReset = 241;
inline constexpr int kSoftReset = 242;
inline constexpr int kChargeBoxTimeout = 243;
inline constexpr int kCellularModuleTimeout = 244;
inline constexpr int kWifiModuleTimeout = 245;
inline constexpr int kCellularModulePowerUp = 246;
inline constexpr int kCellularModuleReset = 247;
inline constexpr int kWifiModulePowerUp = 248;
inline constexpr int kWifiModuleReset = 249;
inline constexpr int kBootstrapException = 250;
inline constexpr int kCacheErrorException = 251;
inline constexpr int kTlbRefillException = 252;
inline constexpr int kSmartGridTimeout = 253;
inline constexpr int kDefaultInterrupt = 254;
inline constexpr int kGeneralException = 255;
}  // namespace event

}  // namespace kelvane::diagnostics
