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
#include <windows.h>
#include <shellapi.h>

#include "core/text.h"
#endif

namespace {

// The arguments as UTF-8, as the commands read them.  Windows hands main()
// its arguments in the ANSI code page, which cannot hold every file name:
// they are taken from the wide command line instead.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(kelvane::ToUtf8(std::u16string(wide[i], wide[i] + wcslen(wide[i]))));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The output is the same bytes as on Linux (lines end in LF), so that
  // scripts read one form everywhere.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = Arguments(argc, argv);
  const kelvane::ModelRegistry models = kelvane::AllModels();
  return kelvane::cli::RunCommandLine(kelvane::AllCommands(), args, kelvane::MakeAdapter, stdout, stderr, &models);
}
