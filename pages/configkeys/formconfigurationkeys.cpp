/*
 * Builds the Configuration Keys page as three panels of labelled rows, each row tying one control
 * to a model key in rows_, and keeps the widgets a thin view of ConfigKeysModel. Controls push
 * their edits into the model through SetValue: a combo box sends its chosen index, an edit its
 * text and a picker its time as HH:mm. Line edits also pass each typed character through the
 * model's AcceptKey and report leaving the field through LeaveField. ModelChanged repaints every
 * row from the model's View with signals blocked, so nothing is echoed back. FormResize lays the
 * panels out in one to three columns from the page width.
 */
#include "pages/configkeys/formconfigurationkeys.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>

#include "platform/qt/qttext.h"
#include "ui/colours.h"

namespace kelvane {
namespace {

using configkeys::ConfigKeysModel;
using configkeys::Control;

// Layout of the page, pixels at 96 dots per inch.
constexpr int kMinWidth = 736, kMinHeight = 218;
constexpr int kColumnWidth = 270;       // one panel's column
constexpr int kPanelWidth = 250;
// Row n's top is kRowTop + n * kRowPitch: row 3 sits at 6 + 75 = 81, and its 21-pixel control ends
// at 102, inside the 106-pixel panel.
constexpr int kPanelHeight = 106;       // every panel: four rows
constexpr int kPanelMargin = 10;        // left and top of the first panel
constexpr int kRowTop = 6, kRowPitch = 25, kRowHeight = 21;
constexpr int kLabelX = 8;
constexpr int kControlX = 135;
constexpr int kComboWidth = 80, kEditWidth = 50, kPickerWidth = 70, kTagWidth = 90;
constexpr int kUnitGap = 4;
constexpr int kMarkerSize = 18, kMarkerGap = 4;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kButtonsBelow = 14;       // the button row below the lowest panel
constexpr int kLabelBelow = 19;         // the information label
constexpr int kLabelGap = 6;            // right of the Program button
constexpr int kBarBelow = 47, kBarHeight = 17;
constexpr int kSpacerBelow = 64, kSpacerHeight = 10;
// Four bevel frames are made, but FormResize shows at most two of them.
constexpr int kBevels = 4;

QFont PageFont() { return QFont(QStringLiteral("Tahoma"), 8); }

// Colours by precedence: invalid beats changed-from-station, which beats the plain look. Combo
// boxes get an explicit white, while other controls go back to their normal colour.
void Colour(QWidget* w, const ConfigKeysModel::View& v, std::u16string_view key, bool combo) {
  if (v.invalid.contains(key)) SetControlColour(w, colours::kInvalid);
  else if (v.changed.contains(key)) SetControlColour(w, colours::kFromStation);
  else if (combo) SetControlColour(w, colours::kWhite);
  else SetNormalColour(w);
}

}  // namespace

TFormConfigurationKeys::TFormConfigurationKeys(PageHost& host, configkeys::ConfigKeysModel& model, QWidget* parent)
    : TPage(host, QStringLiteral("Configuration Keys"), parent, &model), model_(model) {
  // The lighting panel.
  Set_Led_Panel = MakePanel(kPanelHeight);
  // The intensity edit is limited to kLightIntensityDigits characters; the phase current edits
  // pass 0, which MakeEdit takes as no limit.
  Set_LightIntenity_Edit = MakeEdit(Set_Led_Panel, u"LightIntensity", static_cast<int>(configkeys::kLightIntensityDigits));
  AddRow(Set_Led_Panel, 0, "Light Intensity:", u"LightIntensity", Set_LightIntenity_Edit, "%", false);
  Set_LedIdleState_ComboBox = MakeCombo(Set_Led_Panel, u"LedIdleState");
  AddRow(Set_Led_Panel, 1, "Led Idle State:", u"LedIdleState", Set_LedIdleState_ComboBox, nullptr, false);
  Set_LedIdleTimeOn_DTPicker = MakePicker(Set_Led_Panel, u"LedIdleTimeOn");
  AddRow(Set_Led_Panel, 2, "Led Idle Time On:", u"LedIdleTimeOn", Set_LedIdleTimeOn_DTPicker, nullptr, false);
  Set_LedIdleTimeOff_DTPicker = MakePicker(Set_Led_Panel, u"LedIdleTimeOff");
  AddRow(Set_Led_Panel, 3, "Led Idle Time Off:", u"LedIdleTimeOff", Set_LedIdleTimeOff_DTPicker, nullptr, false);

  // The grid panel (its external current loss row stays hidden).
  Set_Grid_Panel = MakePanel(kPanelHeight);
  Set_PhaseCurMin_Edit = MakeEdit(Set_Grid_Panel, u"PhaseCurrentMinimum", 0);
  AddRow(Set_Grid_Panel, 0, "Phase Current Minimum:", u"PhaseCurrentMinimum", Set_PhaseCurMin_Edit, "A", false);
  Set_PhaseCurMax_Edit = MakeEdit(Set_Grid_Panel, u"PhaseCurrentMaximum", 0);
  AddRow(Set_Grid_Panel, 1, "Phase Current Maximum:", u"PhaseCurrentMaximum", Set_PhaseCurMax_Edit, "A", false);
  set_smart_charge_rampup_ComboBox = MakeCombo(Set_Grid_Panel, u"SmartChargeRampUp");
  AddRow(Set_Grid_Panel, 2, "Smart Charge Ramp-up", u"SmartChargeRampUp", set_smart_charge_rampup_ComboBox, nullptr,
         false);
  set_smart_charge_pause_ComboBox = MakeCombo(Set_Grid_Panel, u"SmartChargePause");
  AddRow(Set_Grid_Panel, 3, "Smart Charge Pause:", u"SmartChargePause", set_smart_charge_pause_ComboBox, nullptr,
         false);

  // The short panel: the connector numbering stands where the (hidden)
  // connector list row would be.
  Set_lite_panel = MakePanel(kPanelHeight);
  Set_amqSerialAsConnId_Lite_ComboBox = MakeCombo(Set_lite_panel, u"amqSerialAsConnId");
  // Only the label of the returned Row is kept, because ModelChanged replaces its caption with the
  // model's numbering caption.
  Set_amqSerialAsConnId_Lite_Label =
      AddRow(Set_lite_panel, 0, "Serial as connectorId:", u"amqSerialAsConnId", Set_amqSerialAsConnId_Lite_ComboBox,
             nullptr, true)
          .label;
  set_autostart_lite_combobox = MakeCombo(Set_lite_panel, u"AutoStart");
  AddRow(Set_lite_panel, 1, "Auto Start:", u"AutoStart", set_autostart_lite_combobox, nullptr, true);
  Set_AutoStartTagId_Lite_Edit = MakeEdit(Set_lite_panel, configkeys::kKeyTag, static_cast<int>(configkeys::kTagEditChars));
  // Widened before AddRow, so that AlignRows places the unit and marker to the right of the wider
  // field.
  Set_AutoStartTagId_Lite_Edit->resize(kTagWidth, kRowHeight);
  AddRow(Set_lite_panel, 2, "Tag ID Auto Start:", configkeys::kKeyTag, Set_AutoStartTagId_Lite_Edit, nullptr, true);
  Set_UseBackend_Lite_ComboBox = MakeCombo(Set_lite_panel, u"UseBackend");
  AddRow(Set_lite_panel, 3, "Online station:", u"UseBackend", Set_UseBackend_Lite_ComboBox, nullptr, false);

  QWidget* box = Box();
  // Every bevel is created hidden; FormResize positions them and shows only those that stand
  // between columns.
  for (QFrame*& bevel : Set_Bevel) {
    bevel = new QFrame(box);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->hide();
  }

  // The Program button stands where the (hidden) Read button would be;
  // Read and Default are not on this page.
  Set_Program_Button = new QPushButton(QStringLiteral("Program"), box);
  Set_Program_Button->resize(kButtonWidth, kButtonHeight);
  Set_Info_Label = new QLabel(box);
  Set_Info_Label->setFont(PageFont());
  Set_Info_Label->hide();
  Set_ProgressBar = MakeProgressBar(box);
  // An empty widget that FormResize places below the progress bar; its bottom edge is the bottom
  // of the box.
  Set_Panel = new QWidget(box);
  SetInfoLabel(Set_Info_Label);
  SetProgressBar(Set_ProgressBar);
  connect(Set_Program_Button, &QPushButton::clicked, this, [this] { Set_Program_Button_OnClick(); });

  // The order matters. The rows are aligned once every label exists, ModelChanged then fills the
  // controls and the numbering caption, and only after that does FormResize place the panels and
  // size the box.
  setMinimumSize(kMinWidth, kMinHeight);
  AlignRows();
  ModelChanged();
  FormResize();
}

QFrame* TFormConfigurationKeys::MakePanel(int height) {
  auto* panel = new QFrame(Box());
  panel->resize(kPanelWidth, height);
  panel->setAutoFillBackground(false);
  // A click on a panel gives the scroll box the focus (a focused combo
  // box would otherwise keep the mouse wheel).
  panel->installEventFilter(this);
  // panels_ is what AlignRows iterates and what eventFilter checks to recognise a click on a
  // panel.
  panels_.push_back(panel);
  return panel;
}

TFormConfigurationKeys::Row TFormConfigurationKeys::AddRow(QFrame* panel, int index, const char* caption,
                                                           std::u16string_view key, QWidget* control,
                                                           const char* unit, bool withMarker) {
  auto* label = new QLabel(QString::fromLatin1(caption), panel);
  label->setFont(PageFont());
  // Sizing after the font is set is what lets AlignRows measure the real label width.
  label->adjustSize();
  QLabel* unitLabel = nullptr;
  if (unit != nullptr) {
    unitLabel = new QLabel(QString::fromLatin1(unit), panel);
    unitLabel->setFont(PageFont());
    unitLabel->adjustSize();
  }
  QLabel* marker = nullptr;
  if (withMarker) {
    marker = new QLabel(panel);
    // The marker starts hidden with the fixed not-supported hint; ModelChanged shows it while the
    // key is in the view's markers.
    marker->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kMarkerSize, kMarkerSize));
    marker->resize(kMarkerSize, kMarkerSize);
    marker->setToolTip(Q(configkeys::kNotSupportedHint));
    marker->hide();
  }
  const QString hint = Q(configkeys::HintOf(key));
  label->setToolTip(hint);
  control->setToolTip(hint);
  // The row is stored under its key, so a second row with the same key would replace the first in
  // rows_. The returned copy lets the caller keep its widgets.
  const Row row{panel, index, label, control, unitLabel, marker};
  rows_[std::u16string(key)] = row;
  return row;
}

