/*
 * Turns raw event-log slots into the tab-separated lines of the diagnostics export, and reads such
 * exports back. Each slot is wrapped in a Slot that answers whether a byte exists, and a Line
 * appends fields from it, writing nothing for bytes past the slot's end, so a short slot still
 * yields a line. RecordLine writes the date, signal and connection fields and then the event text,
 * which AppendEventText chooses by the code in b9 from the name tables and kFixed. ExportOrder
 * picks which slots to write and in what order, ExportLines adds the header, and ExportFileBytes
 * encodes the lines with CR LF; RecordsOfExport splits such a file back into fields, an event kind
 * and seconds.
 */
#include "pages/diagnostics/diagnosticsrecord.h"

#include <array>

#include "core/generations.h"
#include "core/text.h"

namespace kelvane::diagnostics {
namespace {

using Name = std::u16string_view;

// ---------------------------------------------------------------------------
// The name tables, exactly as the station's firmware prints them (its
// spellings included).

constexpr Name kStatus[kStatusNames] = {
    u"", u"Accepted", u"Available", u"Blocked", u"ConcurrentTx", u"ConnectionTimeOut", u"ConnectorLockFailure",
    u"Downloaded", u"DownloadFailed", u"Expired", u"Faulted", u"GroundFailure", u"Hard", u"HeartBeatInterval",
    u"HighTemperature", u"Inoperative", u"InstallationFailed", u"Installed", u"Invalid", u"MeterValueSampleInterval",
    u"Mode3Error", u"NoError", u"NotSupported", u"Occupied", u"Operative", u"OtherError", u"OverCurrentFailure",
    u"PowerMeterFailure", u"PowerSwitchFailure", u"ProgramCardAdd", u"ProgramCardFull", u"ProgramCardRemove",
    u"ProgramCardStart", u"ProgramCardStop", u"ReaderFailure", u"Rejected", u"Reserved", u"ResetFailure",
    u"Scheduled", u"Soft", u"Unavailable", u"UnderVoltage", u"UnknownMessageId", u"UnknownVendorId", u"Uploaded",
    u"UploadFailed", u"WeakSignal", u"Soft", u"LightIntensity", u"DefaultChargingDelay", u"Differential", u"Failed",
    u"Full", u"HashError", u"VersionMismatch", u"Pending", u"EmergencyStop", u"EVDisconnected", u"HardReset",
    u"Local", u"Other", u"PowerLoss", u"Reboot", u"Remote", u"SoftReset", u"UnlockCommand", u"DeAuthorized",
    u"InternalError", u"LocalListConflict", u"OverVoltage", u"EVCommunicationError", u"Preparing", u"Charging",
    u"SuspendedEVSE", u"SuspendedEV", u"Finishing", u"RebootRequired", u"Idle", u"Uploading", u"Downloading",
    u"Installing", u"Absolute", u"Recurring", u"Relative", u"Daily", u"Weekly", u"Watt", u"Amp", u"Unknown",
    u"ChargePointMaxProfile", u"TxDefaultProfile", u"TxProfile", u"NotImplemented", u"Unlocked", u"UnlockFailed",
    u"DoorOpen", u"DoorClosed", u"InoperativeReset",
};

// Indexed by b10 of a data-connection event, after that event's fixed text.
constexpr Name kConnectionEvent[kConnectionEvents] = {
    u"Wi-Fi backend client open.",     u"Wi-Fi backend client closed.",   u"Wi-Fi backend server open.",
    u"Wi-Fi backend server closed.",   u"Wi-Fi FTP command open.",        u"Wi-Fi FTP command closed.",
    u"Wi-Fi FTP data open.",           u"Wi-Fi FTP data closed.",         u"Cellular backend client open.",
    u"Cellular backend client closed.", u"Cellular backend server open.", u"Cellular backend server closed.",
    u"Cellular FTP command open.",     u"Cellular FTP command close.",    u"Cellular FTP data open.",
    u"Cellular FTP data closed.",      u"Bluetooth open.",                u"Bluetooth closed.",
};

// Indexed by b10 of a Wi-Fi connection event.
constexpr Name kWifiState[kWifiStates] = {
    u"Disconnected",
    u"Disconnected: remote close",
    u"Disconnected: out of range",
    u"Disconnected: roaming",
    u"Disconnected: security problems",
    u"Disconnected: network disabled",
    u"Connecting",
    u"Connected",
};

// Indexed by b10 of a change-configuration event, whose fixed text ends in a blank so that the key
// name follows it.
constexpr Name kConfigurationKey[kConfigurationKeys] = {
    u"AllowOfflineTxForUnknownId", u"AuthorizationCacheEnabled", u"AuthorizationKey", u"AuthorizeRemoteTxRequests",
    u"BlinkRepeat", u"ChargeProfileMaxStackLevel", u"ChargingScheduleAllowedChargingRateUnit",
    u"ChargingScheduleMaxPeriods", u"ClockAlignedDataInterval", u"ConnectionTimeOut", u"ConnectorPhaseRotation",
    u"ConnectorPhaseRotationMaxLength", u"ConnectorSwitch3to1PhaseSupported", u"DefaultChargingDelay",
    u"GetConfigurationMaxKeys", u"HeartbeatInterval", u"LightIntensity", u"LocalAuthListEnabled",
    u"LocalAuthListMaxLength", u"LocalAuthorizeOffline", u"LocalPreAuthorize", u"MaxChargingProfilesInstalled",
    u"MaxEnergyOnInvalidId", u"MeterValuesAlignedData", u"MeterValuesAlignedDataMaxLength",
    u"MeterValueSampleInterval", u"MeterValuesSampledData", u"MeterValuesSampledDataMaxLength",
    u"MinimumStatusDuration", u"NumberOfConnectors", u"ReserveConnectorZeroSupported", u"ResetRetries",
    u"SendLocalListMaxLength", u"StopTransactionOnInvalidId", u"StopTxnAlignedData", u"StopTxnAlignedDataMaxLength",
    u"StopTxnSampledData", u"StopTxnSampledDataMaxLength", u"SupportedFeatureProfiles",
    u"SupportedFeatureProfilesMaxLength", u"SupportedFileTransferProtocols", u"TransactionMessageAttempts",
    u"TransactionMessageRetryInterval", u"UnlockConnectorOnEVSideDisconnect", u"WebSocketPingInterval",
    u"amq_APNName", u"amq_APNPass", u"amq_APNUser", u"amq_AutoStart", u"StopTransactionOnEVSideDisconnect",
    u"amq_CarReconnectCharge", u"amq_ConnectionInfo", u"amq_ConnectorCableLock", u"amq_ConnectorCcid",
    u"amq_ConnectorCcidAC", u"amq_ConnectorCcidDC", u"amq_ConnectorInput1", u"amq_ConnectorInput2",
    u"amq_ConnectorKWhMeterAddress", u"amq_ConnectorList", u"amq_ConnectorListOrder", u"amq_ConnectorProtectionRelay",
    u"amq_ConnectorPulsePerKWh", u"amq_ConnectorRelay", u"amq_DebugPort", u"amq_DebugValues",
    u"amq_DefaultChargingDelay", u"amq_ELaadFunction", u"amq_AMQFunction", u"amq_GPSValues",
    u"amq_LatestSecurityLayer", u"amq_LEDsIdleOff", u"amq_LEDsIdleOn", u"amq_LEDsIdleState", u"amq_MaxConnectors",
    u"amq_MaximumStationCurrent", u"amq_MinimizeServerLoad", u"amq_MinimumChargeCurrent", u"amq_Network",
    u"amq_OfflineStopTxAndUnlockOnEVSideDisconnect", u"amq_ProgramCards", u"amq_ProgramCardUse",
    u"amq_ResumeAfterReset", u"amq_SerialAsConnectorId", u"amq_ServerOCPP", u"amq_ServerPortOnKelvane",
    u"amq_ServerURL", u"amq_ServicePort", u"amq_SkipAuthorize", u"amq_SmartChargePause", u"amq_StationIdentity",
    u"amq_SupportedMeasurands", u"amq_Trigger", u"amq_UseBackend", u"amq_WebSocketPongTimeOut",
    u"", u"", u"", u"", u"", u"",  // 95..100: unused
    u"Wi-Fi cleared", u"Wi-Fi set",
};

constexpr Name kLedColour[kLedColours] = {u"Off", u"Green", u"Red", u"Yellow", u"Blue", u"Aqua", u"Purple", u"White"};

// Entry 0 is empty; then each OCPP 1.6 action and its response.
constexpr Name kOcppMessage[kOcppMessages] = {
    u"",
    u"/Authorize", u"/AuthorizeResponse",
    u"/BootNotification", u"/BootNotificationResponse",
    u"/CancelReservation", u"/CancelReservationResponse",
    u"/ChangeAvailability", u"/ChangeAvailabilityResponse",
    u"/ChangeConfiguration", u"/ChangeConfigurationResponse",
    u"/ClearCache", u"/ClearCacheResponse",
    u"/ClearChargingProfile", u"/ClearChargingProfileResponse",
    u"/DataTransfer", u"/DataTransferResponse",
    u"/DiagnosticsStatusNotification", u"/DiagnosticsStatusNotificationResponse",
    u"/FirmwareStatusNotification", u"/FirmwareStatusNotificationResponse",
    u"/GetCompositeSchedule", u"/GetCompositeScheduleResponse",
    u"/GetConfiguration", u"/GetConfigurationResponse",
    u"/GetDiagnostics", u"/GetDiagnosticsResponse",
    u"/GetLocalListVersion", u"/GetLocalListVersionResponse",
    u"/Heartbeat", u"/HeartbeatResponse",
    u"/MeterValues", u"/MeterValuesResponse",
    u"/RemoteStartTransaction", u"/RemoteStartTransactionResponse",
    u"/RemoteStopTransaction", u"/RemoteStopTransactionResponse",
    u"/ReserveNow", u"/ReserveNowResponse",
    u"/Reset", u"/ResetResponse",
    u"/SendLocalList", u"/SendLocalListResponse",
    u"/SetChargingProfile", u"/SetChargingProfileResponse",
    u"/StartTransaction", u"/StartTransactionResponse",
    u"/StatusNotification", u"/StatusNotificationResponse",
    u"/StopTransaction", u"/StopTransactionResponse",
    u"/TriggerMessage", u"/TriggerMessageResponse",
    u"/UnlockConnector", u"/UnlockConnectorResponse",
    u"/UpdateFirmware", u"/UpdateFirmwareResponse",
};

// Indexed by a message code minus 128 in an HTTP 500 debug record, so code 129 gives entry 1.
constexpr Name kVendorMessage[kVendorMessages] = {
    u"", u"amqAPNGet", u"amqAPNSet", u"amqAPN", u"amqBTConnect", u"amqBTDisconnect", u"amqBTShow",
    u"amqCablePlugInNotification", u"amqClearConfiguration", u"amqClearDiagnostics", u"amqClearHistory",
    u"amqClearStation", u"amqConfigConnectorGet", u"amqConfigConnectorSet", u"amqConfigGlobalGet",
    u"amqConfigGlobalSet", u"amqConnectionInfo", u"amqConnectorsGet", u"amqConnectorsNotification",
    u"amqDataStatus", u"amqDataTrigger", u"amqDoorNotification", u"amqGPSGet", u"amqGPSNotification",
    u"amqLEDsIdleGet", u"amqLEDsIdleSet", u"amqMeterValues", u"amqProgramCardGet", u"amqProgramCardSet",
    u"amqReset", u"amqRFScan", u"amqServerGet", u"amqServerSet", u"amqServer", u"amqStatusNotification",
    u"amqTransactionLimits", u"amqWhiteListChange", u"amqWhiteListGet", u"amqWhiteListSet", u"amqWifiClear",
    u"amqWifiGet", u"amqWifiScan", u"amqWifiSet", u"amqWifiStatusGet", u"amqWifiStatusNotification",
    u"TransactionDMC",
};

// Indexed by b16 of a debug-information record; entries 9, 25, 26 and 30 are the ones
// ErrorWithSerial follows with a serial, and entry 20 is followed by a message name.
constexpr Name kError[kErrorTexts] = {
    u"No error.",
    u"No car attached.",
    u"Timeout on authorization.",
    u"Start transaction denied.",
    u"Lock not detected.",
    u"-12V not detected.",
    u"Short circuit on pilot signal.",
    u"Earth leakage circuit breaker.",
    u"Pole tilted.",
    u"Connector 0000000 asks for an update.",
    u"13A cable connected.",
    u"Smart grid limitation.",
    u"No unlock signal.",
    u"No meter value available.",
    u"Automatic fuse defect.",
    u"Power relay defect.",
    u"Overcurrent protection at 125%",
    u"Overcurrent protection at 110%",
    u"Status D is not supported.",
    u"Connectors with different software.",
    u"HTTP 500 for ",
    u"CCID earth leakage detected.",
    u"AC loss.",
    u"Connector temperature over 70 degrees.",
    u"Connector temperature over 80 degrees.",
    u"G2 Connector 0000000 asks for an update.",
    u"G3 Connector 0000000 asks for an update.",
    u"Autostart without a valid idTag.",
    u"SmartGrid Module connected.",
    u"Resistor coding short circuited.",
    u"G4 Connector 00000000 asks for an update.",
    u"No connection with earth.",
    u"High temperature on outlet.",
    u"High temperature on inlet.",
    u"High temperature on body.",
    u"Inlet temperature sensor defect.",
    u"DockConnector temperature rise too high.",
    u"Unavailable due reset.",
    u"Unavailable due firmware update.",
    u"Unavailable due inoperative.",
    u"Unavailable due diagnostics upload.",
    u"SmartGrid Module timeout:",
    u"EV side disconnected.",
    u"RF interface not supported by hardware.",
};

// Indexed by the low seven bits of b31 of a measurement record; indexes 20..127 have no entry and
// print nothing.
constexpr Name kTripTime[kTripTimes] = {
    u"No trip",   u"1 s AC",    u"768 ms AC", u"512 ms AC", u"256 ms AC", u"128 ms AC", u"64 ms AC",
    u"32 ms AC",  u"16 ms AC",  u"16 s DC",   u"8 s DC",    u"4 s DC",    u"2 s DC",    u"1 s DC",
    u"512 ms DC", u"256 ms DC", u"128 ms DC", u"64 ms DC",  u"32 ms DC",  u"16 ms DC",
};

// Events whose text is fixed, and those that add a lookup or parameters to
// a fixed beginning (their texts up to the parameters).
struct FixedText {
  int code;
  Name text;
};
// Searched front to back by FixedTextOf and EventKind; a text ending in a blank is one that
// parameters follow, and EventKind trims that blank.
constexpr FixedText kFixed[] = {
    {event::kDataConnection, u"Data connection changed."},
    {event::kCellularConnection, u"Cellular connection changed."},
    {event::kWifiConnection, u"Wi-Fi connection changed."},
    {event::kPowerUp, u"ChargePoint power up."},
    {event::kChargeBoxAnnounced, u"ChargeBox announced."},
    {event::kChargeBoxRemoved, u"ChargeBox removed."},
    {event::kChangeConfiguration, u"Change configuration "},
    {event::kHardReset, u"Hard reset."},
    {event::kSoftReset, u"Soft reset."},
    {event::kChargeBoxTimeout, u"ChargeBox timeout."},
    {event::kCellularModuleTimeout, u"Simcom module timeout."},
    {event::kWifiModuleTimeout, u"U-Blox ODIN-W2 timeout."},
    {event::kCellularModulePowerUp, u"Simcom module powered up."},
    {event::kCellularModuleReset, u"Simcom module reset."},
    {event::kWifiModulePowerUp, u"U-Blox ODIN-W2 powered up."},
    {event::kWifiModuleReset, u"U-Blox ODIN-W2 reset."},
    {event::kBootstrapException, u"Bootstrap Exeption "},
    {event::kCacheErrorException, u"Cache Err Exeption "},
    {event::kTlbRefillException, u"Simple TLB Refill Exeption "},
    {event::kSmartGridTimeout, u"SmartGrid module timeout "},
    {event::kDefaultInterrupt, u"Default Interrupt "},
    {event::kGeneralException, u"General Exeption "},
};
constexpr Name kDebugInformation = u"Debug information.";

// An index outside the table gives an empty name, so an unknown code leaves its field empty while
// the tabs after it keep the columns in place.
template <std::size_t N>
Name Lookup(const Name (&table)[N], std::size_t i) {
  return i < N ? table[i] : Name();
}

// Error texts followed by the four bytes b17..b20 (a ChargeBox serial), and
// the one followed by the name of the message that got an HTTP 500.
bool ErrorWithSerial(int e) { return e == 9 || e == 25 || e == 26 || e == 30; }
// The index of "HTTP 500 for " in kError.
constexpr int kErrorHttp500 = 20;
constexpr int kFirstVendorMessage = 128;  // message codes from here on: vendor messages

// The log area by firmware generation.
constexpr int kWideSlotFirmware = gen::kFirstB;   // from here on 32-byte records
constexpr int kHighLogFirmware = gen::kFirstC;     // from here on the log lies at the top of flash
constexpr std::int64_t kLogAddress = 0x40000;
constexpr std::int64_t kHighLogAddress = 0x7F0000;
// 0x10000 bytes hold 4096 narrow or 2048 wide slots.
constexpr int kLogLength = 0x10000;                // 64 KiB
constexpr int kNarrowSlot = 16, kWideSlot = 32;    // bytes per record

// Online types of the line.
constexpr Name kOnlineType[] = {u"None.", u"Wi-Fi.", u"Cellular.", u"Wi-Fi & Cellular."};

// ---------------------------------------------------------------------------
// A slot's bytes; a byte beyond its end does not exist.

class Slot {
 public:
  // Only views the caller's bytes, which must outlive the Slot and every Line built on it.
  explicit Slot(std::string_view bytes) : bytes_(bytes) {}
  bool Has(std::size_t k) const { return k < bytes_.size(); }
  // True only when m lies inside the slot and k <= m; the 16-bit readers use it to check k and k+1
  // together.
  bool Has(std::size_t k, std::size_t m) const { return m < bytes_.size() && k <= m; }
  unsigned B(std::size_t k) const { return static_cast<unsigned char>(bytes_[k]); }
  // Big-endian: bytes 0x01, 0x2C give 300.
  unsigned U16(std::size_t k) const { return B(k) * 256 + B(k + 1); }
  // The same bits read as two's complement: bytes 0xFF, 0x9C give -100.
  int S16(std::size_t k) const { return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(k))); }

