// Ending running processes by their executable's name.
#pragma once

#include <string_view>

namespace kelvane::platform {

// Ends every running process whose executable file name equals name,
// without regard to case, that runs as the calling user (on Linux: its real
// and effective user are the caller's; on Windows: its token's user is the
// caller's).  Processes of other users are never touched, even when the
// caller could end them.  Never ends the calling process.  True when the last attempt
// succeeded (or there was nothing to end).
bool TerminateProcessesByName(std::string_view name);

}  // namespace kelvane::platform
