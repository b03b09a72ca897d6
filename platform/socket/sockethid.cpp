#include "platform/socket/sockethid.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/text.h"

namespace kelvane::platform {

struct SocketHidBackend::Connection {
  int fd = -1;
  std::atomic<bool> open{false};
  HidDeviceInfo info;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<HidDeviceInfo> ParseSocketHello(const std::string& line, const std::string& path) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word != "KELVANE-HID") return std::nullopt;
  HidDeviceInfo info;
  info.path = "socket:" + path;
  info.vendor = u"socket peer";
  bool haveVid = false, havePid = false;
  // product= runs to the next " in=" so that product strings may hold spaces.
  const std::size_t productAt = line.find(" product=");
  const std::size_t inAt = line.find(" in=", productAt == std::string::npos ? 0 : productAt);
  if (productAt != std::string::npos) {
    const std::size_t from = productAt + 9;
    info.product = FromUtf8(line.substr(from, (inAt == std::string::npos ? line.size() : inAt) - from));
  }
  while (in >> word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    try {
      if (key == "vid") info.vendorId = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16)), haveVid = true;
      else if (key == "pid") info.productId = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16)), havePid = true;
      else if (key == "serial") info.serial = FromUtf8(value);
      else if (key == "in") info.inputLength = std::stoi(value);
      else if (key == "out") info.outputLength = std::stoi(value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (!haveVid || !havePid || info.inputLength <= 0 || info.inputLength > 256 || info.outputLength <= 0 ||
      info.outputLength > 256)
    return std::nullopt;
  return info;
}

namespace {

bool ReadExactly(int fd, char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::send(fd, buf, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Reads the peer's first line, waiting at most timeoutMs for it.
std::optional<std::string> ReadHello(int fd, int timeoutMs) {
  std::string line;
  while (line.size() < 512) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char c;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

class SocketHidDevice : public HidDevice {
 public:
  explicit SocketHidDevice(std::shared_ptr<SocketHidBackend::Connection> c) : c_(std::move(c)) {}
  ~SocketHidDevice() override {
    stop_ = true;
    // Ends the reader's blocking read.  The connection is spent: the next
    // scan connects anew.
    c_->open = false;
    ::shutdown(c_->fd, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
  }

  std::optional<std::string> WriteReport(std::string_view report) override {
    if (!c_->open) return std::string("the socket peer is gone");
    if (report.size() > 255) return std::string("report too long");
    std::string packet(1, static_cast<char>(report.size()));
    packet += report;
    if (!WriteAll(c_->fd, packet.data(), packet.size())) {
      lastError_ = errno;
      c_->open = false;
      return std::string(std::strerror(lastError_));
    }
    return std::nullopt;
  }

  int LastErrorCode() const override { return lastError_; }

  void StartReading(ReportHandler onReport, ErrorHandler onError) override {
    reader_ = std::thread([this, onReport = std::move(onReport), onError = std::move(onError)] {
      (void)onError;  // a closed socket is an unplug, not a read error
      for (;;) {
        unsigned char n = 0;
        if (!ReadExactly(c_->fd, reinterpret_cast<char*>(&n), 1)) break;
        std::string data(n, '\0');
        if (!ReadExactly(c_->fd, data.data(), n)) break;
        if (stop_) break;
        onReport(0, std::move(data));
      }
      c_->open = false;
    });
  }

 private:
  std::shared_ptr<SocketHidBackend::Connection> c_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  int lastError_ = 0;
};

}  // namespace

SocketHidBackend::SocketHidBackend(std::string socketPath) : path_(std::move(socketPath)) {}
SocketHidBackend::~SocketHidBackend() = default;

std::vector<HidDeviceInfo> SocketHidBackend::Enumerate() {
  if (connection_ && connection_->open) return {connection_->info};
  if (connection_ && connection_.use_count() > 1) return {};  // still held by its device: report the removal first
  connection_.reset();

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path_.size() >= sizeof(addr.sun_path)) {
    ::close(fd);
    return {};
  }
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  const auto hello = ReadHello(fd, 2000);
  const auto info = hello ? ParseSocketHello(*hello, path_) : std::nullopt;
  if (!info) {
    ::close(fd);
    return {};
  }
  connection_ = std::make_shared<Connection>();
  connection_->fd = fd;
  connection_->info = *info;
  connection_->open = true;
  return {connection_->info};
}

std::unique_ptr<HidDevice> SocketHidBackend::Open(const HidDeviceInfo& info, std::string* error) {
  if (!connection_ || !connection_->open || info.path != connection_->info.path) {
    if (error) *error = "the socket peer is not connected";
    return nullptr;
  }
  return std::make_unique<SocketHidDevice>(connection_);
}

}  // namespace kelvane::platform