 private:
  std::string_view bytes_;
};

// The line being built.
class Line {
 public:
  // Keeps a reference to the Slot, which must outlive it; every appender that reads a byte checks
  // it first, so a missing byte writes nothing rather than reading past the end.
  explicit Line(const Slot& s) : s_(s) { out_.reserve(160); }
  std::u16string Take() { return std::move(out_); }

  Line& Text(Name t) {
    out_.append(t);
    return *this;
  }
  Line& Tab() {
    out_.push_back(u'\t');
    return *this;
  }
  // Collects digits least significant first in a local buffer, then writes them reversed; 20
  // places cover the 19 digits of a long long. Example: -305 writes the minus sign, collects 5, 0,
  // 3 and writes 305.
  Line& Dec(long long v) {
    if (v < 0) {
      out_.push_back(u'-');
      v = -v;
    }
    char16_t digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char16_t>(u'0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) out_.push_back(digits[--n]);
    return *this;
  }
  // hex(k): two upper-case digits.
  Line& Hex(std::size_t k) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    if (s_.Has(k)) {
      // High nibble first: byte 0x3A writes "3A".
      out_.push_back(kDigits[s_.B(k) >> 4]);
      out_.push_back(kDigits[s_.B(k) & 0xF]);
    }
    return *this;
  }
  // hex(k..m), ascending, no separators.
  Line& HexRange(std::size_t k, std::size_t m) {
    // Each missing byte is skipped on its own, so a short slot yields a shorter string rather than
    // none.
    for (std::size_t i = k; i <= m; ++i) Hex(i);
    return *this;
  }
  // dec(k): decimal; dec(k..m): each byte in decimal, joined.
  Line& DecByte(std::size_t k) {
    if (s_.Has(k)) Dec(s_.B(k));
    return *this;
  }
  Line& DecRange(std::size_t k, std::size_t m) {
    // The bytes are joined with no separator: bytes 1 and 23 write "123".
    for (std::size_t i = k; i <= m; ++i) DecByte(i);
    return *this;
  }
  // u16(k) and s16(k), whole or divided by 10 (truncated toward zero).
  Line& U16(std::size_t k, int divisor = 1) {
    // Both bytes must exist, or nothing is written; with divisor 10, a value of 305 writes 30.
    if (s_.Has(k, k + 1)) Dec(s_.U16(k) / divisor);
    return *this;
  }
  Line& S16(std::size_t k, int divisor = 1) {
    if (s_.Has(k, k + 1)) Dec(s_.S16(k) / divisor);
    return *this;
  }
  // A lookup in a name table by a byte (or a value computed from it).
  template <std::size_t N>
  Line& Named(const Name (&table)[N], std::size_t k, unsigned (*index)(unsigned) = nullptr) {
    // Without an index function, the byte itself is the index; the capture-free lambdas the
    // callers pass convert to this function pointer.
    if (s_.Has(k)) Text(Lookup(table, index != nullptr ? index(s_.B(k)) : s_.B(k)));
    return *this;
  }
  // A bit of a byte: "0" or "1".
  Line& Bit(std::size_t k, int bit) {
    // Bit 7 of 0x80 writes "1".
    if (s_.Has(k)) out_.push_back((s_.B(k) >> bit) & 1 ? u'1' : u'0');
    return *this;
  }

