// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/atomicfile.h"

namespace kelvane::test {

inline std::filesystem::path DataFile(const std::string& name) {
  return std::filesystem::path(KELVANE_TEST_DATA) / name;
}

inline std::string ReadBytes(const std::filesystem::path& p) { return ReadWholeFile(p).value_or(std::string()); }

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh empty folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kelvane-test-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvane::test
