#include "sim/whitelistcontent.h"

#include <string>

#include "core/generations.h"

namespace kelvane::sim {
namespace {

struct WhitelistPlace {
  std::uint32_t header;
  std::uint32_t entries;
  bool currentFirst;  // class A keeps the current before the pause
};
constexpr WhitelistPlace kClassA{8184, 8192, true};
constexpr WhitelistPlace kClassB{36856, 18432, false};
constexpr WhitelistPlace kClassC{81912, 65536, false};

constexpr std::uint32_t kEntryLength = 64;
constexpr std::uint32_t kListVersion = 0x00000017;
constexpr std::uint16_t kLastWrittenSlot = 11;
// Slots left free where cards were removed: one erased, one with length 0.
constexpr int kErasedSlot = 7;
constexpr int kZeroLengthSlot = 19;
constexpr int kCardsA = 30, kCardsBC = 40;

// The last one as long as a group id can be (21 characters).
const char* const kGroups[] = {"STAFF", "FLEET-NORTH", "NIGHT SHIFT", "FLEET-SOUTH-DEPOT-042"};
constexpr std::uint32_t kCurrents[] = {160, 320, 105, 60, 250, 16};  // tenths of an ampere
constexpr std::uint16_t kPauses[] = {0, 60, 300, 900, 65535};
constexpr std::uint32_t kNoLimitation = 0xFFFFFFFF;

const WhitelistPlace& PlaceFor(int firmware) {
  switch (gen::GenerationOf(firmware)) {
    case gen::Generation::A: return kClassA;
    case gen::Generation::B: return kClassB;
    default: return kClassC;
  }
}

std::string Little(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// A card id as card readers print them: 4-byte and 7-byte UIDs in hex.
std::string CardId(int k) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint64_t v = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(k + 1);
  const int digits = k % 3 == 0 ? 14 : 8;
  std::string id = digits == 14 ? "04" : "";
  while (static_cast<int>(id.size()) < digits) {
    id.push_back(kHex[v & 0xF]);
    v >>= 4;
  }
  return id;
}

std::string Entry(int k, bool currentFirst) {
  const std::string id = CardId(k);
  std::string e(1, static_cast<char>(id.size()));
  e += id;
  e.resize(22, '\0');
  // Expiry: year - 2000, month, day, hour, minute, second; card 9's month
  // is no month.
  const int month = k == 9 ? 13 : k % 12 + 1;
  for (const int b : {25 + k % 6, month, (k * 7) % 28 + 1, k % 24, (k * 13) % 60, (k * 29) % 60})
    e.push_back(static_cast<char>(b));
  if (k % 5 == 4) {
    e.push_back('\xFF');  // no group id
  } else {
    const std::string group = kGroups[k % 5];  // k % 5 < 4
    e.push_back(static_cast<char>(group.size()));
    e += group;
  }
  e.resize(50, '\0');
  const std::uint32_t current = k % 7 == 6 ? kNoLimitation : kCurrents[k % 6];
  const std::uint16_t pause = kPauses[k % 5];
  e += currentFirst ? Little(current, 4) + Little(pause, 2) : Little(pause, 2) + Little(current, 4);
  e.resize(kEntryLength, '\xFF');
  return e;
}

}  // namespace

int WhitelistCards(int firmware) { return firmware < gen::kFirstB ? kCardsA : kCardsBC; }

void SeedWhitelist(Unit& cp) {
  const WhitelistPlace& place = PlaceFor(cp.firmware);
  const int cards = WhitelistCards(cp.firmware);
  std::uint32_t slot = 0;
  for (int k = 0; k < cards; ++slot) {
    const std::uint32_t at = place.entries + slot * kEntryLength;
    if (static_cast<int>(slot) == kErasedSlot) continue;  // reads FF
    if (static_cast<int>(slot) == kZeroLengthSlot) {
      cp.eeprom.WriteBytes(at, std::string(kEntryLength, '\0'));
      continue;
    }
    cp.eeprom.WriteBytes(at, Entry(k++, place.currentFirst));
  }
  cp.eeprom.WriteBytes(place.header, Little(kListVersion, 4) + Little(kLastWrittenSlot, 2) + std::string(2, '\0'));
}

}  // namespace kelvane::sim
