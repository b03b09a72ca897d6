/*
 * Converts the station whitelist between its stored form and the page's cards and rows. Hex read
 * from the station goes through DecodeHeader and DecodeEntryArea, which cuts the area into
 * 128-digit slots and decodes each with DecodeEntry. The resulting rows are ordered with SortRows
 * and RowLess. For writing, each card is checked by CheckCard before EncodeEntry builds its 64
 * bytes, and WriteOrder gives the sequence of rows from the header's last entry. AreasFor and
 * EraseSteps choose the layout and the erase's progress count by firmware version.
 */
#include "pages/whitelist/whitelistrecord.h"

#include <algorithm>
#include <cstdio>

#include "core/conversie.h"
#include "core/text.h"

namespace kelvane::whitelist {
namespace {

// Entry layout (byte positions).
constexpr std::size_t kCardLengthAt = 0;
constexpr std::size_t kCardIdAt = 1;
// The expiry starts at byte 22, so the card id field spans bytes 1 to 21, exactly kMaxIdLength.
// The group id spans bytes 29 to 49, leaving 50 to 55 for the pause and current.
constexpr std::size_t kExpiryAt = 22;
constexpr std::size_t kGroupLengthAt = 28;
constexpr std::size_t kGroupIdAt = 29;
constexpr std::size_t kTailAt = 56;       // FF up to the end
constexpr char16_t kEmptyLength = 0xFF;   // an empty slot; no group id
constexpr char16_t kZeroLength = 0;       // an empty slot too (erased to 00 by some firmware)
constexpr char16_t kPadding = 0;
constexpr char16_t kTail = 0xFF;

// Erasing in pieces: a piece covers `span` bytes past its start, the next
// one starts `stride` bytes on (link/memorycommands.cpp erases so).
constexpr int kPieceSpan16 = 32, kPieceStride16 = 33;
constexpr int kPieceSpan32 = 64, kPieceStride32 = 65;
// The one long erase steps the bar every 100 ms, up to this many steps.
constexpr int kLongEraseSteps = 20;

// Header digits: the version (8), the last entry (4).
constexpr std::size_t kVersionDigits = 8;
constexpr std::size_t kLastDigits = 4;

// Walks from the last character down, so the first byte ends least significant: "3C 00" gives 60.
// Only the low 8 bits of each character count, and at most 4 bytes fit the result.
std::uint32_t LittleEndian(std::u16string_view bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | (bytes[i] & 0xFF);
  return v;
}

// Writes the `bytes` lowest bytes of value, least significant first: 160 over 4 bytes gives A0 00
// 00 00. Needs at + bytes within out.
void PutLittleEndian(std::u16string& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<char16_t>((value >> (8 * i)) & 0xFF);
}

bool IsEmptyLength(char16_t n) { return n == kEmptyLength || n == kZeroLength; }

// month must be 1 to 12, since it indexes kDays. It follows the Gregorian rule: 2000 is leap
// (divisible by 400), 2100 is not.
int DaysIn(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "U+0100", "U+1F600": the character at `at`, a surrogate pair as one.
std::u16string CodePoint(std::u16string_view text, std::size_t at) {
  char32_t cp = text[at];
  // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A lone surrogate is reported as itself.
  if (cp >= 0xD800 && cp <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
    cp = 0x10000 + ((cp - 0xD800) << 10) + (text[at + 1] - 0xDC00);
  char buf[16];
  // %04X pads to at least four digits, and a five-digit code point prints in full.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return Widen(buf);
}

// Length is checked before characters, and only the first character above FF is named. An empty id
// passes, which lets the group id be empty.
std::optional<CardProblem> CheckId(std::u16string_view id, Column column) {
  if (id.size() > kMaxIdLength)
    return CardProblem{column, u"is " + Widen(std::to_string(id.size())) + u" characters long; the station keeps at "
                                                                           u"most 21"};
  for (std::size_t i = 0; i < id.size(); ++i)
    if (id[i] > kHighestCharacter)
      return CardProblem{column, u"holds the character " + CodePoint(id, i) +
                                     u", which the station cannot keep (one byte per character, up to U+00FF)"};
  return std::nullopt;
}

// The value a row sorts by in a numeric column.  No limitation is kept as
// FFFFFFFF tenths, so it sorts after every current.
std::int64_t Number(const Row& r, int column) {
  switch (column) {
    case kIndexColumn: return r.index;
    case kPauseColumn: return r.card.pause;
    default: return r.card.current;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Areas

const WhitelistAreas& AreasFor(int swVersion) {
  // Any generation other than A or B gets class C's areas.
  switch (gen::GenerationOf(swVersion)) {
    case gen::Generation::A: return kClassA;
    case gen::Generation::B: return kClassB;
    default: return kClassC;
  }
}

// Versions below kErasePieces16Below erase in 32-byte pieces, those in kErasePieces32 in 64-byte
// pieces. Any other version uses one long erase with a fixed step count.
int EraseSteps(int swVersion, int eraseLength) {
  int span, stride;
  if (swVersion < gen::kErasePieces16Below) {
    span = kPieceSpan16;
    stride = kPieceStride16;
  } else if (gen::kErasePieces32.Contains(swVersion)) {
    span = kPieceSpan32;
    stride = kPieceStride32;
  } else {
    return kLongEraseSteps;
  }
  int pieces = 0;
  // Each piece advances by stride until the rest fits one span, and the last piece ends at
  // eraseLength. With length 100, span 32 and stride 33, pieces start at 0, 33, 66 and 99, giving
  // 4. A length of 0 gives 0.
  for (int at = 0; at < eraseLength; ++pieces) at = at < eraseLength - span ? at + stride : eraseLength;
  return pieces;
}

// ---------------------------------------------------------------------------
// Header

std::optional<Header> DecodeHeader(std::string_view hex) {
  // The first 8 digits are the version and the next 4 the last entry, stored least significant
  // byte first. Digits past 12 (bytes 6-7) are ignored.
  if (hex.size() < kVersionDigits + kLastDigits) return std::nullopt;
  Header h;
  h.version = Swap32(static_cast<std::uint32_t>(HexToInt(hex.substr(0, kVersionDigits))));
  h.last = Swap16(static_cast<std::uint32_t>(HexToInt(hex.substr(kVersionDigits, kLastDigits))));
  return h;
}

// Only 6 bytes (12 digits) are produced, so bytes 6-7 of the header are left as they are.
std::string EncodeHeader(std::uint32_t version, std::uint16_t last) {
  return IntToHexWidth(Swap32(version), kHex8) + IntToHexWidth(Swap16(last), kHex4);
}

// ---------------------------------------------------------------------------
// Entry

bool IsValidDateTime(const DateTime& t) {
  // The month range is tested before DaysIn is reached, so it never indexes outside kDays. The
  // year is not bounded here; CheckCard bounds it.
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysIn(t.year, t.month) && t.hour >= 0 &&
         t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::optional<Card> DecodeEntry(std::u16string_view entry, gen::Generation generation) {
  // An entry shorter than 64 characters is treated like an empty slot.
  if (entry.size() < static_cast<std::size_t>(kEntryLength) || IsEmptyLength(entry[kCardLengthAt])) return std::nullopt;
  const WhitelistAreas& areas = generation == gen::Generation::A   ? kClassA
                                : generation == gen::Generation::B ? kClassB
                                                                   : kClassC;
  Card card;
  // substr stops at the entry's end, so a length byte up to FE never reads past the 64 characters.
  card.cardId = std::u16string(entry.substr(kCardIdAt, entry[kCardLengthAt]));
  const std::u16string_view e = entry.substr(kExpiryAt, 6);
  // The year byte is an offset: 0x19 reads as 2025.
  card.expiry = {kFirstYear + e[0], e[1], e[2], e[3], e[4], e[5]};
  if (!IsValidDateTime(card.expiry)) card.expiry = kExpiryFallback;
  const char16_t g = entry[kGroupLengthAt];
  if (!IsEmptyLength(g)) card.groupId = std::u16string(entry.substr(kGroupIdAt, g));
  // The class picks the positions: B and C read the pause at 50 and the current at 52, while A
  // reads the current at 50 and the pause at 54.
  card.pause = LittleEndian(entry.substr(static_cast<std::size_t>(areas.pauseAt), 2));
  card.current = LittleEndian(entry.substr(static_cast<std::size_t>(areas.currentAt), 4));
  return card;
}

std::u16string EncodeEntry(const Card& card, gen::Generation generation) {
  const WhitelistAreas& areas = generation == gen::Generation::A   ? kClassA
                                : generation == gen::Generation::B ? kClassB
                                                                   : kClassC;
  // Starting from all 00 gives the zero padding after both ids.
  std::u16string e(kEntryLength, kPadding);
  // CheckCard has refused longer ids; cut here all the same, so that no
  // field can ever run into the next one.
  const std::u16string_view id = std::u16string_view(card.cardId).substr(0, kMaxIdLength);
  const std::u16string_view group = std::u16string_view(card.groupId).substr(0, kMaxIdLength);
  // CheckCard refuses an empty card id, so FF here normally arises only for the group id.
  e[kCardLengthAt] = id.empty() ? kEmptyLength : static_cast<char16_t>(id.size());
  std::copy(id.begin(), id.end(), e.begin() + kCardIdAt);
  const DateTime& t = card.expiry;
  const int fields[6] = {t.year - kFirstYear, t.month, t.day, t.hour, t.minute, t.second};
  // The year is stored less 2000 in one byte: 2025 becomes 0x19.
  for (std::size_t i = 0; i < 6; ++i) e[kExpiryAt + i] = static_cast<char16_t>(fields[i] & 0xFF);
  e[kGroupLengthAt] = group.empty() ? kEmptyLength : static_cast<char16_t>(group.size());
  std::copy(group.begin(), group.end(), e.begin() + kGroupIdAt);
  PutLittleEndian(e, static_cast<std::size_t>(areas.pauseAt), static_cast<std::uint32_t>(card.pause), 2);
  PutLittleEndian(e, static_cast<std::size_t>(areas.currentAt), static_cast<std::uint32_t>(card.current), 4);
  std::fill(e.begin() + kTailAt, e.end(), kTail);
  // Keeps every character within 0..255, one byte each.
  for (char16_t& c : e) c &= 0xFF;
  return e;
}

// Checks run in the order card id, expiry, group id, pause, current, and only the first failure is
// returned.
std::optional<CardProblem> CheckCard(const Card& card) {
  if (card.cardId.empty()) return CardProblem{kCardIdColumn, u"is empty: every card needs its id"};
  if (auto p = CheckId(card.cardId, kCardIdColumn)) return p;
  if (!IsValidDateTime(card.expiry)) return CardProblem{kExpiryColumn, u"is no date and time"};
  if (card.expiry.year < kFirstYear || card.expiry.year > kLastYear)
    return CardProblem{kExpiryColumn, u"lies in " + Widen(std::to_string(card.expiry.year)) +
                                          u"; the station keeps the years 2000 to 2255"};
  if (auto p = CheckId(card.groupId, kGroupIdColumn)) return p;
  if (card.pause < 0 || card.pause > kMaxPause)
    return CardProblem{kPauseColumn, u"must lie between 0 and 65535 seconds"};
  // kNoLimitation itself passes, since it is how no limitation is stored.
  if (card.current < 0 || card.current > kNoLimitation)
    return CardProblem{kCurrentColumn, u"must lie between 0 and 429496729.5 A, or read \"no limitation\""};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The table

AreaRead DecodeEntryArea(std::string_view hex, gen::Generation generation, std::uint32_t headerLast) {
  AreaRead read;
  read.last = headerLast;
  constexpr std::size_t kDigits = 2 * kEntryLength;
  // i counts the rows so far. For example, slots full, full, empty, full with header last 0: the
  // marker moves to 1, then 2, stays 2 at the empty slot 2, and slot 3 no longer matches, giving
  // last 2.
  int i = 0;
  // A trailing partial slot is skipped. entries counts empty slots too, since it is incremented
  // for each slot.
  for (std::size_t at = 0; at + kDigits <= hex.size(); at += kDigits, ++read.entries) {
    if (std::optional<Card> card = DecodeEntry(HexTextToStr(hex.substr(at, kDigits)), generation)) {
      ++i;
      if (card->groupId.empty()) card->groupId = card->cardId;
      read.rows.push_back({i, std::move(*card)});
    }
    // The marker follows the rows as they are counted: once moved to row i,
    // the slot numbered i moves it again.  So a run of full slots carries it
    // to the run's last row, and reading what Program wrote gives back the
    // marker that writes the rows in the same order.
    if (static_cast<std::uint32_t>(read.entries) == read.last) read.last = static_cast<std::uint32_t>(i);
  }
  return read;
}

// An unknown column compares equal, so the stable sort keeps the order.
bool RowLess(const Row& a, const Row& b, int column) {
  switch (column) {
    case kIndexColumn:
    case kPauseColumn:
    case kCurrentColumn:
      return Number(a, column) < Number(b, column);
    case kCardIdColumn:
      return CaseFolded(a.card.cardId) < CaseFolded(b.card.cardId);
    case kGroupIdColumn:
      return CaseFolded(a.card.groupId) < CaseFolded(b.card.groupId);
    case kExpiryColumn:
      // The defaulted <=> compares year, then month, down to second, which is chronological order.
      return a.card.expiry < b.card.expiry;
    default:
      return false;
  }
}

void SortRows(std::vector<Row>& rows, int column) {
  if (column < 0 || column >= kColumnCount) return;
  // Stability keeps the previous order among equal keys: sorting by expiry, then by group id,
  // leaves each group ordered by expiry.
  std::stable_sort(rows.begin(), rows.end(), [column](const Row& a, const Row& b) { return RowLess(a, b, column); });
}

// Five rows with last 3 give 4, 5, 1, 2, 3. Last 0 or last 5 or more start from row 1: 1 to 5. No
// rows give an empty order.
std::vector<int> WriteOrder(int rowCount, std::uint32_t last) {
  std::vector<int> order;
  if (rowCount <= 0) return order;
  // Widened so that a last of FFFFFFFF plus one does not wrap to 0 and start in the middle.
  const std::int64_t after = std::int64_t{last} + 1;
  const int first = after > rowCount ? 1 : static_cast<int>(after);
  for (int k = 0; k < rowCount; ++k) order.push_back((first - 1 + k) % rowCount + 1);
  return order;
}

}  // namespace kelvane::whitelist