 private:
  const Slot& s_;
  std::u16string out_;
};

// The cellular signal code as the line shows it: in 16-bit arithmetic for
// the line's field, in 8-bit arithmetic inside event 226.
unsigned Signal16(unsigned v) {
  // From 100 up the value is 199 - v kept to 16 bits, so 150 gives 49 and 255 gives 65480; below
  // 99 it is (v + 1) * 3, so 10 gives 33.
  if (v >= 100) return static_cast<std::uint16_t>(199 - static_cast<int>(v));
  if (v == 99) return 768;
  return (v + 1) * 3;
}
unsigned Signal8(unsigned v) {
  // The same rule kept to 8 bits: 255 gives 200, 90 gives 273 cut to 17, and 99 gives 0 where
  // Signal16 gives 768.
  if (v >= 100) return static_cast<std::uint8_t>(199 - static_cast<int>(v));
  if (v == 99) return 0;
  return static_cast<std::uint8_t>((v + 1) * 3);
}

void DebugInformation(Line& l, const Slot& s) {
  // Bytes 10..13 are printed from b13 down, so bytes 78 56 34 12 at 10..13 print 12345678.
  l.Text(kDebugInformation).Tab().Hex(13).Hex(12).Hex(11).Hex(10).Tab();
  l.Named(kStatus, 14).Tab().Named(kStatus, 15).Tab().Named(kError, 16);
  if (s.Has(16)) {
    const int error = static_cast<int>(s.B(16));
    if (ErrorWithSerial(error)) {
      l.HexRange(17, 20);
    } else if (error == kErrorHttp500 && s.Has(17)) {
      const unsigned message = s.B(17);
      l.Text(message < kFirstVendorMessage ? Lookup(kOcppMessage, message)
                                           : Lookup(kVendorMessage, message - kFirstVendorMessage));
    }
  }
  l.Tab();
  // b21 holds three fields: bit 7, the colour in bits 0..2, and bit 6.
  l.Bit(21, 7).Tab().Named(kLedColour, 21, [](unsigned b) { return b & 7U; }).Tab().Bit(21, 6).Tab();
  l.DecByte(22).Tab().DecRange(23, 24).Tab().DecByte(25).Tab().DecRange(26, 29).Tab().DecRange(30, 31).Tab();
}

