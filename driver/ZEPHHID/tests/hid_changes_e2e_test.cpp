// Device changes of filter interfaces as a client of ZEPHAPI.dll sees them:
// plugs and removals, those that come during a device installation,
// repeated notifications, removal queries, a device that went unheard,
// resume, a locked session and a model reload.
#include "HidE2eFixture.h"

#include <wtsapi32.h>

#include "CommonAppDataRedirect.h"

using namespace hide2e;

namespace {

class HidChanges : public HidE2E {
 protected:
  // Starts with the filter mouse plugged and waits for it.
  QD_DUID StartWithMouse() {
    world_.Do("plug hidmouse");
    Start();
    EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_ARRIVAL).size() == 1 && ReadPending("hidmouse"); }))
        << install_.Trace();
    const std::vector<ULONGLONG> arrived = Params(QD_EVENT_DEVICE_ARRIVAL);
    return arrived.empty() ? QD_INVALID_DUID_VALUE : arrived[0];
  }
  // The opens of a device that the world lists.
  size_t Opens(const std::string& device) {
    size_t n = 0;
    for (const std::string& line : world_.Do("list").lines)
      n += line.rfind("open ", 0) == 0 && line.find(" device=" + device + " ") != std::string::npos;
    return n;
  }
  void Resume() { ASSERT_TRUE(PostMessageA(main_.Window(), WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0)); }
};

TEST_F(HidChanges, AnOrderlyUnplugClosesTheHandleAtTheQueryAndRemovesTheDevice) {
  const QD_DUID mouse = StartWithMouse();
  ASSERT_EQ(Opens("hidmouse"), 1u);
  world_.Do("unplug hidmouse orderly");
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("pnp remove handle"); })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse}; }))
      << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Opens("hidmouse") == 0; }));
}

// A removal query the system then fails: the handle was closed at the
// query, so later requests end at once without reaching the driver.
TEST_F(HidChanges, AfterAFailedRemovalQueryRequestsGiveDeviceRemovalAndReachNothing) {
  StartWithMouse();
  ASSERT_TRUE(world_.Do("queryremove hidmouse fail").ok);
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("pnp remove handle"); })) << install_.Trace();
  world_.Do("ioctls hidmouse clear");
  const Fields f = client_->Control(QD_GLOBAL_DUID, QD_GET_LAST_USED_DEVICE, std::vector<BYTE>(8, 0));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS);
  EXPECT_TRUE(install_.TraceHas("hDriver == INVALID_HANDLE_VALUE.")) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("Ioctl Failed status: 8000000a")) << install_.Trace();
  EXPECT_TRUE(IoctlsOf("hidmouse", 0x220410).empty());
}

// Under a device installation a plug and its unplug cancel out in the
// queue: nothing is opened or reported.
TEST_F(HidChanges, APlugAndItsUnplugDuringAnInstallationCancelOut) {
  Start();
  WaitForPasses(6);
  ASSERT_TRUE(world_.Do("installing on").ok);
  world_.Do("plug hidmouse");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("queuing action=32768"); })) << install_.Trace();
  world_.Do("unplug hidmouse");
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("discarding queued arrival and the new removal notification"); }))
      << install_.Trace();
  ASSERT_TRUE(world_.Do("installing off").ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceCount("UmdProcessDeviceChanges - exit") >= 7; })) << install_.Trace();
  EXPECT_TRUE(Ioctls("hidmouse").empty()) << "nothing was opened";
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_ARRIVAL).empty());
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty());
}

// An unplug then a plug during an installation: both, in order.
TEST_F(HidChanges, AnUnplugAndAPlugDuringAnInstallationGiveARemovalThenAnArrival) {
  const QD_DUID mouse = StartWithMouse();
  ASSERT_TRUE(world_.Do("installing on").ok);
  world_.Do("unplug hidmouse");
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("queuing action=32772"); })) << install_.Trace();
  world_.Do("plug hidmouse");
  EXPECT_TRUE(WaitFor([&] {
    return install_.TraceHas("queuing new arrival for device with a removal already in the queue");
  })) << install_.Trace();
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty()) << "nothing is done while the installation runs";
  ASSERT_TRUE(world_.Do("installing off").ok);
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_ARRIVAL).size() == 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_DEVICE_REMOVAL), std::vector<ULONGLONG>{mouse});
  const std::vector<std::string> events = Events();
  const auto removal = std::find_if(events.begin(), events.end(), [](const std::string& e) {
    return e.rfind(Fixed(QD_EVENT_DEVICE_REMOVAL) + ":", 0) == 0;
  });
  const auto second = std::find_if(removal, events.end(), [](const std::string& e) {
    return e.rfind(Fixed(QD_EVENT_DEVICE_ARRIVAL) + ":", 0) == 0;
  });
  EXPECT_NE(second, events.end()) << "the arrival after the removal";
  EXPECT_TRUE(WaitFor([&] { return ReadPending("hidmouse"); }));
}

