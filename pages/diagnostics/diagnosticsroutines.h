// Fetching the ChargePoint's event log: the whole log area of its firmware
// generation read from flash, frame by frame, stepping the attached
// progress bar.  Shared by the window and the command line.
#pragma once

#include <optional>
#include <string>

#include "link/communicatie.h"
#include "pages/diagnostics/diagnosticsrecord.h"

namespace kelvane::diagnostics {

// Adds the frames of the log read to the attached progress bar.
void ProgressDiagnostics(TComKelvane& link, int swVersion);

// The log area's bytes (one character per byte), or nothing when the read
// failed (the link has shown its message) or was cancelled.  The
// communication history notes the read's start and end.
std::optional<std::string> ReadDiagnostics(TComKelvane& link, int swVersion);

}  // namespace kelvane::diagnostics
