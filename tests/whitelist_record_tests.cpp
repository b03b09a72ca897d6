// The whitelist's record: the 64-byte entry of each class, the header, the
// entry area into rows, sorting, the write order, the checks of what fits
// an entry, and the card list files (CSV).
#include <gtest/gtest.h>

#include <functional>

#include "core/conversie.h"
#include "core/text.h"
#include "pages/whitelist/whitelistcsvrecord.h"
#include "pages/whitelist/whitelistrecord.h"

namespace kelvane::whitelist {
namespace {

using gen::Generation;

// An entry from hex text written as in the documents (blanks ignored).
std::u16string Bytes(std::string_view hex) {
  // Blanks are dropped before conversion, so each remaining pair of hex digits becomes one
  // character of the entry, as the 64-character checks show.
  std::string digits;
  for (const char c : hex)
    if (c != ' ') digits.push_back(c);
  return HexTextToStr(digits);
}

// Each copy is followed by a blank, so the result joins straight onto the next piece of spaced
// hex.
std::string Repeat(std::string_view byte, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(byte) + " ";
  return s;
}

// The worked example: card "04A1B2C3" until 2025-06-30 12:00:00, no group
// id, pause 60 s, 16.0 A; the numbers in the class's order.
std::u16string Example(std::string_view numbers) {
  // Offsets: length 8 at 0; the id at 1-8; zeros to 21; the expiry at 22-27 as years since 2000,
  // month, day, hour, minute, second (19 06 1E 0C is 25, 6, 30, 12); group length FF at 28; zeros
  // at 29-49; the six number bytes at 50-55; FF filler at 56-63.
  return Bytes("08 30 34 41 31 42 32 43 33 " + Repeat("00", 13) + "19 06 1E 0C 00 00 FF " + Repeat("00", 21) +
               std::string(numbers) + " " + Repeat("FF", 8));
}

// The current is in tenths of an ampere, so 160 is 16.0 A; the pause is in seconds.
const Card kExampleCard{u"04A1B2C3", {2025, 6, 30, 12, 0, 0}, u"", 60, 160};

// ---------------------------------------------------------------------------
// Entry

TEST(WhitelistEntry, WorkedExampleDecodesAndEncodesInEachClass) {
  // Class A stores the current before the pause, while B and C store the pause first; both numbers
  // are little-endian, so 3C 00 is 60 and A0 00 00 00 is 160.
  const struct {
    Generation generation;
    const char* numbers;
  } cases[] = {
      {Generation::A, "A0 00 00 00 3C 00"},
      {Generation::B, "3C 00 A0 00 00 00"},
      {Generation::C, "3C 00 A0 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers);
    const std::u16string entry = Example(c.numbers);
    ASSERT_EQ(entry.size(), 64u);
    // Decoding and encoding must agree both ways, so the encoder must also write the zero and FF
    // fillers exactly.
    EXPECT_EQ(DecodeEntry(entry, c.generation), kExampleCard);
    EXPECT_EQ(EncodeEntry(kExampleCard, c.generation), entry);
  }
}

// A length byte of FF or 00 marks a free slot, and so does a wholly erased entry; none of them
// yields a card.
TEST(WhitelistEntry, EmptySlotsGiveNoCard) {
  for (const char* length : {"FF", "00"}) {
    std::u16string entry = Example("3C 00 A0 00 00 00");
    entry[0] = static_cast<char16_t>(HexToInt(std::string_view(length)));
    EXPECT_FALSE(DecodeEntry(entry, Generation::B)) << length;
  }
  EXPECT_FALSE(DecodeEntry(std::u16string(64, 0xFF), Generation::C)) << "erased memory";
}

// Each case overwrites one field of the example at its offset and checks only that field; dates
// that cannot exist decode to kExpiryFallback instead of failing the entry, and the year byte 0x63
// is 99, so 2099.
TEST(WhitelistEntry, FieldsAsTheStationKeepsThem) {
  using Expect = std::function<void(const Card&)>;
  const struct {
    const char* name;
    std::size_t at;
    const char* bytes;
    Expect expect;
  } cases[] = {
      {"expiry 63 0C 1F 17 3B 3B", 22, "63 0C 1F 17 3B 3B",
       [](const Card& c) { EXPECT_EQ(c.expiry, (DateTime{2099, 12, 31, 23, 59, 59})); }},
      {"expiry with month 13: the fallback", 22, "19 0D 01 00 00 00",
       [](const Card& c) { EXPECT_EQ(c.expiry, kExpiryFallback); }},
      {"expiry on 29 February of a leap year", 22, "1C 02 1D 08 00 00",
       [](const Card& c) { EXPECT_EQ(c.expiry, (DateTime{2028, 2, 29, 8, 0, 0})); }},
      {"expiry on 29 February otherwise: the fallback", 22, "19 02 1D 08 00 00",
       [](const Card& c) { EXPECT_EQ(c.expiry, kExpiryFallback); }},
      {"expiry at hour 24: the fallback", 22, "19 01 01 18 00 00",
       [](const Card& c) { EXPECT_EQ(c.expiry, kExpiryFallback); }},
      {"current FF FF FF FF: no limitation", 52, "FF FF FF FF",
       [](const Card& c) { EXPECT_EQ(c.current, kNoLimitation); }},
      {"current A0 00 00 00: 16.0 A", 52, "A0 00 00 00", [](const Card& c) { EXPECT_EQ(c.current, 160); }},
      {"pause FF FF", 50, "FF FF", [](const Card& c) { EXPECT_EQ(c.pause, 65535); }},
      {"group of 21 characters", 28, "15 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55",
       [](const Card& c) { EXPECT_EQ(c.groupId, u"ABCDEFGHIJKLMNOPQRSTU"); }},
      {"group length 0: none", 28, "00 41", [](const Card& c) { EXPECT_EQ(c.groupId, u""); }},
      {"Latin-1 characters", 0, "03 C4 D6 FC", [](const Card& c) { EXPECT_EQ(c.cardId, u"\u00C4\u00D6\u00FC"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string entry = Example("3C 00 A0 00 00 00");
    const std::u16string field = Bytes(c.bytes);
    // Replacing the same count of characters keeps the entry at 64.
    entry.replace(c.at, field.size(), field);
    // Every case decodes as class B, where the pause sits at 50 and the current at 52; bytes map
    // one to one onto characters, so C4 D6 FC read as U+00C4, U+00D6, U+00FC.
    const std::optional<Card> card = DecodeEntry(entry, Generation::B);
    ASSERT_TRUE(card);
    c.expect(*card);
  }
}

TEST(WhitelistEntry, LengthByteBeyondTheFieldReadsOnAndIsRefused) {
  // A length of 30 takes the expiry and group bytes into the id; the table
  // shows it, and Program refuses it rather than shift every field.
  std::u16string entry = Example("3C 00 A0 00 00 00");
  // The 30 bytes from offset 1 run through the zeros, the expiry at 22-27 and the group length at
  // 28.
  entry[0] = 30;
  const std::optional<Card> card = DecodeEntry(entry, Generation::B);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->cardId, entry.substr(1, 30));
  const std::optional<CardProblem> p = CheckCard(*card);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->column, kCardIdColumn);
  EXPECT_EQ(p->reason, u"is 30 characters long; the station keeps at most 21");
  // A length reaching past the entry stops at its end.
  entry[0] = 254;
  // 254 asks for more than the 63 bytes after the length byte, so the id takes all of them.
  EXPECT_EQ(DecodeEntry(entry, Generation::B)->cardId, entry.substr(1));
}

TEST(WhitelistEntry, EncodingWritesWhatTheTableHolds) {
  Card c = kExampleCard;
  c.current = kNoLimitation;
  c.groupId = c.cardId;
  const std::u16string e = EncodeEntry(c, Generation::C);
  EXPECT_EQ(e.substr(52, 4), Bytes("FF FF FF FF")) << "no limitation";
  EXPECT_EQ(e.substr(28, 9), Bytes("08 30 34 41 31 42 32 43 33")) << "a group id equal to the card id is its own";
  // 4294967294 is one tenth below the FF FF FF FF that decodes to no limitation, so it is the
  // largest real current.
  c.current = 4294967294;  // 429496729.4 A
  c.pause = 65535;
  const std::u16string a = EncodeEntry(c, Generation::A);
  // Class A puts the current FE FF FF FF at 50-53 and the pause FF FF at 54-55.
  EXPECT_EQ(a.substr(50, 6), Bytes("FE FF FF FF FF FF"));
  EXPECT_EQ(DecodeEntry(a, Generation::A), c);
}

// A card fits when its ids have 1 to 21 characters (the group may be empty), all characters are up
// to U+00FF, the year lies in 2000 to 2255 (2000 plus a year byte), the pause in 0 to 65535, and
// the current is at most no limitation.
TEST(WhitelistEntry, CheckNamesTheFirstFieldThatDoesNotFit) {
  const auto with = [](auto change) {
    Card c = kExampleCard;
    change(c);
    return c;
  };
  const struct {
    const char* name;
    Card card;
    std::optional<Column> column;
    std::u16string reason;
  } cases[] = {
      {"fits", kExampleCard, std::nullopt, u""},
      {"21 characters fit", with([](Card& c) { c.cardId = std::u16string(21, u'A'); c.groupId = c.cardId; }),
       std::nullopt, u""},
      {"empty card id", with([](Card& c) { c.cardId.clear(); }), kCardIdColumn, u"is empty: every card needs its id"},
      {"22 characters", with([](Card& c) { c.cardId = std::u16string(22, u'A'); }), kCardIdColumn,
       u"is 22 characters long; the station keeps at most 21"},
      {"character above U+00FF", with([](Card& c) { c.cardId = u"AB\u0100"; }), kCardIdColumn,
       u"holds the character U+0100, which the station cannot keep (one byte per character, up to U+00FF)"},
      {"a character outside the 16-bit range", with([](Card& c) { c.groupId = u"x\U0001F600"; }), kGroupIdColumn,
       u"holds the character U+1F600, which the station cannot keep (one byte per character, up to U+00FF)"},
      {"year 1999", with([](Card& c) { c.expiry.year = 1999; }), kExpiryColumn,
       u"lies in 1999; the station keeps the years 2000 to 2255"},
      {"year 2256", with([](Card& c) { c.expiry.year = 2256; }), kExpiryColumn,
       u"lies in 2256; the station keeps the years 2000 to 2255"},
      {"group of 22", with([](Card& c) { c.groupId = std::u16string(22, u'G'); }), kGroupIdColumn,
       u"is 22 characters long; the station keeps at most 21"},
      {"pause -1", with([](Card& c) { c.pause = -1; }), kPauseColumn, u"must lie between 0 and 65535 seconds"},
      {"pause 65536", with([](Card& c) { c.pause = 65536; }), kPauseColumn, u"must lie between 0 and 65535 seconds"},
      {"current below 0", with([](Card& c) { c.current = -1; }), kCurrentColumn,
       u"must lie between 0 and 429496729.5 A, or read \"no limitation\""},
      {"current beyond no limitation", with([](Card& c) { c.current = kNoLimitation + 1; }), kCurrentColumn,
       u"must lie between 0 and 429496729.5 A, or read \"no limitation\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CardProblem> p = CheckCard(c.card);
    // A problem is expected exactly when the case names a column.
    ASSERT_EQ(p.has_value(), c.column.has_value());
    if (!p) continue;
    EXPECT_EQ(p->column, *c.column);
    EXPECT_EQ(p->reason, c.reason);
  }
}

// ---------------------------------------------------------------------------
// Areas and header

TEST(WhitelistAreas, ClassesByFirmware) {
  // The cases take the two ends of each of three firmware ranges: below 0x100, 0x100 to 0x3FF, and
  // from 0x400.
  const struct {
    int fw;
    int header, entries, length, capacity, erase;
  } cases[] = {
      {0x00, 8184, 8192, 6400, 100, 16000},      {0xFF, 8184, 8192, 6400, 100, 16000},
      {0x100, 36856, 18432, 16000, 250, 18368},  {0x3FF, 36856, 18432, 16000, 250, 18368},
      {0x400, 81912, 65536, 16000, 250, 16320},  {0x430, 81912, 65536, 16000, 250, 16320},
  };
  for (const auto& c : cases) {
    const WhitelistAreas& a = AreasFor(c.fw);
    EXPECT_EQ(a.header.address, c.header) << c.fw;
    EXPECT_EQ(a.entries.address, c.entries) << c.fw;
    EXPECT_EQ(a.entries.length, c.length) << c.fw;
    // The entry area must hold exactly capacity entries: 100 × 64 = 6400 and 250 × 64 = 16000.
    EXPECT_EQ(a.capacity * kEntryLength, c.length) << c.fw;
    EXPECT_EQ(a.eraseLength, c.erase) << c.fw;
  }
}

TEST(WhitelistAreas, EraseStepsFollowTheErasePieces) {
  // 16000 bytes in 16-bit pieces of 33: 485; 18368 bytes in 32-bit pieces of
  // 65: 283; one long erase: 20.
  EXPECT_EQ(EraseSteps(0x46, 16000), 485);
  // Firmware 0x80, and from 0x121 on, counts one long erase as 20 steps, whatever the length given
  // here.
  EXPECT_EQ(EraseSteps(0x80, 16000), 20);
  // Up to 0x120 the erase still goes in pieces, and a shorter last piece counts as a whole step.
  EXPECT_EQ(EraseSteps(0x101, 18368), 283);
  EXPECT_EQ(EraseSteps(0x120, 18368), 283);
  EXPECT_EQ(EraseSteps(0x121, 18368), 20);
  EXPECT_EQ(EraseSteps(0x430, 16320), 20);
  EXPECT_EQ(EraseSteps(0x46, 100), 4) << "pieces 0-32, 33-65, 66-98, 99-100";
}

// The first four bytes are the version and the following bytes the last entry, each low byte
// first; hex text with an odd number of digits is refused, and encoding writes six bytes.
TEST(WhitelistHeader, VersionAndLastEntryLowByteFirst) {
  const std::optional<Header> h = DecodeHeader("170000000B000000");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->version, 0x17u);
  EXPECT_EQ(h->last, 11u);
  EXPECT_EQ(DecodeHeader("78563412FEFF")->version, 0x12345678u);
  EXPECT_EQ(DecodeHeader("78563412FEFF")->last, 0xFFFEu);
  EXPECT_FALSE(DecodeHeader("78563412FEF"));
  EXPECT_EQ(EncodeHeader(0xFFFFFFFF, 0), "FFFFFFFF0000");
  EXPECT_EQ(EncodeHeader(0x17, 2), "170000000200");
}

// ---------------------------------------------------------------------------
// The table

std::string AreaHex(const std::vector<std::u16string>& entries) {
  std::string hex;
  for (const std::u16string& e : entries) hex += StrToHexText(e);
  return hex;
}

std::u16string EntryOf(std::u16string id) {
  Card c = kExampleCard;
  c.cardId = std::move(id);
  return EncodeEntry(c, Generation::B);
}

// Slots A, erased, zero-length and B give rows for A and B only, numbered 1 and 2 in card order
// rather than by slot; the trailing 0123 is two bytes.
TEST(WhitelistTable, EmptySlotsGetNoRowAndNoIndex) {
  const std::u16string erased(64, 0xFF);
  std::u16string zero = EntryOf(u"Z");
  zero[0] = 0;
  const AreaRead r = DecodeEntryArea(AreaHex({EntryOf(u"A"), erased, zero, EntryOf(u"B")}) + "0123", Generation::B,
                                     0xFFFF);
  EXPECT_EQ(r.entries, 4) << "a remainder shorter than an entry is no slot";
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].index, 1);
  EXPECT_EQ(r.rows[1].index, 2);
  EXPECT_EQ(r.rows[1].card.cardId, u"B");
  EXPECT_EQ(r.rows[1].card.groupId, u"B") << "a card without group id shows its card id";
  EXPECT_EQ(r.last, 0xFFFFu) << "no slot matches: the marker stays";
}

// The header names a 0-based slot, and the result is the number of the row last written.
TEST(WhitelistTable, LastEntryBecomesARow) {
  const std::u16string erased(64, 0xFF);
  const struct {
    const char* name;
    std::vector<std::u16string> slots;
    std::uint32_t header;
    std::uint32_t row;
  } cases[] = {
      // Slots A _ B C _: the header's slot 2 holds B, the second row.
      {"slot of a card", {EntryOf(u"A"), erased, EntryOf(u"B"), EntryOf(u"C"), erased}, 2, 2},
      {"free slot: the row before it", {EntryOf(u"A"), erased, EntryOf(u"B"), EntryOf(u"C"), erased}, 1, 1},
      // Once moved to row i, slot i moves it again: a run of cards carries
      // it to the run's end.
      {"run of cards", {EntryOf(u"A"), EntryOf(u"B"), EntryOf(u"C"), erased, EntryOf(u"D")}, 0, 3},
      {"what Program wrote for 3 rows from row 1", {EntryOf(u"A"), EntryOf(u"B"), EntryOf(u"C"), erased}, 2, 3},
  };
  // In the run case slot 0 holds A, row 1; slot 1 holds B, row 2; slot 2 holds C, row 3; slot 3 is
  // free, so the result stays 3.
  for (const auto& c : cases)
    EXPECT_EQ(DecodeEntryArea(AreaHex(c.slots), Generation::B, c.header).last, c.row) << c.name;
}

// Writing starts at the row after the last one and wraps round; a last entry of 0, of the row
// count or of 0xFFFF starts at row 1.
TEST(WhitelistTable, WriteOrderFromTheRowAfterTheLast) {
  const struct {
    int rows;
    std::uint32_t last;
    std::vector<int> order;
  } cases[] = {
      {3, 0, {1, 2, 3}},      {3, 1, {2, 3, 1}},      {3, 2, {3, 1, 2}},    {3, 3, {1, 2, 3}},
      {3, 0xFFFF, {1, 2, 3}}, {1, 0, {1}},            {0, 5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteOrder(c.rows, c.last), c.order) << c.rows << " rows, last " << c.last;
  // With 3 rows and the last entry 0 the header names 2.
  EXPECT_EQ(WriteOrder(3, 0).back() - 1, 2);
}

// The ties test stability: A1 and a1 differ only in case, G and g likewise, and rows 2 and 4 share
// a pause of 60.
std::vector<Row> Table() {
  // index, card id, expiry, group, pause, current
  return {
      {1, {u"b2", {2026, 1, 1, 0, 0, 0}, u"g", 300, kNoLimitation}},
      {2, {u"A1", {2025, 5, 1, 0, 0, 0}, u"G", 60, 160}},
      {3, {u"a1", {2030, 1, 1, 0, 0, 0}, u"f", 0, 320}},
      {4, {u"C3", {2025, 5, 1, 0, 0, 1}, u"e", 60, 60}},
  };
}

std::vector<int> Indices(const std::vector<Row>& rows) {
  std::vector<int> out;
  for (const Row& r : rows) out.push_back(r.index);
  return out;
}

// Sorting ascends and is stable, and sorting again by the same column keeps the order rather than
// reversing it; the expiries of A1 and C3 differ by one second.
TEST(WhitelistTable, SortByEachColumnStably) {
  const struct {
    int column;
    std::vector<int> order;
  } cases[] = {
      {kCardIdColumn, {2, 3, 1, 4}},   // A1 = a1 keep their order
      {kExpiryColumn, {2, 4, 1, 3}},   // by date and time, to the second
      {kGroupIdColumn, {4, 3, 1, 2}},  // e, f, g = G
      {kPauseColumn, {3, 2, 4, 1}},
      {kCurrentColumn, {4, 2, 3, 1}},  // no limitation after every current
      {kIndexColumn, {1, 2, 3, 4}},
      {6, {1, 2, 3, 4}},               // no such column: nothing
      {-1, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows = Table();
    SortRows(rows, c.column);
    EXPECT_EQ(Indices(rows), c.order) << "column " << c.column;
    SortRows(rows, c.column);
    EXPECT_EQ(Indices(rows), c.order) << "column " << c.column << " twice";
  }
  // Sorted by current, then by pause: equal pauses keep the current order.
  std::vector<Row> rows = Table();
  SortRows(rows, kCurrentColumn);
  // After the current sort the order is 4, 2, 3, 1; the pause sort then puts 3 (0 s) first, then 4
  // and 2 (both 60 s) in that order, then 1 (300 s).
  SortRows(rows, kPauseColumn);
  EXPECT_EQ(Indices(rows), (std::vector<int>{3, 4, 2, 1}));
}

// ---------------------------------------------------------------------------
// Card list files

TEST(WhitelistCsv, ExportReadsBackTheSameCards) {
  // A comma, quotes, padding blanks, a non-ASCII group, the largest values and a line break must
  // all survive the file unchanged.
  const std::vector<Card> cards = {
      kExampleCard,
      {u"Fleet, van \"7\"", {2099, 12, 31, 23, 59, 59}, u"FLEET", 0, kNoLimitation},
      {u" padded ", {2000, 1, 1, 0, 0, 0}, u"M\u00FCller", 65535, 4294967294},
      {u"multi\nline", {2255, 12, 31, 0, 0, 0}, u"x", 1, 0},
  };
  const std::string csv = CardsToCsv(cards);
  // The header line has 45 characters, so the newline found from position 50 ends the first card
  // line; an empty group id becomes an empty field, and 160 tenths reads 16.0.
  EXPECT_EQ(csv.substr(0, csv.find('\n', 50) + 1),
            "card_id,expiry,group_id,pause_s,max_current_a\n04A1B2C3,2025-06-30T12:00:00,,60,16.0\n");
  // A field holding a comma or a quote is quoted, with its quotes doubled.
  EXPECT_NE(csv.find("\"Fleet, van \"\"7\"\"\",2099-12-31T23:59:59,FLEET,0,no limitation\n"), std::string::npos);
  // Leading and trailing blanks also get quotes; ü is written as the UTF-8 bytes C3 BC, and
  // 4294967294 tenths as 429496729.4.
  EXPECT_NE(csv.find("\" padded \",2000-01-01T00:00:00,M\xC3\xBCller,65535,429496729.4\n"), std::string::npos);
  const CsvCards back = CardsFromCsv(csv);
  EXPECT_TRUE(back.problems.empty());
  EXPECT_EQ(back.cards, cards);
}

// Accepted here: a UTF-8 byte order mark, header names in any case and with blanks, CRLF line
// ends, a blank line, a space in place of T, blanks around dates and numbers, leading zeros, "no
// limitation" in any case, and a current with no integer digits.
TEST(WhitelistCsv, TheFormsSpreadsheetsWrite) {
  const std::string file =
      "\xEF\xBB\xBF"
      "Card_Id , Expiry,group_id,pause_s,max_current_a\r\n"
      "\r\n"
      "A1,2025-06-30 12:00:00,,60,16\r\n"
      "A2, 2025-06-30T12:00:00 , G , 0060 ,16.05\r\n"
      "A3,2025-06-30T12:00:00,,0,NO LIMITATION\r\n"
      "A4,2025-06-30T12:00:00,,0,.5";
  const CsvCards r = CardsFromCsv(file);
  ASSERT_TRUE(r.problems.empty()) << ToUtf8(r.problems[0].text);
  ASSERT_EQ(r.cards.size(), 4u);
  EXPECT_EQ(r.cards[0].current, 160);
  EXPECT_EQ(r.cards[1].current, 160) << "tenths beyond the first are dropped";
  EXPECT_EQ(r.cards[1].pause, 60);
  EXPECT_EQ(r.cards[1].groupId, u" G ") << "ids are taken as they stand";
  EXPECT_EQ(r.cards[2].current, kNoLimitation);
  // .5 is 5 tenths.
  EXPECT_EQ(r.cards[3].current, 5);
}

TEST(WhitelistCsv, EveryBadLineIsNamedAndNoCardIsKept) {
  const std::string file =
      "card_id,expiry,group_id,pause_s,max_current_a\n"
      "GOOD,2025-01-01T00:00:00,,0,16.0\n"
      ",2025-01-01T00:00:00,,0,16.0\n"
      "ABCDEFGHIJKLMNOPQRSTUV,2025-01-01T00:00:00,,0,16.0\n"
      "A,2025-02-30T00:00:00,,0,16.0\n"
      "A,31-12-2025,,0,16.0\n"
      "A,1999-12-31T23:59:59,,0,16.0\n"
      "A,2025-01-01T00:00:00,,65536,16.0\n"
      "A,2025-01-01T00:00:00,,1.5,16.0\n"
      "A,2025-01-01T00:00:00,,0,16,5\n"
      "A,2025-01-01T00:00:00,,0,sixteen\n"
      "A,2025-01-01T00:00:00,,0,429496729.6\n"
      "A,2025-01-01T00:00:00,,0,-1\n"
      "\xC4\x80,2025-01-01T00:00:00,,0,16.0\n"
      "\xC3,2025-01-01T00:00:00,,0,16.0\n"
      "\"A\nB\",2025-01-01T00:00:00,,0\n"
      "\"A\"x,2025-01-01T00:00:00,,0,16.0\n"
      "GOOD,2025-01-01T00:00:00,,0,16.0\n"
      "\"open,2025";
  const std::vector<std::pair<int, std::u16string>> expected = {
      {3, u"card_id is empty: every card needs its id"},
      {4, u"card_id is 22 characters long; the station keeps at most 21"},
      {5, u"expiry is no date and time of the form YYYY-MM-DDThh:mm:ss"},
      {6, u"expiry is no date and time of the form YYYY-MM-DDThh:mm:ss"},
      {7, u"expiry lies in 1999; the station keeps the years 2000 to 2255"},
      {8, u"pause_s must lie between 0 and 65535 seconds"},
      {9, u"pause_s is no whole number of seconds"},
      {10, u"has 6 fields; a card has 5 (card_id,expiry,group_id,pause_s,max_current_a)"},
      {11, u"max_current_a is no number of amperes (\".\" as decimal separator) nor \"no limitation\""},
      {12, u"max_current_a must lie between 0 and 429496729.5 A, or read \"no limitation\""},
      {13, u"max_current_a must lie between 0 and 429496729.5 A, or read \"no limitation\""},
      {14, u"card_id holds the character U+0100, which the station cannot keep (one byte per character, up to "
           u"U+00FF)"},
      {15, u"card_id is no UTF-8 text"},
      {16, u"has 4 fields; a card has 5 (card_id,expiry,group_id,pause_s,max_current_a)"},  // starts on 16, ends on 17
      {18, u"text follows the closing quote of a field"},
      {20, u"a quoted field is not closed"},
  };
  const CsvCards r = CardsFromCsv(file);
  ASSERT_EQ(r.problems.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.problems[i].line, expected[i].first) << i;
    EXPECT_EQ(r.problems[i].text, expected[i].second) << i;
  }
  // ProblemLine puts "line N: " before the text.
  EXPECT_EQ(ProblemLine(r.problems[0]), u"line 3: card_id is empty: every card needs its id");
}

TEST(WhitelistCsv, TheHeaderComesFirst) {
  const CsvCards none = CardsFromCsv("A,2025-01-01T00:00:00,,0,16.0\nB,2025-01-01T00:00:00,,0,x\n");
  ASSERT_EQ(none.problems.size(), 2u) << "the lines after a missing header are checked too";
  EXPECT_EQ(none.problems[0].line, 1);
  EXPECT_EQ(none.problems[0].text, u"the first line must be the header card_id,expiry,group_id,pause_s,max_current_a");
  EXPECT_EQ(none.problems[1].line, 2);
  for (const char* empty : {"", "\n\n", "\xEF\xBB\xBF"}) {
    const CsvCards r = CardsFromCsv(empty);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 1);
  }
  // A header without a final newline counts as a complete line.
  const CsvCards header = CardsFromCsv("card_id,expiry,group_id,pause_s,max_current_a");
  EXPECT_TRUE(header.problems.empty());
  EXPECT_TRUE(header.cards.empty()) << "an empty card list";
}

TEST(WhitelistCsv, FieldTexts) {
  // Dates need two-digit fields and a T between date and time; 2100 is no leap year, so 29
  // February 2100 fails.
  EXPECT_EQ(IsoDateTime({2025, 6, 3, 4, 5, 6}), u"2025-06-03T04:05:06");
  EXPECT_EQ(ParseIsoDateTime(u"2024-02-29T23:59:59"), (DateTime{2024, 2, 29, 23, 59, 59}));
  for (const char16_t* bad : {u"2100-02-29T00:00:00", u"2025-13-01T00:00:00", u"2025-01-01T24:00:00",
                              u"2025-01-01T00:60:00", u"2025-1-01T00:00:00", u"2025-01-01X00:00:00", u""})
    EXPECT_FALSE(ParseIsoDateTime(bad)) << ToUtf8(bad);
  EXPECT_EQ(CurrentText(160), u"16.0");
  // The second argument sets the decimal separator.
  EXPECT_EQ(CurrentText(5, u','), u"0,5");
  EXPECT_EQ(CurrentText(kNoLimitation), u"no limitation");
  // "16." is accepted, digits past the first tenth are dropped (0.99 gives 9), 429496729.5 gives
  // the no-limitation value itself, and a minus sign parses, leaving the range to the check;
  // exponents and inner blanks are refused.
  const struct {
    const char16_t* text;
    std::optional<std::int64_t> tenths;
  } currents[] = {
      {u"16", 160},         {u"16.", 160},           {u"0.99", 9},        {u"429496729.5", kNoLimitation},
      {u"-0.5", -5},        {u"1e3", std::nullopt},  {u"", std::nullopt}, {u".", std::nullopt},
      {u"99999999999999999999", 10'000'000'000'000}, {u"1 6", std::nullopt},
  };
  for (const auto& c : currents) EXPECT_EQ(ParseCurrent(c.text), c.tenths) << ToUtf8(c.text);
  EXPECT_EQ(ParsePause(u"65535"), 65535);
  // A minus sign parses and leaves the range to the check, but a plus sign is refused.
  EXPECT_EQ(ParsePause(u"-3"), -3);
  EXPECT_FALSE(ParsePause(u"+3"));
}

}  // namespace
}  // namespace kelvane::whitelist
