// kelvane-tool: the windowed service tool.
//
//   kelvane-tool [--simulator[=k=v,...] | --adapter socket:PATH]
//                [--screenshot FILE [--tab NAME] [--read] [--default] [--open FILE]
//                                   [--whitelist] [--diagnostics FILE] [--update FILE]]
//                [--quit-when-drawn]
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/adapterchoice.h"
#include "app/allmodels.h"
#include "app/allpages.h"
#include "app/drawnprobe.h"
#include "core/atomicfile.h"
#include "core/text.h"
#include "pages/diagnostics/diagnosticsmodel.h"
#include "pages/installation/installationmodel.h"
#include "pages/station/formstation.h"
#include "pages/update/formupdate.h"
#include "pages/update/updatemodel.h"
#ifdef KELVANE_DIAGNOSTICS_VIEWER
#include "pages/diagnostics/formdiagnosticsviewer.h"
#endif
#include "ui/mainwindow.h"
#include "kelvane_version.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qteventloop.h"
#include "platform/std/scripteddialogs.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelvane-tool [OPTIONS]\n"
    "\n"
    "  --simulator[=k=v,...]    work on the simulated installation (keys as for\n"
    "                           kelvane-cli: fw, adapter, boxes, latency, drop,\n"
    "                           corrupt, split, split-at, late, unplug-after,\n"
    "                           silent, seed, state=FILE)\n"
    "  --adapter socket:PATH    work through a socket peer (kelvane-sim --listen PATH)\n"
    "  --screenshot FILE        show the window, save a PNG of it, and exit\n"
    "  --tab NAME               with --screenshot: the tab to show first\n"
    "  --read                   with --screenshot: run Read Kelvane first\n"
    "  --default                with --screenshot: then Default Configuration\n"
    "  --open FILE              with --screenshot: then Open Configuration of FILE\n"
    "  --whitelist              with --screenshot: read the whitelist first\n"
    "  --diagnostics FILE       with --screenshot: save the diagnostics export to FILE\n"
    "                           and take the picture of its viewer\n"
    "  --update FILE            with --screenshot: update the firmware from FILE and\n"
    "                           take the picture of the update dialog at its end\n"
    "  --quit-when-drawn        print \"drawn\" and exit once the main window has been\n"
    "                           drawn (for timing the start-up: bench/startup_bench)\n"
    "  --help, --version\n";

struct Arguments {
  kelvane::platform::AdapterChoice adapter;
  std::string screenshot;
  std::string tab;
  std::string diagnostics;
  std::string update;
  std::string open;
  bool read = false;
  bool defaults = false;
  bool whitelist = false;
  bool quitWhenDrawn = false;
};

bool Parse(std::vector<std::string> args, Arguments& a, std::string* error) {
  const auto choice = kelvane::platform::TakeAdapterOptions(args, error);
  if (!choice) return false;
  a.adapter = *choice;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= args.size()) {
        *error = std::string(name) + " needs a value";
        return {};
      }
      return args[++i];
    };
    if (s == "--screenshot") a.screenshot = value("--screenshot");
    else if (s == "--tab") a.tab = value("--tab");
    else if (s == "--read") a.read = true;
    else if (s == "--default") a.defaults = true;
    else if (s == "--open") a.open = value("--open");
    else if (s == "--whitelist") a.whitelist = true;
    else if (s == "--diagnostics") a.diagnostics = value("--diagnostics");
    else if (s == "--update") a.update = value("--update");
    else if (s == "--quit-when-drawn") a.quitWhenDrawn = true;
    else *error = "unknown option " + s;
    if (!error->empty()) return false;
  }
  return true;
}

// Saves a picture as PNG through the tool's one file writer, so that a
// failed save leaves an earlier picture whole; says why it failed.
bool SavePicture(const QPixmap& picture, const std::string& file) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  std::optional<std::string> error;
  if (!picture.save(&buffer, "PNG")) error = "the picture could not be encoded";
  else error = kelvane::WriteFileAtomically(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  if (error) std::fprintf(stderr, "kelvane-tool: cannot write %s: %s\n", file.c_str(), error->c_str());
  return !error;
}

