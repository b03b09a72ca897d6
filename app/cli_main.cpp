// kelvane-cli: the tool's functions without a window, for scripts, tests and
// service engineers at a terminal.  Its commands come from the registry of
// every command (cli/ and the pages); the adapter binding is chosen here.
#include <cstdio>
#include <string>
#include <vector>

#include "app/adapterchoice.h"
#include "app/allcommands.h"
#include "app/allmodels.h"
#include "cli/commandline.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The output is the same bytes as on Linux (lines end in LF), so that
  // scripts read one form everywhere.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  const kelvane::ModelRegistry models = kelvane::AllModels();
  return kelvane::cli::RunCommandLine(kelvane::AllCommands(), args, kelvane::MakeAdapter, stdout, stderr, &models);
}
