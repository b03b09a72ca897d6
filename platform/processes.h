// Ending running processes by their executable's name.
#pragma once

#include <string_view>

namespace kelvane::platform {

// Ends every running process whose executable file name equals name,
// without regard to case.  On Linux only processes of the same user are
// considered.  Never ends the calling process.  True when the last attempt
// succeeded (or there was nothing to end).
bool TerminateProcessesByName(std::string_view name);

}  // namespace kelvane::platform
