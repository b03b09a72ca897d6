/*
 * Implements the connector list's name-table lookups and the bounds-checked access to its 21
 * items. IndexOfName and NameAt convert between stored table texts and grid indexes, falling back
 * to -1 and to the first entry. Every TConList accessor passes its index through CheckIndex before
 * it touches the array.
 */
#include "pages/connectors/conlistrecord.h"

#include <stdexcept>
#include <string>

namespace kelvane::connectors {

int IndexOfName(NameTable table, std::u16string_view text) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == text) return static_cast<int>(i);
  return -1;
}

bool InTable(NameTable table, long long index) { return index >= 0 && index < static_cast<long long>(table.size()); }

std::u16string_view NameAt(NameTable table, long long index) {
  // front() needs a non-empty table; each table declared in the header has entries.
  return InTable(table, index) ? table[static_cast<std::size_t>(index)] : table.front();
}

void TConItem::Clear() {
  const std::int32_t timeOut = ConTimeOut;
  const std::int32_t teller = ConTeller;
  *this = TConItem{};
  ConTimeOut = timeOut;
  ConTeller = teller;
}

namespace {

void CheckIndex(int index) {
  // Throws for anything outside 0 to kCount - 1, e.g. -1 or 21, and names the bad index in the
  // message.
  if (index < 0 || index >= TConList::kCount)
    throw std::out_of_range("connector list index " + std::to_string(index) + " is not 0 to 20");
}

}  // namespace

TConItem& TConList::Items(int index) {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

const TConItem& TConList::Items(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

void TConList::SetItems(int index, const TConItem& item) {
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)] = item;
}

}  // namespace kelvane::connectors
