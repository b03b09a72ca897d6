// kelvane-cli against hostile peers on the socket wire form: a peer process
// may send anything, and the tool must give right data or fail with its
// message - never wrong data reported as success, never a hang.
//
// Wire form (README): the peer sends one line
//   KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=<text> in=65 out=65
// then every report travels as one length byte n and n bytes: the tool's
// output reports with their report number, the peer's input reports
// without.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/frame.h"
#include "platform/socket/sockethid.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::Outcome;

const std::string kHello =
    "KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=AMPLIQ USB-to-Kelvane-LM in=65 out=65";
const std::string kStationFailed = "Communication with the charge station failed.\n\nCheck the connection and retry.\n";

// The input reports that answer one request, given its body (destination,
// source, command and fields).
using Answer = std::function<std::vector<std::string>(const std::string& body)>;

// A peer on a socket of its own, serving one connection after another on a
// thread until it is destroyed.
class Peer {
 public:
  Peer(std::filesystem::path path, std::optional<std::string> hello, Answer answer)
      : path_(std::move(path)), hello_(std::move(hello)), answer_(std::move(answer)) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 4) != 0)
      ADD_FAILURE() << "cannot listen on " << path_;
    if (::pipe(stop_) != 0) ADD_FAILURE() << "no pipe";
    thread_ = std::thread([this] { Serve(); });
  }
  ~Peer() {
    const char c = 0;
    if (::write(stop_[1], &c, 1) != 1) ADD_FAILURE() << "cannot stop the peer";
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

 private:
  // Waits for fd or the stop pipe; false when the peer is to stop.
  bool Wait(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(p, 2, -1) < 0) {
    }
    return (p[1].revents & POLLIN) == 0;
  }

  void Serve() {
    while (Wait(listen_)) {
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      if (hello_) Send(client, *hello_ + "\n");
      Talk(client);
      ::close(client);
    }
  }

  // Gathers request frames from the output reports and answers each.
  void Talk(int client) {
    std::string buffer, pending;
    while (Wait(client)) {
      char chunk[4096];
      const ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
      while (!buffer.empty() && buffer.size() >= 1u + static_cast<unsigned char>(buffer[0])) {
        const std::size_t length = static_cast<unsigned char>(buffer[0]);
        const std::string report = buffer.substr(2, length - 1);  // without length and report number
        buffer.erase(0, 1 + length);
        for (const char c : report) {
          if (c == frame::kStx) pending.assign(1, c);
          else if (!pending.empty() && c != '\0') pending.push_back(c);
          if (pending.size() > 6 && c == frame::kEtx) {
            for (const std::string& r : answer_(pending.substr(1, pending.size() - 6)))
              Send(client, std::string(1, static_cast<char>(r.size())) + r);
            pending.clear();
          }
        }
      }
    }
  }

  static void Send(int fd, const std::string& bytes) {
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      return;  // the tool went away
  }

  std::filesystem::path path_;
  std::optional<std::string> hello_;
  Answer answer_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// The body of a well-behaved answer: a version of 0430 with build 23, and
// reads (F8 and F3) answered with AB for every byte asked.
std::string GoodAnswerBody(const std::string& request) {
  const std::string command = request.substr(4, 2);
  if (command == "EB") return "FD80EB0430010517";
  const std::string echo = request.substr(6, 10);
  const int n = std::stoi(echo.substr(8, 2), nullptr, 16);
  std::string digits;
  for (int i = 0; i < n; ++i) digits += "AB";
  return "FD80" + command + echo + digits;
}

std::string Framed(const std::string& body) { return frame::CompleteFrame(body) + '\xFF'; }

std::vector<std::string> Good(const std::string& request) { return {Framed(GoodAnswerBody(request))}; }

std::vector<std::string> BytePerReport(const std::string& request) {
  std::vector<std::string> reports;
  for (const char c : Framed(GoodAnswerBody(request))) reports.emplace_back(1, c);
  return reports;
}

std::vector<std::string> TailApart(const std::string& request) {
  const std::string whole = Framed(GoodAnswerBody(request));
  return {whole.substr(0, whole.size() - 1), "\xFF"};
}

