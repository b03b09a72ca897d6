/*
 * Keeps the whitelist table as rows of a running index and a card, together with the station's
 * list version, the slot written last, and the history of sorted columns. ReadList, ClearList and
 * ProgramList each run a station action through RunAction inside Running, and Running sets
 * running_ so that HeaderClick refuses to sort meanwhile. Read replaces the rows from the station;
 * Clear asks, writes a cleared header and erases the entries. Program checks the rows, asks,
 * clears the station, then writes the entries in a rotated order followed by the header. Import
 * and Export move the rows through CSV card lists and remember the chosen folder in the settings.
 */
#include "pages/whitelist/whitelistmodel.h"

#include <algorithm>

#include "core/atomicfile.h"
#include "core/settingsfile.h"
#include "core/text.h"
#include "link/communicatie.h"
#include "pages/whitelist/whitelistroutines.h"

namespace kelvane::whitelist {
namespace fs = std::filesystem;
namespace {

// Read: the version, the header, a step per ten slots of the entry area,
// and one to spare (13 for class A, 28 for B and C), plus the area's frames.
constexpr int kSlotsPerStep = 10;
// A capacity of 100 gives 3 + 100 / 10 = 13 steps.
int ReadSteps(const WhitelistAreas& areas) { return 3 + areas.capacity / kSlotsPerStep; }
// Clear: one step after the header, one after the restart, plus the header's
// frames and the erase.
constexpr int kClearSteps = 2;
// Program: the steps before the question, then those of the whole action
// besides its frames; the bar stands at kProgrammingPosition when the
// cards are written after the clear.
constexpr int kProgramQuestionSteps = 2;
constexpr int kProgramSteps = 26;
constexpr int kProgrammingPosition = 22;

std::u16string Decimal(long long n) { return FromUtf8(std::to_string(n)); }

std::u16string NameOf(const fs::path& file) { return file.filename().u16string(); }

// 1 gives "1 card" and 3 gives "3 cards".
std::u16string CardCount(std::size_t n) { return Decimal(static_cast<long long>(n)) + (n == 1 ? u" card" : u" cards"); }

}  // namespace

// ---------------------------------------------------------------------------
// Card list files

CardListLoad LoadCardList(const fs::path& file) {
  // The checks run in order (exists, regular file, size, readable), and the first failure is the
  // only one reported; otherwise csv holds the parse result, problems included.
  CardListLoad load;
  const std::u16string name = u"The card list \"" + file.u16string() + u"\"";
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) {
    load.fileProblem = name + u" does not exist";
  } else if (!fs::is_regular_file(status)) {
    load.fileProblem = name + u" is no file";
  } else if (fs::file_size(file, ec) > kMaxCardListBytes) {
    load.fileProblem = name + u" is larger than 1 MiB; it is no card list";
  } else if (const std::optional<std::string> bytes = ReadWholeFile(file, kMaxCardListBytes)) {
    load.csv = CardsFromCsv(*bytes);
  } else {
    load.fileProblem = name + u" cannot be read";
  }
  return load;
}

// nullopt on success, otherwise the writer's error text.
std::optional<std::string> WhitelistModel::ExportFile(const fs::path& file) const {
  return WriteFileAtomically(file, CardsToCsv(Cards()));
}

// Cards are numbered from 1 in the given order, and the sort history is dropped because the rows
// now stand in list order.
void WhitelistModel::SetCards(std::vector<Card> cards) {
  rows_.clear();
  int index = 0;
  for (Card& c : cards) rows_.push_back({++index, std::move(c)});
  fpcWlSort = {};
  Changed();
}

std::vector<Card> WhitelistModel::Cards() const {
  std::vector<Card> cards;
  // Cards come out in the table's current order, so Export writes the list as it is sorted on
  // screen.
  for (const Row& r : rows_) cards.push_back(r.card);
  return cards;
}

