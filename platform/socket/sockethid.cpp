#include "platform/socket/sockethid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

namespace {

bool Refuse(std::string* problem, const std::string& why) {
  if (problem != nullptr) *problem = why;
  return false;
}

// A hex number of at most 16 bits: hex digits only, no sign, no "0x".
bool ParseHex16(const std::string& text, std::uint16_t& out) {
  if (text.empty() || !IsHexText(text)) return false;
  const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
  if (digits.size() > 4) return false;
  out = static_cast<std::uint16_t>(digits.empty() ? 0 : std::stoul(digits, nullptr, 16));
  return true;
}

// A report length: decimal digits, 1 to 256.
bool ParseLength(const std::string& text, int& out) {
  const ParsedNumber n = text.find_first_not_of("0123456789") == std::string::npos ? ParseNumber(text, 256)
                                                                                     : ParsedNumber{};
  if (n.status != ParsedNumber::Status::Ok || n.value < 1) return false;
  out = static_cast<int>(n.value);
  return true;
}

}  // namespace

std::optional<HidDeviceInfo> ParseSocketHello(const std::string& line, const std::string& path,
                                              std::string* problem) {
  HidDeviceInfo info;
  info.path = "socket:" + path;
  info.vendor = u"socket peer";
  // product= runs to the next " in=" so that product strings may hold
  // spaces; the other words are read from the rest.
  std::string rest = line;
  const std::size_t productAt = line.find(" product=");
  if (productAt != std::string::npos) {
    const std::size_t from = productAt + 9;
    const std::size_t inAt = line.find(" in=", from);
    const std::size_t to = inAt == std::string::npos ? line.size() : inAt;
    info.product = FromUtf8(line.substr(from, to - from));
    rest = line.substr(0, productAt) + line.substr(to);
  }
  std::istringstream in(rest);
  std::string word;
  if (!(in >> word) || word != "KELVANE-HID") {
    Refuse(problem, "it does not begin with KELVANE-HID");
    return std::nullopt;
  }
  bool haveVid = false, havePid = false, haveIn = false, haveOut = false;
  while (in >> word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    bool ok = true;
    if (key == "vid") ok = haveVid = ParseHex16(value, info.vendorId);
    else if (key == "pid") ok = havePid = ParseHex16(value, info.productId);
    else if (key == "serial") info.serial = FromUtf8(value);
    else if (key == "in") ok = haveIn = ParseLength(value, info.inputLength);
    else if (key == "out") ok = haveOut = ParseLength(value, info.outputLength);
    if (!ok) {
      Refuse(problem, word + (key == "vid" || key == "pid" ? " is no hex number of at most 16 bits"
                                                           : " is no report length from 1 to 256"));
      return std::nullopt;
    }
  }
  for (const auto& [given, key] : {std::pair{haveVid, "vid"}, {havePid, "pid"}, {haveIn, "in"}, {haveOut, "out"}})
    if (!given) {
      Refuse(problem, std::string("it has no ") + key + "=");
      return std::nullopt;
    }
  return info;
}

namespace {

// What the reader takes from the socket at most in one read: many reports.
constexpr std::size_t kReadChunk = 4096;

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

enum class Hello { Complete, Waiting, Closed, TooLong };

// Takes what the peer has sent of its first line, waiting at most waitMs in
// all (0: only what is there).  Reads byte by byte: what follows the line
// is already the first input report.
Hello ReadHelloPart(int fd, std::string& line, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Hello::Waiting;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Hello::Closed;
    if (c == '\n') return Hello::Complete;
    if (line.size() >= SocketHidBackend::kMaxHelloLength) return Hello::TooLong;
    line.push_back(c);
  }
}

// What is wrong with the path itself, before anything connects: "" for a
// socket of this user.
std::string PathProblem(const std::string& path) {
  if (path.size() >= sizeof(sockaddr_un::sun_path))
    return "The socket path " + path + " is too long (at most " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
           " bytes).";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "The socket " + path + " does not exist.";
    if (errno == EACCES) return "The socket " + path + ": permission denied.";
    return "The socket " + path + ": " + std::strerror(errno) + ".";
  }
  if (S_ISSOCK(st.st_mode)) {
    // Another user's socket could stand in for the adapter and hear what
    // the tool sends, or answer for it: not used.
    if (st.st_uid != ::geteuid())
      return "The socket " + path + " belongs to another user (uid " + std::to_string(st.st_uid) +
             "); only a socket of your own is used.";
    return {};
  }
  if (S_ISREG(st.st_mode)) return path + " is a regular file, not a socket.";
  if (S_ISFIFO(st.st_mode)) return path + " is a FIFO, not a socket.";
  if (S_ISDIR(st.st_mode)) return path + " is a folder, not a socket.";
  return path + " is no socket.";
}