// A valid frame of header and echo only, then junk and a second ETX: the
// checksum digits stand where the memory would.
std::vector<std::string> EchoThenJunk(const std::string& request) {
  if (request.substr(4, 2) == "EB") return Good(request);
  return {frame::CompleteFrame("FD80" + request.substr(4, 2) + request.substr(6, 10)) + "junk" + frame::kEtx + '\xFF'};
}

Answer VersionReply(const std::string& body) {
  return [body](const std::string&) { return std::vector<std::string>{Framed(body)}; };
}

struct PeerCase {
  const char* name;
  std::optional<std::string> hello;
  Answer answer;
  const char* command;
  int exitCode;
  std::string out;
  std::string err;  // standard error; "<path>" stands for the socket
};

// What a read of n bytes from the well-behaved peer prints.
std::string ABs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "AB";
  return s + "\n";
}

std::string Replaced(std::string text, const std::string& path) {
  const std::size_t at = text.find("<path>");
  return at == std::string::npos ? text : text.replace(at, 6, path);
}

TEST(HostilePeer, RightDataOrTheMessageNeverWrongData) {
  const std::string noPeer = "The peer on <path> sent no valid KELVANE-HID line: ";
  const PeerCase cases[] = {
      {"well-behaved", kHello, Good, "read-eeprom 128 0x40 2", 0, ABs(2), ""},
      {"header and echo, junk, a second ETX: flash", kHello, EchoThenJunk, "read-flash 0x40 2", 1, "", kStationFailed},
      {"header and echo, junk, a second ETX: EEPROM", kHello, EchoThenJunk, "read-eeprom 128 0x40 2", 1, "",
       kStationFailed},
      {"one byte per report: version", kHello, BytePerReport, "firmware-version", 0, "0430 build 23\n", ""},
      {"one byte per report: read", kHello, BytePerReport, "read-eeprom 128 0 120", 0, ABs(120), ""},
      {"0xFF tail in a report of its own", kHello, TailApart, "read-eeprom 128 0 120", 0, ABs(120), ""},
      {"version too short", kHello, VersionReply("FD80EB"), "firmware-version", 1, "", kStationFailed},
      {"version too short: station", kHello, VersionReply("FD80EB04"), "station", 1, "", kStationFailed},
      {"version no hex", kHello, VersionReply("FD80EBZZZZ010517"), "read-eeprom 128 0 4", 1, "", kStationFailed},
      {"version zero", kHello, VersionReply("FD80EB0000010517"), "firmware-version", 1, "", kStationFailed},
      {"vid of 17 bits", "KELVANE-HID vid=104d8 pid=003f serial=QBX-130212 product=x in=65 out=65", Good,
       "firmware-version", 1, "", noPeer + "vid=104d8 is no hex number of at most 16 bits.\n"},
      {"no report length", "KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=x in=65", Good,
       "firmware-version", 1, "", noPeer + "it has no out=.\n"},
      {"no first line", std::nullopt, Good, "firmware-version", 1, "",
       "The peer on <path> sent no KELVANE-HID line within 1 s.\n"},
  };
  test::TempDir dir;
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<std::string> commands, paths;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    paths.push_back((dir / ("peer" + std::to_string(i))).string());
    peers.push_back(std::make_unique<Peer>(paths.back(), cases[i].hello, cases[i].answer));
    commands.push_back(std::string(KELVANE_CLI) + " " + cases[i].command + " --adapter socket:" + paths.back());
  }
  const std::vector<Outcome> outcomes = test::RunTogether(commands);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PeerCase& c = cases[i];
    EXPECT_EQ(outcomes[i].exitCode, c.exitCode) << c.name << ": " << outcomes[i].err;
    EXPECT_EQ(outcomes[i].out, c.out) << c.name;
    EXPECT_EQ(outcomes[i].err, Replaced(c.err, paths[i])) << c.name;
  }
}