void TFormConfigurationKeys::AlignRows() {
  for (QFrame* panel : panels_) {
    int x = kControlX;
    for (const auto& [key, row] : rows_)
      if (row.panel == panel) x = std::max(x, kLabelX + row.label->width() + kUnitGap);
    for (const auto& [key, row] : rows_) {
      if (row.panel != panel) continue;
      // Placement uses the row's index, not its position in rows_, which is sorted by key.
      const int y = kRowTop + row.index * kRowPitch;
      row.label->move(kLabelX, y + 3);
      row.control->move(x, y);
      // geometry().right() is the last pixel column of the control, so adding 1 gives the first
      // free column after it.
      int right = row.control->geometry().right() + 1;
      if (row.unit != nullptr) {
        row.unit->move(right + kUnitGap, y + 3);
        right = row.unit->geometry().right() + 1;
      }
      // The marker is centred on the row height: (21 - 18) / 2 = 1 pixel down.
      if (row.marker != nullptr) row.marker->move(right + kMarkerGap, y + (kRowHeight - kMarkerSize) / 2);
    }
  }
}

QComboBox* TFormConfigurationKeys::MakeCombo(QFrame* panel, std::u16string_view key) {
  auto* combo = new QComboBox(panel);
  combo->resize(kComboWidth, kRowHeight + 1);
  combo->setFont(PageFont());
  // The key must name a control the model knows. Its items fill the list in order, so item i
  // stands for the value i.
  for (std::u16string_view item : configkeys::FindControl(key)->items) combo->addItem(Q(item));
  GuardWheel(combo);
  // activated fires only on a user's choice, not on setCurrentIndex, so the indexes ModelChanged
  // sets are not sent back. The model receives the index as decimal text.
  connect(combo, &QComboBox::activated, this,
          [this, k = std::u16string(key)](int index) { model_.SetValue(k, U(QString::number(index))); });
  return combo;
}

