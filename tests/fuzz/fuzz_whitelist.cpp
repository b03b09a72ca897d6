// The whitelist as it comes from outside: any bytes, taken twice.  First as
// the entry area a ChargePoint answers (the bytes as its hex text, the
// first byte choosing the class and the header's last entry): every card
// that fits its entry encodes and decodes back to itself, and the rows are
// numbered 1, 2, ... in reading order.  Then as a card list file: what it
// accepts fits the station, and exports and imports back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversie.h"
#include "pages/whitelist/whitelistcsvrecord.h"
#include "pages/whitelist/whitelistrecord.h"

namespace {

using namespace kelvane;
using namespace kelvane::whitelist;

constexpr gen::Generation kGenerations[] = {gen::Generation::A, gen::Generation::B, gen::Generation::C};

void EntryArea(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto selector = static_cast<unsigned char>(bytes[0]);
  const gen::Generation generation = kGenerations[selector % 3];
  const std::uint32_t last = selector / 3;
  bytes.remove_prefix(1);
  const std::string hex = StrToHexText(Widen(bytes));
  const AreaRead read = DecodeEntryArea(hex, generation, last);
  if (read.entries != static_cast<int>(bytes.size()) / kEntryLength) __builtin_trap();
  if (read.rows.size() > static_cast<std::size_t>(read.entries)) __builtin_trap();
  for (std::size_t i = 0; i < read.rows.size(); ++i) {
    const Row& r = read.rows[i];
    if (r.index != static_cast<int>(i) + 1 || r.card.groupId.empty()) __builtin_trap();
    if (CheckCard(r.card)) continue;
    const std::u16string entry = EncodeEntry(r.card, generation);
    if (entry.size() != static_cast<std::size_t>(kEntryLength)) __builtin_trap();
    if (DecodeEntry(entry, generation) != r.card) __builtin_trap();
  }
  // The same text straight as hex digits (mostly not hex): never more rows
  // than slots.
  const AreaRead raw = DecodeEntryArea(bytes, generation, last);
  if (raw.rows.size() > static_cast<std::size_t>(raw.entries)) __builtin_trap();
}

void CardList(std::string_view bytes) {
  const CsvCards csv = CardsFromCsv(bytes);
  if (!csv.problems.empty()) return;
  for (const Card& c : csv.cards)
    if (CheckCard(c)) __builtin_trap();
  const CsvCards back = CardsFromCsv(CardsToCsv(csv.cards));
  if (!back.problems.empty() || back.cards != csv.cards) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EntryArea(bytes);
  CardList(bytes);
  return 0;
}
