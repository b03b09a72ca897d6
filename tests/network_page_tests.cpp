// The Network page in the main window, offscreen, over the simulated
// installation in virtual time: its layout, the form bound to its model,
// its buttons under the action lock, its colours, and its Program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>

#include "pages/network/formnetwork.h"
#include "pages/network/presetrecord.h"
#include "test_util.h"
#include "window_fixture.h"
#include "ui/colours.h"

namespace kelvane {
namespace {

using network::NetworkModel;
using platform::DialogResult;
namespace fs = std::filesystem;

// Tool builds a window rig at the given firmware version, 0x430 by default; its setup callback
// writes presetFile as network.dat into the rig's directory, and an empty presetFile writes no
// file at all.
struct Tool : test::WindowRig {
  explicit Tool(int fw = 0x430, const std::string& presetFile = {})
      : WindowRig(Firmware(fw), [&presetFile](const test::TempDir& d) {
          if (!presetFile.empty()) test::WriteBytes(d / "network.dat", presetFile);
        }) {}
  // Page returns the window's network page by reference, so each test works on the live widgets
  // the window shows.
  TFormNetwork& Page() { return *window.FindPage<TFormNetwork>(); }
  // Base reads the palette's editing background, the colour the page changes to mark a field as
  // differing from the station or as invalid.
  QColor Base(QWidget* w) { return w->palette().color(QPalette::Base); }

};

// The nine fields are, in order: name, APN, user, user tick, password, password tick, modem port,
// OCPP version and URL, as the form test reads them back into the widgets.
const std::u16string kHarbour =
    u"Harbour,m2m.operator.example,,0,,0,80,1.6 JSON,wss://cs.backoffice.example:8443/ocpp/KV-2024-000128";
// After loading, this record sits at index 0 of the combo box, ahead of "Harbour", so the list
// there does not follow character codes.
const std::u16string kDepot = u"depot,apn.example,user,1,secret,0,8080,1.5 SOAP,http://cs.example/";

// The page must be current and the window shown, with events processed, before the layout has run
// and the sizes and positions below hold.
TEST(NetworkPage, LayoutWithTheHiddenRows) {
  Tool t;
  TFormNetwork& p = t.Page();
  t.window.Main_PageControl->setCurrentIndex(t.window.PageIndex(QStringLiteral("Network")));
  t.window.show();
  QApplication::processEvents();

  EXPECT_EQ(p.minimumSize(), QSize(736, 218));
  // These four widgets stay hidden from the page, though the form still fills them and reads them.
  EXPECT_FALSE(p.Nwk_ServerPortModem_Edit->isVisibleTo(&p));
  EXPECT_FALSE(p.Nwk_ServerOCPP_ComboBox->isVisibleTo(&p));
  EXPECT_FALSE(p.Nwk_APNUser_CheckBox->isVisibleTo(&p));
  EXPECT_FALSE(p.Nwk_APNPass_CheckBox->isVisibleTo(&p));
  // With the port row hidden, the URL row moves up into its place rather than leaving a gap.
  EXPECT_EQ(p.Nwk_ServerURL_Edit->y(), p.Nwk_ServerPortModem_Edit->y()) << "the URL row stands where the port row was";
  QStringList ocpp;
  for (int i = 0; i < p.Nwk_ServerOCPP_ComboBox->count(); ++i) ocpp << p.Nwk_ServerOCPP_ComboBox->itemText(i);
  EXPECT_EQ(ocpp, (QStringList{"1.2 SOAP", "1.5 SOAP", "1.5+ SOAP", "1.6 JSON", "1.6 SOAP"}));
  EXPECT_EQ(p.Nwk_ServerURL_Edit->toolTip(), QStringLiteral("URL of the backoffice"));
  EXPECT_EQ(p.Nwk_ServerPortModem_Edit->toolTip(), QStringLiteral("Port to acces the network"));
  EXPECT_TRUE(p.Nwk_APNUser_CheckBox->toolTip().isEmpty());

  // At both window widths, every width and left edge is a fixed offset from the scroll viewport's
  // width; for a viewport of 800 the combo box is 730 wide, the three edits 660, and the list
  // buttons start at 440, 510, 580, 650 and 720, 70 apart.
  for (const int width : {854, 1200}) {
    t.window.resize(width, 684);
    QApplication::processEvents();
    const int w = p.ScrollBox()->viewport()->width();
    EXPECT_EQ(p.Nwk_Network_ComboBox->width(), w - 70) << width;
    for (QLineEdit* e : {p.Nwk_Name_Edit, p.Nwk_APNName_Edit, p.Nwk_ServerURL_Edit}) EXPECT_EQ(e->width(), w - 140);
    EXPECT_EQ(p.Nwk_ProgressBar->width(), w - 40);
    EXPECT_EQ(p.Nwk_Panel->width(), w - 20);
    const int lefts[] = {w - 360, w - 290, w - 220, w - 150, w - 80};
    QPushButton* buttons[] = {p.Nwk_New_Button, p.Nwk_Add_Button, p.Nwk_Adjust_Button, p.Nwk_Remove_Button,
                              p.Nwk_Clr_Button};
    for (std::size_t i = 0; i < std::size(buttons); ++i) EXPECT_EQ(buttons[i]->x(), lefts[i]) << width;
  }
  // geometry().right() is x + width - 1, so adding 1 gives the first column past the Program
  // button, and the Default button begins 10 pixels after that.
  EXPECT_EQ(p.Nwk_Default_Button->x(), p.Nwk_Program_Button->geometry().right() + 1 + 10);
  // The info label follows the Default button with a 6 pixel gap.
  EXPECT_EQ(p.nwk_Info_Label->x(), p.Nwk_Default_Button->geometry().right() + 1 + 6);
  EXPECT_EQ(p.Nwk_Program_Button->y(), p.Nwk_New_Button->y());
  t.window.hide();
}

// Two presets give three entries: the two records and then "add a network" last; nothing is
// selected until the user picks one.
TEST(NetworkPage, TheFormShowsAndFeedsTheModel) {
  Tool t(0x430, network::PresetFileBytes({kHarbour, kDepot}));
  TFormNetwork& p = t.Page();
  EXPECT_EQ(p.Nwk_Network_ComboBox->count(), 3);
  EXPECT_EQ(p.Nwk_Network_ComboBox->itemText(2), QStringLiteral("add a network"));
  EXPECT_EQ(p.Nwk_Network_ComboBox->currentIndex(), -1);
  EXPECT_EQ(p.Nwk_Network_ComboBox->placeholderText(), QStringLiteral("select a network"));

  // Emitting activated directly runs the same slot a real user choice would, filling every field
  // from the chosen preset.
  p.Nwk_Network_ComboBox->activated(0);  // the user picks "depot"
  EXPECT_EQ(p.Nwk_Name_Edit->text(), QStringLiteral("depot"));
  EXPECT_EQ(p.Nwk_APNUser_Edit->text(), QStringLiteral("user"));
  EXPECT_TRUE(p.Nwk_APNUser_CheckBox->isChecked());
  EXPECT_FALSE(p.Nwk_APNPass_CheckBox->isChecked());
  EXPECT_EQ(p.Nwk_ServerOCPP_ComboBox->currentText(), QStringLiteral("1.5 SOAP"));
  EXPECT_EQ(p.Nwk_ServerPortModem_Edit->text(), QStringLiteral("8080"));

  // Edits flow straight into the model; no button is needed before Shown() reflects the typed text
  // or the cleared tick.
  p.Nwk_APNName_Edit->setText(QStringLiteral("typed.apn"));
  EXPECT_EQ(p.Model().Shown().text[NetworkModel::kApnNameField], u"typed.apn");
  p.Nwk_APNUser_CheckBox->setChecked(false);
  EXPECT_FALSE(p.Model().Shown().adjustable[NetworkModel::kUserTick]);

  // Typing stops at the field's limit and the APN takes no character
  // above 127; a longer text set by the program is kept.
  p.Nwk_APNName_Edit->clear();
  // Each character goes in as its own key press: 'a' and 'b' are taken, the é is refused for being
  // above 127, and of the 70 x's only 60 fit, so typing stops at 62 characters.
  for (const QChar c : QStringLiteral("a\u00E9b") + QString(70, QLatin1Char('x'))) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(p.Nwk_APNName_Edit, &key);
  }
  EXPECT_EQ(p.Nwk_APNName_Edit->text(), QStringLiteral("ab") + QString(60, QLatin1Char('x')));
  // Text set by the program is not held to the typing limit: all 80 characters stay.
  p.Nwk_APNName_Edit->setText(QString(80, QLatin1Char('y')));
  EXPECT_EQ(p.Nwk_APNName_Edit->text().size(), 80);
  // The over-long text can still be shortened by a backspace, which brings it to 79.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(p.Nwk_APNName_Edit, &backspace);
  EXPECT_EQ(p.Nwk_APNName_Edit->text().size(), 79) << "and can be shortened";
}

// The colour is measured before the configuration is read, so the test also proves that a field
// matching the station keeps its ordinary background.
TEST(NetworkPage, ColoursFollowTheStationsValues) {
  Tool t;
  TFormNetwork& p = t.Page();
  const QColor normal = t.Base(p.Nwk_APNName_Edit);
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(p.Nwk_APNName_Edit->text(), QStringLiteral("m2m.operator.example"));
  EXPECT_EQ(t.Base(p.Nwk_APNName_Edit), normal);
  // The OCPP combo box marks its state through the Button role, white while it matches the
  // station.
  EXPECT_EQ(p.Nwk_ServerOCPP_ComboBox->palette().color(QPalette::Button), Qt::white);

  p.Nwk_APNName_Edit->setText(QStringLiteral("other.apn"));
  EXPECT_EQ(t.Base(p.Nwk_APNName_Edit), colours::Colour(colours::kFromStation));
  // Index 0 is "1.2 SOAP", a different value from the one just read, so the combo box takes the
  // from-station colour.
  p.Nwk_ServerOCPP_ComboBox->activated(0);
  EXPECT_EQ(p.Nwk_ServerOCPP_ComboBox->palette().color(QPalette::Button), colours::Colour(colours::kFromStation));

  // An ftp URL does not pass the check: Program refuses it, colours the URL invalid, writes the
  // failure on the label and shows exactly one message.
  p.Nwk_ServerURL_Edit->setText(QStringLiteral("ftp://cs.example/"));
  p.Nwk_Program_Button_OnClick();
  EXPECT_EQ(t.Base(p.Nwk_ServerURL_Edit), colours::Colour(colours::kInvalid));
  EXPECT_EQ(p.nwk_Info_Label->text(), QStringLiteral("Programming failed!"));
  ASSERT_EQ(t.dialogs.Messages().size(), 1u);
  EXPECT_EQ(t.dialogs.Messages()[0].text, network::kInvalidMessage);
}

// The task posted on the rig's loop runs while Program is still working, so the sample records
// every button's state during programming.
TEST(NetworkPage, ProgramLocksEveryButtonWritesAndRestarts) {
  Tool t(0x0140);
  TFormNetwork& p = t.Page();
  t.window.Main_ReadDefault_config();
  p.Nwk_ServerURL_Edit->setText(QStringLiteral("ws://cs.example/ocpp/"));
  std::vector<std::pair<QString, bool>> sample;
  t.loop.Post([&] {
    for (QPushButton* b : t.window.Main_Footer_Panel->findChildren<QPushButton*>())
      sample.emplace_back(b->text(), b->isEnabled());
    // Only buttons visible on their page are sampled; hidden ones are skipped.
    for (TPage* page : t.window.Pages())
      for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->isVisibleTo(page)) sample.emplace_back(b->text(), b->isEnabled());
  }, 1);
  p.Nwk_Program_Button_OnClick();
  ASSERT_FALSE(sample.empty());
  // During programming every sampled button is disabled except "Show\nCommunication".
  for (const auto& [text, enabled] : sample)
    EXPECT_EQ(enabled, text == QStringLiteral("Show\nCommunication")) << text.toStdString();
  EXPECT_EQ(p.nwk_Info_Label->text(), QStringLiteral("Programming complete!"));
  EXPECT_EQ(p.Nwk_ProgressBar->value(), p.Nwk_ProgressBar->maximum());
  EXPECT_TRUE(t.dialogs.Messages().empty());
  // Programming ends with exactly one reset of the station.
  EXPECT_EQ(t.backend.GetInstallation().Counters().resets, 1);
  // Once programming is over, the page's buttons are enabled again.
  for (QPushButton* b : {p.Nwk_Program_Button, p.Nwk_Default_Button, p.Nwk_Add_Button, p.Nwk_browse_button})
    EXPECT_TRUE(b->isEnabled());