void WhitelistModel::Import(InfoLabel* label) {
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
  platform::FileDialogRequest request;
  request.title = kImportTitle;
  request.initialDir = Host().Settings().get_path(kCardListDir);
  request.filter = kCardListFilter;
  request.defaultExt = kCardListExt;
  const std::optional<std::u16string> chosen = Host().Dialogs().OpenFile(request);
  // A cancelled dialog changes nothing and leaves the labels hidden.
  if (!chosen || chosen->empty()) return;
  // The folder is remembered even when the file then fails to load.
  Host().Settings().set_path(kCardListDir, *chosen);
  const fs::path file(*chosen);
  const CardListLoad load = LoadCardList(file);
  if (load.fileProblem) {
    Host().ContractDialog(platform::DialogKind::Error,
                          *load.fileProblem + u".\r\n\r\nChoose another file and retry.");
    return;
  }
  if (!load.csv.problems.empty()) {
    std::u16string text = u"The card list \"" + NameOf(file) + u"\" was not imported; the table is unchanged.\r\n";
    const std::vector<CsvProblem>& problems = load.csv.problems;
    // At most kProblemsShown problem lines are listed; the rest are only counted.
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) text += u"\r\n" + ProblemLine(problems[i]);
    if (problems.size() > kProblemsShown)
      text += u"\r\nand " + Decimal(static_cast<long long>(problems.size() - kProblemsShown)) + u" more lines";
    text += u"\r\n\r\nCorrect the card list and import it again.";
    Host().ContractDialog(platform::DialogKind::Error, text);
    return;
  }
  // The table is replaced only when every record of the file was good.
  SetCards(load.csv.cards);
  if (label != nullptr)
    label->Show(CardCount(rows_.size()) + u" imported from " + NameOf(file) + u".");
}

void WhitelistModel::Export(InfoLabel* label) {
  Host().HideMainInfoLabel();
  if (label != nullptr) label->Hide();
  platform::FileDialogRequest request;
  request.title = kExportTitle;
  request.initialDir = Host().Settings().get_path(kCardListDir);
  request.filter = kCardListFilter;
  request.defaultExt = kCardListExt;
  request.confirmOverwrite = true;
  const std::optional<std::u16string> chosen = Host().Dialogs().SaveFile(request);
  if (!chosen || chosen->empty()) return;
  Host().Settings().set_path(kCardListDir, *chosen);
  const fs::path file(*chosen);
  if (const std::optional<std::string> error = ExportFile(file)) {
    Host().ContractDialog(platform::DialogKind::Error, u"The card list could not be saved to " + file.u16string() +
                                                           u".\r\n" + FromUtf8(*error) +
                                                           u"\r\n\r\nChoose another folder and retry.");
    return;
  }
  if (label != nullptr)
    label->Show(CardCount(rows_.size()) + u" exported to " + NameOf(file) + u".");
}

// ---------------------------------------------------------------------------
// Sorting

void WhitelistModel::SortBy(int column) {
  SortRows(rows_, column);
  Changed();
}

int WhitelistModel::HeaderClick(int column, int selected) {
  // -1 means no row to select, either because the sort was refused (bad column or an action
  // running) or because none was selected.
  if (column < 0 || column >= kColumnCount || running_) return -1;
  const bool rowSelected = selected >= 0 && selected < static_cast<int>(rows_.size());
  // The selected row's index follows its card through the sort, so the caller can select it again.
  const int index = rowSelected ? rows_[static_cast<std::size_t>(selected)].index : 0;
  // fpcWlSort keeps the most recent clicked columns, oldest first; ProgramList replays them to
  // restore the user's order.
  std::shift_left(fpcWlSort.begin(), fpcWlSort.end(), 1);
  fpcWlSort.back() = column;
  SortBy(column);
  if (!rowSelected) return -1;
  const auto it = std::find_if(rows_.begin(), rows_.end(), [index](const Row& r) { return r.index == index; });
  return static_cast<int>(it - rows_.begin());
}

template <class Body>
void WhitelistModel::Running(Body body) {
  // running_ is true only while body runs, which blocks HeaderClick during an action.
  running_ = true;
  body();
  running_ = false;  // RunAction lets no exception out
}

// ---------------------------------------------------------------------------
// Read

