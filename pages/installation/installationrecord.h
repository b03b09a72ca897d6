// The content of a configuration file (".amq") as Save Configuration
// writes it, inside the envelope of core/envelope.h.  Sections in this
// order, keys in the order of the tables below:
//
//   [Network]       Name, apnName, User, Pass, OCPP, PortModem, URL
//   [Settings]      the 33 keys of kSettingsKeys
//   [ProgramCards]  Usage, Backoffice, Card1 .. Card5
//   [Connector<n>]  n = 1 .. 20, for each position in use: the keys of
//                   kConnectorKeys
//   [File]          Name, Edit, Code (the envelope)
//   [Kelvane]       Model
//
// Booleans are written 1 and 0, integers in decimal, times "hh:nn".  For
// example, a ChargeBox on position 2:
//
//   [Connector2]
//   Available=1
//   PhaseConnected=L2
//   Relay32A=16/32A
//   CableLock=1
//   Input1=Not Connected
//   Input2=Not Connected
//   kWhMeterAddress=1
//   ProtectionRelay=0
//   RFCommunication=0        (only for a box of version 0400 and later)
//   CCID=No CCID
//   TripCurrentAC=0
//   TripCurrentDC=0
//   PulsenkWh=1000
//
// Also here: the comparison of two such contents (kelvane-cli compare) and
// the names of the automatic backups.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inistore.h"

