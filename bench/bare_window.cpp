// The bare Qt Widgets window the start-up of kelvane-tool is measured
// against: an application with one empty window of the tool's size, on the
// same machine and platform plugin.  Prints "drawn" on standard output once
// the window has been painted, and exits.
//
//   bare_window          the empty window
//   bare_window --text   the same with one line of text: what any window
//                        that shows text pays more (the font system's start)
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class DrawnProbe : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // After the paint in progress has reached the screen.
      QTimer::singleShot(0, qApp, [] {
        std::puts("drawn");
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(854, 684);  // the size of the tool's main window
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) new QLabel(QStringLiteral("Kelvane"), &window);
  DrawnProbe probe;
  window.installEventFilter(&probe);
  window.show();
  return QApplication::exec();
}
