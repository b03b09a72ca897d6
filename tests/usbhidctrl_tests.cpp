// The HID transport: binding, writing whole reports, the history lines, and
// adapters that come and go.
#include <chrono>
#include <ctime>
#include <thread>

#include "core/conversie.h"
#include "link_fixture.h"

#include "test_util.h"

namespace kelvane {
namespace {

using test::FakeAdapter;

// Gathers a virtual-clock loop, scripted dialogs, the fake adapter and the HID control into one
// fixture. The constructor passes loop, backend and dialogs to hid, and members are built in
// declaration order, so hid must stay declared after the three it is given.
struct TransportRig {
  TransportRig() : backend(loop), hid(loop, backend, dialogs) {
    // A fixed time source gives every history line the same stamp, so whole lines can be compared
    // exactly.
    hid.SetTimeSource([] { return std::u16string(u"12-12-26 10:00:00.000"); });
  }
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  FakeAdapter backend;
  TUSB_HID_Control hid;
  // Each report handed to the registered receiver is appended here, in arrival order.
  std::vector<std::string> received;
  // ASSERT_TRUE inside this void helper ends only the helper on failure, so the calling test goes
  // on with whatever the control holds.
  void Register() {
    ASSERT_TRUE(hid.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo,
                              [this](const std::string& d) { received.push_back(d); }));
  }
};

// A single Scan after registration binds the adapter, adds exactly one history line ("stamp, two
// spaces, Arrival of product (Serial=...)") and lists the device by name and serial.
TEST(Transport, ArrivalBindsAndWritesWholeReports) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  ASSERT_EQ(rig.hid.History().size(), 1u);
  EXPECT_EQ(rig.hid.History()[0], u"12-12-26 10:00:00.000  Arrival of AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)");
  EXPECT_EQ(rig.hid.DeviceLines(), std::vector<std::u16string>{u"AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)"});
  const TUSB_HID_Device& d = *rig.hid.Devices()[0];
  EXPECT_EQ(d.ProductName, u"AMPLIQ USB-to-Kelvane-LM");
  // A 65-byte output report: one report-ID byte followed by 64 data bytes, as the write below
  // shows.
  EXPECT_EQ(d.OutputLength, 65);

  // 13 data bytes with report ID 0 become the ID byte plus those 13 bytes (14 bytes), then 51 zero
  // bytes, filling exactly the 65-byte report.
  rig.hid.Write(kAdapterSerialNo, 0, "\x02" "80FDEB790D\x03\xFF");
  ASSERT_EQ(rig.backend.reports.size(), 1u);
  EXPECT_EQ(rig.backend.reports[0].size(), 65u);
  EXPECT_EQ(rig.backend.reports[0].substr(0, 14), std::string("\0\x02" "80FDEB790D\x03\xFF", 14));
  EXPECT_EQ(rig.backend.reports[0].substr(14), std::string(51, '\0'));
  // A write is logged as "WR", the report ID in two hex digits and the data as given.
  EXPECT_EQ(rig.hid.History().back(), u"12-12-26 10:00:00.000  AMPLIQ USB-to-Kelvane-LM  WR 00  \x02" u"80FDEB790D\x03\xFF");
}

// Data fits only if it leaves room for the report-ID byte: 64 bytes plus the ID make 65 and are
// sent, while 65 or 66 bytes would exceed OutputLength. An unknown serial is refused the same way,
// and none of these refusals adds a history line.
TEST(Transport, DataAsLongAsTheReportIsNotSent) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  const std::size_t lines = rig.hid.History().size();
  rig.hid.Write(kAdapterSerialNo, 0, std::string(65, 'x'));  // as long as the output report
  rig.hid.Write(kAdapterSerialNo, 0, std::string(66, 'x'));
  rig.hid.Write(u"OTHER-SERIAL", 0, "x");
  EXPECT_TRUE(rig.backend.reports.empty());
  EXPECT_EQ(rig.hid.History().size(), lines) << "and nothing is logged";
  rig.hid.Write(kAdapterSerialNo, 0, std::string(64, 'x'));
  EXPECT_EQ(rig.backend.reports.size(), 1u);
}