void StatusValues(Line& l, const Slot& s) {
  l.Named(kStatus, 10).Tab();
  // Five pairs, b11-12 through b19-20, each written as two joined decimal bytes.
  for (std::size_t k = 11; k <= 19; k += 2) l.DecRange(k, k + 1).Tab();
  l.S16(21).Tab().DecRange(23, 26).Tab();
  // b27 passes through Signal8, so a value of 99 prints 0 in this event.
  if (s.Has(27)) l.Dec(Signal8(s.B(27)));
  l.Tab().DecRange(28, 29).Tab().DecRange(30, 31).Tab();
}

void Measurement(Line& l) {
  l.DecRange(10, 11).Tab();
  // Three unsigned 16-bit values at 12, 14 and 16, then four signed ones at 18..24, each divided
  // by 10.
  l.U16(12, 10).Tab().U16(14, 10).Tab().U16(16, 10).Tab();
  l.S16(18, 10).Tab().S16(20, 10).Tab().S16(22, 10).Tab().S16(24, 10).Tab();
  l.DecRange(26, 27).Tab().S16(28, 10).Tab().DecByte(30).Tab();
  // The low seven bits of b31 pick the trip time: b31 = 0x83 gives entry 3, and the flag below
  // prints 1.
  l.Named(kTripTime, 31, [](unsigned b) { return b & 0x7FU; }).Tab();
  // The record has no byte after b31: its flag is bit 7 of b31 itself.
  l.Bit(31, 7).Tab();
}

