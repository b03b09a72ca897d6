/*
 * Shows the whitelist's cards in a Qt table and lays out the panel around it, forwarding each
 * button to the WhitelistModel. WhitelistTable reads the model's rows on demand and adds one empty
 * row after them. The panel registers itself with the model through SetView, so the model can call
 * ModelChanged, which resets the table and refits the columns. The page's information label and
 * progress bar are moved onto the panel, and Layout places them with the grid and buttons, growing
 * everything by the height above the base. Header clicks go to the model with the selected card's
 * row, and the selection is restored on the row the model returns.
 */
#include "pages/whitelist/formwhitelist.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>

#include "platform/qt/qttext.h"
#include "ui/colours.h"
#include "ui/pageregistry.h"

namespace kelvane::whitelist {
namespace {

// The header row of the table: grey with white text.
constexpr int kHeaderColour = 9211020;

// Layout, pixels.  The panel grows with the page's height by e (below):
// its table by as much, the row of buttons and the bar move down by it.
constexpr int kMinWidth = 736 - 18;  // the page's minimum less a scroll bar
constexpr int kPanelX = 10, kPanelTop = 8, kBottomMargin = 4;
constexpr int kPanelBaseHeight = 230;  // the panel's height at e = 0
constexpr int kInnerX = 10;            // table, buttons and bar within the panel
constexpr int kGridY = 10, kGridBaseHeight = 145;
// Buttons, label and bar lie below the grid, and each moves down by e together with the grid's
// growth.
constexpr int kButtonsY = 165, kLabelY = 170, kBarY = 195;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 10;
constexpr int kLabelGap = 6;  // the information label this far right of Clear
constexpr int kBarHeight = 17;
constexpr int kMinColumnWidth = 128;
constexpr int kShownColumns = kColumnCount - 1;  // the index column is hidden

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->resize(kButtonWidth, kButtonHeight);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// The locale's time format, with seconds: the expiry is kept to the second.
QString TimeFormatWithSeconds(const QLocale& locale) {
  QString f = locale.timeFormat(QLocale::ShortFormat);
  // Short formats without seconds get them after the minutes, so "HH:mm" becomes "HH:mm:ss", while
  // a format that has an s is kept.
  if (!f.contains(QLatin1Char('s'))) f.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

QString ExpiryText(const DateTime& t) {
  const QLocale locale;
  return locale.toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(QTime(t.hour, t.minute, t.second), TimeFormatWithSeconds(locale));
}

QString CurrentCellText(std::int64_t tenths) {
  // A locale with an empty decimal point falls back to '.', and only its first character is
  // passed.
  const QString point = QLocale().decimalPoint();
  return Q(CurrentText(tenths, point.isEmpty() ? u'.' : static_cast<char16_t>(point.front().unicode())));
}

int WhitelistTable::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The trailing empty row is counted even without a model, which then shows just that row.
  return (model_ != nullptr ? static_cast<int>(model_->Rows().size()) : 0) + 1;  // and the empty row
}

int WhitelistTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant WhitelistTable::data(const QModelIndex& index, int role) const {
  // Alignment is answered for every cell, including the empty row and the case without a model.
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  if (role != Qt::DisplayRole || model_ == nullptr || !index.isValid()) return {};
  const std::vector<Row>& rows = model_->Rows();
  // The empty row past the cards shows blank text in every column.
  if (index.row() >= static_cast<int>(rows.size())) return QString();
  const Row& r = rows[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kIndexColumn: return r.index;
    case kCardIdColumn: return Q(r.card.cardId);
    case kExpiryColumn: return ExpiryText(r.card.expiry);
    case kGroupIdColumn: return Q(r.card.groupId);
    case kPauseColumn: return QString::number(r.card.pause);
    case kCurrentColumn: return CurrentCellText(r.card.current);
    default: return {};
  }
}

QVariant WhitelistTable::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the horizontal header has texts, since the panel hides the vertical one.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kColumnHeaders[section]);
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  return {};
}

// ---------------------------------------------------------------------------
// The panel

