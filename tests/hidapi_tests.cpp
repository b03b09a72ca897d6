// The hidapi binding without an adapter: the system's notices of devices
// plugged in and out start and stop cleanly, however often, and say
// nothing after they were stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/hidapi/hidapihid.h"

namespace kelvane {
namespace {

TEST(HidapiBackend, WatchingStartsAndStopsCleanly) {
  platform::HidapiBackend backend;
  std::atomic<int> afterStop{0};
  std::atomic<bool> stopped{false};
  for (int i = 0; i < 20; ++i) {
    backend.WatchDevices([&](const platform::HidDeviceEvent&) {
      if (stopped) ++afterStop;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    backend.WatchDevices(nullptr);
  }
  stopped = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(afterStop, 0);
  // Left watching: the backend's destructor stops it.
  backend.WatchDevices([](const platform::HidDeviceEvent&) {});
  (void)backend.Enumerate();  // any devices there are; none is needed
}

}  // namespace
}  // namespace kelvane