// The user the process at the other end of a connected socket runs as; -1
// when the system does not say.
long long PeerUser(int fd) {
#ifdef SO_PEERCRED
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return -1;
  return cred.uid;
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return -1;
  return uid;
#endif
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

  void StartReading(ReportHandler onReport, ErrorHandler onError, GoneHandler onGone) override {
    reader_ = std::thread([this, onReport = std::move(onReport), onError = std::move(onError),
                           onGone = std::move(onGone)] {
      (void)onError;  // a closed socket is an unplug, not a read error
      // Whatever has come is taken in one read and split into its reports
      // (a length byte, then that many bytes): a report and its length in
      // two reads would cost a second system call on every frame's path.
      std::string pending;
      char buf[kReadChunk];
      for (;;) {
        const ssize_t got = ::read(c_->fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || stop_) break;
        pending.append(buf, static_cast<std::size_t>(got));
        std::size_t at = 0;
        while (!stop_ && at < pending.size() && pending.size() - at > static_cast<unsigned char>(pending[at])) {
          const std::size_t n = static_cast<unsigned char>(pending[at]);
          onReport(0, pending.substr(at + 1, n));
          at += 1 + n;
        }
        pending.erase(0, at);
      }
      c_->open = false;
      // The peer closed the socket: the adapter was taken out.  Not when the
      // tool itself gave the device back.
      if (!stop_ && onGone) onGone();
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
SocketHidBackend::~SocketHidBackend() { ClosePending(); }

void SocketHidBackend::ClosePending() {
  if (pendingFd_ >= 0) ::close(pendingFd_);
  pendingFd_ = -1;
  pendingLine_.clear();
}

std::vector<HidDeviceInfo> SocketHidBackend::Enumerate() {
  if (connection_ && connection_->open) return {connection_->info};
  if (connection_ && connection_.use_count() > 1) return {};  // still held by its device: report the removal first
  connection_.reset();

  // A new connection waits for the peer's first line up to the bound; one
  // that is waiting since an earlier scan only takes what has come.
  int waitMs = 0;
  if (pendingFd_ < 0) {
    problem_ = PathProblem(path_);
    if (!problem_.empty()) return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      problem_ = std::string("No socket for ") + path_ + ": " + std::strerror(errno) + ".";
      return {};
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const int e = errno;
      ::close(fd);
      problem_ = e == ECONNREFUSED ? "Nobody listens on the socket " + path_ + "."
                 : e == EACCES     ? "The socket " + path_ + ": permission denied."
                                   : "Cannot connect to the socket " + path_ + ": " + std::strerror(e) + ".";
      return {};
    }
    // The socket file may have been replaced since it was looked at: the
    // process on the other end must be this user's too.
    const long long peer = PeerUser(fd);
    if (peer != ::geteuid()) {
      ::close(fd);
      problem_ = peer < 0 ? "The peer on " + path_ + " cannot be identified; it is not used."
                          : "The peer on " + path_ + " runs as another user (uid " + std::to_string(peer) +
                                "); only a peer of your own is used.";
      return {};
    }
    pendingFd_ = fd;
    waitMs = kHelloWaitMs;
  }

  const std::string peer = "The peer on " + path_;
  switch (ReadHelloPart(pendingFd_, pendingLine_, waitMs)) {
    case Hello::Waiting:
      problem_ = peer + " sent no KELVANE-HID line within " + std::to_string(kHelloWaitMs / 1000) + " s.";
      return {};
    case Hello::Closed:
      problem_ = peer + " closed the connection without a KELVANE-HID line.";
      ClosePending();
      return {};
    case Hello::TooLong:
      problem_ = peer + " sent a first line longer than " + std::to_string(kMaxHelloLength) + " characters.";
      ClosePending();
      return {};
    case Hello::Complete:
      break;
  }
  std::string why;
  const auto info = ParseSocketHello(pendingLine_, path_, &why);
  if (!info) {
    problem_ = peer + " sent no valid KELVANE-HID line: " + why + ".";
    ClosePending();
    return {};
  }
  connection_ = std::make_shared<Connection>();
  connection_->fd = pendingFd_;
  connection_->info = *info;
  connection_->open = true;
  pendingFd_ = -1;
  pendingLine_.clear();
  problem_.clear();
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
