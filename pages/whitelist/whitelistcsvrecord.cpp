/*
 * Converts between the whitelist's cards and CSV bytes in both directions. For reading, Records
 * splits the bytes into raw records by the quoting rules. CardsFromCsv then skips blank records
 * and takes the first remaining record as the header slot. It turns every later record into a Card
 * through CardOf, which decodes each field as strict UTF-8, parses it, and runs CheckCard on the
 * result. For writing, CardsToCsv formats each card with the same field texts and quotes the id
 * fields through Quoted. Each problem carries the line on which its record starts.
 */
#include "pages/whitelist/whitelistcsvrecord.h"

#include <cstdio>

#include "core/text.h"

namespace kelvane::whitelist {
namespace {

// The UTF-8 byte-order mark; Records drops it only at the very start of the bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr std::size_t kFieldCount = 5;  // card_id, expiry, group_id, pause_s, max_current_a
constexpr std::size_t kIsoLength = 19;  // YYYY-MM-DDThh:mm:ss
// Numbers beyond this stop growing: they are out of the station's range
// anyway, and the sum cannot overflow.
constexpr std::int64_t kSaturated = 1'000'000'000'000;

// Only space and tab count as blank, for trimming fields before they are parsed.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trimmed(std::u16string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// UTF-8 to 16-bit text; nullopt for bytes that are no UTF-8 (overlong
// forms, surrogates and code points beyond U+10FFFF included).
std::optional<std::u16string> StrictUtf8(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int more;
    char32_t cp, least;
    // The lead byte gives the number of continuation bytes, the payload bits, and the smallest
    // code point that this length may encode.
    if (b < 0x80) {
      more = 0, cp = b, least = 0;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // All continuation bytes must lie inside the buffer; for 3 bytes with a 3-byte lead at 0, 0 +
    // 2 < 3 passes, but for 2 bytes, 0 + 2 >= 2 fails.
    if (more > 0 && i + static_cast<std::size_t>(more) >= bytes.size()) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // Beyond the 16-bit range a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, which
    // gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

// Digits from `at` as a number (saturated); the position after them.
std::int64_t Digits(std::u16string_view t, std::size_t& at) {
  std::int64_t v = 0;
  // The value is capped before each multiplication, so v * 10 + 9 stays near 1e13 and never
  // overflows.
  for (; at < t.size() && IsDigit(t[at]); ++at) v = std::min(v * 10 + (t[at] - u'0'), kSaturated);
  return v;
}

std::string Quoted(std::string field) {
  // Quoting is needed when the text would otherwise split, end the record, or lose a leading or
  // trailing space on import.
  const bool needs = field.find_first_of(",\"\r\n") != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!needs) return field;
  std::string out(1, kQuote);
  for (const char c : field) {
    if (c == kQuote) out.push_back(kQuote);
    out.push_back(c);
  }
  out.push_back(kQuote);
  return out;
}

// One record of the file as it stands: its fields' bytes, or what is wrong
// with its quoting.
struct RawRecord {
  // The line on which the record starts, counted from 1, for problem reports.
  int line = 0;
  std::vector<std::string> fields;
  bool quoted = false;  // some field was quoted
  std::optional<std::u16string> problem;
};

// Splits the file into records (RFC 4180, LF or CR LF line ends).
std::vector<RawRecord> Records(std::string_view bytes) {
  std::vector<RawRecord> records;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  std::size_t i = 0;
  int line = 1;
  // A record ends at CR, LF or CR LF; the line count advances once for each.
  auto endOfLine = [&] {
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
    ++line;
  };
  while (i < bytes.size()) {
    RawRecord r;
    r.line = line;
    for (;;) {
      std::string field;
      // A field counts as quoted only when its very first byte is a quote; a quote later in an
      // unquoted field is kept as an ordinary byte.
      if (i < bytes.size() && bytes[i] == kQuote) {
        r.quoted = true;
        ++i;
        bool closed = false;
        while (i < bytes.size()) {
          const char c = bytes[i++];
          if (c == kQuote) {
            // A doubled quote inside the field stands for one quote and does not close it.
            if (i < bytes.size() && bytes[i] == kQuote) {
              field.push_back(kQuote);
              ++i;
              continue;
            }
            closed = true;
            break;
          }
          // A line end inside quotes stays in the field but still advances the line count, so
          // later records report the right line.
          if (c == '\n') ++line;
          field.push_back(c);
        }
        // An unclosed quote has consumed the rest of the file into this field, so this is the last
        // record.
        if (!closed) {
          r.problem = u"a quoted field is not closed";
          break;
        }
        // Text after the closing quote makes the record bad, and the rest of its line up to LF is
        // skipped.
        if (i < bytes.size() && bytes[i] != kSeparator && bytes[i] != '\r' && bytes[i] != '\n') {
          r.problem = u"text follows the closing quote of a field";
          while (i < bytes.size() && bytes[i] != '\n') ++i;
        }
      } else {
        while (i < bytes.size() && bytes[i] != kSeparator && bytes[i] != '\r' && bytes[i] != '\n')
          field.push_back(bytes[i++]);
      }
      r.fields.push_back(std::move(field));
      // A record with a problem reads no further fields; its next byte is then a line end or the
      // end of the bytes.
      if (i < bytes.size() && bytes[i] == kSeparator && !r.problem) {
        ++i;
        continue;
      }
      break;
    }
    // Bytes that end with a line end produce no empty last record, because the loop stops at the
    // end of the bytes.
    if (i < bytes.size()) endOfLine();
    records.push_back(std::move(r));
  }
  return records;
}

// An empty line, or one of spaces and tabs only, unquoted.
bool IsBlankRecord(const RawRecord& r) {
  return !r.quoted && !r.problem && r.fields.size() == 1 &&
         r.fields[0].find_first_not_of(" \t\r") == std::string::npos;
}

// Each field is trimmed and the fields are joined with commas, so " card_id , expiry ,..." still
// matches; the comparison itself is SameText's.
bool IsHeader(const RawRecord& r) {
  std::string joined;
  for (const std::string& f : r.fields) {
    if (!joined.empty()) joined.push_back(kSeparator);
    const std::u16string t(Trimmed(FromUtf8(f)));
    joined += ToUtf8(t);
  }
  return SameText(FromUtf8(joined), FromUtf8(kCsvHeader));
}

// Prefixes the column's CSV name, as in "expiry is no date and time ...".
std::u16string Field(Column column, std::u16string_view reason) {
  return std::u16string(kCsvColumns[column]) + u" " + std::u16string(reason);
}

// The card of a record, or what is wrong with it.
std::optional<std::u16string> CardOf(const RawRecord& r, Card& card) {
  // Checks run in a fixed order: quoting, field count, UTF-8 of every field, expiry, pause,
  // current, then CheckCard; only the first failure is reported.
  if (r.problem) return r.problem;
  if (r.fields.size() != kFieldCount)
    return u"has " + FromUtf8(std::to_string(r.fields.size())) + u" fields; a card has 5 (" + FromUtf8(kCsvHeader) +
           u")";
  std::u16string text[kFieldCount];
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    std::optional<std::u16string> t = StrictUtf8(r.fields[f]);
    // f + 1 because kCsvColumns[0] is the unnamed index column.
    if (!t) return Field(static_cast<Column>(f + 1), u"is no UTF-8 text");
    text[f] = std::move(*t);
  }
  // The ids are taken untrimmed, so spaces around them stay part of the id.
  card.cardId = text[0];
  card.groupId = text[2];
  const std::optional<DateTime> expiry = ParseIsoDateTime(text[1]);
  if (!expiry) return Field(kExpiryColumn, u"is no date and time of the form YYYY-MM-DDThh:mm:ss");
  card.expiry = *expiry;
  const std::optional<std::int64_t> pause = ParsePause(text[3]);
  if (!pause) return Field(kPauseColumn, u"is no whole number of seconds");
  card.pause = *pause;
  const std::optional<std::int64_t> current = ParseCurrent(text[4]);
  if (!current)
    return Field(kCurrentColumn, u"is no number of amperes (\".\" as decimal separator) nor \"no limitation\"");
  card.current = *current;
  if (const std::optional<CardProblem> p = CheckCard(card)) return Field(p->column, p->reason);
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Field texts

std::u16string IsoDateTime(const DateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return FromUtf8(buf);
}

std::optional<DateTime> ParseIsoDateTime(std::u16string_view text) {
  const std::u16string_view t = Trimmed(text);
  // The trimmed text must be exactly 19 characters, so "2025-6-30T12:00:00" fails here.
  if (t.size() != kIsoLength) return std::nullopt;
  // Positions of the separators; every other character is a digit.
  constexpr std::size_t kDash1 = 4, kDash2 = 7, kT = 10, kColon1 = 13, kColon2 = 16;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const char16_t c = t[k];
    const bool ok = k == kDash1 || k == kDash2 ? c == u'-'
                    : k == kT                  ? c == u'T' || c == u' '
                    : k == kColon1 || k == kColon2 ? c == u':'
                                                   : IsDigit(c);
    if (!ok) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (t[k] - u'0');
    return v;
  };
  // "2025-06-30T12:00:00" gives {2025, 6, 30, 12, 0, 0}; range and calendar checks are left to
  // IsValidDateTime.
  const DateTime dt{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  if (!IsValidDateTime(dt)) return std::nullopt;
  return dt;
}

std::u16string CurrentText(std::int64_t tenths, char16_t decimalPoint) {
  if (tenths == kNoLimitation) return std::u16string(kNoLimitationText);
  const bool negative = tenths < 0;
  // Negating in unsigned arithmetic avoids overflow for the most negative value.
  const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  // 165 tenths gives "16" + "." + "5" = "16.5"; -5 gives "-0.5".
  std::u16string out = FromUtf8((negative ? "-" : "") + std::to_string(v / 10));
  out.push_back(decimalPoint);
  out.push_back(static_cast<char16_t>(u'0' + v % 10));
  return out;
}

std::optional<std::int64_t> ParseCurrent(std::u16string_view text) {
  const std::u16string_view t = Trimmed(text);
  if (SameText(t, kNoLimitationText)) return kNoLimitation;
  std::size_t at = 0;
  const bool negative = at < t.size() && t[at] == u'-';
  if (negative) ++at;
  const std::size_t intStart = at;
  const std::int64_t whole = Digits(t, at);
  bool anyDigit = at > intStart;
  std::int64_t tenth = 0;
  // Only the first fractional digit counts: "16.05" gives 160 and ".5" gives 5; "16." is accepted
  // through its whole part.
  if (at < t.size() && t[at] == u'.') {
    ++at;
    const std::size_t fracStart = at;
    if (at < t.size() && IsDigit(t[at])) tenth = t[at] - u'0';
    while (at < t.size() && IsDigit(t[at])) ++at;
    anyDigit = anyDigit || at > fracStart;
  }
  // The whole text must be used, so "-", "." and "16A" give nullopt.
  if (!anyDigit || at != t.size()) return std::nullopt;
  // whole is at most 1e12, so multiplying it by 10 cannot overflow.
  const std::int64_t tenths = whole * 10 + tenth;
  return negative ? -tenths : tenths;
}

std::optional<std::int64_t> ParsePause(std::u16string_view text) {
  const std::u16string_view t = Trimmed(text);
  std::size_t at = 0;
  const bool negative = at < t.size() && t[at] == u'-';
  if (negative) ++at;
  const std::size_t start = at;
  const std::int64_t v = Digits(t, at);
  // A sign with no digits, or anything after the digits, is refused; "-5" becomes -5 and is left
  // for the range check.
  if (at == start || at != t.size()) return std::nullopt;
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------
// Files

std::string CardsToCsv(const std::vector<Card>& cards) {
  std::string out(kCsvHeader);
  out.push_back('\n');
  for (const Card& c : cards) {
    // Expiry, pause and current are never quoted; their texts hold no comma, quote or line end.
    out += Quoted(ToUtf8(c.cardId)) + kSeparator + ToUtf8(IsoDateTime(c.expiry)) + kSeparator +
           Quoted(ToUtf8(c.groupId)) + kSeparator + std::to_string(c.pause) + kSeparator +
           ToUtf8(CurrentText(c.current));
    out.push_back('\n');
  }
  return out;
}

CsvCards CardsFromCsv(std::string_view bytes) {
  CsvCards result;
  bool headerSeen = false;
  for (const RawRecord& r : Records(bytes)) {
    // Blank records are skipped everywhere, including before the header.
    if (IsBlankRecord(r)) continue;
    if (!headerSeen) {
      headerSeen = true;
      // The first non-blank record is never read as a card, even when it is not the header.
      if (!IsHeader(r))
        result.problems.push_back({r.line, u"the first line must be the header " + FromUtf8(kCsvHeader)});
      continue;
    }
    Card card;
    // Cards from good records are still collected when other records fail.
    if (std::optional<std::u16string> problem = CardOf(r, card)) result.problems.push_back({r.line, *problem});
    else result.cards.push_back(std::move(card));
  }
  if (!headerSeen) result.problems.push_back({1, u"the file is empty; its first line must be the header " +
                                                     FromUtf8(kCsvHeader)});
  return result;
}

std::u16string ProblemLine(const CsvProblem& problem) {
  return u"line " + FromUtf8(std::to_string(problem.line)) + u": " + problem.text;
}

}  // namespace kelvane::whitelist
