// The end of a start-up as bench/startup_bench times it: kelvane-tool
// (--quit-when-drawn) and bench/bare_window use the same probe.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

namespace kelvane {

// Prints "drawn" on standard output once the window it watches has been
// painted, and quits: the end of the start-up that bench/startup_bench
// times against a bare Qt window doing the same.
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

}  // namespace kelvane
