/*
 * Builds the Connectors page and lays it out. A Qt table model shows the ConnectorsModel's cells,
 * check state and row colours. A delegate paints each cell as centred text, a check box or a
 * read-only drop-down face. A QTableView subclass sends clicks, arrow keys and wheel notches to
 * the model's current row rather than to Qt's selection. The page wires its seven buttons to model
 * calls, fits column widths and row heights to the grid on each resize, and redraws on
 * ModelChanged, where the locked_ flag set by StartAction keeps the list buttons from being
 * re-enabled mid-action.
 */
#include "pages/connectors/formconnectors.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>

#include "platform/qt/qttext.h"
#include "ui/colours.h"

namespace kelvane {

using connectors::ConnectorsModel;
using connectors::RowMark;

// The grid's cells as a Qt table: row r is grid row r + 1.
class ConnectorGridModel : public QAbstractTableModel {
 public:
  explicit ConnectorGridModel(ConnectorsModel& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {}

  // Every view index goes through here, so the view's row 0 is always the model's row kFirstRow;
  // paint and mousePressEvent rely on the same mapping.
  static int GridRow(const QModelIndex& index) { return index.row() + connectors::kFirstRow; }

  int rowCount(const QModelIndex& parent = {}) const override {
    // One view row per grid row from kFirstRow to kLastRow inclusive; the grid is flat, so any
    // valid parent has no children.
    return parent.isValid() ? 0 : connectors::kLastRow - connectors::kFirstRow + 1;
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : connectors::kGridColumns; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = GridRow(index);
    switch (role) {
      case Qt::DisplayRole: return Q(model_.CellText(row, index.column()));
      case Qt::CheckStateRole:
        // Only the cable lock column carries a check state; the delegate reads it from here to
        // draw the check box state.
        if (index.column() != connectors::kCableLockColumn) return {};
        return model_.CableLockChecked(row) ? Qt::Checked : Qt::Unchecked;
      case Qt::BackgroundRole:
        switch (model_.RowColour(row)) {
          case RowMark::StationSettingDiffers: return colours::Colour(colours::kInvalid);
          case RowMark::DiffersFromRead: return colours::Colour(colours::kFromStation);
          case RowMark::Normal: return QColor(Qt::white);
        }
        // Reached only for a RowMark value outside the three cases, which leaves the background to
        // the view.
        return {};
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= connectors::kGridColumns) return {};
    if (role == Qt::DisplayRole) return Q(connectors::kColumnHeaders[section]);
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
    return {};
  }

  // The page's model changed: every cell may have.
  void Refresh() { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

 private:
  ConnectorsModel& model_;
};

namespace {

// Layout of the page, pixels at 96 dots per inch.
constexpr int kMinWidth = 736, kMinHeight = 218;
constexpr int kGridLeft = 20, kGridTop = 20;
constexpr int kGridLessHeight = 125, kGridLessWidth = 40;
constexpr int kButtonsFromBottom = 85;
// Distances of each list button's left edge from the page's right edge, in the order FormResize
// moves them; Add sits furthest left.
constexpr int kButtonLefts[] = {520, 435, 350, 265, 180, 95};  // from the right: Add .. Remove
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kProgramFromBottom = 60, kLabelFromBottom = 55;
constexpr int kLabelGap = 6;
constexpr int kBarFromBottom = 27, kBarHeight = 17;
constexpr int kSpacerFromBottom = 10, kSpacerHeight = 10;
// The wheel's angleDelta is counted in these units, so 120 moves one row and two half-notches of
// 60 also move one row.
constexpr int kWheelNotch = 120;  // one row per notch of the wheel

// The header cells: a fixed grey with white bold text.
constexpr int kHeaderColour = 9211020;

// The faces the data cells are drawn as: the size of the control each
// column's values come from (serial and version edits, the combo boxes).
struct Face {
  int width;
  int height;
};
// Indexed by column; a {0, 0} face marks a column that paint draws another way, and its
// ColumnWidth is then just the base width.
constexpr Face kFaces[connectors::kGridColumns] = {{0, 0},  {80, 21},  {66, 21}, {42, 22}, {42, 22},
                                                   {69, 22}, {0, 0},  {146, 22}, {146, 22}};
constexpr const char* kFacePadding = "  ";
constexpr int kFaceMargin = 4;  // between a face and its cell's edges

QFont CellFont() { return QFont(QStringLiteral("Tahoma"), 8, QFont::Bold); }

// A face's option for a text: its column's size, or wider where the
// system's font needs it for the text.
QStyleOptionComboBox FaceFor(const QWidget* widget, int column, const QString& text) {
  const QStyle* style = widget->style();
  QStyleOptionComboBox face;
  face.initFrom(widget);
  face.state = QStyle::State_Enabled;
  face.editable = false;
  // The padding is part of the measured text, so the width computed below also leaves room for it.
  face.currentText = QString::fromLatin1(kFacePadding) + text;
  face.fontMetrics = QFontMetrics(CellFont());
  face.rect = QRect(0, 0, kFaces[column].width, kFaces[column].height);
  const QRect label = style->subControlRect(QStyle::CC_ComboBox, &face, QStyle::SC_ComboBoxEditField, widget);
  // The text's advance plus everything of the combo box that is not its edit field (frame and
  // arrow), plus 2 pixels. For example, an 80 pixel face whose edit field is 60 wide needs a text
  // advance of at most 58 to stay at 80.
  const int needed = face.fontMetrics.horizontalAdvance(face.currentText) + (face.rect.width() - label.width()) + 2;
  // Never narrower than the column's designed face, only wider when the system style or font needs
  // it.
  face.rect.setWidth(std::max(needed, kFaces[column].width));
  return face;
}

// The texts a column's width must fit.  The inputs keep their width: their
// longest names are clipped rather than pushing the grid past the page.
std::vector<QString> ColumnTexts(int column) {
  auto names = [](connectors::NameTable table) {
    std::vector<QString> out;
    for (std::u16string_view n : table) out.push_back(Q(n));
    return out;
  };
  switch (column) {
    case connectors::kSerialColumn: return {QStringLiteral("99999999")};
    case connectors::kVersionColumn: return {QStringLiteral("FFFF")};
    case connectors::kPhaseColumn: return names(connectors::PhaseNames);
    case connectors::kMeterColumn: return names(connectors::MeterNames);
    case connectors::kRelayColumn: return names(connectors::RelayNames);
    default: return {};
  }
}

// A column's width: its base width, or what its widest face needs.
int ColumnWidth(const QWidget* grid, int column) {
  // Starts from the page's base width so that a column with no texts, or texts that fit, keeps its
  // designed size.
  int width = TFormConnectors::kColumnWidths[column];
  for (const QString& text : ColumnTexts(column))
    width = std::max(width, FaceFor(grid, column, text).rect.width() + 2 * kFaceMargin);
  return width;
}

class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(ConnectorsModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = ConnectorGridModel::GridRow(index);
    const int column = index.column();
    painter->save();
    // The background comes from the model's BackgroundRole, so the row colours follow RowColour
    // without the delegate knowing the marks.
    painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
    if (row == model_.Row_position()) {
      QColor highlight = option.palette.color(QPalette::Highlight);
      // Semi-transparent so the row's own colour still shows under the current-row highlight;
      // selection is turned off in the view, so this is the only marker of the current row.
      highlight.setAlpha(70);
      painter->fillRect(option.rect, highlight);
    }
    const QFont bold = CellFont();
    painter->setFont(bold);
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const QString text = index.data(Qt::DisplayRole).toString();

    if (column == connectors::kNumberColumn) {
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(option.rect, Qt::AlignCenter, text);
    } else if (column == connectors::kCableLockColumn) {
      QStyleOptionButton box;
      const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
      // Centred in the cell at the style's indicator size, whatever the cell's size after
      // FillSizes.
      box.rect = QRect(option.rect.center().x() - size / 2, option.rect.center().y() - size / 2, size, size);
      box.state = QStyle::State_Enabled | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                                                   : QStyle::State_Off);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    } else if (!text.isEmpty()) {
      // The face of a read-only drop-down box, centred in the cell.
      QStyleOptionComboBox face = FaceFor(option.widget, column, text);
      // The face may not be wider than the cell less its margin, yet never narrower than the
      // column's base face, so a narrow cell clips rather than shrinks the control.
      const int width = std::min(face.rect.width(), std::max(kFaces[column].width, option.rect.width() - kFaceMargin));
      const int height = face.rect.height();
      // The extra pixel right and down offsets the centring by one in both directions.
      face.rect = QRect(option.rect.center().x() - width / 2 + 1, option.rect.center().y() - height / 2 + 1, width, height);
      style->drawComplexControl(QStyle::CC_ComboBox, &face, painter, option.widget);
      style->drawControl(QStyle::CE_ComboBoxLabel, &face, painter, option.widget);
    }
    painter->restore();
  }

 private:
  ConnectorsModel& model_;
};

// The grid itself: its current row is the page model's, so a click, the
// arrow keys and the wheel move that one; the mouse over it gives it the
// focus.
class ConnectorGrid : public QTableView {
 public:
  // Mouse tracking is needed so that mouseMoveEvent arrives without a button held, which is how
  // hovering hands the grid the focus.
  ConnectorGrid(ConnectorsModel& model, QWidget* parent) : QTableView(parent), model_(model) {
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection stays off; the current row lives only in the model and is drawn by the
    // delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    const QColor header = colours::Colour(kHeaderColour);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: white; "
                                                     "font-weight: bold; border: 1px solid #b8b8b8; }")
                                          .arg(header.name()));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click outside any cell selects nothing but still takes the focus, so the keys and the
    // wheel work afterwards.
    if (index.isValid()) model_.SelectRow(ConnectorGridModel::GridRow(index));
    setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Down) model_.MoveSelection(1);
    else if (event->key() == Qt::Key_Up) model_.MoveSelection(-1);
    else return QTableView::keyPressEvent(event);
    event->accept();
  }
  void wheelEvent(QWheelEvent* event) override {
    // Deltas are summed across events so that high-resolution wheels with small steps still move
    // one row per full notch; the remainder is kept for the next event.
    wheel_ += event->angleDelta().y();
    while (wheel_ <= -kWheelNotch) {
      wheel_ += kWheelNotch;
      // Wheel turned towards the user (negative delta) moves down the list, away from the user
      // moves up.
      model_.MoveSelection(1);
    }
    while (wheel_ >= kWheelNotch) {
      wheel_ -= kWheelNotch;
      model_.MoveSelection(-1);
    }
    event->accept();
  }

 private:
  ConnectorsModel& model_;
  int wheel_ = 0;
};

}  // namespace

