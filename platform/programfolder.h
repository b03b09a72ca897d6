// The folder of the running program's executable: where the files that
// ship with the tool ("default.dat") stand beside it.
#pragma once

#include <filesystem>

namespace kelvane::platform {

// The executable's folder; the current folder when the system does not
// say where the executable is.
std::filesystem::path ProgramFolder();

}  // namespace kelvane::platform