void WhitelistModel::ReadList(InfoLabel* label, platform::ProgressBar* bar) {
  Running([&] {
    RunAction(Host(), label, bar, &kReadTexts, [this](Action& a) { Read(a); }, [this](Action&) { Changed(); });
  });
}

void WhitelistModel::Read(Action& a) {
  // QueryVersion supplies swVersion, which selects the station's area layout.
  a.QueryVersion();
  const WhitelistAreas& areas = AreasFor(a.swVersion);
  a.StartBar(ReadSteps(areas));
  ProgressRead(a.Link(), a.swVersion);
  a.Step();
  const std::optional<Header> header = ReadHeader(a.Link(), a.swVersion);
  if (!header) Action::Abort();  // the link has said so; the table stays
  a.Step();
  // A failed read of the entries leaves the table and the header values as
  // they were, and the read failed: an empty table would pass for an
  // empty list, and programming it would clear the station's.
  const std::string hex = ReadEntryArea(a.Link(), a.swVersion);
  if (hex.empty()) Action::Abort();
  AreaRead read = DecodeEntryArea(hex, areas.generation, header->last);
  // One bar step per ten entries decoded: 37 entries give 3 steps.
  for (int k = 0; k < read.entries / kSlotsPerStep; ++k) a.Step();
  // Rows, version and last slot change only after every read has succeeded.
  rows_ = std::move(read.rows);
  fpcWlVersion = header->version;
  fpcWlLast = read.last;
  fpcWlSort = {};
  a.Complete();
}

// ---------------------------------------------------------------------------
// Clear

void WhitelistModel::ClearList(InfoLabel* label, platform::ProgressBar* bar) {
  Running([&] { RunAction(Host(), label, bar, &kClearTexts, [this](Action& a) { Clear(a); }); });
}

void WhitelistModel::Clear(Action& a) {
  a.QueryVersion();
  a.StartBar(kClearSteps);
  // The question comes after the version query; answering No aborts before anything is written.
  if (Host().ContractDialog(platform::DialogKind::Confirmation, kClearQuestion, platform::DialogButtons::YesNo) !=
      platform::DialogResult::Yes)
    Action::Abort();
  ProgressHeader(a.Link(), a.swVersion);
  if (platform::ProgressBar* b = a.Bar())
    b->SetMax(b->Max() + EraseSteps(a.swVersion, AreasFor(a.swVersion).eraseLength));
  // The header written by ClearStation carries the cleared version and 0 as the last entry.
  fpcWlVersion = kClearedVersion;
  ClearStation(a);
  a.Step();
  RestartSequence(a.Link(), nullptr);
  a.Step();
  a.Complete();
}

void WhitelistModel::ClearStation(Action& a) {
  // Shared by Clear and Program: the header is written first, then the entry area is erased.
  if (!WriteHeader(a.Link(), a.swVersion, fpcWlVersion, 0)) Action::Abort();
  a.Step();
  if (!EraseEntries(a.Link(), a.swVersion)) Action::Abort();
}

// ---------------------------------------------------------------------------
// Program

std::optional<std::u16string> WhitelistModel::CheckRows() const {
  constexpr std::u16string_view kAdvice = u"\r\n\r\nCorrect the card list, import it and program again.";
  // Only the first bad row is reported, numbered from 1 in the table's current order; card
  // problems take precedence over the count.
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (const std::optional<CardProblem> p = CheckCard(rows_[r].card))
      return u"Row " + Decimal(static_cast<long long>(r + 1)) + u": " + std::u16string(kColumnHeaders[p->column]) +
             u" " + p->reason + u"." + std::u16string(kAdvice);
  // kMostCards is the limit checked before anything is sent; CheckCount later applies the capacity
  // of the connected station.
  if (rows_.size() > static_cast<std::size_t>(kMostCards))
    return u"Row " + Decimal(kMostCards + 1) + u": a white list holds at most " + Decimal(kMostCards) +
           u" cards; the table has " + Decimal(static_cast<long long>(rows_.size())) + u"." + std::u16string(kAdvice);
  return std::nullopt;
}

