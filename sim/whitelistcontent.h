// The whitelist the simulated ChargePoint starts with: the local list of
// authorised RFID cards an installer programmed some time ago, kept in its
// EEPROM by firmware class.
//
//   class  header  entries (64 bytes each)  slots
//   A        8184   8192                      100
//   B       36856  18432                      250
//   C       81912  65536                      250
//
// Header: list version (32 bits), then the slot of the entry written last
// (16 bits), least significant byte first.  An entry: card id length and
// the id (bytes 0-21; length 0 or FF: free slot), expiry year - 2000,
// month, day, hour, minute, second (22-27), group id length and the id
// (28-49; length FF: no group id), pause (s, 16 bits) and maximum current
// (tenths of an ampere, 32 bits; FFFFFFFF no limitation) at 50-55 - in
// class A the current first - then FF.
//
// The list: kWhitelistCards(class) cards over the first slots, with two
// free slots among them (one erased to FF, one with length 0, where cards
// were removed); every fifth card has no group id, every seventh no
// current limitation, card 9 an expiry that is no date (month 13).  The
// header names slot 11 as the one written last, so that the tool's next
// Program starts further on in its table.
#pragma once

#include "sim/installation.h"

namespace kelvane::sim {

// The cards of the seeded list: a few dozen, fewer for class A's 100 slots.
int WhitelistCards(int firmware);

// Writes the list and its header into the ChargePoint's EEPROM.
void SeedWhitelist(Unit& chargePoint);

}  // namespace kelvane::sim
