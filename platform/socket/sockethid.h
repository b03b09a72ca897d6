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
// Built on Linux only (platform/CMakeLists.txt): Windows builds have no
// socket peer and refuse socket:PATH.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hid.h"

namespace kelvane::platform {

// Parses the peer's first line; nullopt when it is no such line.
std::optional<HidDeviceInfo> ParseSocketHello(const std::string& line, const std::string& path);

class SocketHidBackend : public HidBackend {
 public:
  explicit SocketHidBackend(std::string socketPath);
  ~SocketHidBackend() override;

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info, std::string* error) override;

  struct Connection;

 private:
  std::string path_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace kelvane::platform
