// The module frame in the test host: start-up refusals and a shut-down that
// copes with any of them, Control, the module window and its messages, and
// the Bluetooth registration's arguments.
#include "XppTestHost.h"

#include <dbt.h>

#include "TraceLog.h"
#include "XppModule.h"

using namespace xpptest;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xppmod"));

// The module hands this message number to the Bluetooth service when it registers, and keeps it in
// lBTConnectMsg. Without the service that field stays 0, and a message with this number must cause
// no enumeration.
constexpr UINT kBtMessage = 0xEBC;

// Queued behind other work as a marker: once the event is set, the work thread has reached this
// item.
DWORD WINAPI SetEventItem(LPVOID pEvent) {
  SetEvent(static_cast<HANDLE>(pEvent));
  return 0;
}

// The enumerations that ran once everything queued before has run.
LONG EnumerationsAfterFlush(FakeDevMgr& mgr) {
  // The event is manual-reset, and its item goes in after the work the test has caused, so the
  // count is read only when that work is done. The count runs on through the whole test, so
  // callers compare totals (0, 1, 2), not differences.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, SetEventItem, done));
  EXPECT_EQ(WaitForSingleObject(done, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(done);
  return mgr.refreshComplete;
}

// The search covers the top-level windows of the whole desktop, so a null answer also means that
// no other process shows such a window.
HWND ModuleWindow() { return FindWindowA("ZEPHXPP_MainWindow", "ZEPHXPP_MainWindow"); }

class Module : public XppHost {};

class BluetoothModule : public XppHost {
 protected:
  // Set in the constructor because XppHost::SetUp reads the flag before it starts the module; a
  // later change would not reach the registration.
  BluetoothModule() { bluetooth_ = true; }
};

class StartUp : public XppHost {
 protected:
  // SetUp then only attaches the process. The tests call XrppMainInit themselves, on the test's
  // own thread, which therefore owns whatever window is made.
  StartUp() { initModule_ = false; }
  // Whatever window a start-up made goes with the messages of this thread.
  void Pump() {
    // A window can be destroyed only by the thread that made it, and this thread runs no message
    // loop, so closing messages wait until they are taken out here. PeekMessageA does not block,
    // and the loop ends with an empty queue.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

TEST_F(Module, ControlAnswersItsVersionAndRefusesWhatItDoesNotKnow) {
  // Both fields start at 7, so the expected 0 and 1 must have been written by the call.
  ULONG version[2] = {7, 7};
  EXPECT_TRUE(XrppControl(QD_API_GET_VERSION, version, 0, 0));
  EXPECT_EQ(version[0], 0u);
  EXPECT_EQ(version[1], 1u);
  EXPECT_FALSE(XrppControl(QD_API_DRIVER_VERSION, version, 0, 0));
  EXPECT_FALSE(XrppControl(99, version, 0, 0));
  EXPECT_EQ(version[0], 0u);
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 0) << "nothing enumerated";
  EXPECT_TRUE(XrppControl(QD_API_RESUME, nullptr, 0, 0));
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 1) << "resume enumerates";
  EXPECT_TRUE(XrppControl(QD_API_ENUMERATE, nullptr, 0, 0));
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 2);
}

TEST_F(Module, ResumeAndSuspendDoNothingWhileTheSessionIsDisconnected) {
  mgr_->SetSessionState(SESSION_DISCONNECTED);
  EXPECT_TRUE(XrppControl(QD_API_RESUME, nullptr, 0, 0));
  EXPECT_TRUE(XrppControl(QD_API_SUSPEND, nullptr, 0, 0));
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 0);
}

TEST_F(Module, TheWindowBelongsToTheInitThreadAndTakesNoBluetoothMessageWithoutTheService) {
  HWND window = ModuleWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, g_pXPPMain->hWnd);
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), WindowThreadId());
  EXPECT_EQ(g_pXPPMain->lBTConnectMsg, 0u);
  EXPECT_EQ(SendMessageA(window, kBtMessage, 0, 0), 0);
  // Message 0 equals the unset lBTConnectMsg, so a bare comparison with that field would take it
  // for the Bluetooth message and enumerate.
  EXPECT_EQ(SendMessageA(window, 0, 0, 0), 0);
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 0) << "0xEBC went to the default procedure";
  EXPECT_TRUE(mgr_->BtCalls().empty());
}

