// kelvane-sim: the simulated installation as a process of its own, standing
// in for the USB adapter on a Unix-domain stream socket.
//
//   kelvane-sim --listen PATH [--simulator=k=v,...] [--stats]
//
// Socket wire form, per connection (one connection at a time):
//   sim -> tool, once:  "KELVANE-HID vid=04d8 pid=003f serial=QBX-130212
//                        product=<product string> in=65 out=65" LF
//   then every HID report as one length byte n and n bytes:
//   tool -> sim:  output reports as written to the device, report number
//                 first (n = 65):   41 | 00 02 "80FDEB790D" 03 FF 00 ...
//   sim -> tool:  input reports as read from the device, data only
//                 (n = 64):         40 | 02 "FD80EB04300105176E08" 03 FF 00 ...
// The socket file is its user's alone (mode 0600); a path that holds
// anything but a stale socket of the same user is never replaced.
// Each answer is sent after its bus time, in order.  The scenario's unplug
// closes the connection; the next connection is a replugged adapter.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "sim/adapter.h"
#include "sim/installation.h"
#include "sim/options.h"

namespace {

using kelvane::sim::Adapter;
using kelvane::sim::Installation;
using kelvane::sim::SimOptions;
using kelvane::sim::TimedEvent;
using Clock = std::chrono::steady_clock;

inline constexpr int kReportLength = kelvane::sim::kReportDataLength + 1;
inline constexpr std::size_t kReadChunk = 4096;

constexpr const char* kUsage =
    "usage: kelvane-sim --listen PATH [--simulator=k=v,...] [--stats]\n"
    "\n"
    "Plays a Kelvane installation behind a simulated USB adapter on the\n"
    "Unix-domain socket PATH; connect the tool with --adapter socket:PATH.\n"
    "With --stats it prints, as each connection ends, the request frames\n"
    "that reached the bus, the bus time they needed by the latency and the\n"
    "bus time actually spent: frames=<n> bus_ms=<n> bus_actual_ms=<n>\n"
    "bus_actual_us=<n> (the same in microseconds, for benchmarks).\n"
    "\n"
    "Scenario keys (--simulator=k=v,... or --options k=v,...):\n"
    "  fw=N            ChargePoint firmware version (decimal or 0x hex)\n"
    "  adapter=KIND    lm or standard\n"
    "  boxes=N         ChargeBoxes on addresses 1..N (0..20)\n"
    "  latency=MS      bus time of one request and its answer\n"
    "  drop=P corrupt=P split=P late=P   fault probabilities 0..1 per answer\n"
    "  split-at=WHERE  random or etx (a split answer cut right after its ETX)\n"
    "  unplug-after=N  unplug the adapter after N request frames\n"
    "  silent=A+B      units that answer nothing (1..20, 128)\n"
    "  seed=N          seed of the fault draws\n"
    "  state=FILE      load the installation from FILE, save it back at exit\n";

// The signal handler only writes one byte; the loops poll for it.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
  const char c = 1;
  const ssize_t ignored = ::write(gSignalPipe[1], &c, 1);
  (void)ignored;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Hello(const Adapter& adapter) {
  char ids[64];
  std::snprintf(ids, sizeof ids, "vid=%04x pid=%04x", kelvane::sim::kAdapterVendorId,
                kelvane::sim::kAdapterProductId);
  return std::string("KELVANE-HID ") + ids + " serial=" + kelvane::ToUtf8(kelvane::sim::kAdapterSerial) +
         " product=" + kelvane::ToUtf8(adapter.Product()) + " in=" + std::to_string(kReportLength) +
         " out=" + std::to_string(kReportLength) + "\n";
}

enum class ConnectionEnd { Closed, Unplugged, Signalled };

using Later = std::multimap<Clock::time_point, TimedEvent>;

// An input report waiting for its time.  The report that completes the
// answer to a request (sim::AnswerEnd) carries the time the request was
// complete, so that the bus time actually spent is counted once it is sent.
struct Due {
  std::string report;
  std::optional<Clock::time_point> requestedAt;
};

// Queues the reports of one answer; requestedAt: when its request was
// complete (none for what the installation does on its own).
void Queue(std::multimap<Clock::time_point, Due>& due, std::vector<Adapter::Delivery> deliveries, Clock::time_point now,
           std::optional<Clock::time_point> requestedAt) {
  const std::size_t last = kelvane::sim::AnswerEnd(deliveries);
  for (std::size_t i = 0; i < deliveries.size(); ++i)
    due.emplace(now + std::chrono::milliseconds(deliveries[i].delayMs),
                Due{std::move(deliveries[i].report), i == last ? requestedAt : std::nullopt});
}

// Serves one connection until the tool closes it, the adapter is unplugged
// or a signal asks to stop.  later: what the installation does on its own
// at its time (a firmware update); what is left when the connection ends
// is the caller's.
ConnectionEnd Serve(int fd, Installation& installation, Adapter& adapter, Later& later) {
  if (!SendAll(fd, Hello(adapter))) return ConnectionEnd::Closed;
  // Answers waiting for their time; equal times keep their order.
  std::multimap<Clock::time_point, Due> due;
  kelvane::sim::BusOrder order;
  std::string input;
  for (;;) {
    int timeoutMs = -1;
    const auto next = [&](Clock::time_point at) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
      const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    };
    if (!due.empty()) next(due.begin()->first);
    if (!later.empty()) next(later.begin()->first);
    pollfd p[2] = {{fd, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) < 0 && errno != EINTR) return ConnectionEnd::Closed;
    if (p[1].revents & POLLIN) return ConnectionEnd::Signalled;

    while (!later.empty() && later.begin()->first <= Clock::now()) {
      Queue(due, adapter.RunTimed(later.begin()->second), Clock::now(), std::nullopt);
      later.erase(later.begin());
    }
    while (!due.empty() && due.begin()->first <= Clock::now()) {
      const Due d = std::move(due.begin()->second);
      due.erase(due.begin());
      std::string packet(1, static_cast<char>(d.report.size()));
      packet += d.report;
      if (!SendAll(fd, packet)) return ConnectionEnd::Closed;
      if (d.requestedAt)
        installation.CountActualBusTime(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *d.requestedAt).count());
    }

    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[kReadChunk];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ConnectionEnd::Closed;
    input.append(buf, static_cast<std::size_t>(n));
    // Each report: one length byte, then that many bytes.
    while (!input.empty() && input.size() >= std::size_t{1} + static_cast<unsigned char>(input[0])) {
      const std::size_t length = static_cast<unsigned char>(input[0]);
      const std::string report = input.substr(1, length);
      input.erase(0, 1 + length);
      const Clock::time_point now = Clock::now();
      std::vector<Adapter::Delivery> answer = adapter.OnOutputReport(report);
      order.Keep(answer, std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
      Queue(due, std::move(answer), now, now);
      for (TimedEvent& e : adapter.TakeTimedEvents())
        later.emplace(now + std::chrono::milliseconds(e.afterMs), std::move(e));
      if (adapter.Unplugged()) return ConnectionEnd::Unplugged;
    }
  }
}