// Runs the firmware update from a file on the Station page and saves a
// picture of its dialog once the update has ended and waits for close;
// then presses close.  The exit status: 0 when the picture was saved.
int ShootUpdate(kelvane::TFormMain& window, const std::string& file, const std::string& picture) {
  auto* page = window.FindPage<kelvane::TFormStation>();
  auto* model = window.FindModel<kelvane::update::UpdateModel>();
  if (page == nullptr || model == nullptr) return 1;
  window.Main_PageControl->setCurrentWidget(page);
  int rc = 1;
  QTimer poll;
  poll.setInterval(100);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const kelvane::update::UpdateModel::Dialog& d = model->Shown();
    const bool asking = d.message.find(kelvane::update::kAskingVersion) != std::u16string::npos;
    if (page->UpdateDialog() == nullptr || !d.closeShown || asking) return;
    poll.stop();
    if (SavePicture(page->UpdateDialog()->grab(), picture)) rc = 0;
    model->CloseClick();
  });
  poll.start();
  model->UpdateFromFile(kelvane::FromUtf8(file), nullptr);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& s : args) {
    if (s == "--help" || s == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (s == "--version") {
      std::printf("kelvane-tool %s\n", KELVANE_VERSION);
      return 0;
    }
  }
  Arguments arguments;
  std::string error;
  if (!Parse(args, arguments, &error)) {
    std::fprintf(stderr, "kelvane-tool: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelvane-tool"));
  // No display name: the platform would append it to the window title,
  // which must read exactly as the tool's caption.
  QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));

  kelvane::platform::QtEventLoop loop;
  auto adapter = kelvane::MakeAdapter(arguments.adapter, loop, &error);
  if (!adapter) {
    std::fprintf(stderr, "kelvane-tool: %s\n", error.c_str());
    return 2;
  }

  // A screenshot run never waits on a modal dialog: messages go to stderr.
  const bool headless = !arguments.screenshot.empty();
  kelvane::platform::QtDialogs windowDialogs(nullptr);
  windowDialogs.SetTitle(QString::fromLatin1(kelvane::kApplicationTitle));
  kelvane::platform::ConsoleDialogs consoleDialogs(false);
  kelvane::platform::Dialogs& dialogs =
      headless ? static_cast<kelvane::platform::Dialogs&>(consoleDialogs) : windowDialogs;

  kelvane::TFormMain::Options options;
  options.simulated = adapter->IsSimulated();
  options.settingsFallbackDir =
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
  // Every Read Kelvane keeps a copy of what it read here (kelvane-cli keeps
  // its copies in the same folder).
  if (const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); !data.isEmpty())
    options.backupDir = std::filesystem::path(data.toStdU16String()) / "backups";
  int rc = 0;
  {
    kelvane::TFormMain window(loop, adapter->Backend(), dialogs, options, kelvane::AllModels(), kelvane::AllPages());
    // Dialogs open centred over the tool.
    windowDialogs.SetParent(&window);
    kelvane::DrawnProbe probe;
    if (arguments.quitWhenDrawn) window.installEventFilter(&probe);
    window.show();

    if (headless) {
      QTimer::singleShot(300, &window, [&] {
        if (arguments.read) window.Main_ReadDefault_config();
        if (arguments.defaults) window.Main_DefaultConfig_ButtonClick();
        if (!arguments.open.empty()) {
          auto* footer = window.FindModel<kelvane::installation::InstallationModel>();
          if (footer == nullptr || footer->OpenFile(kelvane::PathFromUtf8(arguments.open), window.MainInfoLabel(),
                                                    window.MainProgressBar()) !=
                                       kelvane::installation::InstallationModel::Opened::Legal)
            rc = 1;
        }
        if (arguments.whitelist)
          if (auto* read = window.findChild<QPushButton*>(QStringLiteral("Prc_WlRead_Button"))) read->click();
        if (!arguments.tab.empty()) {
          bool found = false;
          for (int i = 0; i < window.Main_PageControl->count(); ++i)
            if (window.Main_PageControl->tabText(i).compare(QString::fromStdString(arguments.tab),
                                                            Qt::CaseInsensitive) == 0) {
              window.Main_PageControl->setCurrentIndex(i);
              found = true;
            }
          if (!found) {
            // A picture of another tab than the one asked for would pass
            // for it: bad usage, and no picture.
            std::fprintf(stderr, "kelvane-tool: no tab named '%s'\n", arguments.tab.c_str());
            rc = 2;
            window.close();
            QApplication::quit();
            return;
          }
        }
        if (!arguments.update.empty()) {
          // The picture is taken while the finished update waits for close.
          rc = ShootUpdate(window, arguments.update, arguments.screenshot);
          window.close();
          QApplication::quit();
          return;
        }
        QWidget* subject = &window;
#ifdef KELVANE_DIAGNOSTICS_VIEWER
        if (!arguments.diagnostics.empty()) {
          const std::u16string file = kelvane::FromUtf8(arguments.diagnostics);
          window.FindModel<kelvane::diagnostics::DiagnosticsModel>()->SaveDiagnostics(file, nullptr);
          auto* viewer = new kelvane::diagnostics::TDiagnosticsViewer(window, &window);
          viewer->LoadFile(file);
          viewer->show();
          subject = viewer;
        }
#endif
        // Let the layout and paint settle before the picture is taken.
        QTimer::singleShot(200, &window, [&, subject] {
          const QPixmap shot = subject->grab();
          if (!SavePicture(shot, arguments.screenshot)) rc = 1;
          window.close();
          QApplication::quit();
        });
      });
    }
    const int appRc = QApplication::exec();
    if (rc == 0) rc = appRc;
  }
  if (const auto saveError = adapter->SaveState()) {
    // What was written to the simulated installation is lost: a failure.
    std::fprintf(stderr, "kelvane-tool: the simulator state was not saved: %s\n", saveError->c_str());
    if (rc == 0) rc = 1;
  }
  return rc;
}