TEST(Transport, ReportsReachTheReceiverAndTheHistory) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  // Deliver hands a report to the fake reader, and RunFor advances the virtual clock so the loop
  // dispatches it to the receiver.
  rig.backend.Deliver("\x02" "FD80EB0430010517" "ABCD\x03\xFF");
  rig.loop.RunFor(5);
  ASSERT_EQ(rig.received.size(), 1u);
  // The receiver gets 64 bytes, the history only the text before the first NUL, labelled "RD 00".
  EXPECT_EQ(rig.received[0].size(), 64u) << "the whole report, padding included";
  EXPECT_EQ(rig.hid.History().back(),
            u"12-12-26 10:00:00.000  AMPLIQ USB-to-Kelvane-LM  RD 00  \x02" u"FD80EB0430010517ABCD\x03\xFF")
      << "shown up to the first NUL";
}

// On removal the registration stays in Devices() with an empty DevicePath, so a later Scan can
// bind the returning adapter without another AddDevice.
TEST(Transport, RemovalUnbindsAndReturnBindsWithoutANewRegistration) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  rig.backend.plugged = false;
  rig.hid.Scan();
  EXPECT_EQ(rig.hid.History().back(), u"12-12-26 10:00:00.000  Removal of AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)");
  EXPECT_TRUE(rig.hid.Devices()[0]->DevicePath.empty());
  EXPECT_EQ(rig.hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), u"");
  // Writes to an unbound registration are dropped without reaching the backend.
  rig.hid.Write(kAdapterSerialNo, 0, "x");
  EXPECT_TRUE(rig.backend.reports.empty());
  rig.backend.plugged = true;
  rig.hid.Scan();
  EXPECT_FALSE(rig.hid.Devices()[0]->DevicePath.empty());
  rig.hid.Write(kAdapterSerialNo, 0, "x");
  EXPECT_EQ(rig.backend.reports.size(), 1u);
}

// The adapter is enumerated but Open fails. The second history line then names the product, the
// system's error text and the rules file to install.
TEST(Transport, AnAdapterThatCannotBeOpenedIsNamedWithTheRuleToInstall) {
  TransportRig rig;
  rig.backend.openFails = true;
  rig.Register();
  rig.hid.Scan();
  ASSERT_EQ(rig.hid.History().size(), 2u);
  const std::u16string& line = rig.hid.History()[1];
  EXPECT_NE(line.find(u"Cannot open AMPLIQ USB-to-Kelvane-LM"), std::u16string::npos);
  EXPECT_NE(line.find(u"Permission denied"), std::u16string::npos);
  EXPECT_NE(line.find(u"70-kelvane-adapter.rules"), std::u16string::npos);
  EXPECT_TRUE(rig.hid.Devices()[0]->DevicePath.empty());
  EXPECT_EQ(rig.hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), u"")
      << "an unopened LM adapter carries no frame: the standard sizes apply";
  // Clearing openFails is followed here by an unplug scan and a plug scan, and only after these is
  // the device bound again.
  rig.backend.openFails = false;
  rig.backend.plugged = false;
  rig.hid.Scan();
  rig.backend.plugged = true;
  rig.hid.Scan();
  EXPECT_FALSE(rig.hid.Devices()[0]->DevicePath.empty()) << "plugged in again after the rule was installed";
}

