// The whitelist panel without its widgets: the table of cards, its sort
// history and the header values read from the station, the panel's Read,
// Program and Clear actions, sorting by a header click, and the card list
// files (import and export).  The panel (formwhitelist.*) on the Program
// cards page shows it; the command line runs the same actions.
//
// The table shows one row per card and, after them, one empty row; the
// model keeps only the cards (Rows()).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/flow/action.h"
#include "pages/flow/pagemodel.h"
#include "pages/whitelist/whitelistcsvrecord.h"
#include "pages/whitelist/whitelistrecord.h"
#include "platform/progress.h"

namespace kelvane::whitelist {

// The information label's texts of Clear (Read and Program use the
// contract's).
inline constexpr ActionTexts kClearTexts{u"Clearing...", u"Clearing complete.", u"Clearing failed."};

inline constexpr std::u16string_view kClearQuestion =
    u"The Whitelist will be cleared.\r\n\r\nEvery programcard will be removed.\r\n\r\n\r\nDo you want to continue?";
inline constexpr std::u16string_view kProgramQuestion =
    u"All current programcards will be removed,\r\nand replaced with new cards from the table.\r\n\r\n\r\nDo you "
    u"want to continue?";

// Card list files.
inline constexpr std::u16string_view kCardListFilter = u"Card list (*.csv)|*.csv";
inline constexpr std::u16string_view kCardListExt = u"csv";
inline constexpr std::u16string_view kImportTitle = u"Import card list";
inline constexpr std::u16string_view kExportTitle = u"Export card list";
// The settings file's section for the folder of card lists.
inline constexpr std::u16string_view kCardListDir = u"Whitelist_dir";
// A card list is a few dozen kilobytes at most; a larger file is no card
// list and is not read.
inline constexpr std::uintmax_t kMaxCardListBytes = 1 << 20;
// The import dialog names this many bad lines at most (the command line
// names every one).
inline constexpr std::size_t kProblemsShown = 20;

// The sort history: the columns of the last five sorts, the most recent
// last.
using SortHistory = std::array<int, 5>;

// A card list file as read: a problem with the file itself, or its cards
// and the problems of its lines.
struct CardListLoad {
  std::optional<std::u16string> fileProblem;
  CsvCards csv;
  bool Ok() const { return !fileProblem && csv.problems.empty(); }
};
CardListLoad LoadCardList(const std::filesystem::path& file);

class WhitelistModel : public PageModel {
 public:
  explicit WhitelistModel(ActionHost& host) : PageModel(host) {}

  // ---- What the panel shows --------------------------------------------------
  const std::vector<Row>& Rows() const { return rows_; }
  std::uint32_t ListVersion() const { return fpcWlVersion; }
  std::uint32_t LastEntry() const { return fpcWlLast; }
  const SortHistory& Sorts() const { return fpcWlSort; }

  // ---- The panel's buttons --------------------------------------------------
  // Each runs on the action lock with the page's label and bar.
  void ReadList(InfoLabel* label, platform::ProgressBar* bar);
  void ProgramList(InfoLabel* label, platform::ProgressBar* bar);
  void ClearList(InfoLabel* label, platform::ProgressBar* bar);

  // A click on the header of a column (0-5): sorts by it and notes it in
  // the history.  selected: the data row (from 0) selected before, or -1
  // (none, or the trailing empty row); returns the data row that now holds
  // the same card, or -1.  While an action of the panel runs (the header
  // is no button the action lock covers) the table keeps its order: Program
  // takes its rows in index order.
  int HeaderClick(int column, int selected);
  // Sorts by a column without noting it.
  void SortBy(int column);

  // ---- Card list files -------------------------------------------------------
  // Import and Export with the file dialogs; the label says what was done,
  // a dialog what went wrong.
  void Import(InfoLabel* label);
  void Export(InfoLabel* label);
  // The table becomes these cards, numbered in this order; the sort
  // history starts anew.
  void SetCards(std::vector<Card> cards);
  // The cards in the table's order.
  std::vector<Card> Cards() const;
  // Writes the table as a card list (the old file is replaced only once the
  // new one is complete); the reason when it could not be written.
  std::optional<std::string> ExportFile(const std::filesystem::path& file) const;

 private:
  void Read(Action& a);
  void Clear(Action& a);
  void Program(Action& a, bool& refused);
  // Clear's station part (its steps that Program runs too): the header
  // with the list version and last entry 0, the erase.
  void ClearStation(Action& a);
  // The first row that does not fit its entry, or that the area cannot
  // hold; the message naming it.
  std::optional<std::u16string> CheckRows() const;
  std::optional<std::u16string> CheckCount(const WhitelistAreas& areas) const;

  // Runs an action of the panel; header clicks wait until it ends.
  template <class Body>
  void Running(Body body);

  std::vector<Row> rows_;
  bool running_ = false;
  std::uint32_t fpcWlVersion = 0;
  std::uint32_t fpcWlLast = 0;
  SortHistory fpcWlSort{};
};

void RegisterModel(ModelRegistry& registry);

}  // namespace kelvane::whitelist
