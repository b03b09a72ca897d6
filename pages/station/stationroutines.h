// The Station page's station routines: reading, programming and verifying
// the identity record, the progress accounting, and the restart sequence
// that ends every programming action.  They need no window, so the command
// line runs them as the page does.
#pragma once

#include "link/communicatie.h"
#include "pages/station/stationrecord.h"

namespace kelvane::station {

// Appends serial, model, identity and build number; false as soon as one
// read returns nothing.
bool ReadStation(TComKelvane& link, StationData& data, int swVersion);

// Writes line 0 (model) and line 1 (identity); false when a write fails.
bool ProgramStation(TComKelvane& link, const StationData& data, int swVersion);

// Reads model and identity back and compares them with the lines as exact
// text; true only when both are equal.
bool VerifyStation(TComKelvane& link, const StationData& data, int swVersion);

// Announces the frames of the transfers to the attached progress bar:
// readsettings adds the serial area; model and identity always.
void ProgressbarStation(TComKelvane& link, bool readwrite, bool readsettings, int swVersion);

}  // namespace kelvane::station