// A signed 16-bit value at 10 in tenths, then bytes 12..13, 14..15 and 16..19 as joined decimals.
void MeterValues(Line& l) { l.S16(10, 10).Tab().DecRange(12, 13).Tab().DecRange(14, 15).Tab().DecRange(16, 19).Tab(); }

// Three 32-bit words of an exception: hex(10..13)_hex(14..17)_hex(18..21).
void ExceptionWords(Line& l) { l.HexRange(10, 13).Text(u"_").HexRange(14, 17).Text(u"_").HexRange(18, 21); }

// A code without an entry gives an empty name, so only its parameters, if any, are written.
Name FixedTextOf(int code) {
  for (const FixedText& f : kFixed)
    if (f.code == code) return f.text;
  return {};
}

void AppendEventText(Line& l, const Slot& s) {
  // A slot shorter than 10 bytes has no event code and gets an empty event field.
  if (!s.Has(9)) return;
  const int code = static_cast<int>(s.B(9));
  // Codes up to kLastStatus are written as the status name at that index, and nothing else
  // follows.
  if (code <= event::kLastStatus) {
    l.Text(Lookup(kStatus, static_cast<std::size_t>(code)));
    return;
  }
  // These four events build their whole text from fields and have no entry in kFixed.
  switch (code) {
    case event::kDebugInformation: DebugInformation(l, s); return;
    case event::kStatusValues: StatusValues(l, s); return;
    case event::kMeasurement: Measurement(l); return;
    case event::kMeterValues: MeterValues(l); return;
    default: break;
  }
  const Name fixed = FixedTextOf(code);
  l.Text(fixed);
  switch (code) {
    case event::kDataConnection: l.Named(kConnectionEvent, 10); break;
    case event::kWifiConnection: l.Named(kWifiState, 10); break;
    case event::kChangeConfiguration: l.Named(kConfigurationKey, 10); break;
    case event::kBootstrapException:
    case event::kCacheErrorException:
    case event::kTlbRefillException:
    case event::kGeneralException: ExceptionWords(l); break;
    case event::kSmartGridTimeout:
      // Three unsigned 16-bit values, each after an underscore.
      l.Text(u"_").U16(10).Text(u"_").U16(12).Text(u"_").U16(14);
      break;
    // Twenty bytes as two groups of ten hex pairs joined by an underscore.
    case event::kDefaultInterrupt: l.HexRange(10, 19).Text(u"_").HexRange(20, 29); break;
    default: break;  // a fixed text, or 98..224 and 229..233: nothing
  }
}

