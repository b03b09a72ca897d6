/*
 * The model behind the configuration-keys page keeps each control's shown text in view_, together
 * with the sets of changed, invalid and disabled controls and the firmware markers, and compares
 * them against the stored settings in fsetMemData. Station data enters through MemDataFromStation
 * into fsetMemData, reaches the controls through MemDataToUI and FillView, and returns through
 * MemDataFromUI and MemDataToStation. Edits are filtered as they are typed (AcceptKey) and
 * corrected or flagged when left (LeaveField). ProgramPage validates, writes the settings and each
 * connector-table slot in use, verifies them, then restarts the station. TellConnectors and
 * TellBackOffice pass changes on to other page models.
 */
#include "pages/configkeys/configkeysmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/conversie.h"
#include "core/envelope.h"
#include "core/generations.h"
#include "link/communicatie.h"
#include "link/usbhidctrl.h"
#include "pages/configkeys/configkeysroutines.h"
#include "pages/connectors/connectorsroutines.h"
#include "pages/flow/defaultfile.h"
#include "platform/programfolder.h"

namespace kelvane::configkeys {
namespace {

// Keys the controls show as text; every other key is an integer (edits as
// decimal text, combo boxes as their item index).
constexpr std::u16string_view kTextKeys[] = {u"LedIdleTimeOn", u"LedIdleTimeOff", u"PhaseCurrentMaximum",
                                             u"PhaseCurrentMinimum", kKeyTag};

// Linear search of kTextKeys; Mark and FillView treat any key not found here as an integer.
bool IsTextKey(std::u16string_view key) { return std::find(std::begin(kTextKeys), std::end(kTextKeys), key) != std::end(kTextKeys); }

// Returns an empty view for a key without a shown default; Mark then parses it and falls back to 0
// through value_or.
std::u16string_view DisplayDefault(std::u16string_view key) {
  for (const ShownDefault& d : kShownDefaults)
    if (d.key == key) return d.value;
  return {};
}

// The heartbeat edit shows this for an interval the station holds as
// negative (erased memory).
constexpr std::u16string_view kHeartBeatShownWhenNegative = u"900";

// What the tag needs to start a transaction automatically.
constexpr std::size_t kTagMinChars = 8;
// Example: a minimum of 12.0 A is 120 tenths and raises the question in ConfirmProgram; 12.5 A is
// 125 and does not.
constexpr std::int32_t kLowestCurrentWithoutQuestion = 125;  // tenths of an ampere
// LedIdleState is a combo index; only state 2 enables the time pickers, and MemDataFromUI turns 2
// into 0 when on and off times match.
constexpr int kLedStateOff = 0, kLedStateTime = 2;
// LeaveField and MemDataFromUI both flag a percentage outside 1..100, e.g. "0" or "150".
constexpr long long kLightIntensityMin = 1, kLightIntensityMax = 100;  // percent

// The ranges the current edits clamp to on leaving them, tenths of an ampere.
constexpr std::int32_t kCurrentFloor = 60;
// With kCurrentFloor, the minimum edit clamps to 60..320 tenths, i.e. 6.0 to 32.0 A.
constexpr std::int32_t kMinimumCeiling = 320;
// The maximum edit clamps to 60..6400 tenths; e.g. 700 A typed becomes 6400 tenths.
constexpr std::int32_t kMaximumCeiling = 6400;
constexpr std::u16string_view kMinimumKey = u"PhaseCurrentMinimum";
constexpr std::u16string_view kMaximumKey = u"PhaseCurrentMaximum";

// The hidden edits' own rules on leaving them.
constexpr std::u16string_view kPlainIntegerEdits[] = {u"HeartBeatInterval", u"MeterValueSampleInterval",
                                                      u"ConnectionTimeOut", u"DefaultChargingDelay"};
// LeaveField replaces a count of "0" or above 20 with kConnectorsReplacement, e.g. "25" becomes
// "8".
constexpr long long kMostConnectors = 20;
constexpr std::u16string_view kConnectorsReplacement = u"8";
// LeaveField raises 1..299 to 300 and lowers anything above 86400 to 86400; 0, negatives and
// unreadable text are left as typed.
constexpr long long kShortestClockAligned = 300, kLongestClockAligned = 86400;  // seconds

// The keys MemDataFromUI stores, as integers or as texts.
constexpr std::u16string_view kStoredIntegers[] = {u"LightIntensity",     u"LedIdleState", u"SmartChargePause",
                                                   u"AutoStart",          u"UseBackend",   kKeySerialAsConnId,
                                                   u"SmartChargeRampUp"};
// MemDataFromUI writes these with WriteString exactly as shown; Mark compares them as text too.
constexpr std::u16string_view kStoredTexts[] = {u"LedIdleTimeOn", u"LedIdleTimeOff", kMinimumKey, kMaximumKey,
                                                kKeyTag};

// Controls the ChargePoint's firmware must be of the settings' first series
// for (disabled below it).
constexpr std::u16string_view kSeriesControls[] = {u"AmountOfConnectors", u"ClockAllignMeterValues",
                                                   u"SmartChargePause",   u"DebugPort",
                                                   u"SecurityLayer",      u"AuthorizeRemoteStart",
                                                   u"eLaadFunction",      u"amqResumeAfterReset"};
// These are disabled unless LedIdleState is 2, and each must pass ParseTime for MemDataFromUI to
// store anything.
constexpr std::u16string_view kTimePickers[] = {u"LedIdleTimeOn", u"LedIdleTimeOff"};

// The rows whose "not supported" marker shows for these firmware versions
// (both ends included; a second range that is empty stands for none).
struct MarkerRule {
  // Key of the row whose marker view_.markers holds when a rule applies.
  std::u16string_view key;
  // Inclusive firmware range in which the marker shows.
  gen::VersionRange first;
  // Rules giving one range keep this default, so only first decides for them.
  gen::VersionRange second = {1, 0};
};
// Versions 0..56 and 0..69 respectively.
constexpr gen::VersionRange kBefore57{0, 56}, kBefore70{0, 69};
// SetVersion applies each rule in turn; e.g. version 1026 shows the DebugPort, SecurityLayer,
// amqResumeAfterReset and TagIdAutoStart markers but not AuthorizeRemoteStart, whose second range
// ends at 1025.
constexpr MarkerRule kMarkerRules[] = {
    {u"ExternCurrentLoss", kBefore57},
    {u"AutoStart", kBefore70},
    {u"CablePlugIn", kBefore70},
    {u"AutoStop", kBefore70},
    {u"ConnectorList", kBefore70},
    {u"ExtraMeterValues", kBefore70},
    {u"GPSValues", kBefore70},
    {u"OfflineOnlyListed", kBefore70},
    {u"ClockAllignMeterValues", {256, 289}},
    {u"AuthorizeRemoteStart", {256, 294}, {1024, 1025}},
    {u"AutoStopOffline", {256, 294}, {1024, 1025}},
    {u"DebugPort", {256, 295}, {1024, 1028}},
    {u"SecurityLayer", {256, 295}, {1024, 1028}},
    {u"amqResumeAfterReset", {256, 296}, {1024, 1039}},
    {u"TagIdAutoStart", {256, 305}, {1024, 1041}},
};
// The connector-numbering rows read "amq Function:" where the resume-after-
// reset marker shows.
constexpr std::u16string_view kNumberingFollows = u"amqResumeAfterReset";

// A rule applies when the version lies in either of its ranges.
bool Shows(const MarkerRule& r, int swVersion) { return r.first.Contains(swVersion) || r.second.Contains(swVersion); }

// Sections of an older configuration file.
constexpr std::u16string_view kOldSwitches = u"Ampliq";
// With kOldSwitches and kOldLighting, these are the sections ConFileToSettings reads when old_tool
// is set; otherwise every read uses kSection.
constexpr std::u16string_view kOldCurrents = u"Phase";
constexpr std::u16string_view kOldLighting = u"LEDS";
// A file without the serial-as-id key: the vendor function instead.
constexpr long long kNoSerialAsIdInFile = 2;

// One tooltip text per key; HintOf returns it.
struct Hint {
  std::u16string_view key;
  std::u16string_view text;
};
// HintOf searches this table linearly; a key absent here gets an empty text.
constexpr Hint kHints[] = {
    {u"HeartBeatInterval",
     u"Interval of inactivity (no OCPP exchanges) with central system after which the Charge Point should send a "
     u"Heartbeat."},
    {u"MeterValueSampleInterval",
     u"Interval between sampling of metering (or other) data, intended to be transmitted by MeterValues.\r\nFor "
     u"charging session data, samples are acquired and transmitted periodically at this interval from the start of "
     u"the charging transaction."},
    {u"ConnectionTimeOut",
     u"Interval *from beginning of status: 'Preparing' until incipient Transaction is automatically canceled,\r\ndue "
     u"to failure of EV driver to (correctly) insert the charging cable connector(s) into the appropriate socket(s)."},
    {u"DefaultChargingDelay", u"Delay between a transaction start and charging"},
    {u"AmountOfConnectors", u"The number of physical charging connectors of this Charge Point."},
    {u"ClockAllignMeterValues",
     u"Size (in seconds) of the clock-aligned data interval. This is the size (in seconds)\r\nof the set of evenly "
     u"spaced aggregation intervals per day, starting at 00:00:00 (midnight)."},
    {u"LightIntensity", u"Percentage of maximum intensity at which to illuminate Charge Point lighting"},
    {u"LedIdleState", u"The state for the ChargePoint lighting"},
    {u"LedIdleTimeOn", u"Time when the lightning ofr ChargePoint is on"},
    {u"LedIdleTimeOff", u"Time when the lightning ofr ChargePoint is off"},
    {kMinimumKey, u"The minimum allowed current per phase"},
    {kMaximumKey, u"The maximum allowed current per phase"},
    {u"ExternCurrentLoss", u"Current to set when current changes through RS485 times out"},
    {u"SmartChargePause", u"Circulate the pause while smart charging"},
    // No text came with this row; it says what the switch does.
    {u"SmartChargeRampUp", u"Raise the charging current step by step when smart charging resumes"},
    {u"CablePlugIn", u"Notify the backoffice after a cable is plugged in"},
    {u"ConnectorList", u"Send a notification of mounted connectors when listing changes"},
    {u"DebugValues", u"Send amqStatusNotification instead of OCPP metervalues"},
    {u"ExtraMeterValues", u"Send amqMeterValues instead of OCPP metervalues"},
    {u"GPSValues", u"Send a GPS notification"},
    {u"DebugPort", u"Set the external port to listen the simcom communication"},
    {u"SecurityLayer", u"Security layer"},
    {u"AuthorizeRemoteStart", u"Authorize for a remote start"},
    {u"AutoStart", u"Automatically start a transaction on cable plug in"},
    {kKeyTag, u"When automatically start when cable is plugged in, use this card ID."},
    {u"AutoStop", u"Automatically stop a transaction on cable plug out"},
    {u"AutoStopOffline", u"Automatically stop a transaction on cable plug out when offline"},
    {u"CarReconnectCharge", u"Continue charging after reconnecting the car during transaction"},
    {u"eLaadFunction", u"Use LED functionality according to e-Laad specifications"},
    {u"amqResumeAfterReset", u"If true the station will continue the transaction after a soft reset"},
    {kKeySerialAsConnId,
     u"To use connector serial numbers instead of ocpp numbering. This also enabled autoremoval if the connect is not "
     u"seen for more then 60 minutes"},
    {u"OfflineOnlyListed", u"Allow only users on the whitelist when offline"},
    {u"SkipAuthorize", u"Skip the authorization. Every card will be accepted"},
    {u"VirtualCardId", u"Use alternative card id\u2019s"},
    {u"UseBackend", u"Report back to the backoffice"},
};

// Decimal text of n, widened to UTF-16; e.g. -5 gives "-5".
std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

// A current as the edit holds it: digits with at most one '.', read with
// '.' as decimal separator; nullopt for anything else.
std::optional<double> CurrentValue(std::u16string_view text) {
  // Collects the accepted characters as ASCII for std::stod.
  std::string ascii;
  bool point = false, digit = false;
  for (char16_t c : text) {
    // Only the first point is taken; a second point falls to the last branch and rejects the text,
    // e.g. "1.2.3".
    if (c == u'.' && !point) point = true;
    else if (c >= u'0' && c <= u'9') digit = true;
    else return std::nullopt;
    // Every character pushed here is a digit or a point, so narrowing to char loses nothing.
    ascii.push_back(static_cast<char>(c));
  }
  // A text without digits, e.g. "" or ".", is not a current.
  if (!digit) return std::nullopt;
  // Reads ".5" as 0.5 and "6." as 6.0.
  return std::stod(ascii);
}

// Tenths of an ampere, rounded to the one decimal the edit shows (far
// beyond every ceiling where the text is too long for a number).
std::int32_t RoundedTenths(double amperes) {
  // Caps the product so a huge value still fits an int32 and lands above every ceiling, where
  // clamp brings it down.
  constexpr double kFar = 1e9;
  // Example: 6.46 A gives 64.6, rounded to 65 tenths.
  return static_cast<std::int32_t>(std::min(std::round(amperes * 10), kFar));
}

// A picker's time as the store keeps it: "hh:nn".
std::u16string TimeText(std::pair<int, int> t) {
  // Eight bytes hold "hh:nn" and the terminator for two-digit hours and minutes.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.first, t.second);
  // Example: {7, 5} becomes "07:05".
  return Widen(buf);
}

}  // namespace

// Linear search of kControls; nullptr for an unknown key, which Mark treats as unchanged and
// ControlValue rejects.
const ControlDef* FindControl(std::u16string_view key) {
  for (const ControlDef& c : kControls)
    if (c.key == key) return &c;
  return nullptr;
}

// Empty text for a key without a hint.
std::u16string_view HintOf(std::u16string_view key) {
  for (const Hint& h : kHints)
    if (h.key == key) return h.text;
  return {};
}

// Fills the controls from whatever fsetMemData already holds and sets the disabled controls;
// nothing shows as changed until settings_read is set.
ConfigKeysModel::ConfigKeysModel(ActionHost& host) : PageModel(host) {
  FillView();
  Enable();
}

// All station traffic of this page goes through the host's link.
TComKelvane& ConfigKeysModel::Link() const { return Host().StationLink(); }

// Null when the host has no connectors model; the callers here check before use.
connectors::ConnectorsModel* ConfigKeysModel::Connectors() const {
  return Host().FindModel<connectors::ConnectorsModel>();
}

// Empty text for a key the view does not hold.
std::u16string ConfigKeysModel::ShownValue(std::u16string_view key) const {
  const auto it = view_.value.find(key);
  return it == view_.value.end() ? std::u16string() : it->second;
}

// ---------------------------------------------------------------------------
// The controls

void ConfigKeysModel::SetValue(std::u16string_view key, std::u16string value) {
  // Stores the text as given; the controls call this on every change.
  view_.value[std::u16string(key)] = std::move(value);
  // A changed edit or combo box shows the changed colour or its normal one.
  view_.invalid.erase(std::u16string(key));
  // Mark compares against the stored settings, so typing back the stored value removes the changed
  // colour.
  Mark(key);
  // These two keys decide which controls Enable disables: the time pickers and the tag edit.
  if (key == u"LedIdleState" || key == u"AutoStart") Enable();
  // The connectors page shows its static buttons according to ConnectorList.
  if (key == u"ConnectorList") TellConnectors();
  // The follower model learns whether the backoffice switch is shown on.
  if (key == kKeyUseBackend) TellBackOffice();
  // One notification after all the bookkeeping, so the view redraws with consistent sets.
  Changed();
}

// Runs when an edit loses focus: checks or corrects its text per key; branches that replace the
// text return through SetValue, which notifies on its own.
void ConfigKeysModel::LeaveField(std::u16string_view key) {
  const std::u16string text = ShownValue(key);
  const std::u16string k(key);
  // Parsed once up front; the current branch does not use it and reads the text as a decimal
  // instead.
  const std::optional<long long> number = ParseInteger(text);
  if (key == u"LightIntensity") {
    // Example: "0", "101" or an empty text is marked invalid; "100" clears the mark.
    if (!number || *number < kLightIntensityMin || *number > kLightIntensityMax) view_.invalid.insert(k);
    else view_.invalid.erase(k);
  } else if (std::find(std::begin(kPlainIntegerEdits), std::end(kPlainIntegerEdits), key) !=
             std::end(kPlainIntegerEdits)) {
    // These intervals only have to parse as integers.
    if (!number) view_.invalid.insert(k);
    else view_.invalid.erase(k);
  } else if (key == u"AmountOfConnectors") {
    // An unparsable count is flagged; "0" or more than 20 is replaced rather than flagged.
    if (!number) view_.invalid.insert(k);
    else if (text == u"0" || *number > kMostConnectors) return SetValue(key, std::u16string(kConnectorsReplacement));
    else view_.invalid.erase(k);
  } else if (key == u"ClockAllignMeterValues") {
    // Example: "120" becomes "300" via SetValue.
    if (number && *number > 0 && *number < kShortestClockAligned) return SetValue(key, Decimal(kShortestClockAligned));
    if (number && *number > kLongestClockAligned) return SetValue(key, Decimal(kLongestClockAligned));
  } else if (key == kMinimumKey || key == kMaximumKey) {
    // The minimum is checked against the maximum and the other way round.
    const std::u16string_view other = key == kMinimumKey ? kMaximumKey : kMinimumKey;
    const std::optional<double> amperes = CurrentValue(text);
    // An unreadable current flags both edits, since the pair cannot be compared.
    if (!amperes) {
      view_.invalid.insert(std::u16string(kMinimumKey));
      view_.invalid.insert(std::u16string(kMaximumKey));
      Changed();
      return;
    }
    // The minimum and maximum edits have different ceilings.
    const std::int32_t ceiling = key == kMinimumKey ? kMinimumCeiling : kMaximumCeiling;
    // Example: "5" gives 50 tenths and is raised to 60; "40" in the minimum gives 400 and is
    // lowered to 320.
    const std::int32_t tenths = std::clamp(RoundedTenths(*amperes), kCurrentFloor, ceiling);
    // Written directly rather than through SetValue, so marking happens only in the loop below.
    view_.value[k] = CurrentText(tenths);
    const std::optional<double> otherAmperes = CurrentValue(ShownValue(other));
    // The edited side uses its clamped tenths, the other side its own rounded text; an unreadable
    // other side counts as 0.
    const std::int32_t minimum = key == kMinimumKey ? tenths : RoundedTenths(otherAmperes.value_or(0));
    const std::int32_t maximum = key == kMaximumKey ? tenths : RoundedTenths(otherAmperes.value_or(0));
    for (std::u16string_view both : {kMinimumKey, kMaximumKey}) {
      // Both edits are flagged only when the other side is readable and minimum is not below
      // maximum, e.g. 16.0 and 16.0; otherwise both are cleared and re-marked.
      if (otherAmperes && minimum >= maximum) {
        view_.invalid.insert(std::u16string(both));
      } else {
        view_.invalid.erase(std::u16string(both));
        Mark(both);
      }
    }
  }
  // Reached by every branch that neither returned through SetValue nor returned early.
  Changed();
}

// Filters one typed character against the text the edit already holds: returns the character to
// insert (possibly translated) or nullopt to drop it.
std::optional<char16_t> ConfigKeysModel::AcceptKey(std::u16string_view key, char16_t c, std::u16string_view text) {
  const bool digit = c >= u'0' && c <= u'9';
  if (key == kMinimumKey || key == kMaximumKey) {
    // A comma becomes a point, so either decimal separator can be typed.
    if (c == u',') c = u'.';
    if (digit) return c;
    // A point is accepted only while the text has none.
    if (c == u'.' && text.find(u'.') == std::u16string_view::npos) return c;
    return std::nullopt;
  }
  if (key == kKeyTag) {
    // Lowercase hex is turned to uppercase, e.g. 'b' becomes 'B'; anything outside 0-9 and A-F is
    // dropped.
    if (c >= u'a' && c <= u'f') return static_cast<char16_t>(c - u'a' + u'A');
    if (digit || (c >= u'A' && c <= u'F')) return c;
    return std::nullopt;
  }
  // Only digits go into the light intensity edit.
  if (key == u"LightIntensity") return digit ? std::optional<char16_t>(c) : std::nullopt;
  // Keys without a rule take any character.
  return c;
}

// Converts a text from outside the controls into the form the control stores, or nullopt when the
// control cannot show it.
std::optional<std::u16string> ConfigKeysModel::ControlValue(std::u16string_view key, std::u16string_view text) {
  const ControlDef* def = FindControl(key);
  if (def == nullptr) return std::nullopt;
  switch (def->kind) {
    case Control::Combo: {
      // An item's text matches case by SameText and yields its index, e.g. the second item gives
      // "1".
      for (std::size_t i = 0; i < def->items.size(); ++i)
        if (SameText(def->items[i], text)) return Decimal(static_cast<long long>(i));
      // Otherwise the text may be an item index made only of digits; e.g. with three items "2" is
      // taken, "3" and "-1" are not.
      const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
      const std::optional<long long> index = digits ? ParseInteger(text) : std::nullopt;
      if (index && *index < static_cast<long long>(def->items.size())) return Decimal(*index);
      return std::nullopt;
    }
    case Control::Picker: {
      const auto t = ParseTime(text);
      // Longer texts are refused even if ParseTime reads them, since the picker shows only hours
      // and minutes.
      if (!t || text.size() > 5) return std::nullopt;  // the picker shows hours and minutes
      // Stored in the picker's two-digit form, e.g. a parsed 7:05 becomes "07:05".
      return TimeText(*t);
    }
    case Control::Edit: {
      // Each character goes through AcceptKey against the text built so far, so the typing rules
      // apply, e.g. "6,5" becomes "6.5" and "6.5.1" is refused.
      std::u16string typed;
      for (char16_t c : text) {
        const std::optional<char16_t> taken = AcceptKey(key, c, typed);
        if (!taken) return std::nullopt;
        typed.push_back(*taken);
      }
      // The length limits the edits enforce are checked after filtering.
      if (key == u"LightIntensity" && typed.size() > kLightIntensityDigits) return std::nullopt;
      if (key == kKeyTag && typed.size() > kTagEditChars) return std::nullopt;
      return typed;
    }
  }
  return std::nullopt;
}

void ConfigKeysModel::SetVersion(int swVersion) {
  // Firmware below the first settings series disables the series controls in Enable.
  olderThanSettings_ = swVersion < gen::kFirstB;
  // Markers are rebuilt from the rules, so markers from a previous version do not linger.
  view_.markers.clear();
  for (const MarkerRule& r : kMarkerRules)
    if (Shows(r, swVersion)) view_.markers.insert(std::u16string(r.key));
  // The numbering rows follow the resume-after-reset marker: shown marker means the vendor
  // function caption.
  view_.numberingCaption = view_.markers.contains(kNumberingFollows) ? kCaptionAmqFunction : kCaptionSerialAsConnId;
  // Enable must run after olderThanSettings_ is updated.
  Enable();
  Changed();
}

// Rebuilds the disabled set from scratch, so a control re-enables as soon as its condition no
// longer holds.
void ConfigKeysModel::Enable() {
  view_.disabled.clear();
  if (olderThanSettings_)
    for (std::u16string_view key : kSeriesControls) view_.disabled.insert(std::u16string(key));
  // An unreadable state compares unequal to 2 and also disables the pickers.
  if (ParseInteger(ShownValue(u"LedIdleState")) != kLedStateTime)
    for (std::u16string_view key : kTimePickers) view_.disabled.insert(std::u16string(key));
  // The tag edit is usable only while AutoStart is on.
  if (!AutoStartOn()) view_.disabled.insert(std::u16string(kKeyTag));
}

// Puts a key in or out of view_.changed by comparing its shown text with fsetMemData.
void ConfigKeysModel::Mark(std::u16string_view key) {
  const ControlDef* def = FindControl(key);
  const std::u16string k(key);
  // Pickers, unknown keys and every key before settings have been read never show as changed.
  if (def == nullptr || def->kind == Control::Picker || !settings_read) {
    view_.changed.erase(k);
    return;
  }
  const std::u16string shown = ShownValue(key);
  bool differs;
  if (def->kind == Control::Combo) {
    // A combo compares its index with the stored integer, defaulting to the control's
    // missingIndex; unreadable text always differs.
    differs = ParseInteger(shown) != fsetMemData.ReadInteger(kSection, key, def->missingIndex);
  } else if (IsTextKey(key)) {
    // Text keys compare literally with the stored text or their shown default.
    differs = shown != fsetMemData.ReadString(kSection, key, DisplayDefault(key));
  } else {
    // Integers compare as decimal text, so "007" shown against a stored 7 counts as changed.
    const long long stored = fsetMemData.ReadInteger(kSection, key, ParseInteger(DisplayDefault(key)).value_or(0));
    differs = shown != Decimal(stored);
  }
  if (differs) view_.changed.insert(k);
  else view_.changed.erase(k);
}

// Drops every invalid flag and re-marks each control against the store.
void ConfigKeysModel::MarkAll() {
  view_.invalid.clear();
  for (const ControlDef& c : kControls) Mark(c.key);
}

void ConfigKeysModel::TellConnectors() {
  // Tells the connectors page whether ConnectorList is exactly 1.
  if (auto* c = Connectors()) c->change_static_buttons(ConnectorListOn());
}

void ConfigKeysModel::TellBackOffice() {
  // Any nonzero parsed value counts as on; unreadable text counts as off.
  if (auto* f = Host().FindModel<UseBackendFollower>())
    f->UseBackendShown(ParseInteger(ShownValue(kKeyUseBackend)).value_or(0) != 0);
}

// Used for keys whose check lies outside this model; notifies at once.
void ConfigKeysModel::MarkInvalid(std::u16string_view key) {
  view_.invalid.insert(std::u16string(key));
  Changed();
}

// ---------------------------------------------------------------------------
// The page contract

bool ConfigKeysModel::ReadSettings(StationData& settingsData, int swVersion) {
  // Reads the raw settings over the link into settingsData.
  return configkeys::ReadSettings(Link(), settingsData, swVersion);
}

std::u16string ConfigKeysModel::MemDataFromStation(const StationData& data, int swVersion) {
  // Records in the connectors store that settings were read, before decoding.
  if (auto* c = Connectors()) c->MemData().WriteBool(connectors::Section(0), connectors::kKeySettingsReadPoint, true);
  // Decodes into fsetMemData; a non-empty error means the decode failed.
  std::u16string error = configkeys::MemDataFromStation(data, swVersion, fsetMemData);
  view_.numberingCaption = NumberingCaption(swVersion);
  // Only a successful decode lets Mark start colouring changed controls.
  if (error.empty()) settings_read = true;
  return error;
}

// The caption follows the version; the returned lines or error come from the store alone.
Encoded ConfigKeysModel::MemDataToStation(int swVersion) {
  view_.numberingCaption = NumberingCaption(swVersion);
  return configkeys::MemDataToStation(fsetMemData);
}

bool ConfigKeysModel::ProgramSettings(const StationData& settingsData, int swVersion) {
  return configkeys::ProgramSettings(Link(), settingsData, swVersion);
}

bool ConfigKeysModel::VerifySettings(const StationData& settingsData, int swVersion) {
  // The colours are reset whether or not verification succeeded.
  const bool equal = configkeys::VerifySettings(Link(), settingsData, swVersion);
  ResetColor();
  return equal;
}

// Sets up the link's progress reporting for the coming settings transfer.
void ConfigKeysModel::progressbarSettings(bool readwrite, bool readsettings, int swVersion) {
  configkeys::progressbarSettings(Link(), readwrite, readsettings, swVersion);
}

// Checks every control before writing any; returns false after the error dialog when one is
// invalid, so fsetMemData stays untouched.
bool ConfigKeysModel::MemDataFromUI(int swVersion) {
  view_.invalid.clear();
  // An unreadable current counts as 0, which flags it; e.g. minimum 16.0 with maximum 10.0 flags
  // both.
  const std::int32_t minimum = CurrentTenths(ShownValue(kMinimumKey)).value_or(0);
  const std::int32_t maximum = CurrentTenths(ShownValue(kMaximumKey)).value_or(0);
  if (minimum == 0 || minimum >= maximum) view_.invalid.insert(std::u16string(kMinimumKey));
  if (maximum == 0 || minimum >= maximum) view_.invalid.insert(std::u16string(kMaximumKey));
  for (std::u16string_view key : kTimePickers)
    if (!ParseTime(ShownValue(key))) view_.invalid.insert(std::u16string(key));
  // Lighting by time that switches on and off at the same moment is off.
  if (ShownValue(u"LedIdleTimeOn") == ShownValue(u"LedIdleTimeOff") &&
      ParseInteger(ShownValue(u"LedIdleState")) == kLedStateTime)
    view_.value[u"LedIdleState"] = Decimal(kLedStateOff);
  // Each stored integer must parse, which the writes below dereference.
  for (std::u16string_view key : kStoredIntegers)
    if (!ParseInteger(ShownValue(key))) view_.invalid.insert(std::u16string(key));
  // The light intensity edit shows a percentage outside its range as
  // invalid when left; it is not programmed either.
  const std::optional<long long> light = ParseInteger(ShownValue(u"LightIntensity"));
  // Parses as a number but outside 1..100.
  if (light && (*light < kLightIntensityMin || *light > kLightIntensityMax)) view_.invalid.insert(u"LightIntensity");
  // With AutoStart on, a tag under 8 characters is flagged on firmware that has the tag setting
  // and is otherwise cleared before storing.
  if (AutoStartOn() && ShownValue(kKeyTag).size() < kTagMinChars) {
    if (gen::InAny(gen::kSettingsTagIdAutoStart, swVersion)) view_.invalid.insert(std::u16string(kKeyTag));
    else view_.value[std::u16string(kKeyTag)].clear();
  }
  // LedIdleState may have been switched off above, which disables the pickers.
  Enable();
  if (!view_.invalid.empty()) {
    Changed();
    Host().ContractDialog(platform::DialogKind::Error, kInvalidMessage);
    return false;
  }
  // Reached only when every check passed, so each dereference has a value.
  for (std::u16string_view key : kStoredIntegers) fsetMemData.WriteInteger(kSection, key, *ParseInteger(ShownValue(key)));
  for (std::u16string_view key : kStoredTexts) fsetMemData.WriteString(kSection, key, ShownValue(key));
  // Re-marking after the write clears the changed colour of the stored keys.
  for (std::u16string_view key : kStoredIntegers) Mark(key);
  for (std::u16string_view key : kStoredTexts) Mark(key);
  Changed();
  return true;
}

// Refreshes the whole page from fsetMemData; the order matters because Enable and MarkAll read the
// values FillView sets.
void ConfigKeysModel::MemDataToUI() {
  // Copies the connectors store's settings-read flag into the first connector-list item.
  if (auto* c = Connectors())
    c->ConList().Items(0).ConSettingsReadPoint =
        c->MemData().ReadBool(connectors::Section(0), connectors::kKeySettingsReadPoint, false);
  FillView();
  Enable();
  MarkAll();
  TellConnectors();
  TellBackOffice();
  Changed();
}

// Writes each key's shown text from fsetMemData, falling back to its display default.
void ConfigKeysModel::FillView() {
  for (const ShownDefault& d : kShownDefaults) {
    // Creates the entry when the key is not yet in the view.
    std::u16string& shown = view_.value[std::u16string(d.key)];
    if (IsTextKey(d.key)) {
      shown = fsetMemData.ReadString(kSection, d.key, d.value);
      continue;
    }
    // Dereferences the parsed default, so each integer key's default must be digits.
    const long long v = fsetMemData.ReadInteger(kSection, d.key, *ParseInteger(d.value));
    // Example: a stored -1 shows as "900"; other keys show the stored number as is.
    shown = d.key == u"HeartBeatInterval" && v < 0 ? std::u16string(kHeartBeatShownWhenNegative) : Decimal(v);
  }
  // Firmware without the serial-as-id switch shows its vendor function in
  // the same rows.
  const bool hasSerialAsId = fsetMemData.ValueExists(kSection, kKeySerialAsConnId);
  // Firmware lacking the serial-as-id key shows the vendor function's stored value in the same
  // rows, both defaulting to 1.
  view_.value[std::u16string(kKeySerialAsConnId)] =
      Decimal(hasSerialAsId ? fsetMemData.ReadInteger(kSection, kKeySerialAsConnId, 1)
                            : fsetMemData.ReadInteger(kSection, kKeyAmqFunction, 1));
  // The caption tells which of the two values is shown.
  view_.numberingCaption = hasSerialAsId ? kCaptionSerialAsConnId : kCaptionAmqFunction;
}

// Clears both colour sets regardless of the values.
void ConfigKeysModel::ResetColor() {
  view_.invalid.clear();
  view_.changed.clear();
  Changed();
}

// Fills the controls from a configuration file without writing fsetMemData; MarkAll then shows
// what differs from the store.
void ConfigKeysModel::ConFileToSettings(const IniStore& configFile, bool old_tool) {
  const std::u16string_view switches = old_tool ? kOldSwitches : kSection;
  const std::u16string_view currents = old_tool ? kOldCurrents : kSection;
  const std::u16string_view lighting = old_tool ? kOldLighting : kSection;
  // Writes the view directly, with no per-key marking or notification.
  auto set = [this](std::u16string_view key, std::u16string value) { view_.value[std::u16string(key)] = std::move(value); };
  // A combo box shows one of its items: a switch any value but 0 as Yes,
  // a state outside its items as the display default.
  auto yesNo = [&](std::u16string_view section, std::u16string_view key, long long def) {
    set(key, Decimal(configFile.ReadInteger(section, key, def) != 0 ? 1 : 0));
  };
  // Example: LedIdleState 5 with three items is out of range and shows the display default.
  auto item = [&](std::u16string_view section, std::u16string_view key, long long def, long long count) {
    const long long v = configFile.ReadInteger(section, key, def);
    set(key, v >= 0 && v < count ? Decimal(v) : std::u16string(DisplayDefault(key)));
  };

  // The serial-as-id key is read with a default that is not a switch value.
  const long long serialAsId = configFile.ReadInteger(switches, kKeySerialAsConnId, kNoSerialAsIdInFile);
  // Missing key: the vendor function is read as a yes/no and copied into the serial-as-id rows.
  if (serialAsId == kNoSerialAsIdInFile) {
    view_.numberingCaption = kCaptionAmqFunction;
    yesNo(switches, kKeyAmqFunction, 1);
    set(kKeySerialAsConnId, ShownValue(kKeyAmqFunction));
  } else {
    // Present key: any nonzero value shows as Yes.
    view_.numberingCaption = kCaptionSerialAsConnId;
    set(kKeySerialAsConnId, Decimal(serialAsId != 0 ? 1 : 0));
  }

  set(kMinimumKey, configFile.ReadString(currents, kMinimumKey, u"6.0"));
  set(kMaximumKey, configFile.ReadString(currents, kMaximumKey, u"35.0"));
  set(u"LightIntensity", configFile.ReadString(lighting, u"LightIntensity", u"50"));
  // The state comes from the lighting section, defaulting to 2.
  item(lighting, u"LedIdleState", 2, std::size(kLedStateItems));
  // A time the picker cannot show (or none) shows midnight.
  for (std::u16string_view key : kTimePickers) {
    // Missing or unreadable time falls back to 00:00.
    const auto t = ParseTime(configFile.ReadString(lighting, key));
    set(key, TimeText(t.value_or(std::pair<int, int>{0, 0})));
  }
  // The current lost over RS485 sits with the currents in older files.
  item(currents, u"ExternCurrentLoss", 0, std::size(kCurrentLossItems));
  // Switches not in the file take these defaults: off for AutoStart and ConnectorList, on for the
  // rest.
  yesNo(switches, u"AutoStart", 0);
  yesNo(switches, u"ConnectorList", 0);
  yesNo(switches, u"SmartChargePause", 1);
  yesNo(switches, u"SmartChargeRampUp", 1);
  yesNo(switches, u"UseBackend", 1);
  set(kKeyTag, configFile.ReadString(switches, kKeyTag));

  // Same follow-up as MemDataToUI, after the view holds the file's values.
  Enable();
  MarkAll();
  TellConnectors();
  TellBackOffice();
  Changed();
}

// The light intensity as shown, without parsing.
std::u16string ConfigKeysModel::LightIntensityText() const { return ShownValue(u"LightIntensity"); }

// Any nonzero value switches AutoStart on.
bool ConfigKeysModel::AutoStartOn() const { return ParseInteger(ShownValue(u"AutoStart")).value_or(0) != 0; }

// Only exactly 1 counts as on here.
bool ConfigKeysModel::ConnectorListOn() const { return ParseInteger(ShownValue(u"ConnectorList")).value_or(0) == 1; }

// ---------------------------------------------------------------------------
// The page's actions

std::filesystem::path ConfigKeysModel::DefaultFile() const {
  // A set path wins; otherwise the default file in the program folder.
  if (!defaultFile_.empty()) return defaultFile_;
  return platform::ProgramFolder() / std::filesystem::path(std::u16string(kDefaultFileName));
}

// Reloads the page's section from the default file; a failed load leaves fsetMemData as it was and
// the controls are refreshed anyway.
void ConfigKeysModel::Default(InfoLabel* label) {
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
  // LoadDefaultSection gets the messages for a missing file and an illegal section.
  if (std::optional<IniStore> part = LoadDefaultSection(Host(), DefaultFile(), kSection, kDefaultMissing, kDefaultIllegal))
    fsetMemData = std::move(*part);
  MemDataToUI();
}

// One programming run for this page: confirm, validate, write settings and boxes, verify, restart.
void ConfigKeysModel::ProgramPage(InfoLabel* label, platform::ProgressBar* bar) {
  const connectors::ConnectorsModel* conModel = Connectors();
  // Without a connectors model the table is taken to hold kCount entries.
  const int n = conModel != nullptr ? conModel->GetConListCount() : connectors::TConList::kCount;
  RunAction(Host(), label, bar, &kProgramTexts, [&](Action& a) {
    // Steps: one after reading the version, one after validation, n-1 per box loop, one after
    // restart; e.g. n = 4 gives 3 + 3 + 3 = 9 = 2 * 4 + 1.
    a.StartBar(2 * n + 1);
    a.QueryVersion();
    const int version = a.swVersion;
    const connectors::ClassLayout& layout = connectors::LayoutFor(version);
    const Area table = layout.TableArea();
    progressbarSettings(false, false, version);
    progressbarSettings(true, false, version);
    // Prepares the progress reporting for reading the connector table.
    Link().ProgressEEPROMLength(version, table.address, table.length, true);
    a.Step();

    // The low-minimum question comes before any station read or write, so declining changes
    // nothing.
    ConfirmProgram(a);
    const std::string tableHex = Link().ReadEEPROM(kChargePoint, version, table.address, table.length);
    // An empty read aborts without text of its own.
    if (tableHex.empty()) Action::Abort();  // the link has said why
    // Stores the controls into fsetMemData and refuses what the station cannot take.
    Validate(a);
    a.Step();

    Encoded encoded = MemDataToStation(version);
    if (!encoded.error.empty()) a.Fail(encoded.error);
    const StationData data = std::move(encoded.lines);
    if (!ProgramSettings(data, version)) a.Fail(kProgramChargePointFailed);
    // The bar is detached while boxes are written and attached again before the settings check.
    Link().ComProgressBar(nullptr);

    // Every box of the connector table takes the ChargeBox part.  A box the
    // adapter cannot send it to (the memory form sends nothing) has nothing
    // to verify: it is said in the communication history.
    struct Box {
      int slot;
      int version;
    };
    std::vector<Box> written;
    const std::string_view boxText = data[kConTextLine];
    // Slot 0 is skipped; slots start at 1.
    for (int i = 1; i < n; ++i) {
      const std::string_view entry = connectors::EntryOf(tableHex, layout, i);
      if (connectors::SlotInUse(entry, layout)) {
        const int boxVersion = connectors::EntryVersion(entry, layout);
        // A failed write aborts the run before any verification or restart.
        if (!Link().WriteConConfig(i, boxText, connectors::kConfigKeysRequest, boxVersion)) Action::Abort();
        // Only boxes the adapter really writes are remembered for verification.
        if (connectors::WritesConConfig(Link(), boxVersion)) {
          written.push_back({i, boxVersion});
        } else {
          Link().Transport().AddToHistory(u"ChargeBox " + Decimal(i) +
                                          u": this adapter does not carry the ChargeBox configuration; the box "
                                          u"was not written and is not verified.");
        }
      }
      a.Step();
    }

    std::u16string error;
    a.Say(kVerifyText);
    for (int i = 1; i < n; ++i) {
      // Slots not written, or not in use, are not verified.
      const auto box = std::find_if(written.begin(), written.end(), [i](const Box& b) { return b.slot == i; });
      if (box != written.end() &&
          !connectors::VerifyConConfig(Link(), i, boxText, connectors::kConfigKeysRequest, box->version))
        error = kVerifyBoxFailed;  // the other boxes are still checked
      a.Step();
    }
    Link().ComProgressBar(a.Bar());
    // A settings failure replaces a box failure as the message.
    if (!VerifySettings(data, version)) error = kVerifySettingsFailed;

    // The station restarts even when a check failed.
    RestartSequence(Link(), nullptr);
    a.Step();
    // A failed verification ends as failed, after the restart.
    if (!error.empty()) {
      // Setting errorText rather than failing lets the restart above happen first.
      a.errorText = error;
      return;
    }
    // Reached only when every check passed.
    a.Complete();
  });
}

// ---------------------------------------------------------------------------
// The part in Read and Program Kelvane

void ConfigKeysModel::Announce(Action& a, bool readwrite, bool readsettings) {
  // Announces the transfer to the link's progress reporting.
  progressbarSettings(readwrite, readsettings, a.swVersion);
}

// Runs in the combined read action; a failed read ends it with kReadSettingsFailed.
void ConfigKeysModel::Read(Action& a, StationData& data) {
  // Older firmware has no settings to read; otherwise the link has said
  // which frame failed, and the footer says what could not be read.
  if (!ReadSettings(data, a.swVersion)) a.Fail(kReadSettingsFailed);
}

// A decode error ends the action with that error's text.
void ConfigKeysModel::Decode(Action& a, const StationData& data) {
  const std::u16string error = MemDataFromStation(data, a.swVersion);
  if (!error.empty()) a.Fail(error);
}

// The dialog from MemDataFromUI already told the user, so the run aborts without a further
// message.
void ConfigKeysModel::Validate(Action& a) {
  if (!MemDataFromUI(a.swVersion)) Action::Abort();
  // What the station cannot take is refused here, before any page writes.
  const Encoded encoded = configkeys::MemDataToStation(fsetMemData);
  if (!encoded.error.empty()) a.Fail(encoded.error);
}

void ConfigKeysModel::ConfirmProgram(Action& a) {
  const auto minimum = CurrentTenths(ShownValue(kMinimumKey));
  // An unreadable minimum does not ask; MemDataFromUI flags it later.
  if (a.swVersion >= gen::kMinimumCurrentQuestionBelow || !minimum || *minimum >= kLowestCurrentWithoutQuestion) return;
  if (Host().ContractDialog(platform::DialogKind::Warning, kMinimumCurrentQuestion, platform::DialogButtons::YesNo) !=
      platform::DialogResult::Yes)
    Action::Abort();
}

// Encodes fsetMemData into data, then programs it; either failure ends the action.
void ConfigKeysModel::Program(Action& a, StationData& data) {
  Encoded encoded = MemDataToStation(a.swVersion);
  if (!encoded.error.empty()) a.Fail(encoded.error);
  data = std::move(encoded.lines);
  if (!ProgramSettings(data, a.swVersion)) a.Fail(kProgramSettingsFailed);
}

// A mismatch ends the action with kVerifySettingsFailed.
void ConfigKeysModel::Verify(Action& a, const StationData& data) {
  if (!VerifySettings(data, a.swVersion)) a.Fail(kVerifySettingsFailed);
}

// Values first, then the version, so SetVersion's Enable and markers see the filled view.
void ConfigKeysModel::Show(int swVersion) {
  MemDataToUI();
  SetVersion(swVersion);
}

// The registry creates one model per host through this factory.
void RegisterModel(ModelRegistry& registry) {
  registry.Add([](ActionHost& host) { return std::make_unique<ConfigKeysModel>(host); });
}

}  // namespace kelvane::configkeys
