// The commands of kelvane-cli, apart from argument parsing so that tests can
// run them.
#pragma once

#include <cstdio>
#include <string>

namespace kelvane::cli {

// Loads FILE as a configuration file (or as the default file when its name
// is default.dat), seals a magic-value file, and tests its legality against
// its own file name.  0 legal, 1 illegal, 2 missing or unreadable.
int CheckConfig(const std::string& file, std::FILE* out, std::FILE* err);

}  // namespace kelvane::cli