// True when a process accepts connections on the socket at addr.
bool SomebodyListens(const sockaddr_un& addr) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(probe);
  return listening;
}

// The socket is its user's alone (owner read and write: nobody else may
// connect and play the tool).  An old socket of this user that nobody
// listens on any more is replaced; anything else at the path is left alone.
int Listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    std::cerr << "kelvane-sim: socket path too long: " << path << "\n";
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      std::cerr << "kelvane-sim: " << path << " exists and is not a socket; not replacing it\n";
      return -1;
    }
    if (st.st_uid != ::geteuid()) {
      std::cerr << "kelvane-sim: the socket " << path << " belongs to another user; not replacing it\n";
      return -1;
    }
    if (SomebodyListens(addr)) {
      std::cerr << "kelvane-sim: another process listens on " << path << "; not replacing it\n";
      return -1;
    }
    ::unlink(path.c_str());  // left behind by an earlier run
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::cerr << "kelvane-sim: socket: " << std::strerror(errno) << "\n";
    return -1;
  }
  // The socket file is created owner-only: no moment in which another user
  // could connect.
  const mode_t mask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const int bindError = errno;
  ::umask(mask);
  if (!bound || ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 1) != 0) {
    std::cerr << "kelvane-sim: cannot listen on " << path << ": " << std::strerror(bound ? errno : bindError)
              << "\n";
    if (bound) ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SaveState(const Installation& installation, const SimOptions& options) {
  if (options.stateFile.empty()) return true;
  if (const auto error = installation.SaveState(options.stateFile)) {
    std::cerr << "kelvane-sim: state not saved to " << options.stateFile << ": " << *error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listenPath;
  std::string scenario;
  bool stats = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (a == name) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return a.substr(name.size() + 1);
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    std::optional<std::string> v;
    if (a == "--stats") {
      stats = true;
    } else if (a == "--listen" || a.rfind("--listen=", 0) == 0) {
      if (!(v = value("--listen"))) {
        std::cerr << "kelvane-sim: --listen needs a socket path\n" << kUsage;
        return 2;
      }
      listenPath = *v;
    } else if (a == "--simulator" || a.rfind("--simulator=", 0) == 0) {
      if (a == "--simulator") scenario.clear();  // defaults, as with the tool's bare --simulator
      else scenario = a.substr(12);
    } else if (a == "--options" || a.rfind("--options=", 0) == 0) {
      if (!(v = value("--options"))) {
        std::cerr << "kelvane-sim: --options needs k=v,...\n" << kUsage;
        return 2;
      }
      scenario = *v;
    } else {
      std::cerr << "kelvane-sim: unknown argument '" << a << "'\n" << kUsage;
      return 2;
    }
  }
  if (listenPath.empty()) {
    std::cerr << "kelvane-sim: --listen PATH is required\n" << kUsage;
    return 2;
  }
  std::string error;
  const auto options = kelvane::sim::ParseSimOptions(scenario, &error);
  if (!options) {
    std::cerr << "kelvane-sim: " << error << "\n";
    return 2;
  }

  Installation installation(*options);
  std::error_code ec;
  if (!options->stateFile.empty() && std::filesystem::exists(options->stateFile, ec)) {
    // An unreadable state file is not overwritten with a fresh installation.
    if (!installation.LoadState(options->stateFile, &error)) {
      std::cerr << "kelvane-sim: " << error << "\n";
      return 1;
    }
  }

  if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) {
    std::cerr << "kelvane-sim: pipe: " << std::strerror(errno) << "\n";
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const int listener = Listen(listenPath);
  if (listener < 0) return 1;
  SimOptions adapterOptions = *options;
  {
    const Adapter probe(installation, adapterOptions);
    std::cerr << "kelvane-sim: listening on " << listenPath << " (" << kelvane::ToUtf8(probe.Product())
              << ", ChargePoint firmware 0x" << std::hex << installation.ChargePoint().firmware << std::dec << ", "
              << installation.Units().size() - 1 << " ChargeBoxes)\n";
  }

  bool stop = false;
  int status = 0;
  while (!stop) {
    pollfd p[2] = {{listener, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::cerr << "kelvane-sim: poll: " << std::strerror(errno) << "\n";
      status = 1;
      break;
    }
    if (p[1].revents & POLLIN) break;
    if (!(p[0].revents & POLLIN)) continue;
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Adapter adapter(installation, adapterOptions);
    Later later;
    const kelvane::sim::BusCounters before = installation.Counters();
    const ConnectionEnd end = Serve(client, installation, adapter, later);
    ::close(client);
    if (stats) {
      const kelvane::sim::BusCounters& after = installation.Counters();
      std::cerr << "frames=" << after.framesReceived - before.framesReceived
                << " bus_ms=" << after.busTimeMs - before.busTimeMs
                << " bus_actual_ms=" << (after.busActualUs - before.busActualUs + 500) / 1000
                << " bus_actual_us=" << after.busActualUs - before.busActualUs << std::endl;
    }
    // The installation goes on without the tool: a firmware update it was
    // busy with completes at once, its frames unheard.
    for (auto& [at, event] : later) (void)event.run();
    // The scenario's unplug happens once; the adapter plugged in again stays.
    if (end == ConnectionEnd::Unplugged) adapterOptions.unplugAfter = -1;
    if (end == ConnectionEnd::Signalled) stop = true;
    if (!SaveState(installation, *options)) status = 1;
  }
  ::close(listener);
  ::unlink(listenPath.c_str());
  if (!SaveState(installation, *options)) status = 1;
  return status;
}