std::optional<std::u16string> WhitelistModel::CheckCount(const WhitelistAreas& areas) const {
  // With a capacity of 100 and 120 rows this gives "Row 101: ... at most 100 cards; the table has
  // 120."
  if (rows_.size() <= static_cast<std::size_t>(areas.capacity)) return std::nullopt;
  return u"Row " + Decimal(areas.capacity + 1) + u": the white list of this ChargePoint holds at most " +
         Decimal(areas.capacity) + u" cards; the table has " + Decimal(static_cast<long long>(rows_.size())) +
         u".\r\n\r\nCorrect the card list, import it and program again.";
}

void WhitelistModel::ProgramList(InfoLabel* label, platform::ProgressBar* bar) {
  // Program sets refused when the question is answered No, so the closing function leaves label
  // and rows untouched.
  bool refused = false;
  Running([&] {
    RunAction(
        Host(), label, bar, nullptr, [&](Action& a) { Program(a, refused); },
        [&](Action&) {
          if (refused) return;  // the question was answered No: nothing changes
          // Any end other than a completed program, or a clear for an empty table, shows the
          // failure text.
          if (label != nullptr && label->Text() != kProgramTexts.complete && label->Text() != kClearTexts.complete)
            label->Show(kProgramTexts.failed);
          // Program sorted the rows by index, so the user's sort clicks are replayed in the order
          // they were made.
          for (const int column : fpcWlSort) SortRows(rows_, column);
          Changed();
        });
  });
}

void WhitelistModel::Program(Action& a, bool& refused) {
  a.StartBar(kProgramQuestionSteps);
  // Nothing is sent for a table that does not fit the station.
  if (const std::optional<std::u16string> problem = CheckRows()) a.Fail(*problem);
  if (Host().ContractDialog(platform::DialogKind::Confirmation, kProgramQuestion, platform::DialogButtons::YesNo) !=
      platform::DialogResult::Yes) {
    refused = true;
    Action::Abort();
  }
  a.StartBar(kProgramSteps);
  // Sorting by index puts row k at position k - 1, which is what the row numbers from WriteOrder
  // address.
  SortBy(kIndexColumn);
  a.QueryVersion();
  if (const std::optional<std::u16string> problem = CheckCount(AreasFor(a.swVersion))) a.Fail(*problem);
  const int count = static_cast<int>(rows_.size());
  ProgressProgram(a.Link(), a.swVersion, count);

  // The clear, without its question and restart.
  a.Say(kClearTexts.running);
  a.QueryVersion();
  ClearStation(a);
  a.Say(kClearTexts.complete);
  // An empty table leaves the station cleared and fills the bar; the label then shows
  // kClearTexts.complete.
  if (count == 0) {
    if (platform::ProgressBar* b = a.Bar()) b->SetPosition(b->Max());
    return;
  }

  if (platform::ProgressBar* b = a.Bar()) b->SetPosition(kProgrammingPosition);
  a.Say(kProgramTexts.running);
  a.Step();
  // From the row after the one written last before, round to it.
  const std::vector<int> order = WriteOrder(count, fpcWlLast);
  std::vector<const Card*> cards;
  // Row numbers from WriteOrder count from 1.
  for (const int row : order) cards.push_back(&rows_[static_cast<std::size_t>(row - 1)].card);
  // A failed write of the entries ends the action: the link has said what
  // went wrong, and the header is not written over a half-written list.
  if (!WriteEntries(a.Link(), a.swVersion, cards)) Action::Abort();
  // The header records the slot of the row written last, counted from 0.
  if (!WriteHeader(a.Link(), a.swVersion, fpcWlVersion, static_cast<std::uint16_t>(order.back() - 1)))
    Action::Abort();
  a.Step();
  RestartSequence(a.Link(), nullptr);
  a.Step();
  a.Say(kProgramTexts.complete);
}

// ---------------------------------------------------------------------------

void RegisterModel(ModelRegistry& registry) {
  // Each host gets its own model, created by this factory.
  registry.Add([](ActionHost& host) { return std::make_unique<WhitelistModel>(host); });
}

}  // namespace kelvane::whitelist
