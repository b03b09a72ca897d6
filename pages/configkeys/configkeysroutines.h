// The Configuration Keys page's station routines: reading, programming and
// verifying the station-wide settings of the ChargePoint, and their
// progress accounting.  They need no window, so the command line runs them
// as the page does.
#pragma once

#include "link/communicatie.h"
#include "pages/configkeys/configkeysrecord.h"

namespace kelvane::configkeys {

// Appends the vendor-function word, the flag, value and tag blocks of the
// version's series.  False for firmware below 256 (nothing is read), and
// as soon as a read returns nothing (the link has said why; the lines read
// before stay).
bool ReadSettings(TComKelvane& link, StationData& settingsData, int swVersion);

// Writes the programmed lines to their blocks in the order of
// kProgramOrder; false for firmware below 256 (nothing is written) and at
// the first write that fails.
bool ProgramSettings(TComKelvane& link, const StationData& settingsData, int swVersion);

// Reads the nine programmed blocks back and compares each with its line as
// text; every block is read even after a difference.  True only when all
// are equal; false for firmware below 256.
bool VerifySettings(TComKelvane& link, const StationData& settingsData, int swVersion);

// Adds the frames of the transfers to come to the attached bar: the four
// read blocks (readsettings) or the nine programmed ones; readwrite is the
// read flag of each.
void progressbarSettings(TComKelvane& link, bool readwrite, bool readsettings, int swVersion);

}  // namespace kelvane::configkeys