void TFormConnectors::FillSizes(std::vector<int>& sizes, int first, int last, int available) {
  // Sums sizes[from..last] inclusive; last is an index, not a count.
  auto sum = [&](int from) { return std::accumulate(sizes.begin() + from, sizes.begin() + last + 1, 0); };
  int i = first;
  int s = sum(i);
  // Drops leading sections while the remainder overflows, but always keeps at least the last one.
  // E.g. sizes {34, 88, 74}, first 0, last 2, available 150: 196, then 162, then 74 with i = 2.
  while (s > available && i < last) {
    ++i;
    s = sum(i);
  }
  // Grows sizes round-robin from index 1 (never index 0) up to last; only a grown index at or
  // beyond i counts towards s. In the example, index 1 and index 2 alternately gain a pixel until
  // the counted 74 reaches 150. When the sum already fills the space, nothing grows.
  for (int c = 1; s < available;) {
    ++sizes[static_cast<std::size_t>(c)];
    if (c >= i) ++s;
    c = c >= last ? 1 : c + 1;
  }
}

TFormConnectors::TFormConnectors(PageHost& host, connectors::ConnectorsModel& model, QWidget* parent)
    : TPage(host, QStringLiteral("Connectors"), parent, &model), model_(model) {
  // Every control is a child of Box(), which FormResize sizes; positions below are relative to it.
  QWidget* box = Box();
  grid_ = new ConnectorGridModel(model_, this);
  Con_JvStringGrid = new ConnectorGrid(model_, box);
  Con_JvStringGrid->setModel(grid_);
  Con_JvStringGrid->setItemDelegate(new GridDelegate(model_, Con_JvStringGrid));
  Con_JvStringGrid->move(kGridLeft, kGridTop);

  // Each button calls its handler through a pointer to member, so the named click methods stay
  // callable directly, as the header's tests expect.
  auto button = [&](const char* caption, void (TFormConnectors::*handler)()) {
    auto* b = new QPushButton(QString::fromLatin1(caption), box);
    b->resize(kButtonWidth, kButtonHeight);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  Con_Add_Button = button("Add", &TFormConnectors::Con_Add_ButtonClick);
  Con_ToTop_Button = button("To Top", &TFormConnectors::Con_ToTop_ButtonClick);
  Con_MoveUp_Button = button("Move Up", &TFormConnectors::Con_MoveUp_ButtonClick);
  Con_MoveDown_Button = button("Move Down", &TFormConnectors::Con_MoveDown_ButtonClick);
  Con_ToBottom_Button = button("To Bottom", &TFormConnectors::Con_ToBottom_ButtonClick);
  Con_Remove_Button = button("Remove", &TFormConnectors::Con_Remove_ButtonClick);
  Con_Program_Button = button("Program", &TFormConnectors::Con_Program_Button_OnClick);

  Con_Info_Label = new QLabel(box);
  Con_Info_Label->setFont(QFont(QStringLiteral("Tahoma"), 8));
  Con_Info_Label->hide();
  Con_ProgressBar = MakeProgressBar(box);
  Con_Panel = new QWidget(box);
  SetInfoLabel(Con_Info_Label);
  SetProgressBar(Con_ProgressBar);

  setMinimumSize(kMinWidth, kMinHeight);
  // Applied before the first ModelChanged, so the list buttons start in the state the Connector
  // List setting gives.
  model_.ApplyConnectorListSetting();
  ModelChanged();
  FormResize();
}

TFormConnectors::~TFormConnectors() = default;

void TFormConnectors::StartAction() {
  // Set before the base call so that a ModelChanged during the action leaves the list buttons
  // alone.
  locked_ = true;
  TPage::StartAction();
}

void TFormConnectors::StopAction() {
  TPage::StopAction();
  // Cleared only after the base has re-enabled the buttons; the connector list setting then
  // decides the list buttons again.
  locked_ = false;
  model_.ApplyConnectorListSetting();
}

void TFormConnectors::FormResize() {
  int w = width();
  const int h = std::max(height(), kMinHeight);
  // Below the minimum height the page scrolls vertically, so the scroll bar takes width away from
  // the content.
  if (height() < kMinHeight) w -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  w = std::max(w, kMinWidth - 20);
  Box()->resize(w, h);

  QTableView* g = Con_JvStringGrid;
  const int gridW = w - kGridLessWidth, gridH = h - kGridLessHeight;
  g->resize(gridW, gridH);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  std::vector<int> widths;
  for (int c = 0; c < connectors::kGridColumns; ++c) widths.push_back(ColumnWidth(g, c));
  // Index 0 is the header row, indices kFirstRow..kLastRow the data rows, matching FillSizes'
  // first and last for heights.
  std::vector<int> heights(connectors::kLastRow + 1, kRowHeight);
  heights[0] = kHeaderHeight;
  // The space the sizes fill: the grid less its frame (and, vertically,
  // its header row), less a scroll bar where one shows.
  const int frame = 2 * g->frameWidth();
  // Whether each scroll bar shows is decided from the base sizes, before the fill, and each one
  // narrows the space the other direction fills.
  const bool vScroll = std::accumulate(heights.begin(), heights.end(), 0) > gridH - frame;
  const bool hScroll = std::accumulate(widths.begin(), widths.end(), 0) > gridW - frame;
  FillSizes(widths, 0, connectors::kGridColumns - 1, gridW - frame - (vScroll ? scrollBar : 0));
  FillSizes(heights, connectors::kFirstRow, connectors::kLastRow,
            gridH - frame - kHeaderHeight - (hScroll ? scrollBar : 0));
  for (int c = 0; c < connectors::kGridColumns; ++c) g->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  g->horizontalHeader()->setFixedHeight(kHeaderHeight);
  // The view's rows start at kFirstRow, so grid row r is set on view row r - kFirstRow.
  for (int r = connectors::kFirstRow; r <= connectors::kLastRow; ++r)
    g->setRowHeight(r - connectors::kFirstRow, heights[static_cast<std::size_t>(r)]);

  QPushButton* listButtons[] = {Con_Add_Button,      Con_ToTop_Button,    Con_MoveUp_Button,
                                Con_MoveDown_Button, Con_ToBottom_Button, Con_Remove_Button};
  for (std::size_t i = 0; i < std::size(listButtons); ++i)
    listButtons[i]->move(w - kButtonLefts[i], h - kButtonsFromBottom);
  Con_Program_Button->move(kGridLeft, h - kProgramFromBottom);
  // The label starts a fixed gap after the Program button's right edge, so it follows the button's
  // width.
  Con_Info_Label->move(Con_Program_Button->geometry().right() + 1 + kLabelGap, h - kLabelFromBottom);
  Con_ProgressBar->setGeometry(kGridLeft, h - kBarFromBottom, w - kGridLessWidth, kBarHeight);
  Con_Panel->setGeometry(kGridLeft / 2, h - kSpacerFromBottom, w - kGridLeft, kSpacerHeight);
}

void TFormConnectors::ModelChanged() {
  grid_->Refresh();
  Con_JvStringGrid->viewport()->update();
  // Keeps the model's current row in view after a move, for instance by the wheel, that leaves the
  // visible rows.
  Con_JvStringGrid->scrollTo(grid_->index(model_.Row_position() - connectors::kFirstRow, 0));
  // While an action runs the lock keeps them disabled; its end applies the
  // rule again.
  if (!locked_)
    for (QPushButton* b : {Con_Add_Button, Con_ToTop_Button, Con_MoveUp_Button, Con_MoveDown_Button,
                           Con_ToBottom_Button, Con_Remove_Button})
      b->setEnabled(model_.StaticButtonsEnabled());
}

void TFormConnectors::Con_Add_ButtonClick() { model_.Add(ActionLabel()); }
void TFormConnectors::Con_Remove_ButtonClick() { model_.Remove(ActionLabel()); }
void TFormConnectors::Con_ToTop_ButtonClick() { model_.ToTop(ActionLabel()); }
void TFormConnectors::Con_MoveUp_ButtonClick() { model_.MoveUp(ActionLabel()); }
void TFormConnectors::Con_MoveDown_ButtonClick() { model_.MoveDown(ActionLabel()); }
void TFormConnectors::Con_ToBottom_ButtonClick() { model_.ToBottom(ActionLabel()); }
void TFormConnectors::Con_Program_Button_OnClick() { model_.ProgramPage(ActionLabel(), ActionBar()); }

namespace connectors {

void RegisterPage(PageRegistry& registry) {
  registry.Add([](PageHost& host, QWidget* parent) {
    // Needs the host to hold a ConnectorsModel; the pointer it returns is dereferenced without a
    // check.
    return new TFormConnectors(host, *host.FindModel<ConnectorsModel>(), parent);
  });
}

}  // namespace connectors

}  // namespace kelvane