TEST_F(Module, DeviceChangesEnumerateOrQueueARemovalThatFindsNoUnknownHandle) {
  HWND window = ModuleWindow();
  ASSERT_NE(window, nullptr);
  // The structure declares only the first character of dbcc_name, so the 64 extra bytes hold the
  // rest of the name and its terminator.
  char buffer[sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + 64] = {};
  auto* iface = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buffer);
  iface->dbcc_size = sizeof buffer;
  iface->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  strcpy(iface->dbcc_name, "\\\\?\\HID#VID_1234&PID_5678#1#{guid}");
  EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(iface)), TRUE);
  // This change is answered with TRUE as well but enumerates nothing; the total checked below
  // stays at the one pass from the arrival.
  EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);

  DEV_BROADCAST_HANDLE handle = {};
  handle.dbch_size = sizeof handle;
  handle.dbch_devicetype = DBT_DEVTYP_HANDLE;
  // A value that no device in this test holds. It is only compared, and the queued removal has to
  // end without reporting a device.
  handle.dbch_handle = reinterpret_cast<HANDLE>(0x7FF4);
  EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&handle)), TRUE);
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 1) << "the arrival enumerated";
  EXPECT_TRUE(mgr_->Removed().empty());
}

TEST_F(Module, ARemovalQueryClosesTheHandleAndRemovesItsDevice) {
  tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, Plug("mouse10.sim", "mouse10"), 0);
  // Taken before the query, because the removal sets the collection's handle to null and the value
  // is needed for the message and the check after it.
  HANDLE h = XppInfo(d)->pCol[0]->hHandle;
  DEV_BROADCAST_HANDLE handle = {};
  handle.dbch_size = sizeof handle;
  handle.dbch_devicetype = DBT_DEVTYP_HANDLE;
  handle.dbch_handle = h;
  EXPECT_EQ(SendMessageA(ModuleWindow(), WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&handle)),
            TRUE);
  // Checked without a wait: the handle must be closed by the time the query is answered, or the
  // system would find the device still in use. The removal of the device follows on its own and is
  // waited for.
  EXPECT_TRUE(IsDeadHandle(h));
  ASSERT_TRUE(zephtest::WaitFor([&] { return mgr_->Removed().size() == 1; }));
  EXPECT_EQ(mgr_->Removed()[0], d->DUID);
  EXPECT_EQ(XppInfo(d)->hReadThread, nullptr) << "the reader was stopped first";
  EXPECT_EQ(XppInfo(d)->pCol[0]->hHandle, nullptr);
}

TEST_F(Module, AStoppedDeviceEndsItsWaitingRequestAndAChildsCleanupLeavesItsReceiversHandles) {
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, Plug("receiver.sim", "receiver"));
  ASSERT_TRUE(World().Load("keyboard-wireless.sim"));
  World().Do("pair receiver 1 keyboard-wireless");
  World().Do("fault keyboard-wireless 1 silence");
  World().Do("set receiver 0x00 040506");
  // Built with BuildChild, not through the fixture's MakeChild, because the test destroys the
  // child itself and TearDown would otherwise destroy it a second time.
  tDevice* child = BuildChild(mgr_.get(), receiver, QD_DEVICETYPE_KEYBOARD, 1, Timings());
  QD_STATUS status = QD_SUCCESS;
  std::thread caller([&] {
    Bytes report = ShortReport(1, 0x81, 0x07);
    status = Send(child, &report, 60000, 2, 0, receiver);
  });
  // The stop must meet a request that is already out. The silent keyboard never answers it, so the
  // caller sits in its wait until XrppDeviceStop ends it.
  ASSERT_TRUE(zephtest::WaitFor([&] { return World().Writes("keyboard-wireless").size() == 1; }));
  AcquireRemoveLock(UMD_XRPP, 1, child);
  EXPECT_TRUE(XrppDeviceStop(child, 0, 0));
  ReleaseRemoveLock(UMD_XRPP, 1, child);
  caller.join();
  EXPECT_EQ(status, QD_DEVICE_REMOVAL);

  XPPDEVINFO* r = XppInfo(receiver);
  // A child borrows its receiver's collection pointers and mutex handles, so the copy shows
  // whether the child's cleanup changed or cleared any that the receiver still needs.
  const XPPDEVINFO before = *r;
  DestroyDevice(mgr_.get(), child);
  EXPECT_EQ(r->pCol[0], before.pCol[0]);
  EXPECT_EQ(r->hCommandMutex, before.hCommandMutex);
  EXPECT_EQ(r->hRegisterMutex, before.hRegisterMutex);
  // A zero wait tells the cases apart: a closed handle gives WAIT_FAILED and a mutex left owned by
  // another thread gives WAIT_TIMEOUT. Success makes this thread the owner, hence the release.
  for (HANDLE h : {r->hCommandMutex, r->hRegisterMutex}) {
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "still open";
    ReleaseMutex(h);
  }
  Bytes report = ShortReport(0xFF, 0x81, 0x00);
  EXPECT_EQ(Send(receiver, &report), QD_SUCCESS) << "the receiver goes on";
  EXPECT_EQ(report, (Bytes{kShortId, 0xFF, 0x81, 0x00, 4, 5, 6}));
}

