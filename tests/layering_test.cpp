// The layers' dependency rule, checked on every source file of the tree:
//
//   core <- link <- pages' routines <- ui, cli <- app (composition roots)
//
// with the platform interfaces below link, each binding on the interfaces
// and the core only, and the bindings (sim, socket, hidapi) chosen in app/
// alone.  A page's files take the layer their name gives: <page>record.*
// is core, <page>routines.* and <page>model.* (on pages/flow) are below the
// window and the command line, <page>commands.* command line, form* window.  Nothing below the window includes Qt; nothing outside
// platform/hidapi includes hidapi.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a file by its path relative to the source root; empty for
// files outside the checked layers (tests, benchmarks, tools).
std::string LayerOf(const std::string& path) {
  // rfind at position 0 can match only at the start, so this is a starts-with test.
  auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
  if (path == "kelvane_version.h") return "core";  // generated into the build tree
  if (starts("core/")) return "core";
  // The four platform subfolders are tested before plain platform/, which would otherwise take
  // them all.
  if (starts("platform/std/")) return "platform-std";
  if (starts("platform/socket/")) return "platform-socket";
  if (starts("platform/hidapi/")) return "platform-hidapi";
  if (starts("platform/qt/")) return "platform-qt";
  if (starts("platform/")) return "platform";
  if (starts("link/")) return "link";
  if (starts("sim/")) return "sim";
  if (starts("ui/")) return "ui";
  if (starts("cli/")) return "cli";
  if (starts("app/")) return "app";
  // pages/flow/ comes before pages/, so its files are flow and are not judged by their names.
  if (starts("pages/flow/")) return "flow";
  if (starts("pages/")) {
    const std::string name = fs::path(path).filename().string();
    // pages.def counts as app. Any checked layer that includes it breaks the rule, because no
    // allowed set holds app.
    if (name == "pages.def") return "app";
    // Judged by file name, so pages/station/formstation.cpp is form whatever its stem ends with.
    if (name.rfind("form", 0) == 0) return "form";
    // The stem drops only the last extension: stationrecord.cpp gives stationrecord, which ends in
    // record.
    const std::string stem = fs::path(path).stem().string();
    auto ends = [&](const char* suffix) {
      const std::string s(suffix);
      // True when stem ends with suffix. The size check keeps compare from starting before the
      // stem's first character.
      return stem.size() >= s.size() && stem.compare(stem.size() - s.size(), s.size(), s) == 0;
    };
    if (ends("record")) return "record";
    if (ends("routines")) return "routines";
    if (ends("commands")) return "commands";
    if (ends("model")) return "model";
    // Any other file of a page. It may reach only the layers up to routines.
    return "page-other";
  }
  // Also empty for include targets outside the layers, such as gtest/gtest.h or test_util.h, which
  // are then not checked.
  return {};
}

const std::map<std::string, std::set<std::string>>& Allowed() {
  // Built once, on the first call. Each layer may include itself. ui and cli list flow but no
  // record, routines or model, so they reach the pages only through flow. app has no entry, and
  // at() throws on a missing key, so Problems returns for app files before at() is reached.
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"core", {"core"}},
      {"platform", {"platform"}},
      {"platform-std", {"platform", "platform-std", "core"}},
      {"platform-socket", {"platform", "platform-socket", "core"}},
      {"platform-hidapi", {"platform", "platform-hidapi", "core"}},
      {"platform-qt", {"platform", "platform-qt", "core"}},
      {"link", {"core", "platform", "link"}},
      {"sim", {"core", "platform", "sim"}},
      {"record", {"core", "record"}},
      {"routines", {"core", "platform", "link", "record", "routines"}},
      {"flow", {"core", "platform", "link", "flow"}},
      {"model", {"core", "platform", "link", "record", "routines", "flow", "model"}},
      {"cli", {"core", "platform", "platform-std", "link", "flow", "cli"}},
      {"commands",
       {"core", "platform", "platform-std", "link", "record", "routines", "flow", "model", "cli", "commands"}},
      {"ui", {"core", "platform", "platform-qt", "platform-std", "link", "flow", "ui"}},
      {"form", {"core", "platform", "platform-qt", "link", "record", "routines", "flow", "model", "ui", "form"}},
      {"page-other", {"core", "platform", "link", "record", "routines"}},
  };
  return allowed;
}

// The layers that may use Qt.
bool MayUseQt(const std::string& layer) {
  // Problems reports any other layer that includes an angled header starting with Q.
  return layer == "platform-qt" || layer == "ui" || layer == "form" || layer == "app";
}

