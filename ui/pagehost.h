// What a page may ask of the main window that hosts it: the link, the
// contract dialogs, the action lock, the remembered folders, the
// configuration in hand, and (where the program couples settings) the
// other pages.  TFormMain implements it; pages never include the main
// window itself.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dialogs.h"

class QWidget;

namespace kelvane {

class IniStore;
class SettingsFile;
class TComKelvane;
class TPage;

class PageHost {
 public:
  virtual ~PageHost() = default;

  virtual TComKelvane& StationLink() = 0;
  virtual platform::Dialogs& Dialogs() = 0;
  // The contract dialog: modal, of a kind, white, tool-window border.
  virtual platform::DialogResult ContractDialog(platform::DialogKind kind, std::u16string_view text,
                                                platform::DialogButtons buttons = platform::DialogButtons::Ok) = 0;

  // The action lock: ResetAll clears every page's result state and takes
  // it; StopAction releases it.
  virtual void ResetAll() = 0;
  virtual void StopAction() = 0;

  // Remembered folders and file names (the application settings file).
  virtual SettingsFile& Settings() = 0;
  // The configuration in hand (opened, defaulted, or empty).
  virtual IniStore& Configuration() = 0;

  // The pages in tab order, and the one of a given class (nullptr when the
  // tool has none).
  virtual const std::vector<TPage*>& Pages() const = 0;
  template <class T>
  T* FindPage() const {
    for (TPage* p : Pages())
      if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }

  // The window dialogs and sub-windows open over.
  virtual QWidget* Window() = 0;
};

}  // namespace kelvane