TEST_F(BluetoothModule, TheServiceGetsTheRegistrationArgumentsAndItsMessageEnumerates) {
  ASSERT_EQ(mgr_->BtCalls().size(), 1u);
  const BtCall reg = mgr_->BtCalls()[0];
  // The expected record carries its own size in the first byte and zeros in the rest; registration
  // and unregistration must pass the same one.
  Bytes record(QVBT_NOTIFICATION_RECORD_SIZE, 0);
  record[0] = QVBT_NOTIFICATION_RECORD_SIZE;
  EXPECT_EQ(reg.which, 1);
  EXPECT_EQ(reg.record, record);
  EXPECT_EQ(reg.hWnd, g_pXPPMain->hWnd);
  EXPECT_EQ(reg.uMsg, kBtMessage);
  EXPECT_EQ(reg.dwFlags, 0x80u);
  EXPECT_EQ(reg.r1, 0u);
  EXPECT_EQ(reg.r2, 0u);
  EXPECT_EQ(g_pXPPMain->lBTConnectMsg, kBtMessage);

  EXPECT_EQ(SendMessageA(g_pXPPMain->hWnd, kBtMessage, 0, 0), 0);
  EXPECT_EQ(EnumerationsAfterFlush(*mgr_), 1);

  // Kept for the checks after the exit, which must not depend on what the shut-down leaves in
  // g_pXPPMain.
  HWND window = g_pXPPMain->hWnd;
  // TearDown calls XrppMainExit again through ModuleRun::Stop, so the exit has to bear a second
  // call.
  XrppMainExit(0, 0);
  ASSERT_EQ(mgr_->BtCalls().size(), 2u);
  const BtCall unreg = mgr_->BtCalls()[1];
  EXPECT_EQ(unreg.which, 2);
  EXPECT_EQ(unreg.record, record);
  EXPECT_EQ(unreg.hWnd, window);
  EXPECT_EQ(unreg.uMsg, kBtMessage);
  EXPECT_EQ(unreg.dwFlags, 0x80u);
  EXPECT_EQ(unreg.r1, 0u);
  EXPECT_TRUE(zephtest::WaitFor([&] { return !IsWindow(window); })) << "its own thread closed it";
}

TEST_F(StartUp, AMissingRecordOrFieldFailsAndTheShutDownCopes) {
  EXPECT_FALSE(XrppMainInit(nullptr, 0, 0));
  EXPECT_TRUE(XrppMainExit(0, 0));
  // Each round attaches afresh and clears one pointer in a copy of the record: pMainShare, then
  // pGbl, then pMain. The manager's own record stays whole for the good start-up further down.
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    XrppProcessDetach();
    ASSERT_TRUE(XrppProcessAttach());
    DevMgrApi api = mgr_->api;
    (missing == 0 ? reinterpret_cast<void*&>(api.pMainShare)
                  : missing == 1 ? reinterpret_cast<void*&>(api.pGbl) : reinterpret_cast<void*&>(api.pMain)) = nullptr;
    EXPECT_FALSE(XrppMainInit(&api, 0, 0));
    EXPECT_EQ(ModuleWindow(), nullptr);
    EXPECT_TRUE(XrppMainExit(0, 0));
  }
  // A start-up that got its record runs and ends whole, its threads ended
  // by themselves.
  XrppProcessDetach();
  ASSERT_TRUE(XrppProcessAttach());
  zephtest::LogWatch log;
  ASSERT_TRUE(XrppMainInit(&mgr_->api, 0, 0));
  HANDLE threads[2] = {};
  // The duplicates stay valid whatever the shut-down does with the module's own handles, so the
  // threads' ends and exit codes can still be read.
  DuplicateHandle(GetCurrentProcess(), g_pXPPMain->hFifoThread, GetCurrentProcess(), &threads[0], 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  DuplicateHandle(GetCurrentProcess(), g_pXPPMain->WorkItems.List.hThread, GetCurrentProcess(), &threads[1], 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  EXPECT_TRUE(XrppMainExit(0, 0));
  for (HANDLE t : threads) {
    ASSERT_EQ(WaitForSingleObject(t, zephtest::kLongWaitMs), WAIT_OBJECT_0);
    // Preset to 99 so that a failed query cannot pass for the expected 0.
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u) << "ended by itself";
    CloseHandle(t);
  }
  EXPECT_FALSE(log.Has("TerminateThread")) << log.Tail();
  Pump();
  EXPECT_EQ(ModuleWindow(), nullptr);
}

}  // namespace