// A loose cable: the adapter taken out and put back at the same path
// before the next scan.  The dead handle must not stay bound.
TEST(Transport, AdapterPutBackBeforeTheNextScanIsOpenedAgain) {
  // With monitoring running, RunFor(10) lets the first scan bind and open the adapter once.
  TransportRig rig;
  rig.Register();
  rig.hid.StartMonitoring();
  rig.loop.RunFor(10);
  ASSERT_EQ(rig.backend.opened, 1);
  // Replug gives no device notice, so only the reader's end can show that the handle is dead. The
  // 10 ms that follow are far less than the 1100 ms MonitoringNoticesChangesByItself needs before
  // a scan reports a removal.
  rig.backend.Replug();  // no notification: only the dead reader tells
  rig.loop.RunFor(10);   // well within one scan interval
  EXPECT_EQ(rig.backend.opened, 2) << "the device at the same path is opened anew";
  const auto& h = rig.hid.History();
  // The last two lines must be the Removal of the dead handle followed by the Arrival of the new
  // one.
  ASSERT_GE(h.size(), 3u);
  EXPECT_NE(h[h.size() - 2].find(u"Removal of AMPLIQ USB-to-Kelvane-LM"), std::u16string::npos);
  EXPECT_NE(h[h.size() - 1].find(u"Arrival of AMPLIQ USB-to-Kelvane-LM"), std::u16string::npos);
  rig.hid.Write(kAdapterSerialNo, 0, "x");
  EXPECT_EQ(rig.backend.reports.size(), 1u) << "writes reach the new handle";
  rig.backend.Deliver("\x02" "FD80EB0430010517ABCD\x03\xFF");
  rig.loop.RunFor(5);
  EXPECT_EQ(rig.received.size(), 1u) << "and its reports the receiver";
}

TEST(Transport, NoticesOfTheSystemComeBeforeTheNextScan) {
  TransportRig rig;
  rig.Register();
  // Opening fails on the first scan, so the registration stays unbound until something triggers
  // another attempt.
  rig.backend.openFails = true;  // found before the rules gave it its permissions
  rig.hid.StartMonitoring();
  rig.loop.RunFor(10);
  EXPECT_TRUE(rig.hid.Devices()[0]->DevicePath.empty());
  rig.backend.openFails = false;
  // An Arrived notice triggers a new attempt at once, without waiting for a change in the scanned
  // list.
  rig.backend.Notify(platform::HidDeviceEvent::Kind::Arrived);  // the system: ready now
  rig.loop.RunFor(10);
  EXPECT_EQ(rig.hid.Devices()[0]->DevicePath, "fake:1") << "tried again at the notice, not only at a change";

  // Taken out and put back between two scans, as the notices tell it.
  rig.backend.Notify(platform::HidDeviceEvent::Kind::Removed);
  rig.backend.Notify(platform::HidDeviceEvent::Kind::Arrived);
  rig.loop.RunFor(10);
  EXPECT_EQ(rig.backend.opened, 2) << "opened anew";
  const auto& h = rig.hid.History();
  EXPECT_NE(h[h.size() - 2].find(u"Removal of"), std::u16string::npos);
  EXPECT_NE(h[h.size() - 1].find(u"Arrival of"), std::u16string::npos);
}

TEST(Transport, AnotherDeviceAtTheSamePathIsARemovalAndAnArrival) {
  // Without notifications the scan sees only what is there now: the
  // identity, not the path alone, tells another device.
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  // Bound to the LM adapter, ProductName returns kLMProductName.
  EXPECT_EQ(rig.hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), kLMProductName);
  // Only the product name changes, while path, IDs and serial stay the same. The scan still treats
  // it as another device.
  rig.backend.SetProduct(u"AMPLIQ USB-to-Kelvane");
  rig.hid.Scan();
  const auto& h = rig.hid.History();
  ASSERT_EQ(h.size(), 3u);
  // The failure message narrows each char16_t to a char so the line can be printed.
  EXPECT_NE(h[1].find(u"Arrival of AMPLIQ USB-to-Kelvane (Serial"), std::u16string::npos) << std::string(h[1].begin(), h[1].end());
  EXPECT_NE(h[2].find(u"Removal of AMPLIQ USB-to-Kelvane-LM"), std::u16string::npos);
  // The changed device is opened anew, so opened goes from 1 to 2, and the new Arrival is logged
  // before the old Removal.
  EXPECT_EQ(rig.backend.opened, 2);
  EXPECT_EQ(rig.hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), u"AMPLIQ USB-to-Kelvane")
      << "the standard adapter's block sizes from now on";
}