QLineEdit* TFormConfigurationKeys::MakeEdit(QFrame* panel, std::u16string_view key, int maxLength) {
  auto* edit = new QLineEdit(panel);
  edit->resize(kEditWidth, kRowHeight);
  edit->setFont(PageFont());
  if (maxLength > 0) edit->setMaxLength(maxLength);
  // The filter lets eventFilter screen typed keys and catch this edit losing the focus.
  edit->installEventFilter(this);
  // textChanged fires for changes made in code as well, which is why ModelChanged blocks this
  // edit's signals while it sets the text.
  connect(edit, &QLineEdit::textChanged, this, [this, k = std::u16string(key)](const QString& t) { model_.SetValue(k, U(t)); });
  return edit;
}

QTimeEdit* TFormConfigurationKeys::MakePicker(QFrame* panel, std::u16string_view key) {
  auto* picker = new QTimeEdit(panel);
  picker->setDisplayFormat(QStringLiteral("HH:mm"));
  picker->resize(kPickerWidth, kRowHeight);
  picker->setFont(PageFont());
  // The time is handed over in the same HH:mm form that ModelChanged parses back.
  connect(picker, &QTimeEdit::timeChanged, this, [this, k = std::u16string(key)](const QTime& t) {
    model_.SetValue(k, U(t.toString(QStringLiteral("HH:mm"))));
  });
  return picker;
}