TWhitelistPanel::TWhitelistPanel(WhitelistModel* model, TPage& page, QWidget* parent)
    : QFrame(parent), model_(model), page_(page), label_(page.InfoLabel()), bar_(page.ProgressBar()) {
  setObjectName(QStringLiteral("prc_panel_whitelist"));

  Prc_Wl_JvStringGrid = new QTableView(this);
  Prc_Wl_JvStringGrid->setObjectName(QStringLiteral("Prc_Wl_JvStringGrid"));
  table_ = new WhitelistTable(model_, this);
  Prc_Wl_JvStringGrid->setModel(table_);
  Prc_Wl_JvStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Prc_Wl_JvStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  Prc_Wl_JvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Prc_Wl_JvStringGrid->setFocusPolicy(Qt::StrongFocus);  // a click gives it the focus
  Prc_Wl_JvStringGrid->verticalHeader()->hide();
  Prc_Wl_JvStringGrid->verticalHeader()->setDefaultSectionSize(20);
  // The index column stays in the model but not on screen, and ModelChanged hides it again after
  // each reset.
  Prc_Wl_JvStringGrid->setColumnHidden(kIndexColumn, true);
  QHeaderView* header = Prc_Wl_JvStringGrid->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: white; "
                                       "border: 0px; border-right: 1px solid white; padding: 3px; }")
                            .arg(colours::Colour(kHeaderColour).name()));
  // Header clicks go through the panel so the selection can be kept around the model's reordering.
  connect(header, &QHeaderView::sectionClicked, this, [this](int c) { Prc_Wl_JvStringGrid_HeaderClick(c); });

  Prc_WlRead_Button = MakeButton(this, "Prc_WlRead_Button", QStringLiteral("Read"),
                                 QStringLiteral("Read the white list from the ChargePoint"));
  Prc_WlProgram_Button = MakeButton(this, "Prc_WlProgram_Button", QStringLiteral("Program"),
                                    QStringLiteral("Replace the ChargePoint's white list with the cards of the table"));
  Prc_WlClear_Button = MakeButton(this, "Prc_WlClear_Button", QStringLiteral("Clear"),
                                  QStringLiteral("Remove every card from the ChargePoint's white list"));
  Prc_WlImport_Button = MakeButton(this, "Prc_WlImport_Button", QStringLiteral("Import..."),
                                   QStringLiteral("Fill the table from a card list (.csv)"));
  Prc_WlExport_Button = MakeButton(this, "Prc_WlExport_Button", QStringLiteral("Export..."),
                                   QStringLiteral("Save the table as a card list (.csv)"));
  connect(Prc_WlRead_Button, &QPushButton::clicked, this, [this] { Prc_WlRead_ButtonClick(); });
  connect(Prc_WlProgram_Button, &QPushButton::clicked, this, [this] { Prc_WlProgram_ButtonClick(); });
  connect(Prc_WlClear_Button, &QPushButton::clicked, this, [this] { Prc_WlClear_ButtonClick(); });
  connect(Prc_WlImport_Button, &QPushButton::clicked, this, [this] { Prc_WlImport_ButtonClick(); });
  connect(Prc_WlExport_Button, &QPushButton::clicked, this, [this] { Prc_WlExport_ButtonClick(); });

  // The page's label and bar are the whitelist's: they stand on the panel.
  if (label_ != nullptr) label_->setParent(this);
  if (bar_ != nullptr) {
    // Reparenting lets Layout position the label and bar in the panel's coordinates; the bar is
    // shown, and the label keeps its visibility.
    bar_->setParent(this);
    bar_->show();
  }
  // The model calls back into this panel through SetView, and the destructor clears it so no call
  // reaches a destroyed panel.
  if (model_ != nullptr) model_->SetView(this);
  // An initial layout at the minimum width with e = 0, until the page gives the real area.
  Layout(QSize(kMinWidth, 0));
}

TWhitelistPanel::~TWhitelistPanel() {
  if (model_ != nullptr) model_->SetView(nullptr);
}