TEST(Transport, ReadErrorsCarryTheSystemTextAndReadingGoesOn) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  // The error code 0x47 appears in the history as "(47)", in hex, after the system's text.
  rig.backend.ReadError(0x47, "Protocol error");
  rig.backend.Deliver("\x02" "FD80EB0430010517ABCD\x03\xFF", 1);
  rig.loop.RunFor(5);
  EXPECT_EQ(rig.hid.History()[1], u"12-12-26 10:00:00.000  READ ERROR: Protocol error (47)");
  EXPECT_EQ(rig.received.size(), 1u) << "the next report still arrives";
  // A failed read neither unbinds nor reopens the device, and the report delivered after it still
  // reaches the receiver.
  EXPECT_EQ(rig.backend.opened, 1) << "one failed read is no unplug";
}

// A present adapter that cannot be opened carries no frame: it neither
// counts as the LM adapter nor unbinds a working device of its identity.
class TwoAdapters : public platform::HidBackend {
 public:
  // Left false in the test below, so the LM adapter at hid:b can never be opened.
  bool secondOpens = false;
  // Both paths report the same IDs and serial. Only the product name tells them apart: standard at
  // hid:a, LM at hid:b.
  std::vector<platform::HidDeviceInfo> Enumerate() override {
    std::vector<platform::HidDeviceInfo> out;
    for (const char* path : {"hid:a", "hid:b"}) {
      platform::HidDeviceInfo info;
      info.path = path;
      info.vendorId = kAdapterVid;
      info.productId = kAdapterPid;
      info.serial = std::u16string(kAdapterSerialNo);
      info.product = info.path == "hid:a" ? u"AMPLIQ USB-to-Kelvane" : std::u16string(kLMProductName);
      info.inputLength = info.outputLength = 65;
      out.push_back(info);
    }
    return out;
  }
  // hid:b fails with "Permission denied" through the error out-parameter while secondOpens is
  // false. Every other open gets a device whose writes return no error text and whose reading
  // never delivers anything.
  std::unique_ptr<platform::HidDevice> Open(const platform::HidDeviceInfo& info, std::string* error) override {
    if (info.path == "hid:b" && !secondOpens) {
      *error = "Permission denied";
      return nullptr;
    }
    struct Device : platform::HidDevice {
      std::optional<std::string> WriteReport(std::string_view) override { return std::nullopt; }
      void StartReading(ReportHandler, ErrorHandler, GoneHandler) override {}
    };
    return std::make_unique<Device>();
  }
};

TEST(Transport, AnUnopenedAdapterNeitherCountsNorUnbindsAnother) {
  platform::StdEventLoop loop{platform::StdEventLoop::Clock::Virtual};
  platform::ScriptedDialogs dialogs;
  TwoAdapters backend;
  TUSB_HID_Control hid(loop, backend, dialogs);
  // The registration here has no receiver (nullptr).
  hid.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo, nullptr);
  hid.Scan();
  // hid:a opens and stays bound. The failed open of hid:b, despite its matching identity, does not
  // unbind it.
  EXPECT_EQ(hid.Devices()[0]->DevicePath, "hid:a") << "the working adapter stays bound";
  EXPECT_EQ(hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), u"AMPLIQ USB-to-Kelvane")
      << "the LM adapter that cannot be opened does not count";
}

// StartMonitoring alone does not scan. The first scan runs once the loop runs, and later scans
// find changes without any call from the test.
TEST(Transport, MonitoringNoticesChangesByItself) {
  TransportRig rig;
  rig.Register();
  rig.hid.StartMonitoring();
  rig.loop.RunFor(10);
  EXPECT_EQ(rig.hid.History().size(), 1u) << "the first scan runs when the loop runs";
  rig.backend.plugged = false;
  rig.loop.RunFor(1100);
  EXPECT_NE(rig.hid.History().back().find(u"Removal of"), std::u16string::npos);
}

