// The Network page without its widgets: the store (MemData, section
// "Network"), what the page's edits, tick boxes and combo boxes show, their
// colours, the network presets and their file, the page's Program and
// Default, and its part in Read and Program Kelvane.  The form
// (formnetwork.*) shows it; the command line sets its fields directly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/inistore.h"
#include "pages/flow/pagemodel.h"
#include "pages/flow/stationpart.h"
#include "pages/network/presetrecord.h"
#include "pages/network/networkrecord.h"

namespace kelvane::network {

// The texts of the page.
inline constexpr std::u16string_view kAddNetworkItem = u"add a network";
inline constexpr std::u16string_view kSelectNetworkText = u"select a network";
inline constexpr std::u16string_view kInvalidMessage =
    u"Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.";
inline constexpr std::u16string_view kLoadNetworkTitle = u"Load network file";
inline constexpr std::u16string_view kNetworkFileFilter = u"Ampliq Network file (*.dat)|*.dat";
inline constexpr std::u16string_view kNetworkFileSection = u"network_file_dir";

class NetworkModel : public PageModel, public StationPart {
 public:
  explicit NetworkModel(ActionHost& host) : PageModel(host) {}

  // The page's edits, top to bottom.
  enum Field { kNameField, kApnNameField, kApnUserField, kApnPassField, kPortField, kUrlField, kFieldCount };
  // The "Adjustable" tick boxes of user and password.
  enum Tick { kUserTick, kPassTick, kTickCount };
  // How a control is coloured: its normal colour (an edit the window
  // colour, a combo box white), changed from what the station holds, or
  // invalid.
  enum class Mark { Normal, Changed, Invalid };

  // What the page shows.
  struct View {
    std::vector<std::u16string> networks;  // the presets' names, then "add a network"
    int network = -1;                      // selected item; -1: none ("select a network")
    // Remove is enabled only when there is a preset; the page sets it when
    // the list is rebuilt (listVersion counts that), and the action lock's
    // release enables it like every button.
    bool removeEnabled = false;
    int listVersion = 0;
    std::u16string text[kFieldCount];
    bool adjustable[kTickCount] = {};
    int ocpp = -1;                         // selected OCPP version; -1: none (empty text)
    Mark mark[kFieldCount] = {};
    Mark ocppMark = Mark::Normal;
  };
  const View& Shown() const { return view_; }

  // ---- The controls, as the user (or the command line) works them -------
  // An edit's text changed: every edit and the OCPP combo box are marked
  // anew.
  void SetText(Field field, std::u16string text);
  // The user leaves the name, APN name, port or URL edit: a character above
  // 127 makes it invalid; otherwise it shows its normal colour unless it
  // is marked changed.
  void LeaveField(Field field);
  void SetAdjustable(Tick tick, bool on);
  void SelectOcpp(int index);
  // The user picks an item of the network list (LoadNetworkInfo): the
  // fields take the preset's values ("add a network": empty ones).
  void SelectNetwork(int index);
  // The item with this exact text; false when there is none.
  bool SelectNetworkByName(std::u16string_view name);

  // ---- The page's buttons --------------------------------------------------
  // Each hides the page's label (the form hides the main window's), and
  // says on it - and in the communication history - what went wrong with
  // the preset file, if anything.
  void New(InfoLabel* label);
  void Add(InfoLabel* label);
  void Adjust(InfoLabel* label);
  void Remove(InfoLabel* label);
  void Clear(InfoLabel* label);
  // "...": another preset file, chosen in a file dialog.
  void Browse(InfoLabel* label);
  void Default(InfoLabel* label);
  // Program: check, write, verify and restart, on the page's label and bar.
  void ProgramPage(InfoLabel* label, platform::ProgressBar* bar);

  // ---- The preset file -----------------------------------------------------
  // Loads the file the settings name (created empty when missing) and
  // rebuilds the list.  A file that fails its check is set aside as
  // <name>.bad and said once on the label and in the history.
  void LoadNetworkFile(InfoLabel* label);
  // The same for a file of the caller's choosing; the settings keep theirs.
  void LoadNetworkFile(InfoLabel* label, const std::filesystem::path& file);
  const std::filesystem::path& NetworkFile() const { return fnNetworkFile; }
  const std::vector<std::u16string>& Presets() const { return fnNetworkData; }

  // ---- The page contract ---------------------------------------------------
  void MemDataFromStation(const StationData& data, int swVersion);
  StationData MemDataToStation(int swVersion) const;
  // Checks the controls (and that each value fits its station field for
  // this firmware); invalid ones are marked and the page shows its
  // message.  Otherwise the store takes the controls' values.
  bool MemDataFromUI(int swVersion);
  void MemDataToUI();
  // A configuration file into the controls (not the store); old_tool: the
  // older file layout (sections "APN" and "Server").
  void ConFileToNetwork(const IniStore& configFile, bool old_tool);
  void ResetColor();
  // Marks an edit invalid (Save Configuration's checks found it empty).
  void MarkInvalid(Field field);

  const IniStore& MemData() const { return fnMemData; }
  bool NetworkRead() const { return network_read; }

  // ---- Its part in Read and Program Kelvane --------------------------------
  StationPart* Part() override { return this; }
  PartRanks Ranks() const override { return {2, 3, 2, 3, 3}; }
  void Announce(Action& a, bool readwrite, bool readsettings) override;
  void Read(Action& a, StationData& data) override;
  void Decode(Action& a, const StationData& data) override;
  void Validate(Action& a) override;
  void Program(Action& a, StationData& data) override;
  void Verify(Action& a, const StationData& data) override;
  void Show(int) override { MemDataToUI(); }

 private:
  void Hide(InfoLabel* label);
  void Say(InfoLabel* label, std::u16string_view text);
  void MarkChanges();
  void FillNetworkList();
  void SaveNetworkFile(InfoLabel* label);
  void SelectByName(std::u16string_view name);
  bool PresetSelected() const { return view_.network >= 0 && view_.network < static_cast<int>(fnNetworkData.size()); }
  std::u16string RecordFromFields() const;

  IniStore fnMemData;
  std::filesystem::path fnNetworkFile;
  // The presets, sorted; the item "add a network" stands after them.
  std::vector<std::u16string> fnNetworkData;
  // The file in use failed its check and could not be set aside: it is
  // never overwritten.
  bool keepFile_ = false;
  bool network_read = false;
  View view_;
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::network