QSize TWhitelistPanel::Layout(QSize area) {
  const int w = std::max(area.width(), kMinWidth);
  // e is the height beyond what the base layout needs: an area 342 high gives e = 100, a panel 330
  // high, a grid 245 high and buttons at 265.
  const int e = std::max(0, area.height() - kPanelTop - kPanelBaseHeight - kBottomMargin);
  setGeometry(kPanelX, kPanelTop, w - 2 * kPanelX, e + kPanelBaseHeight);
  // Taken from the geometry just set, so a 718-wide area gives a 698-wide panel and a 678-wide
  // grid.
  const int inner = width() - 2 * kInnerX;
  Prc_Wl_JvStringGrid->setGeometry(kInnerX, kGridY, inner, e + kGridBaseHeight);
  int x = kInnerX;
  for (QPushButton* b : {Prc_WlRead_Button, Prc_WlProgram_Button, Prc_WlClear_Button}) {
    b->move(x, e + kButtonsY);
    x += kButtonWidth + kButtonGap;
  }
  // Export sits at the right edge and Import one gap to its left, while Read, Program and Clear
  // run from the left.
  Prc_WlExport_Button->move(kInnerX + inner - kButtonWidth, e + kButtonsY);
  Prc_WlImport_Button->move(Prc_WlExport_Button->x() - kButtonGap - kButtonWidth, e + kButtonsY);
  // The label starts kLabelGap past Clear's last pixel, since right() is inclusive.
  if (label_ != nullptr) label_->move(Prc_WlClear_Button->geometry().right() + 1 + kLabelGap, e + kLabelY);
  if (bar_ != nullptr) bar_->setGeometry(kInnerX, e + kBarY, inner, kBarHeight);
  FitColumns();
  // Returns the height the panel needs with its margins, which is 342 for the area above; the
  // width is at least kMinWidth.
  return {w, kPanelTop + height() + kBottomMargin};
}

void TWhitelistPanel::FitColumns() {
  QTableView* grid = Prc_Wl_JvStringGrid;
  // Each shown column gets an equal share less 2 pixels, and a visible vertical scroll bar takes
  // its width spread over the columns.
  int c = grid->width() / kShownColumns - 2;
  if (grid->verticalScrollBar()->isVisible()) c -= grid->verticalScrollBar()->width() / kShownColumns + 1;
  // No column goes below kMinColumnWidth, so on a narrow grid the columns together may be wider
  // than it.
  c = std::max(c, kMinColumnWidth);
  for (int col = kIndexColumn + 1; col < kColumnCount; ++col) grid->setColumnWidth(col, c);
}

void TWhitelistPanel::ModelChanged() {
  table_->Reset();
  // Hidden again after the reset so the index column does not show.
  Prc_Wl_JvStringGrid->setColumnHidden(kIndexColumn, true);
  FitColumns();
}

void TWhitelistPanel::Prc_WlRead_ButtonClick() {
  // Read, Program and Clear take the page's action label and bar for their progress, while Import
  // and Export take only the label.
  if (model_ != nullptr) model_->ReadList(page_.ActionLabel(), page_.ActionBar());
}

void TWhitelistPanel::Prc_WlProgram_ButtonClick() {
  if (model_ != nullptr) model_->ProgramList(page_.ActionLabel(), page_.ActionBar());
}

void TWhitelistPanel::Prc_WlClear_ButtonClick() {
  if (model_ != nullptr) model_->ClearList(page_.ActionLabel(), page_.ActionBar());
}

void TWhitelistPanel::Prc_WlImport_ButtonClick() {
  if (model_ != nullptr) model_->Import(page_.ActionLabel());
}

void TWhitelistPanel::Prc_WlExport_ButtonClick() {
  if (model_ != nullptr) model_->Export(page_.ActionLabel());
}

void TWhitelistPanel::Prc_Wl_JvStringGrid_HeaderClick(int column) {
  if (model_ == nullptr) return;
  const int cards = static_cast<int>(model_->Rows().size());
  const QModelIndex current = Prc_Wl_JvStringGrid->currentIndex();
  // A current index without a selection does not count, and -1 means no row is selected.
  const bool hasSelection = Prc_Wl_JvStringGrid->selectionModel()->hasSelection() && current.isValid();
  const int selected = hasSelection ? current.row() : -1;
  const bool emptyRow = selected == cards;
  // The empty row is passed as no selection; with 3 cards, row 3 is the empty row. A negative
  // result from the model leaves the selection untouched.
  const int row = model_->HeaderClick(column, emptyRow ? -1 : selected);
  // The empty row stays selected (it stays last); a card's row follows it.
  if (emptyRow) Prc_Wl_JvStringGrid->selectRow(cards);
  else if (row >= 0) Prc_Wl_JvStringGrid->selectRow(row);
}

}  // namespace kelvane::whitelist

// The whitelist has no tab of its own: the Program cards page hosts its
// panel (pages/programcards/formprogramcards.*).
namespace kelvane::whitelist {

// Registers nothing, so the registry gains no page for the whitelist.
void RegisterPage(PageRegistry&) {}

}  // namespace kelvane::whitelist
