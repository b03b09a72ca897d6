// The Connectors page without its widgets: the connector list (what the
// grid shows), the store (MemData) with its "Connector<n>" and
// "rfConnector<n>" sections, and the page's part in Read and Program
// Kelvane.  The form (formconnectors.*) shows it; the command line reads
// it directly.
#pragma once

#include <string>
#include <string_view>

#include "core/inistore.h"
#include "pages/connectors/connectorsrecord.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"

namespace kelvane::connectors {

// What the Connectors page takes from the Configuration Keys page when it
// stores its list: the light intensity as that page shows it, and its auto
// start.  The Configuration Keys model provides it; without one the
// ChargePoint item's own values are taken.
class StationSettingsSource {
 public:
  virtual ~StationSettingsSource() = default;
  virtual std::u16string LightIntensityText() const = 0;
  virtual bool AutoStartOn() const = 0;
};

class ConnectorsModel : public PageModel, public StationPart {
 public:
  explicit ConnectorsModel(ActionHost& host) : PageModel(host) {}

  // Its part in Read and Program Kelvane: read and programmed after the
  // other pages, one step per connector entry; decoded first, because the
  // other pages read the list; verified and shown after the settings.
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {3, 0, 3, 2, 2}; }
  int InnerSteps() const override { return GetConListCount(); }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int) override { MemDataToUI(); }

  // The page contract (connectorsroutines.h and connectorsrecord.h say
  // what each does).
  int GetConListCount() const { return fconList.Count(); }
  bool Readconnector(StationData& connectorData, int swVersion, int connID);
  // Decodes into the store and the counters of the list; values outside
  // their name tables go to the communication history.  Sets connector_read.
  void MemDataFromStation(const StationData& data, int version);
  Encoded MemDataToStation(int swVersion) const;
  bool Programconnector(const StationData& connectorData, int swVersion, int connID);
  bool VerifyStation(const StationData& connectorData, int sendRequest, int swVersion);
  bool VerifyConConfig(int ConIndex, std::string_view connectorData, int sendRequest, int swVersion);
  void Progressbarconnector(bool readwrite, bool readsettings, int swVersion);
  // The list into the store, with the Configuration Keys page's light
  // intensity and auto start.  A relay a box up to version 280 cannot have
  // asks to store 16/32A instead (loadfile: not asked); No ends with false.
  bool MemDataFromUI(bool loadfile);
  // The store into the list.
  void MemDataToUI();

  TConList& ConList() { return fconList; }
  const TConList& ConList() const { return fconList; }
  IniStore& MemData() { return fconMemData; }
  const IniStore& MemData() const { return fconMemData; }
  bool ConnectorRead() const { return connector_read; }

 private:
  TComKelvane& Link() const;

  TConList fconList;
  IniStore fconMemData;
  bool connector_read = false;
};

// The pauses of Read and Program Kelvane after each connector entry, ms.
inline constexpr int kReadEntryPauseMs = 50;
inline constexpr int kProgramEntryPauseMs = 100;

inline constexpr std::u16string_view kRelayQuestion =
    u"The selected relay is not available in\r\nthe current version of the ChargeBox.\r\n"
    u"\r\nDo you want to set the relay to 16A/32A?";

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::connectors