TEST(Transport, SecondRegistrationIsRefused) {
  TransportRig rig;
  rig.Register();
  // Registering the same identity a second time returns false, shows one dialog and leaves the
  // device list at one entry.
  EXPECT_FALSE(rig.hid.AddDevice(kAdapterVid, kAdapterPid, kAdapterSerialNo, nullptr));
  ASSERT_EQ(rig.dialogs.Messages().size(), 1u);
  EXPECT_EQ(rig.dialogs.Messages()[0].text, u"Not adding device again !!!");
  EXPECT_EQ(rig.hid.Devices().size(), 1u);
}

TEST(Transport, HistoryClearAndSave) {
  TransportRig rig;
  rig.Register();
  rig.hid.Scan();
  rig.hid.AddToHistory(u"caf\u00E9 line");
  test::TempDir dir;
  // SaveHistory returns no value on success. The file ends each line with CRLF and holds é as the
  // single byte 0xE9.
  ASSERT_FALSE(rig.hid.SaveHistory(dir / "h.txt").has_value());
  EXPECT_EQ(test::ReadBytes(dir / "h.txt"),
            "12-12-26 10:00:00.000  Arrival of AMPLIQ USB-to-Kelvane-LM (Serial=QBX-130212)\r\n"
            "12-12-26 10:00:00.000  caf\xE9 line\r\n");
  int cleared = 0;
  // Only the clear listener is set here. ClearHistory calls it exactly once and empties the
  // history.
  rig.hid.SetHistoryListener(nullptr, [&] { ++cleared; });
  rig.hid.ClearHistory();
  EXPECT_TRUE(rig.hid.History().empty());
  EXPECT_EQ(cleared, 1);
}

TEST(Transport, RealTimeStampFormat) {
  // The real clock is used here, so the stamp comes from the default time source.
  platform::StdEventLoop loop;
  platform::ScriptedDialogs dialogs;
  FakeAdapter backend(loop);
  TUSB_HID_Control hid(loop, backend, dialogs);
  hid.AddToHistory(u"x");
  const std::u16string line = hid.History()[0];
  // 21 stamp characters ("dd-mm-yy hh:mm:ss.mmm"), two spaces and the one-character text make 24.
  ASSERT_EQ(line.size(), 21u + 2 + 1);
  for (std::size_t i : {2u, 5u}) EXPECT_EQ(line[i], u'-');
  EXPECT_EQ(line[8], u' ');
  EXPECT_EQ(line[17], u'.');
  EXPECT_EQ(line.substr(21), u"  x");

  // The stamp tells the local time, also once the second has changed since
  // the last line (the text up to the seconds is made once a second).
  const auto localText = [](std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%d-%m-%y %H:%M:%S", &tm);
    return Widen(buf);
  };
  // The second round runs after the next second has begun, which checks that the cached text up to
  // the seconds is refreshed.
  for (int second = 0; second < 2; ++second) {
    const auto before = std::chrono::system_clock::now();
    hid.AddToHistory(u"y");
    const auto after = std::chrono::system_clock::now();
    const std::u16string stamp = hid.History().back().substr(0, 17);
    // The second may tick between before and after, so either formatting is accepted.
    EXPECT_TRUE(stamp == localText(before) || stamp == localText(after)) << Narrow(stamp);
    const long long ms = std::stoll(Narrow(hid.History().back().substr(18, 3)));
    const auto inSecond = [](std::chrono::system_clock::time_point at) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    };
    EXPECT_TRUE(ms == inSecond(before) || ms == inSecond(after) || (inSecond(before) <= ms && ms <= inSecond(after)));
    // The sleep lands just past the next second: with after at ms 300, it sleeps 705 ms and ends
    // about 5 ms into the following second.
    if (second == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1000 - inSecond(after) + 5));
  }
}

TEST(Transport, ProductNameWithoutDeviceIsEmptySoTheStandardSizesApply) {
  TransportRig rig;
  rig.Register();
  // A registration that no scan has bound returns an empty product name.
  EXPECT_EQ(rig.hid.ProductName(kAdapterVid, kAdapterPid, kAdapterSerialNo), u"");
}

}  // namespace
}  // namespace kelvane
