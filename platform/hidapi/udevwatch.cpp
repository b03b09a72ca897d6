/*
 * Reports hidraw devices plugged in or taken out: a filtered udev monitor runs on its own thread
 * and passes each add or remove, with its device node, to the handler. Start builds the shared
 * State and starts Run only once every resource exists. Destroying the State wakes the thread
 * through the pipe, joins it, then releases the pipe and the udev objects.
 */
#include "platform/hidapi/udevwatch.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

namespace kelvane::platform {

struct UdevWatch::State {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  int wake[2] = {-1, -1};  // written once to end the thread
  Handler handler;
  std::thread thread;

  ~State() {
    if (thread.joinable()) {
      // One byte is enough, since Run returns on any event at the read end; without it, poll has
      // no timeout and join would wait forever.
      const char c = 0;
      if (::write(wake[1], &c, 1) != 1) {
        // The pipe cannot be full with one byte; nothing else to do.
      }
      thread.join();
    }
    for (const int fd : wake)
      if (fd >= 0) ::close(fd);
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }

  void Run() {
    const int fd = udev_monitor_get_fd(monitor);
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The pipe is checked before the monitor, so a device event that is still pending is dropped
      // once stopping has begun.
      if (p[1].revents != 0) return;
      if ((p[0].revents & POLLIN) == 0) continue;
      udev_device* device = udev_monitor_receive_device(monitor);
      if (device == nullptr) continue;
      const char* action = udev_device_get_action(device);
      const char* node = udev_device_get_devnode(device);
      if (action != nullptr && node != nullptr) {
        const std::string_view a(action);
        // Only "add" and "remove" become events; other actions, and devices without a node, are
        // skipped but still released below.
        if (a == "add") handler({HidDeviceEvent::Kind::Arrived, node});
        else if (a == "remove") handler({HidDeviceEvent::Kind::Removed, node});
      }
      udev_device_unref(device);
    }
  }
};

UdevWatch::UdevWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
UdevWatch::~UdevWatch() = default;

std::unique_ptr<UdevWatch> UdevWatch::Start(Handler handler, std::string* error) {
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->context = udev_new();
  // Without a context the monitor stays null, so the one check below covers both failures.
  if (state->context != nullptr) state->monitor = udev_monitor_new_from_netlink(state->context, "udev");
  if (state->monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(state->monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(state->monitor) < 0) {
    if (error != nullptr) *error = "no udev monitor";
    return nullptr;
  }
  if (::pipe(state->wake) != 0) {
    if (error != nullptr) *error = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  State* s = state.get();
  // The raw pointer stays valid because the State never moves when its unique_ptr passes into
  // UdevWatch, and its destructor joins the thread before the State is freed.
  state->thread = std::thread([s] { s->Run(); });
  return std::unique_ptr<UdevWatch>(new UdevWatch(std::move(state)));
}

}  // namespace kelvane::platform
