// The bare Qt Widgets window the start-up of kelvane-tool is measured
// against: an application with one empty window of the tool's size, on the
// same machine and platform plugin.  Prints "drawn" on standard output once
// the window has been painted, and exits.
//
//   bare_window          the empty window
//   bare_window --text   the same with one line of text: what any window
//                        that shows text pays more (the font system's start)
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

#include "app/drawnprobe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(854, 684);  // the size of the tool's main window
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) new QLabel(QStringLiteral("Kelvane"), &window);
  kelvane::DrawnProbe probe;
  window.installEventFilter(&probe);
  window.show();
  return QApplication::exec();
}