QWidget* TFormConfigurationKeys::ControlOf(std::u16string_view key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second.control;
}

QLabel* TFormConfigurationKeys::MarkerOf(std::u16string_view key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second.marker;
}

std::u16string TFormConfigurationKeys::KeyOf(QObject* widget) const {
  // A linear scan over rows_. A widget with no row gives the empty key, which eventFilter treats
  // as not one of the page's edits.
  for (const auto& [key, row] : rows_)
    if (row.control == widget) return key;
  return {};
}

bool TFormConfigurationKeys::eventFilter(QObject* watched, QEvent* event) {
  // Returning false after focusing the box lets the mouse press still reach the panel.
  if (event->type() == QEvent::MouseButtonPress && std::find(panels_.begin(), panels_.end(), watched) != panels_.end()) {
    Box()->setFocus(Qt::MouseFocusReason);
    return false;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
    const std::u16string key = KeyOf(edit);
    // Leaving the edit for another control runs its checks; the window
    // losing the focus (a dialog, another program) does not.
    if (!key.empty() && event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) model_.LeaveField(key);
    }
    if (!key.empty() && event->type() == QEvent::KeyPress) {
      const auto* k = static_cast<QKeyEvent*>(event);
      const QString text = k->text();
      // Keys that type no character (moving, deleting) work as usual.
      if (text.size() == 1 && text[0].isPrint()) {
        // AcceptKey sees the key, the character and the current text. No result swallows the key,
        // a different character is inserted in its place, and the same character falls through to
        // normal handling.
        const std::optional<char16_t> taken =
            ConfigKeysModel::AcceptKey(key, text[0].unicode(), U(edit->text()));
        if (!taken) return true;
        if (*taken != text[0].unicode()) {
          edit->insert(QString(QChar(*taken)));
          return true;
        }
      }
    }
  }
  // Every other event, including an accepted key, goes on to TPage's filter.
  return TPage::eventFilter(watched, event);
}