// "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2dZ"
void AppendDate(Line& l, const Slot& s) {
  // Pads to two digits, so 7 writes "07"; a missing byte writes nothing, but the separators around
  // it are still written.
  auto two = [&](std::size_t k) {
    if (!s.Has(k)) return;
    if (s.B(k) < 10) l.Text(u"0");
    l.Dec(s.B(k));
  };
  // b0 counts years after 2000 and is written without padding: 5 writes 2005.
  if (s.Has(0)) l.Dec(2000 + s.B(0));
  l.Text(u"-");
  two(1);
  l.Text(u"-");
  two(2);
  l.Text(u"T");
  two(3);
  l.Text(u":");
  two(4);
  l.Text(u":");
  two(5);
  l.Text(u"Z");
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

LogArea LogAreaFor(int swVersion) {
  // Versions below kFirstB use 16-byte slots at the low address, those below kFirstC use 32-byte
  // slots there, and later ones use 32-byte slots at the high address; the length is 64 KiB in
  // each case.
  if (swVersion < kWideSlotFirmware) return {kLogAddress, kLogLength, kNarrowSlot};
  if (swVersion < kHighLogFirmware) return {kLogAddress, kLogLength, kWideSlot};
  return {kHighLogAddress, kLogLength, kWideSlot};
}

std::u16string EventText(std::string_view bytes) {
  const Slot s(bytes);
  Line l(s);
  AppendEventText(l, s);
  return l.Take();
}

// Six tab-separated fields: the date, the signal, the Wi-Fi field, the online type, the low five
// bits of b8, then the event text; SplitExportLine reads the same layout back.
std::u16string RecordLine(std::string_view bytes) {
  const Slot s(bytes);
  Line l(s);
  AppendDate(l, s);
  l.Tab();
  if (s.Has(6)) l.Dec(Signal16(s.B(6)));
  l.Tab();
  // Bit 7 of b8 decides how b7 and b8 are read in the next three fields.
  const bool wifi = s.Has(8) && (s.B(8) & 0x80) != 0;
  if (wifi) {
    l.Text(u"-").DecByte(7);
  } else {
    l.Text(u"0");
  }
  l.Tab();
  if (s.Has(8) && (wifi || s.Has(7))) {
    // With bit 7 set, the type is bits 5..6 of b8, so 0xE3 gives 3, "Wi-Fi & Cellular."; otherwise
    // b7 is the type, and a value past 3 prints "None.".
    const unsigned type = wifi ? (s.B(8) >> 5) & 3U : s.B(7);
    l.Text(type < std::size(kOnlineType) ? kOnlineType[type] : kOnlineType[0]);
  }
  l.Tab();
  // 0xE3 gives 3.
  if (s.Has(8)) l.Dec(s.B(8) & 0x1FU);
  l.Tab();
  AppendEventText(l, s);
  return l.Take();
}

std::optional<std::string> LogBytesFromHex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // An odd number of digits cannot make whole bytes; an empty input gives an empty result, not a
  // missing one.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "1f" and "1F" both give 0x1F.
    bytes[i] = static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

std::vector<std::string_view> SplitSlots(std::string_view bytes, int slotSize) {
  std::vector<std::string_view> slots;
  // A slot size of zero or less gives no slots instead of an endless loop.
  if (slotSize <= 0) return slots;
  const auto size = static_cast<std::size_t>(slotSize);
  slots.reserve(bytes.size() / size);
  // Only whole slots are taken: 40 bytes at 16 per slot give 2 slots, and the last 8 bytes are
  // dropped. The views point into bytes, which must outlive them.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) slots.push_back(bytes.substr(at, size));
  return slots;
}

std::vector<std::size_t> ExportOrder(const std::vector<std::string_view>& slots) {
  // A slot is empty when it has no bytes or its first byte is kEmptyMark.
  auto empty = [&](std::size_t k) { return slots[k].empty() || static_cast<unsigned char>(slots[k][0]) == kEmptyMark; };
  const std::size_t n = slots.size();
  std::vector<std::size_t> order;
  if (n == 0) return order;
  // Used when no slot is empty, or when the empty run reaches slot 0.
  std::size_t start = n - 1;
  // The highest empty slot, then the first record below its run.
  std::size_t k = n;
  while (k > 0 && !empty(k - 1)) --k;
  if (k > 0) {
    std::size_t below = k - 1;  // the highest empty slot
    while (below > 0 && empty(below - 1)) --below;
    // Example with slots R0 R1 E2 E3 R4: k stops at 4, below goes to 2, start is 1, and the order
    // is 1, 0; R4, above the run, is not exported.
    if (below > 0) start = below - 1;
  }
  // Counts down from start and stops at the first empty slot, so only the unbroken records below
  // start are taken.
  for (std::size_t i = start + 1; i-- > 0;) {
    if (empty(i)) break;
    order.push_back(i);
  }
  return order;
}

std::vector<std::u16string> ExportLines(const std::vector<std::string_view>& slots) {
  const std::vector<std::size_t> order = ExportOrder(slots);
  std::vector<std::u16string> lines;
  lines.reserve(order.size() + 1);
  // The header comes first, so the record count is lines.size() - 1.
  lines.emplace_back(kHeaderLine);
  for (std::size_t k : order) lines.push_back(RecordLine(slots[k]));
  return lines;
}

std::string ExportFileBytes(const std::vector<std::u16string>& lines) {
  std::size_t size = 0;
  // Reserves one byte per UTF-16 unit, plus two for CR LF on each line.
  for (const auto& l : lines) size += l.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& l : lines) {
    // Every text of a line is ASCII (names, digits).  The file is 8-bit
    // text in the code page the viewer reads it in, so that what it reads
    // is what was written; a character the code page lacks cannot occur,
    // and would be written as "?".
    bytes += EncodeCp1252(l);
    bytes += "\r\n";
  }
  return bytes;
}

