// The whitelist as a spreadsheet: site owners keep their card lists in
// spreadsheets and hand them to the installer as CSV files, which the
// whitelist panel imports into its table and exports from it.
//
// Format: UTF-8 text (a leading byte-order mark is skipped), records
// separated by LF or CR LF, fields by ",", a field in double quotes may hold
// commas, quotes (doubled) and line ends.  The first record is the header;
// every further one a card:
//
//   card_id,expiry,group_id,pause_s,max_current_a
//   04A1B2C3,2025-06-30T12:00:00,04A1B2C3,60,16.0
//   "Fleet, van 7",2099-12-31T23:59:59,FLEET,0,no limitation
//
//   card_id        the card id, 1 to 21 characters
//   expiry         YYYY-MM-DDThh:mm:ss (a space may stand for the T),
//                  years 2000 to 2255
//   group_id       the group id, up to 21 characters; empty: none
//   pause_s        pause time, whole seconds 0 to 65535
//   max_current_a  maximum current in amperes, "." as decimal separator,
//                  0 to 429496729.5 (tenths beyond the first are dropped),
//                  or "no limitation"
//
// Only characters up to U+00FF are taken: the station keeps one byte per
// character.  Empty lines are skipped.  Exported files carry LF line ends
// and no byte-order mark; a field is quoted when it holds a comma, a
// quote, a line end or a leading or trailing space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/whitelist/whitelistrecord.h"

namespace kelvane::whitelist {

inline constexpr std::string_view kCsvHeader = "card_id,expiry,group_id,pause_s,max_current_a";
inline constexpr std::u16string_view kNoLimitationText = u"no limitation";
// The CSV's name of each table column (none for the index).
inline constexpr std::u16string_view kCsvColumns[kColumnCount] = {u"",         u"card_id", u"expiry",
                                                                  u"group_id", u"pause_s", u"max_current_a"};

// ---- Field texts ----------------------------------------------------------

// "2025-06-30T12:00:00".
std::u16string IsoDateTime(const DateTime& t);
// YYYY-MM-DDThh:mm:ss or YYYY-MM-DD hh:mm:ss, a valid date and time.
std::optional<DateTime> ParseIsoDateTime(std::u16string_view text);
// The maximum current in amperes with one decimal ("16.0"), or "no
// limitation".
std::u16string CurrentText(std::int64_t tenths, char16_t decimalPoint = u'.');
// A current in amperes ("16", "16.0", "16.05"; tenths beyond the first are
// dropped), or "no limitation" (any case), as tenths of an ampere; a value
// beyond the station's range gives a number beyond kNoLimitation, a
// negative one a negative number.  nullopt for a text that is neither.
std::optional<std::int64_t> ParseCurrent(std::u16string_view text);
// Whole seconds, with an optional minus sign (then out of range).
std::optional<std::int64_t> ParsePause(std::u16string_view text);

// ---- Files --------------------------------------------------------------------

// The header and one record per card, in the order given.
std::string CardsToCsv(const std::vector<Card>& cards);

// A problem of the file: the line its record starts on (from 1) and what
// is wrong, e.g. {4, u"card_id is 25 characters long; ..."}.
struct CsvProblem {
  int line;
  std::u16string text;
};
struct CsvCards {
  std::vector<Card> cards;
  std::vector<CsvProblem> problems;  // one per bad record, in file order
};
// Every record checked: the cards of a file without problems, or the
// problems (then the cards read are of no use).
CsvCards CardsFromCsv(std::string_view bytes);

// "line 4: card_id is empty: every card needs its id".
std::u16string ProblemLine(const CsvProblem& problem);

}  // namespace kelvane::whitelist
