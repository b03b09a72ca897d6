// The configuration the simulated installation starts with, as a station
// that was set up and has been charging for a while holds it: the
// ChargePoint's connector table (serials, versions, counters; class C also
// the RF type of each box) and RF table, its station-wide settings, and how
// a ChargeBox takes a configuration text by its field mask (command 34).
//
// Box firmware by address: (n - 1) mod 4 gives a current box (0x0123), the
// one that answers command 43 to the ChargePoint (0x0117 = 279), an older
// one (0x0115) and one without 32-bit memory commands (0x00F0); every fifth
// box is a box of the newest generation (0x0412), which has an RF partner
// when the ChargePoint is of generation C.
//
// The field mask of command 34, bit by bit, in the tool's order of the text
// (core/conlayout.h), by byte:
//
//   bit  0-9   bytes 0-9 (light intensity ... virtual card id)
//   bit  10    bytes 10-13 (default charging delay)
//   bit  11-13 bytes 14-16 (protection relay, auto start, cable plug-in)
//   bit  14    bytes 19-20 (connection time-out)
//   bit  15-16 bytes 21-24, 25-28 (status B and meter value intervals)
//   bit  17-21 bytes 29-33 (auto stop ... authorize remote start)
//   bit  22    bytes 34-35 (pulses per kWh)
//   bit  23-29 bytes 36-42 (service port, then the vendor bytes)
//
// Bytes 17-18 have no bit.  Worked example: the Configuration Keys page's
// mask 28001001 (bits 0, 12, 27, 29) makes a box take bytes 0, 15, 40 and
// 42 - light intensity, auto start, smart charge ramp-up and serial as
// connector id - and keep the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sim/installation.h"

namespace kelvane::sim {

// The firmware of the box on address n.
int DefaultBoxFirmware(int n);

// The configuration text of box n in its own (command-33) order, its
// light intensity and auto start those of the station-wide settings.
std::string DefaultBoxText(int n);

// Writes the connector table, the RF table (generation C) and the
// station-wide settings (from 256) into the ChargePoint's EEPROM.
void SeedConfiguration(Unit& chargePoint, std::span<const Unit> boxes);

// The box's text (its own order) after command 34 with this mask and text
// (the tool's order): the fields the mask selects from the text, the rest
// kept.  previousText is the box's text before.
std::string TakeConfiguration(std::uint32_t mask, std::string_view toolText, std::string_view previousText);

// Boxes from version 279 on have a residual-current device whose identity
// they give with command 43; older ones do not know the command.
bool AnswersCcid(int boxFirmware);

}  // namespace kelvane::sim