// The path and the first line are judged at once: no wait for frames that
// cannot be answered, and a peer that never speaks holds the tool 1 s.
TEST(HostilePeer, PathsThatAreNoSocketAreNamedAtOnce) {
  test::TempDir dir;
  test::WriteBytes(dir / "regular", "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  {
    // A socket file nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir / "stale").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  Peer silent(dir / "silent", std::nullopt, Good);
  struct Case {
    std::string path;
    std::string err;
    std::chrono::milliseconds within;
  };
  using std::chrono::milliseconds;
  const std::string d = dir.path().string();
  const Case cases[] = {
      {d + "/nothere", "The socket " + d + "/nothere does not exist.\n", milliseconds(500)},
      {d + "/regular", d + "/regular is a regular file, not a socket.\n", milliseconds(500)},
      {d + "/fifo", d + "/fifo is a FIFO, not a socket.\n", milliseconds(500)},
      {d, d + " is a folder, not a socket.\n", milliseconds(500)},
      {d + "/stale", "Nobody listens on the socket " + d + "/stale.\n", milliseconds(500)},
      {d + "/silent", "The peer on " + d + "/silent sent no KELVANE-HID line within 1 s.\n", milliseconds(1600)},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const test::CommandResult r =
        test::RunCommand(std::string(KELVANE_CLI) + " firmware-version --adapter socket:" + c.path + " 2>&1");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 1) << c.path;
    EXPECT_EQ(r.out, c.err) << c.path;
    EXPECT_LT(took, c.within) << c.path;
  }
}

TEST(SocketHello, ValuesThatDoNotFitAreRefused) {
  struct Case {
    const char* line;
    const char* problem;  // nullptr: accepted
  };
  const Case cases[] = {
      {"KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=AMPLIQ USB-to-Kelvane-LM in=65 out=65", nullptr},
      {"KELVANE-HID vid=4D8 pid=3F in=65 out=65", nullptr},
      {"KELVANE-HID vid=0004d8 pid=003f in=65 out=65", nullptr},  // leading zeros keep the value
      {"KELVANE-HID vid=104d8 pid=003f in=65 out=65", "vid=104d8 is no hex number of at most 16 bits"},
      {"KELVANE-HID vid=04d8 pid=-3f in=65 out=65", "pid=-3f is no hex number of at most 16 bits"},
      {"KELVANE-HID vid=0x4d8 pid=003f in=65 out=65", "vid=0x4d8 is no hex number of at most 16 bits"},
      {"KELVANE-HID vid= pid=003f in=65 out=65", "vid= is no hex number of at most 16 bits"},
      {"KELVANE-HID vid=04d8 pid=003f in=0 out=65", "in=0 is no report length from 1 to 256"},
      {"KELVANE-HID vid=04d8 pid=003f in=65 out=257", "out=257 is no report length from 1 to 256"},
      {"KELVANE-HID vid=04d8 pid=003f in=+65 out=65", "in=+65 is no report length from 1 to 256"},
      {"KELVANE-HID vid=04d8 pid=003f in=65", "it has no out="},
      {"KELVANE-HID pid=003f in=65 out=65", "it has no vid="},
      {"HELLO vid=04d8 pid=003f in=65 out=65", "it does not begin with KELVANE-HID"},
      {"", "it does not begin with KELVANE-HID"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto info = platform::ParseSocketHello(c.line, "/s", &problem);
    EXPECT_EQ(info.has_value(), c.problem == nullptr) << c.line;
    if (c.problem != nullptr) {
      EXPECT_EQ(problem, c.problem) << c.line;
    }
  }
  const auto info = platform::ParseSocketHello(
      "KELVANE-HID vid=04d8 pid=003f serial=QBX-130212 product=AMPLIQ USB-to-Kelvane-LM in=65 out=64", "/s");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->vendorId, 0x04D8);
  EXPECT_EQ(info->productId, 0x003F);
  EXPECT_EQ(info->product, u"AMPLIQ USB-to-Kelvane-LM");
  EXPECT_EQ(info->serial, u"QBX-130212");
  EXPECT_EQ(info->inputLength, 65);
  EXPECT_EQ(info->outputLength, 64);
  EXPECT_EQ(info->path, "socket:/s");
}

}  // namespace
}  // namespace kelvane
