// The main window: the whole user interface of the tool.  It owns the two
// objects of the station link (the transport USB_HID_Control and the engine
// StationLink), hosts the registered pages as tabs, carries the footer with
// the actions on the whole installation, and owns the action lock: while
// any action talks to the station, every action button of every page and
// of the footer is disabled, so that one action at a time uses the link.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/inistore.h"
#include "core/settingsfile.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/hid.h"
#include "pages/flow/footeractions.h"
#include "pages/flow/pagemodel.h"
#include "platform/qt/qtprogress.h"
#include "ui/pagehost.h"
#include "ui/pageregistry.h"
#include "ui/qtlabel.h"

namespace kelvane {

class TComKelvane;
class TUSB_HID_Control;
class TUSB_HID_ControlWindow;
class TPage;

inline constexpr const char* kWindowTitle = "Ampliq Kelvane Tool Zero";
inline constexpr const char* kApplicationTitle = "Ampliq Kelvane Tool";
inline constexpr const char* kHomepage = "www.ampliq.example";

class TFormMain : public QWidget, public PageHost, public PageView {
 public:
  struct Options {
    // Shown in the title and in a banner when the link goes to the
    // simulated installation.
    bool simulated = false;
    // Folder for the settings file when the current folder is not writable.
    std::filesystem::path settingsFallbackDir;
    // Where every Read Kelvane keeps a copy of what it read; empty: none.
    std::filesystem::path backupDir;
  };

  // The pages' models are created from their registry, then the forms
  // from theirs, docked as tabs in its order.
  TFormMain(platform::EventLoop& loop, platform::HidBackend& backend, platform::Dialogs& dialogs, Options options,
            const ModelRegistry& models, const PageRegistry& pages, QWidget* parent = nullptr);
  ~TFormMain() override;

  // ---- The action lock ----------------------------------------------------
  void ResetAll() override;
  void StartAction();
  void StopAction() override;
  void HideMainInfoLabel() override { main_Info_Label->hide(); }


  // ---- Remembered folders ---------------------------------------------------
  std::u16string get_path(std::u16string_view name) const { return settings_.get_path(name); }
  std::u16string get_name(std::u16string_view name) const { return settings_.get_name(name); }
  void set_path(std::u16string_view name, std::u16string_view pathname) { settings_.set_path(name, pathname); }
  void set_name(std::u16string_view name, std::u16string_view filename) { settings_.set_name(name, filename); }
  SettingsFile& Settings() override { return settings_; }
  IniStore& Configuration() override { return ConfigFile; }
  std::filesystem::path BackupFolder() const override { return options_.backupDir; }
  InfoLabel* PageLabel(const PageModel& model) override;

  // ---- Footer actions ------------------------------------------------------
  // Each hands the footer's label and bar to the footer's model
  // (FooterActions), which does the work.
  void Main_ReadDefault_config();
  void Main_ProgramAll_Button_OnClick();
  void Main_DefaultConfig_ButtonClick();
  void Main_OpenConfig_buttonClick();
  void Main_SaveConfig_buttonClick();
  void Main_ShowComm_Button_OnClick();
  // The footer's model changed: the path label shows the file in hand.
  void ModelChanged() override;
  // The footer's label and bar as the flows use them.
  InfoLabel* MainInfoLabel() { return mainLabel_.get(); }
  platform::ProgressBar* MainProgressBar() { return mainBar_.get(); }

  // ---- Parts ---------------------------------------------------------------
  TUSB_HID_Control& USB_HID_Control() { return *hid_; }
  // The communication history window, made when it is first asked for (it
  // then shows every line so far): the tool starts without its cost.
  TUSB_HID_ControlWindow& USB_HID_ControlWindow();
  TComKelvane& StationLink() override { return *link_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  const std::vector<TPage*>& Pages() const override { return pages_; }
  const std::vector<PageModel*>& Models() const override { return modelPtrs_; }
  QWidget* Window() override { return this; }
  // The tab index of the page with this caption; -1 when there is none.
  int PageIndex(const QString& caption) const;
  QTabWidget* Main_PageControl;

  IniStore ConfigFile;
  std::filesystem::path directory;

  QPushButton* Main_ReadAll_Button;
  QPushButton* Main_ProgramAll_Button;
  QPushButton* Main_DefaultConfig_Button;
  QPushButton* Main_OpenConfig_button;
  QPushButton* Main_SaveConfig_button;
  QPushButton* Main_ShowComm_Button;
  QLabel* main_Info_Label;
  QLabel* Main_Path_Label;
  QProgressBar* Main_ProgressBar;
  QLabel* Main_Version_Label;
  QLabel* Main_Homepage_Label;
  QWidget* Main_Footer_Panel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* MakeHeader();
  QWidget* MakeFooter();
  void LayoutFooter();
  void FitFooterCaptions();

  platform::EventLoop& loop_;
  platform::Dialogs& dialogs_;
  Options options_;
  SettingsFile settings_;
  std::unique_ptr<TUSB_HID_Control> hid_;
  std::unique_ptr<TUSB_HID_ControlWindow> hidWindow_;
  std::unique_ptr<TComKelvane> link_;
  std::vector<std::unique_ptr<PageModel>> models_;
  std::vector<PageModel*> modelPtrs_;
  std::vector<TPage*> pages_;
  std::unique_ptr<QtInfoLabel> mainLabel_;
  std::unique_ptr<platform::QtProgressBar> mainBar_;
  // The model of the footer's actions; nullptr in a program without one.
  FooterActions* footer_ = nullptr;
};

}  // namespace kelvane
