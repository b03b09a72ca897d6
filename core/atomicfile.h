// Writing a file so that a crash or a full disk never leaves a half-written
// file behind: the content goes to a temporary file in the same folder, is
// flushed to the disk, and only then renamed over the old file.
//
// Every file the tool writes goes through WriteFileAtomically: configuration
// and default files, the settings file, network preset files, the
// communication history, diagnostics exports, pictures and the simulator's
// state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Returns the reason when the file could not be written; the old file is then
// unchanged and no temporary file is left.  A path that is a symbolic link
// writes the file it points to (through every link of a chain): the link
// stays, and the user's file is the one replaced.  A file that is replaced
// keeps its permissions (a file only its owner may read stays so).
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read, is no regular file (a
// FIFO would block, a device may never end) or is longer than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes = UINTMAX_MAX);

// The file a path names once its symbolic links are followed (a link whose
// target does not exist yet gives that target).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// ---- Fault injection, for tests only -----------------------------------------
//
// The steps of a write, in their order.  A test makes one of them fail to
// prove that the old file survives and that the caller is told why; the
// tool itself never sets a fault.
enum class WriteStep {
  Open,    // creating the temporary file
  Write,   // writing the content (half of it gets there first, as when a disk fills up)
  Flush,   // flushing it to the disk
  Close,   // closing it (where a network file system reports late errors)
  Rename,  // putting it in the old file's place
};

struct WriteFault {
  WriteStep step;
  int error;  // the system's error number the step fails with, e.g. ENOSPC
};

// While set, every write fails at the fault's step.  nullopt clears it.
void InjectWriteFault(std::optional<WriteFault> fault);

// Sets a fault for the life of the scope.
class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(WriteFault fault) { InjectWriteFault(fault); }
  ~ScopedWriteFault() { InjectWriteFault(std::nullopt); }
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

}  // namespace kelvane
