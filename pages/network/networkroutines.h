// The Network page's station routines: reading, programming and verifying
// the network record, and its progress accounting.  They need no window,
// so the command line runs them as the page does.
#pragma once

#include "link/communicatie.h"
#include "pages/network/networkrecord.h"

namespace kelvane::network {

// Appends the access block, the protocol block and the URL field; false as
// soon as one read returns nothing (the link has shown its message).
bool ReadNetwork(TComKelvane& link, StationData& data, int swVersion);

// Writes line 0 to the access block, line 1 to the protocol block and line
// 2 to the server block; false at the first failed write (the blocks
// before it stay written).
bool ProgramNetwork(TComKelvane& link, const StationData& data, int swVersion);

// Reads the three written blocks back and compares each with its line as
// exact text; false at the first failed read or difference (the blocks
// after it are not read).
bool VerifyStation(TComKelvane& link, const StationData& data, int swVersion);

// Announces the frames of the three blocks the following transfer moves:
// with readsettings those ReadNetwork reads, otherwise those
// ProgramNetwork writes (and a verification reads back).
void ProgressbarNetwork(TComKelvane& link, bool readwrite, bool readsettings, int swVersion);

}  // namespace kelvane::network