namespace kelvane::installation {

// ---- Files and dialogs -------------------------------------------------------------

inline constexpr std::u16string_view kOpenTitle = u"Open configuration file";
inline constexpr std::u16string_view kSaveTitle = u"Save configuration file";
inline constexpr std::u16string_view kConfigFilter = u"Ampliq Configuration (*.amq)|*.amq";
inline constexpr std::u16string_view kConfigExt = u"amq";
// The settings file's section for the folder of configuration files.
inline constexpr std::u16string_view kLastUsedDir = u"last_used_dir";

// A file name whose extension is not "amq" (in any case) gets ".amq"
// appended.
std::u16string WithConfigExtension(std::u16string name);

// ---- Messages ----------------------------------------------------------------------

inline constexpr std::u16string_view kLegacyQuestion =
    u"You are about to load a configuration of V010.\r\n\r\nAre you sure?";
inline constexpr std::u16string_view kDefaultMissing = u"Default file does not exist.\r\n\r\nDefault not available.";
inline constexpr std::u16string_view kNotSaved =
    u"Not all submitted values are correct.\r\nConfiguration is not saved.\r\n";
// A file that cannot be read at all (missing, no regular file, larger than
// any configuration file), and a save that could not be written.
std::u16string UnreadableFile(std::u16string_view name, std::u16string_view reason);
std::u16string SaveFailed(std::u16string_view name, std::u16string_view reason);

// ---- The content ---------------------------------------------------------------------

inline constexpr std::u16string_view kSecNetwork = u"Network";
inline constexpr std::u16string_view kSecSettings = u"Settings";
inline constexpr std::u16string_view kSecProgramCards = u"ProgramCards";
inline constexpr std::u16string_view kSecKelvane = u"Kelvane";
inline constexpr std::u16string_view kKeyModel = u"Model";

// How a key's value is written.
enum class Kind {
  Text,     // as it stands
  Integer,  // decimal
  Boolean,  // 1 or 0
};

struct FileKey {
  std::u16string_view key;
  Kind kind;
};

// [Network], from the Network page's fields.
inline constexpr std::u16string_view kNetworkKeys[] = {u"Name", u"apnName", u"User", u"Pass",
                                                       u"OCPP", u"PortModem", u"URL"};

// [Settings], from the Configuration Keys page's controls: edits and times
// as text (the currents as typed), combo boxes as their item index
// (Integer) or as whether it is not 0 (Boolean).
inline constexpr FileKey kSettingsKeys[] = {
    {u"PhaseCurrentMaximum", Kind::Text},    {u"PhaseCurrentMinimum", Kind::Text},
    {u"ExternCurrentLoss", Kind::Integer},   {u"SmartChargePause", Kind::Boolean},
    {u"LightIntensity", Kind::Integer},      {u"LedIdleState", Kind::Integer},
    {u"LedIdleTimeOn", Kind::Text},          {u"LedIdleTimeOff", Kind::Text},
    {u"ConnectorList", Kind::Boolean},       {u"HeartBeatInterval", Kind::Integer},
    {u"MeterValueSampleInterval", Kind::Integer}, {u"ConnectionTimeOut", Kind::Integer},
    {u"DefaultChargingDelay", Kind::Integer}, {u"CarReconnectCharge", Kind::Boolean},
    {u"VirtualCardId", Kind::Boolean},       {u"eLaadFunction", Kind::Boolean},
    {u"amqResumeAfterReset", Kind::Boolean}, {u"amqSerialAsConnId", Kind::Boolean},
    {u"SkipAuthorize", Kind::Boolean},       {u"DebugValues", Kind::Boolean},
    {u"AuthorizeRemoteStart", Kind::Boolean}, {u"AutoStop", Kind::Boolean},
    {u"AutoStopOffline", Kind::Boolean},     {u"CablePlugIn", Kind::Boolean},
    {u"ExtraMeterValues", Kind::Boolean},    {u"GPSValues", Kind::Boolean},
    {u"OfflineOnlyListed", Kind::Boolean},   {u"AmountOfConnectors", Kind::Integer},
    {u"ClockAllignMeterValues", Kind::Integer}, {u"DebugPort", Kind::Boolean},
    {u"SecurityLayer", Kind::Boolean},       {u"AutoStart", Kind::Boolean},
    {u"TagIdAutoStart", Kind::Text},         {u"UseBackend", Kind::Boolean},
};

// [ProgramCards]: the back-office key is spelled as the files have always
// spelled it (lookups ignore case, so "BackOffice" reads it).
inline constexpr std::u16string_view kKeyUsage = u"Usage";
inline constexpr std::u16string_view kKeyBackoffice = u"Backoffice";

// [Connector<n>], from the Connectors page's store, with the value a missing
// key takes.
struct ConnectorKey {
  std::u16string_view key;
  Kind kind;
  std::u16string_view missing;
};
inline constexpr ConnectorKey kConnectorKeys[] = {
    {u"Available", Kind::Boolean, u"0"},     {u"PhaseConnected", Kind::Text, u"L1"},
    {u"Relay32A", Kind::Text, u"16A"},       {u"CableLock", Kind::Boolean, u"1"},
    {u"Input1", Kind::Text, u"0"},           {u"Input2", Kind::Text, u"0"},
    {u"kWhMeterAddress", Kind::Integer, u"1"}, {u"ProtectionRelay", Kind::Boolean, u"0"},
    {u"RFCommunication", Kind::Boolean, u"0"}, {u"CCID", Kind::Text, u"No CCID"},
    {u"TripCurrentAC", Kind::Integer, u"0"}, {u"TripCurrentDC", Kind::Integer, u"0"},
    {u"PulsenkWh", Kind::Integer, u"1000"},
};
inline constexpr int kFirstConnector = 1;
inline constexpr int kLastConnector = 20;
// "Connector1" .. "Connector20".
std::u16string ConnectorSection(int n);

// The value written for a key of a kind, from the text a control shows:
// Boolean "1" when it reads as a number other than 0; Integer its decimal
// form (a text that is no integer stays as it is); Text unchanged.
std::u16string FileValue(Kind kind, std::u16string_view shown);

// [Settings] from what each control shows (by key).
void WriteSettingsSection(const std::function<std::u16string(std::u16string_view key)>& shown, IniStore& file);

// [Connector1] .. [Connector20] from the Connectors page's store: a
// position whose "Available" is true and whose "Serial" names a box (a
// position emptied by a later read or a move keeps a stale "Available"),
// the keys of kConnectorKeys in order.  "RFCommunication" is whether the
// store's "RFCommunicatie" names an RF partner, written only for a box of
// version 0400 and later.
void WriteConnectorSections(const IniStore& conStore, IniStore& file);

// ---- Comparing a station with a file ---------------------------------------------

// One value that differs.
struct Difference {
  std::u16string section;
  std::u16string key;
  std::u16string station;
  std::u16string file;
};
// "Section.Key: station=<v> file=<v>".
std::u16string DifferenceLine(const Difference& d);

// The keys Save writes where the two contents differ (a missing key reads
// as empty), section by section in Save's order.  Not compared: the
// network's name (a preset's name, which the station does not keep) and
// the program-card settings (never written to the station).  A position in
// use on one side only differs in "Available" alone.
std::vector<Difference> Differences(const IniStore& station, const IniStore& file);

// ---- Automatic backups ------------------------------------------------------------

// Each ChargePoint keeps this many of its newest backups.
inline constexpr std::size_t kBackupsKept = 50;

// The serial as it stands in a file name: letters, digits and '-' kept,
// anything else '-'; "unknown" for none.
std::u16string SerialForFileName(std::u16string_view serial);
// "<serial>_<yyyymmdd>-<hhmmss>.amq", the sequence "_02", "_03", ... after
// the time for a second backup within the same second.
std::u16string BackupFileName(std::u16string_view serial, const std::tm& time, int sequence = 1);
// The backups of a serial in a folder, oldest first.
std::vector<std::filesystem::path> BackupsOf(const std::filesystem::path& folder, std::u16string_view serial);
// Removes the oldest backups of a serial beyond `keep`; the files removed.
std::vector<std::filesystem::path> PruneBackups(const std::filesystem::path& folder, std::u16string_view serial,
                                                std::size_t keep = kBackupsKept);

}  // namespace kelvane::installation
