// What the station actions need of the program that runs them: the link,
// the dialogs, the action lock, the remembered folders, the configuration
// in hand, and the pages' models.  The window (TFormMain) and the command
// line (a console host) implement it, so that both run the same flows.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace kelvane {

class IniStore;
class InfoLabel;
class PageModel;
class SettingsFile;
class StationPart;
class TComKelvane;

class ActionHost {
 public:
  virtual ~ActionHost() = default;

  virtual TComKelvane& StationLink() = 0;
  virtual platform::Dialogs& Dialogs() = 0;
  // The contract dialog: modal, of a kind, white, tool-window border (on
  // the command line: standard error, answered from --yes).
  platform::DialogResult ContractDialog(platform::DialogKind kind, std::u16string_view text,
                                        platform::DialogButtons buttons = platform::DialogButtons::Ok) {
    return Dialogs().Message(kind, buttons, text);
  }

  // The action lock: ResetAll clears every page's result state and takes
  // it; StopAction releases it.
  virtual void ResetAll() = 0;
  virtual void StopAction() = 0;
  // Hides the footer's information label, as a page's list and file
  // buttons do before they act; the command line has none.
  virtual void HideMainInfoLabel() {}

  // Remembered folders and file names (the application settings file).
  virtual SettingsFile& Settings() = 0;
  // The configuration in hand (opened, defaulted, or empty).
  virtual IniStore& Configuration() = 0;
  // Where every successful Read Kelvane keeps a copy of what it read, as a
  // configuration file; empty: no copies are kept.
  virtual std::filesystem::path BackupFolder() const { return {}; }
  // The information label of the page that shows this model, which the
  // page's own buttons hide before they act; nullptr when there is none
  // (the command line).
  virtual InfoLabel* PageLabel(const PageModel&) { return nullptr; }

  // The pages' models, in tab order, and the one of a given class (nullptr
  // when the program has none).
  virtual const std::vector<PageModel*>& Models() const = 0;
  template <class T>
  T* FindModel() const {
    for (PageModel* m : Models())
      if (auto* t = dynamic_cast<T*>(m)) return t;
    return nullptr;
  }
  // The parts of the models that hold station data, in tab order.
  std::vector<StationPart*> Parts() const;
};

}  // namespace kelvane
