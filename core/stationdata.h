// What the pages' station routines and their codecs pass between them.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// The station data list: ordered hex text lines, as a rule one line per
// station memory area, two upper-case hex digits per byte.  A page's read
// routine appends them, its codec decodes them into the page's store; the
// encoder fills it for the program routine, whose verify routine reads the
// areas back and compares them with these lines.
using StationData = std::vector<std::string>;

// An area of station memory: first address and length in bytes.
struct Area {
  int address;
  int length;
};

}  // namespace kelvane