bool SplitExportLine(std::u16string_view line, ExportLine& out) {
  // Five tab-terminated fields in RecordLine's order; the event text after them keeps any tabs of
  // its own.
  std::u16string* fields[] = {&out.date, &out.cellular, &out.wifi, &out.onlineType, &out.chargeBox};
  for (std::u16string* f : fields) {
    const std::size_t tab = line.find(u'\t');
    // A line with fewer than five tabs is rejected; by then, out may already hold some of the
    // fields.
    if (tab == std::u16string_view::npos) return false;
    f->assign(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  out.text.assign(line);
  return true;
}

std::u16string EventKind(std::u16string_view text) {
  if (text.empty()) return u"(none)";
  // Checked on its own because the debug text is not in kFixed.
  if (text.substr(0, kDebugInformation.size()) == kDebugInformation) return std::u16string(kDebugInformation);
  for (const FixedText& f : kFixed) {
    Name t = f.text;
    if (text.substr(0, t.size()) == t) {
      // Without the trailing blank of a text that parameters follow.
      while (!t.empty() && t.back() == u' ') t.remove_suffix(1);
      return std::u16string(t);
    }
  }
  const std::u16string_view first = text.substr(0, text.find(u'\t'));
  // Texts that begin with a number or a minus sign, as measurement and meter-value texts do, are
  // grouped as "Values"; status texts begin with their name and are grouped by it.
  if (!first.empty() && (IsDigit(first[0]) || first[0] == u'-')) return u"Values";
  if (first.empty()) return u"(none)";
  return std::u16string(first);
}

std::int64_t SecondsOfDate(std::u16string_view d) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::u16string_view kForm = u"0000-00-00T00:00:00Z";
  // Any text not in the form YYYY-MM-DDTHH:MM:SSZ gives -1.
  if (d.size() != kForm.size()) return -1;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (kForm[i] == u'0' ? !IsDigit(d[i]) : d[i] != kForm[i]) return -1;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (d[i] - u'0');
    return v;
  };
  const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  const int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  // Years before 2000 and fields out of range also give -1.
  if (year < 2000 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return -1;
  // Days from 2000-03-01 in the civil calendar (March-based years).
  const int y = month <= 2 ? year - 1 : year;
  const int m = month <= 2 ? month + 9 : month - 3;
  const std::int64_t days = 365LL * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
  // kDays2000 is the day count of 2000-01-01, with January counted as month 10 of 1999, so the
  // result is seconds from 2000-01-01T00:00:00Z: 2000-01-02T00:00:01Z gives 86401, and
  // 2000-03-01T00:00:00Z gives 60 days, 5184000.
  constexpr std::int64_t kDays2000 = 365LL * 1999 + 1999 / 4 - 1999 / 100 + 1999 / 400 + (153 * 10 + 2) / 5;
  return (days - kDays2000) * 86400 + hour * 3600 + minute * 60 + second;
}

// Each of these returns an empty view for an index outside its table.
std::u16string_view StatusName(std::size_t i) { return Lookup(kStatus, i); }
std::u16string_view ConnectionEventText(std::size_t i) { return Lookup(kConnectionEvent, i); }
std::u16string_view WifiStateText(std::size_t i) { return Lookup(kWifiState, i); }
std::u16string_view ConfigurationKeyName(std::size_t i) { return Lookup(kConfigurationKey, i); }
std::u16string_view LedColourName(std::size_t i) { return Lookup(kLedColour, i); }
std::u16string_view OcppMessageName(std::size_t i) { return Lookup(kOcppMessage, i); }
std::u16string_view VendorMessageName(std::size_t i) { return Lookup(kVendorMessage, i); }
std::u16string_view ErrorText(std::size_t i) { return Lookup(kError, i); }
std::u16string_view TripTimeText(std::size_t i) { return Lookup(kTripTime, i); }

std::vector<ViewerRecord> RecordsOfExport(std::string_view bytes) {
  std::vector<ViewerRecord> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    // Lines may end in CR LF, as ExportFileBytes writes them, or in LF alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    ViewerRecord r;
    const std::u16string text = DecodeCp1252(line);
    // The header and any line with fewer than five tabs are skipped, so blank lines produce no
    // record.
    if (text == kHeaderLine || !SplitExportLine(text, r.fields)) continue;
    r.kind = EventKind(r.fields.text);
    // -1 when the date field is not in the export's form.
    r.seconds = SecondsOfDate(r.fields.date);
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace kelvane::diagnostics
