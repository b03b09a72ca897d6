// A HID device reached over a Unix-domain stream socket, so that a peer
// process (kelvane-sim --listen PATH, or any test peer) can stand in for
// the USB adapter.
//
// Wire form: the peer first sends one line
//   KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=<text> in=<n> out=<n>\n
// then each report travels as one byte n followed by n bytes.  The tool
// sends output reports as written to a device (report number first); the
// peer sends input reports as read from a device (data bytes only).
// Closing the socket is an unplug; the backend connects again on the next
// scan, which is a new arrival.
//
// vid and pid are hex numbers of at most 16 bits, in and out decimal report
// lengths of 1 to 256 bytes; product runs to " in=" so that it may hold
// spaces.  A line that breaks these rules is refused, never bent to fit.
// Only a socket of the tool's own user is used, and only when the process
// listening on it runs as that user too: another user's peer could stand in
// for the adapter, answer for the installation and hear what is written.
//
// The first scan of a connection waits at most kHelloWaitMs for the line;
// later scans only take what has come meanwhile, so that a peer that never
// speaks cannot hold the user-interface thread.
//
// Built on Linux only (platform/CMakeLists.txt): Windows builds have no
// socket peer and refuse socket:PATH.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hid.h"

namespace kelvane::platform {

// Parses the peer's first line; nullopt and what is wrong with it when it is
// no such line.
std::optional<HidDeviceInfo> ParseSocketHello(const std::string& line, const std::string& path,
                                              std::string* problem = nullptr);

class SocketHidBackend : public HidBackend {
 public:
  // The longest wait for a new connection's first line, ms, and its length.
  static constexpr int kHelloWaitMs = 1000;
  static constexpr std::size_t kMaxHelloLength = 512;

  explicit SocketHidBackend(std::string socketPath);
  ~SocketHidBackend() override;

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info, std::string* error) override;
  // What is wrong with the path or the peer, named with the path.
  std::string Problem() const override { return problem_; }

  struct Connection;

 private:
  void ClosePending();

  std::string path_;
  std::shared_ptr<Connection> connection_;
  int pendingFd_ = -1;        // connected; the peer's first line not complete yet
  std::string pendingLine_;   // what came of it so far
  std::string problem_;
};

}  // namespace kelvane::platform
