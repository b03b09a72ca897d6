// No file name ever passes through a shell: the tool's sources call no
// command interpreter and start no program by a command line.  Files are
// opened for the user through the desktop's own service (a URL), never by
// a command built from their names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The calls that hand a text to a shell or start a program from one.
bool StartsAProgram(const std::string& line) {
  static const std::regex calls(
      R"re((^|[^\w.])(std::)?(system|_wsystem|popen|_popen|_wpopen|exec[lv]p?e?|posix_spawnp?|WinExec|ShellExecuteW?|ShellExecuteExW?|CreateProcessW?)\s*\()re");
  static const std::regex qprocess(R"re(\bQProcess\b)re");
  const std::size_t comment = line.find("//");
  const std::string code = comment == std::string::npos ? line : line.substr(0, comment);
  return std::regex_search(code, calls) || std::regex_search(code, qprocess);
}

TEST(NoShell, TheCheckCatchesEachWayOfStartingAProgram) {
  const struct {
    const char* line;
    bool starts;
  } cases[] = {
      {R"(std::system(("xdg-open " + file).c_str());)", true},
      {R"(FILE* p = popen(command.c_str(), "r");)", true},
      {R"(execlp("xdg-open", "xdg-open", name, nullptr);)", true},
      {R"(::execv(argv[0], argv);)", true},
      {R"(posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ);)", true},
      {R"(QProcess::startDetached("explorer", {file});)", true},
      {R"(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOW);)", true},
      {R"(QDesktopServices::openUrl(QUrl::fromLocalFile(file));)", false},
      {R"(std::error_code ec = std::make_error_code(std::errc::io_error); ec.category() == std::system_category();)", false},
      {R"(namespace fs = std::filesystem;)", false},
      {R"(// never system("...") here)", false},
      {R"(checkSystem(x); mysystem(y); file.execute(z);)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StartsAProgram(c.line), c.starts) << c.line;
}

TEST(NoShell, NoSourceOfTheToolStartsAProgram) {
  const fs::path root(KELVANE_SOURCE_DIR);
  std::vector<std::string> found;
  int files = 0;
  for (const char* top : {"core", "platform", "link", "sim", "ui", "cli", "pages", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        if (StartsAProgram(line))
          found.push_back(fs::relative(entry.path(), root).generic_string() + ":" + std::to_string(number) + ": " + line);
      }
    }
  }
  EXPECT_GT(files, 50) << "the source tree was not found at " << root;
  std::ostringstream all;
  for (const auto& f : found) all << "\n  " << f;
  EXPECT_TRUE(found.empty()) << all.str();
}

}  // namespace
