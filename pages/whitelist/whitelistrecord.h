// The station whitelist: the ChargePoint's local list of authorised RFID
// cards.  Its areas in EEPROM by firmware class, its header, its 64-byte
// entry, and the table the page shows (rows, their order, the order in
// which they are written back).
//
// EEPROM of the ChargePoint (unit 128), by class (core/generations.h):
//
//   class  header  entry area (read)    entries  erased by Clear
//   A        8184   8192, 6400 bytes       100    8192 up to  8192 + 16000
//   B       36856  18432, 16000 bytes      250   18432 up to 18432 + 18368
//   C       81912  65536, 16000 bytes      250   65536 up to 65536 + 16320
//
// Header: bytes 0-3 the list version, 4-5 the last entry (the slot, from 0,
// of the entry written last), both least significant byte first; 6-7 not
// used.  8 bytes are read, 6 written.  Clear writes the version FFFFFFFF.
//
// Entry, one byte per character:
//
//   0        card id length n; 0 or FF: the slot is empty
//   1 .. n   card id (at most 21), then 00 up to byte 21
//   22 .. 27 expiry: year - 2000, month, day, hour, minute, second
//   28       group id length g; FF (or 0): no group id
//   29 ..    group id (at most 21), then 00 up to byte 49
//   50 .. 55 classes B and C: pause (s, 16 bits), then maximum current
//            (tenths of an ampere, 32 bits); class A: the current first,
//            then the pause; both least significant byte first
//   56 .. 63 FF
//
// A maximum current of FFFFFFFF means no limitation.
//
// Worked example, class B: card "04A1B2C3", expiring 2025-06-30 12:00:00,
// no group id, pause 60 s, 16.0 A:
//   08 30 34 41 31 42 32 43 33  00 x 13   19 06 1E 0C 00 00
//   FF  00 x 21   3C 00  A0 00 00 00   FF x 8
// In class A the last six bytes before the FFs read A0 00 00 00 3C 00.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/generations.h"
#include "core/stationdata.h"

