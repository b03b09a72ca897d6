// The connector list: the in-memory model of one installation's 21
// connector positions, and the name tables that give its index fields their
// meaning.
//
// Item 0 stands for the ChargePoint (its firmware version and the
// station-wide connector settings); item n (1 to 20) for the ChargeBox that
// has, or is to get, unit address n.  The position of an item is therefore
// the unit address its ChargeBox gets when the list is programmed.
//
// The name tables are stored in configuration files and shown in the
// connector grid: their texts and their order (the index) never change.
// Worked example: an item with ConRelay 3 and ConPhase 2 is stored as
// "Relay32A=32A" and "PhaseConnected=L3".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::connectors {

// ---- Name tables -------------------------------------------------------------

inline constexpr std::u16string_view RelayNames[] = {u"16A", u"16/32A", u"20A", u"32A", u"64A"};
inline constexpr std::u16string_view CCIDNames[] = {u"No CCID", u"CCID V1", u"CCID V2", u"CCID V2 Trip EU",
                                                    u"CCID V2 Trip UL"};
inline constexpr std::u16string_view PhaseNames[] = {u"L1", u"L2", u"L3"};
inline constexpr std::u16string_view RFTypeNames[] = {u"None", u"ORSA", u"Kestrada", u"UMRA"};
inline constexpr std::u16string_view InputNames[] = {u"Not Connected",    u"Start Button",
                                                     u"Tilt Sensor",      u"Fuse Monitoring",
                                                     u"Power Relay Monitoring", u"Temperature Sensor",
                                                     u"Schuko Socket"};
inline constexpr std::u16string_view MeterNames[] = {u"PULS", u"DIG"};

using NameTable = std::span<const std::u16string_view>;

// The index of an entry equal to text (exactly, as the grid and the files
// hold them), or -1 when the table has none.
int IndexOfName(NameTable table, std::u16string_view text);
// The entry at index; an index outside the table gives the first entry, so
// that a bad value never reads past the table.
std::u16string_view NameAt(NameTable table, long long index);
// True when index names an entry of the table.
bool InTable(NameTable table, long long index);

// ---- TConItem ------------------------------------------------------------------

// One connector position.  Plain data: every field is read and written
// directly, without checks.
// A new item holds the values Clear sets, and 0 in the fields it leaves.
struct TConItem {
  // The values a new or removed position has (the initialisers below).
  // ConTimeOut and ConTeller are left as they are.
  void Clear();

  std::int32_t ConNumber = 0;        // position counter, set by Clear only
  std::uint32_t ConSerial = 0;       // decimal digits as hex nibbles; 0 empty; 1 added, box not known yet
  std::int32_t ConVersion = 0;       // firmware of the unit; 0 unknown
  std::int32_t ConTimeOut = 0;       // kept in the layout; nothing sets it
  std::int32_t ConTeller = 0;        // the counter of the unit's connector table entry
  std::int32_t ConPhase = 0;         // PhaseNames
  std::int32_t ConMeterAddress = 1;  // MeterNames: 0 pulse meter, 1 digital meter at address 1
  std::int32_t ConRelay = 0;         // RelayNames
  bool ConCableLock = true;
  bool ConProtectRelay = false;
  std::int32_t ConRFCommunicatie = 0;  // RFTypeNames; 0 no RF communication
  std::uint32_t ConrfSerial = 0;       // serial of the RF partner unit
  std::int32_t ConrfType = 0;          // RFTypeNames
  std::int32_t ConCCID = 0;            // CCIDNames (residual-current device)
  std::int32_t ConInput1 = 0;          // InputNames
  std::int32_t ConInput2 = 0;          // InputNames
  std::int32_t ConCurrentAC = 0;       // trip currents of the residual-current device
  std::int32_t ConCurrentDC = 0;
  std::int32_t ConPulsenKWH = 1000;    // meter pulses per kWh
  std::int32_t ConConnectTimeOut = 0;
  std::int32_t ConStatusBInterval = 0;
  std::int32_t ConMeterValueSamp = 0;
  std::int32_t ConLightIntensity = 0;
  std::int32_t ConDefChargeDelay = 0;
  bool ConCarReconnect = false;
  bool ConELaadFunction = false;
  bool ConVirtualCardID = false;
  bool ConAuthorizeRemoteStart = false;
  bool ConAutoStart = false;
  bool ConAutoStop = false;
  bool ConSettingsReadPoint = false;  // the station-wide settings were read (or loaded) for this item
  bool ConSmartChargePause = true;
  bool ConUseBackend = true;
  bool ConCablePlugIn = false;
  std::int32_t ConCCIDchecksum = 0;
  std::int32_t ConCCIDversion = 0;
  bool ConServicePort = false;
};

// ---- TConList ------------------------------------------------------------------

// Serials of a position: empty, and added by the user before its ChargeBox
// is known.
inline constexpr std::uint32_t kEmptySerial = 0;
inline constexpr std::uint32_t kUnknownBoxSerial = 1;
// The largest serial shown and stored with 7 digits; larger ones take 8.
inline constexpr std::uint32_t kSevenDigitSerialMax = 0x9999999;

// Exactly 21 items, for the life of the list: item 0 the ChargePoint, item
// n unit address n.  "Removing" a position clears its item.
class TConList {
 public:
  static constexpr int kCount = 21;

  // The item at index; an index outside 0-20 throws std::out_of_range.
  TConItem& Items(int index);
  const TConItem& Items(int index) const;
  // Replaces the item at index (same range rule).
  void SetItems(int index, const TConItem& item);
  int Count() const { return kCount; }

 private:
  std::array<TConItem, kCount> items_{};
};

}  // namespace kelvane::connectors
