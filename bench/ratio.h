// How a benchmark prints a figure for bench/run-all: one line
//   RATIO <name>|<measured>|<floor>|<ratio>|<target>|<unit>
// where the floor is what the figure cannot go below (the bus time by the
// latency, a bare Qt window's start-up) or the budget it must stay within
// (microseconds of the tool's own time per frame, a share of a core), and
// the target is the most the ratio may be.
#pragma once

#include <cstdio>
#include <string>

namespace kelvane::bench {

inline void PrintRatio(const std::string& name, double measured, double floor, double target, const char* unit) {
  const double ratio = floor > 0 ? measured / floor : 0;
  std::printf("RATIO %s|%.3f|%.3f|%.4f|%.3f|%s\n", name.c_str(), measured, floor, ratio, target, unit);
  std::fflush(stdout);
}

}  // namespace kelvane::bench