namespace kelvane::whitelist {

inline constexpr int kChargePoint = 128;

// ---- Areas ------------------------------------------------------------------

inline constexpr int kEntryLength = 64;
inline constexpr int kHeaderReadLength = 8;
inline constexpr int kHeaderWriteLength = 6;

struct WhitelistAreas {
  gen::Generation generation;
  Area header;       // as read; the first kHeaderWriteLength bytes are written
  Area entries;      // the entry area as read
  int capacity;      // entries the area holds
  int eraseLength;   // bytes Clear erases from the start of the entry area
  int pauseAt;       // entry byte of the pause (16 bits)
  int currentAt;     // entry byte of the maximum current (32 bits)
};

inline constexpr WhitelistAreas kClassA{gen::Generation::A, {8184, kHeaderReadLength}, {8192, 6400}, 100, 16000,
                                        54, 50};
inline constexpr WhitelistAreas kClassB{gen::Generation::B, {36856, kHeaderReadLength}, {18432, 16000}, 250, 18368,
                                        50, 52};
inline constexpr WhitelistAreas kClassC{gen::Generation::C, {81912, kHeaderReadLength}, {65536, 16000}, 250, 16320,
                                        50, 52};

const WhitelistAreas& AreasFor(int swVersion);

// The most cards any class holds.
inline constexpr int kMostCards = 250;

// Progress steps of Clear's erase of the whitelist: one per piece where the
// ChargePoint's firmware erases in pieces, else a fixed count for the one
// long erase, which steps the bar by time.
int EraseSteps(int swVersion, int eraseLength);

// ---- Header -------------------------------------------------------------------

struct Header {
  std::uint32_t version = 0;
  std::uint32_t last = 0;
};
// The list version Clear writes.
inline constexpr std::uint32_t kClearedVersion = 0xFFFFFFFF;

// The header read (at least 12 hex digits; nullopt for fewer).
std::optional<Header> DecodeHeader(std::string_view hex);
// The 6 bytes written: the version, then the last entry (12 hex digits).
std::string EncodeHeader(std::uint32_t version, std::uint16_t last);

// ---- Entry --------------------------------------------------------------------

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

bool IsValidDateTime(const DateTime& t);
// What an expiry that is no date and time reads as.
inline constexpr DateTime kExpiryFallback{2099, 12, 31, 23, 59, 59};
// The station keeps the year less 2000 in one byte.
inline constexpr int kFirstYear = 2000;
inline constexpr int kLastYear = 2000 + 255;

inline constexpr std::int64_t kNoLimitation = 0xFFFFFFFF;  // maximum current: none
inline constexpr std::size_t kMaxIdLength = 21;            // card and group ids
inline constexpr std::int64_t kMaxPause = 0xFFFF;
inline constexpr char16_t kHighestCharacter = 0xFF;        // one byte per character

struct Card {
  std::u16string cardId;
  DateTime expiry = kExpiryFallback;
  std::u16string groupId;                // empty: no group id
  std::int64_t pause = 0;                // seconds
  std::int64_t current = kNoLimitation;  // tenths of an ampere
  friend bool operator==(const Card&, const Card&) = default;
};

// The card of a 64-character entry (character codes 0..255), or nullopt for
// an empty slot.  An expiry that is no date and time reads as
// kExpiryFallback; an entry without a group id gives an empty one.  The
// ids are taken as long as their length bytes say, within the entry.
std::optional<Card> DecodeEntry(std::u16string_view entry, gen::Generation generation);

// The 64 characters of a card that passes CheckCard.  An empty group id
// is written as none (length FF).
std::u16string EncodeEntry(const Card& card, gen::Generation generation);

// ---- The table ------------------------------------------------------------------

// Columns of the table; the index column is hidden.
enum Column { kIndexColumn, kCardIdColumn, kExpiryColumn, kGroupIdColumn, kPauseColumn, kCurrentColumn, kColumnCount };
inline constexpr std::u16string_view kColumnHeaders[kColumnCount] = {
    u"", u"Card Id", u"Expire Date", u"Group Id", u"Pause Time (s)", u"Max Current (A)"};

// A data row: the entry's number in reading order (1, 2, ...) and its card.
struct Row {
  int index = 0;
  Card card;
  friend bool operator==(const Row&, const Row&) = default;
};

// Why a card does not fit its entry: the column and the reason, in words
// that follow the column's name.
struct CardProblem {
  Column column;
  std::u16string reason;
};
// The first field of the card that does not fit its entry, if any.
std::optional<CardProblem> CheckCard(const Card& card);

// The entry area as read, into rows: every slot that is not empty gives a
// row, numbered in reading order; a group id that is missing becomes the
// card id.  last: the header's last entry, turned from a slot into a row:
// when slot j (from 0) is read and the marker equals j, it becomes the
// number of rows read so far (unchanged when no slot matches).  entries:
// the slots the area held.
struct AreaRead {
  std::vector<Row> rows;
  std::uint32_t last = 0;
  int entries = 0;
};
AreaRead DecodeEntryArea(std::string_view hex, gen::Generation generation, std::uint32_t headerLast);

// Sorting by a column (0-5; others change nothing), stable: numbers for
// the index, the pause and the current (no limitation after every
// current), texts without regard to case for the ids, the expiry as date
// and time.
bool RowLess(const Row& a, const Row& b, int column);
void SortRows(std::vector<Row>& rows, int column);

// The order in which Program writes the rows (row numbers from 1): from
// the row after `last` (row 1 when that is beyond the last row) to the
// last row, then from row 1, each row once.  The header's last entry
// written after them is the number of the row written last, less one.
std::vector<int> WriteOrder(int rowCount, std::uint32_t last);

}  // namespace kelvane::whitelist
