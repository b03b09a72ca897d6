// The Connectors page's station routines: reading every connector
// position, programming the connector table and the RF table and moving
// each ChargeBox to its position's address, verifying, checking a box after
// the Configuration Keys page wrote to it, and the progress accounting.
// They need no window, so the command line runs them as the page does.
#pragma once

#include "link/communicatie.h"
#include "pages/connectors/connectorsrecord.h"

namespace kelvane::connectors {

// Appends what belongs to position connID (0-20) to the list: for 0 the
// ChargePoint's areas, for n the configuration text of the box in slot n
// and, from box version 279 on, its CCID line (see connectorsrecord.h).
// Call it for 0, 1, ... 20 in turn with one list: positions 1-20 take the
// table from the line position 0 appended.  False for class A firmware
// (nothing is read), when an area of position 0 could not be read, and
// when a box in use does not answer (the link has shown its message; its
// position appends nothing).
bool Readconnector(TComKelvane& link, StationData& connectorData, int swVersion, int connID);

// Writes what belongs to position connID: for 0 the connector table (and,
// class C, the RF table) from the two lines of MemDataToStation; for n the
// address change that puts the box with item n's serial on address n.
// False only when a write of position 0 failed.
bool Programconnector(TComKelvane& link, const TConList& list, const StationData& connectorData, int swVersion,
                      int connID);

// After programming: the table reads back (class C: and the RF table reads
// back equal to line 1).  True for class A.  sendRequest does not change
// the result.
bool VerifyStation(TComKelvane& link, const StationData& connectorData, int sendRequest, int swVersion);

// The field group of WriteConConfig the Configuration Keys page sends to
// every ChargeBox: light intensity, auto start, ramp-up, serial as id.
inline constexpr int kConfigKeysRequest = 4;

// True when WriteConConfig sends the configuration to a box of this version
// through the adapter present: the LM adapter carries command 34 to boxes
// that know it.  Otherwise (the memory form) it sends nothing, so there is
// nothing written to verify.
bool WritesConConfig(const TComKelvane& link, int boxVersion);

// Reads the configuration text of the box at ConIndex again and compares
// it with the text just written with WriteConConfig group sendRequest (the
// Configuration Keys page's group 4): light intensity and auto start, and
// by the box's version swVersion its bytes 40 and 42.
bool VerifyConConfig(TComKelvane& link, int ConIndex, std::string_view connectorData, int sendRequest,
                     int swVersion);

// Adds the frames of the transfers to come to the attached progress bar:
// readwrite a read (true) or a write; readsettings the whole read of a
// read-all.  Class B: fills in the version of boxes whose version is not
// known from the ChargePoint, and counts their record reads through the
// standard adapter.
void Progressbarconnector(TComKelvane& link, TConList& list, bool readwrite, bool readsettings, int swVersion);

// The pause after each address change, ms.
inline constexpr int kAfterAddressChangeMs = 10;

}  // namespace kelvane::connectors