void TFormConfigurationKeys::FormResize() {
  // The usable width: the client width less a vertical scroll bar when the
  // page is too low for its controls, and at least one column.
  const int panelsHigh = kPanelMargin + 3 * kPanelHeight + kSpacerBelow + kSpacerHeight;
  int usable = width();
  if (height() < panelsHigh) usable -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  usable = std::max(usable, kColumnWidth);
  // Worked example: a usable width of 600 gives 2 columns with a step of 300, and 900 gives 3 with
  // a step of 300. Widths with more than three columns still place the panels in three.
  const int columns = usable / kColumnWidth;
  const int step = usable / columns;

  if (columns == 1) {
    Set_Led_Panel->move(kPanelMargin, kPanelMargin);
    Set_Grid_Panel->move(kPanelMargin, Set_Led_Panel->geometry().bottom() + 1);
    Set_lite_panel->move(kPanelMargin, Set_Grid_Panel->geometry().bottom() + 1);
  } else if (columns == 2) {
    Set_Led_Panel->move(kPanelMargin, kPanelMargin);
    Set_Grid_Panel->move(kPanelMargin, Set_Led_Panel->geometry().bottom() + 1);
    Set_lite_panel->move(kPanelMargin + step, kPanelMargin);
  } else {
    Set_Led_Panel->move(kPanelMargin, kPanelMargin);
    Set_Grid_Panel->move(kPanelMargin + step, kPanelMargin);
    Set_lite_panel->move(kPanelMargin + 2 * step, kPanelMargin);
  }
  int f = 0;
  for (QFrame* p : {Set_Led_Panel, Set_Grid_Panel, Set_lite_panel}) f = std::max(f, p->geometry().bottom() + 1);
  // Bevels go between columns: one column shows none, two show one, and three or more show two.
  const int shownBevels = columns >= 3 ? 2 : columns - 1;
  for (int k = 0; k < kBevels; ++k) {
    // Bevel k stands at the left edge of column k + 1 and spans from the top margin down to f, the
    // lowest panel's bottom.
    Set_Bevel[k]->setGeometry((k + 1) * step, kPanelMargin, 2, f - kPanelMargin);
    Set_Bevel[k]->setVisible(k < shownBevels);
  }
  Set_Program_Button->move(kPanelMargin, f + kButtonsBelow);
  Set_Info_Label->move(Set_Program_Button->geometry().right() + 1 + kLabelGap, f + kLabelBelow);
  // The bar is inset by twice the margin on each side, the spacer by one margin.
  Set_ProgressBar->setGeometry(2 * kPanelMargin, f + kBarBelow, usable - 4 * kPanelMargin, kBarHeight);
  Set_Panel->setGeometry(kPanelMargin, f + kSpacerBelow, usable - 2 * kPanelMargin, kSpacerHeight);
  // The box takes the usable width and reaches down to the spacer's bottom, which gives the scroll
  // box the content height to scroll.
  Box()->resize(usable, f + kSpacerBelow + kSpacerHeight);
}

// ---------------------------------------------------------------------------
// Showing the model

void TFormConfigurationKeys::ModelChanged() {
  const ConfigKeysModel::View& v = model_.Shown();
  for (const auto& [key, row] : rows_) {
    const std::u16string value = model_.ShownValue(key);
    if (auto* edit = qobject_cast<QLineEdit*>(row.control)) {
      // The text is replaced only when it differs, so an edit whose text already matches keeps its
      // cursor. A replaced text starts at position 0 so that its beginning shows.
      if (U(edit->text()) != value) {
        const QSignalBlocker quiet(edit);  // the model holds the text already
        edit->setText(Q(value));
        edit->setCursorPosition(0);
      }
      Colour(edit, v, key, false);
    } else if (auto* combo = qobject_cast<QComboBox*>(row.control)) {
      const QSignalBlocker quiet(combo);
      // A value that is not an integer gives index -1, which leaves the combo box showing no item.
      combo->setCurrentIndex(ParseInteger(value).has_value() ? static_cast<int>(*ParseInteger(value)) : -1);
      Colour(combo, v, key, true);
    } else if (auto* picker = qobject_cast<QTimeEdit*>(row.control)) {
      const QTime t = QTime::fromString(Q(value), QStringLiteral("HH:mm"));
      // An unparsable time leaves the picker as it was; pickers get no colouring.
      if (t.isValid() && picker->time() != t) {
        const QSignalBlocker quiet(picker);
        picker->setTime(t);
      }
    }
    // Enabling and markers are applied to every kind of row after its value is shown.
    row.control->setEnabled(!v.disabled.contains(key));
    if (row.marker != nullptr) row.marker->setVisible(v.markers.contains(key));
  }
  Set_amqSerialAsConnId_Lite_Label->setText(Q(v.numberingCaption));
  // Resized because the caption from the model can differ in length from the one it replaces.
  Set_amqSerialAsConnId_Lite_Label->adjustSize();
}

// ---------------------------------------------------------------------------
// The button

void TFormConfigurationKeys::Set_Program_Button_OnClick() { model_.ProgramPage(ActionLabel(), ActionBar()); }

namespace configkeys {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) {
    // FindModel's result is dereferenced, so the host must hold a ConfigKeysModel before this page
    // is made.
    return new TFormConfigurationKeys(host, *host.FindModel<ConfigKeysModel>(), parent);
  });
}

}  // namespace configkeys

}  // namespace kelvane