// Every rule an include line of a file breaks, as readable problems.
std::vector<std::string> Problems(const std::string& file, const std::string& includeLine) {
  // ^ anchors at the line's start, and spaces are allowed around #. The first group captures the
  // path between the quotes or angle brackets.
  static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  static const std::regex angled(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  const std::string layer = LayerOf(file);
  // Files outside the layers, and app files as composition roots, may include anything.
  if (layer.empty() || layer == "app") return {};
  std::vector<std::string> problems;
  std::smatch m;
  if (std::regex_search(includeLine, m, quoted)) {
    const std::string target = m[1];
    // Each test here adds its own entry, so one line can give several problems.
    if (target.find("hidapi.h") != std::string::npos && layer != "platform-hidapi")
      problems.push_back(file + " includes hidapi (" + target + ")");
    // Pages know their host through PageHost only, never the main window.
    if (target == "ui/mainwindow.h" && layer != "ui")
      problems.push_back(file + " includes the main window (" + target + ")");
    // Quoted includes are written from the source root, such as core/text.h, so LayerOf works on
    // them just as on the file's own path.
    const std::string targetLayer = LayerOf(target);
    if (!targetLayer.empty() && Allowed().at(layer).count(targetLayer) == 0)
      problems.push_back(file + " (" + layer + ") includes " + target + " (" + targetLayer + ")");
  } else if (std::regex_search(includeLine, m, angled)) {
    const std::string target = m[1];
    // Any angled header starting with Q counts as Qt, such as <QString>.
    if (!target.empty() && target[0] == 'Q' && !MayUseQt(layer))
      problems.push_back(file + " (" + layer + ") includes Qt <" + target + ">");
    if (target.find("hidapi") != std::string::npos && layer != "platform-hidapi")
      problems.push_back(file + " includes hidapi <" + target + ">");
  }
  return problems;
}

// Each row gives a file, one include line, and whether that line breaks a rule. For example,
// stationmodel.cpp including ui/page.h breaks because model's allowed set has no ui.
// app/cli_main.cpp including sim/simhid.h does not, because app files are never checked.
TEST(Layering, TheCheckCatchesEachKindOfBreach) {
  const struct {
    const char* file;
    const char* line;
    bool breach;
  } cases[] = {
      {"core/inistore.cpp", "#include \"core/text.h\"", false},
      {"core/inistore.cpp", "#include \"link/communicatie.h\"", true},
      {"core/inistore.cpp", "#include <QString>", true},
      {"link/usbhidctrl.cpp", "#include \"core/text.h\"", false},
      {"link/usbhidctrl.cpp", "#include \"ui/page.h\"", true},
      {"link/usbhidctrl.cpp", "#include \"platform/std/stdeventloop.h\"", true},
      {"sim/installation.cpp", "#include \"link/communicatie.h\"", true},
      {"platform/socket/sockethid.cpp", "#include <hidapi/hidapi.h>", true},
      {"platform/hidapi/hidapihid.cpp", "#include <hidapi/hidapi.h>", false},
      {"pages/station/stationrecord.cpp", "#include \"link/communicatie.h\"", true},
      {"pages/station/stationroutines.cpp", "#include \"link/communicatie.h\"", false},
      {"pages/station/stationroutines.cpp", "#include \"ui/page.h\"", true},
      {"pages/station/formstation.cpp", "#include \"ui/page.h\"", false},
      {"pages/station/formstation.cpp", "#include \"ui/mainwindow.h\"", true},
      {"pages/station/stationmodel.cpp", "#include \"pages/flow/action.h\"", false},
      {"pages/station/stationmodel.cpp", "#include \"ui/page.h\"", true},
      {"pages/station/stationmodel.cpp", "#include <QString>", true},
      {"pages/flow/action.cpp", "#include \"pages/station/stationmodel.h\"", true},
      {"ui/mainwindow.cpp", "#include \"pages/station/formstation.h\"", true},
      {"ui/mainwindow.cpp", "#include \"sim/simhid.h\"", true},
      {"cli/cli_station.cpp", "#include \"sim/simhid.h\"", true},
      {"cli/cli_station.cpp", "#include \"platform/std/stdeventloop.h\"", false},
      {"app/cli_main.cpp", "#include \"sim/simhid.h\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!Problems(c.file, c.line).empty(), c.breach) << c.file << ": " << c.line;
}

TEST(Layering, NoFileIncludesAHigherLayer) {
  // KELVANE_SOURCE_DIR is supplied by the build.
  const fs::path root(KELVANE_SOURCE_DIR);
  std::vector<std::string> problems;
  int files = 0;
  for (const char* top : {"core", "platform", "link", "sim", "ui", "cli", "pages", "app"}) {
    // Every file below each top folder, at any depth.
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      // .def and other files are not scanned themselves; pages.def is still judged wherever it is
      // included.
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      // generic_string uses forward slashes on every platform, so the prefixes in LayerOf match on
      // Windows as well.
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      // Every line is checked; only include lines can yield problems.
      for (std::string line; std::getline(in, line);)
        for (std::string& p : Problems(rel, line)) problems.push_back(std::move(p));
    }
  }
  // A floor on the file count, so a tree that was barely found cannot pass with nothing to report.
  EXPECT_GT(files, 50) << "the source tree was not found at " << root;
  // All problems go into one failure message, one per line.
  std::ostringstream all;
  for (const auto& p : problems) all << "\n  " << p;
  EXPECT_TRUE(problems.empty()) << all.str();
}

}  // namespace
