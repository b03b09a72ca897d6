// kelvane-seal: seals an INI text into the envelope of a configuration
// file with the tool's own code, as Save does (core/envelope.h): section
// "File" with the output's file name, Edit=1 and the integrity code.  The
// build makes "default.dat" with it from data/default.ini.
//
//   kelvane-seal INPUT OUTPUT
//
// Exit status: 0 written, 1 the input could not be read or the output
// written, 2 bad usage.
#include <cstdio>
#include <filesystem>

#include "core/envelope.h"
#include "core/inistore.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: kelvane-seal INPUT OUTPUT\n");
    return 2;
  }
  const std::filesystem::path input = argv[1], output = argv[2];
  bool readable = false;
  kelvane::IniStore file = kelvane::IniStore::Load(input, &readable);
  if (!readable) {
    std::fprintf(stderr, "kelvane-seal: %s cannot be read\n", argv[1]);
    return 1;
  }
  if (const auto error = kelvane::SealAndWrite(file, output)) {
    std::fprintf(stderr, "kelvane-seal: %s not written: %s\n", argv[2], error->c_str());
    return 1;
  }
  return 0;
}