  // Read back by the footer: the same URL.
  p.Nwk_ServerURL_Edit->setText(QString());
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(p.Nwk_ServerURL_Edit->text(), QStringLiteral("ws://cs.example/ocpp/"));
}

TEST(NetworkPage, ListButtonsHideBothLabelsAndKeepTheFile) {
  Tool t(0x430, network::PresetFileBytes({kHarbour}));
  TFormNetwork& p = t.Page();
  t.window.Main_ReadDefault_config();
  EXPECT_EQ(p.Nwk_Network_ComboBox->currentText(), QStringLiteral("Harbour")) << "the station's configuration";
  // Reading the configuration shows the main info label; the list buttons below must hide it.
  EXPECT_TRUE(t.window.main_Info_Label->isVisibleTo(&t.window));

  p.Nwk_Name_Edit->setText(QStringLiteral("Quay"));
  // The Yes answer is queued before Add, which asks whether to rename the selected preset; with
  // Yes the record is replaced, so the list keeps one preset and the file one record.
  t.dialogs.AnswerNext(DialogResult::Yes);  // rename Harbour to Quay
  p.Nwk_Add_ButtonClick();
  EXPECT_FALSE(t.window.main_Info_Label->isVisibleTo(&t.window));
  EXPECT_EQ(p.Nwk_Network_ComboBox->count(), 2);
  EXPECT_EQ(p.Nwk_Network_ComboBox->currentText(), QStringLiteral("Quay"));
  EXPECT_EQ(network::LoadPresetFile(t.dir / "network.dat").records.size(), 1u);

  p.Nwk_Network_ComboBox->activated(0);
  // Removing the only preset leaves just the "add a network" entry, and Remove is then disabled.
  p.Nwk_Remove_ButtonClick();
  EXPECT_EQ(p.Nwk_Network_ComboBox->count(), 1);
  EXPECT_FALSE(p.Nwk_Remove_Button->isEnabled()) << "no preset left";
  // Default fills the form with the built-in network, the same values WriteBuiltIn puts in a
  // store.
  p.Nwk_Default_Button_OnClick();
  EXPECT_EQ(p.Nwk_Name_Edit->text(), QStringLiteral("Ampliq Ostrel_16J_WS_AmpliqSIM_Tele2SIM"));
  // Clear empties the fields and leaves the OCPP combo box with nothing selected.
  p.Nwk_Clr_ButtonClick();
  EXPECT_TRUE(p.Nwk_Name_Edit->text().isEmpty());
  EXPECT_EQ(p.Nwk_ServerOCPP_ComboBox->currentIndex(), -1);
}

TEST(NetworkPage, ADamagedPresetFileIsSaidOnTheLabel) {
  // The header does not match the record below it, so loading sets the file aside as
  // network.dat.bad and the label names that file.
  Tool t(0x430, "0000000000000000000\r\nX,a,,0,,0,80,1.6 JSON,ws://h/\r\n");
  TFormNetwork& p = t.Page();
  EXPECT_TRUE(p.nwk_Info_Label->isVisibleTo(&p));
  EXPECT_TRUE(p.nwk_Info_Label->text().contains(QStringLiteral("network.dat.bad")));
  EXPECT_TRUE(fs::exists(t.dir / "network.dat.bad"));
  // The label text wraps so that its right edge stays left of the New button.
  EXPECT_LE(p.nwk_Info_Label->geometry().right(), p.Nwk_New_Button->x()) << "wrapped before the list buttons";
}

}  // namespace
}  // namespace kelvane
