// The whitelist's station routines: reading the header and the entry area,
// writing them, erasing the list, and their progress accounting.  They
// need no window, so the command line runs them as the panel does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/communicatie.h"
#include "pages/whitelist/whitelistrecord.h"

namespace kelvane::whitelist {

// The header (8 bytes read); nullopt when the read failed (the link has
// shown its message).
std::optional<Header> ReadHeader(TComKelvane& link, int swVersion);

// The whole entry area as hex text; empty when the read failed (the link
// has shown its message).
std::string ReadEntryArea(TComKelvane& link, int swVersion);

// Writes the header's first 6 bytes: the list version and the last entry.
bool WriteHeader(TComKelvane& link, int swVersion, std::uint32_t version, std::uint16_t last);

// Erases the class's whitelist area (EraseEEPROM steps the attached bar).
bool EraseEntries(TComKelvane& link, int swVersion);

// Writes the cards of these rows, in this order, from the start of the
// entry area; the caller has checked that they fit it.
bool WriteEntries(TComKelvane& link, int swVersion, const std::vector<const Card*>& cards);

// Frames of the entry area's read.
void ProgressRead(TComKelvane& link, int swVersion);
// Frames of writing this many entries and of the header.
void ProgressProgram(TComKelvane& link, int swVersion, int entries);
// Frames of the header written by Clear.
void ProgressHeader(TComKelvane& link, int swVersion);

}  // namespace kelvane::whitelist