// The same interface announced again, once with its path upper-cased: one
// device, opened once.
TEST_F(HidChanges, ARepeatedOrUpperCasedArrivalLeavesOneDevice) {
  StartWithMouse();
  const size_t again = install_.TraceCount("Exit (already in list)");
  ASSERT_TRUE(world_.Do("renotify hidmouse hid-mouse arrival").ok);
  ASSERT_TRUE(world_.Do("renotify hidmouse hid-mouse arrival upper").ok);
  EXPECT_TRUE(WaitFor([&] { return install_.TraceCount("Exit (already in list)") == again + 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_DEVICE_ARRIVAL).size(), 1u);
  EXPECT_EQ(Opens("hidmouse"), 1u);
}

// A device that went unheard ends its read with device not connected and
// is removed by the next resume's pass.
TEST_F(HidChanges, ADeviceThatWentUnheardIsRemovedByTheNextResumesPass) {
  const QD_DUID mouse = StartWithMouse();
  world_.Do("unplug hidmouse silent");
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Ioctl> reads = IoctlsOf("hidmouse", 0x22040C);
    return !reads.empty() && reads.back().result == ERROR_DEVICE_NOT_CONNECTED;
  }));
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty());
  Resume();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse}; }))
      << install_.Trace();
}

// While the session is locked a resume enumerates nothing.
TEST_F(HidChanges, AResumeWhileTheSessionIsLockedEnumeratesNothing) {
  StartWithMouse();
  WaitForPasses(6);
  const DWORD session = WTSGetActiveConsoleSessionId();
  ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session));
  world_.Do("unplug hidmouse silent");
  const size_t passes = install_.TraceCount("EnumeratorThread - Entry");
  Resume();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainOnResumeThread - exit"); })) << install_.Trace();
  EXPECT_EQ(install_.TraceCount("EnumeratorThread - Entry"), passes);
  EXPECT_TRUE(Params(QD_EVENT_DEVICE_REMOVAL).empty());
  // Unlocked, the next resume finds it gone.
  ASSERT_TRUE(PostMessageA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session));
  Resume();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL).size() == 1; })) << install_.Trace();
}

// A model reload: the kinds drop their devices (control 5) and find them
// again (control 6). The main process watches the devices folder below the
// common application-data folder, here a temporary one that is in place
// before anything starts.
class HidModels : public HidChanges {
 protected:
  CommonAppDataRedirect appData_;
};

TEST_F(HidModels, AModelReloadTakesTheDevicesAwayAndBringsThemBack) {
  ASSERT_TRUE(appData_.ok());
  const std::wstring devices = appData_.DevicesFolder();
  ASSERT_TRUE(appData_.CreateDevicesFolder()) << Narrow(devices);
  const std::string models = ";ZEPH\r\n[0x01000DFF]\r\nNAME=Hid_Extra\r\nVID=0x1234\r\nPID=0x56FF\r\n";
  ASSERT_TRUE(appData_.WriteModelFile(L"hidextra.ini", models));
  const QD_DUID mouse = StartWithMouse();
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("Watching for file change in '" + Narrow(devices) + "'."); }))
      << install_.Trace();
  const std::string more = "[0x01000DFE]\r\nNAME=Hid_Extra_Two\r\nVID=0x1234\r\nPID=0x56FE\r\n";
  ASSERT_TRUE(appData_.WriteModelFile(L"hidextra.ini", models + more));
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_REMOVAL) == std::vector<ULONGLONG>{mouse}; }))
      << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_DEVICE_ARRIVAL).size() == 2; })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return ReadPending("hidmouse") && Opens("hidmouse") == 1; }));
}

}  // namespace
