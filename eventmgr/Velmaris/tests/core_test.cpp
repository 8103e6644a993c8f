// The event manager's units in-process over a test double of the driver
// wrapper: the command line and its forwarding, the records of event
// registrations and capability questions, and the wheel settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <thread>
#include <string>

#include "DeviceClasses.h"
#include "EventMgr.h"
#include "FakeWrapper.h"
#include "OrnApp.h"
#include "TarvLog.h"
#include "TestSupport.h"

namespace {

using namespace velmaris;
using fakewrapper::Fake;

// Feeds each argument to ParseParam with a leading slash or dash removed and reported as the flag
// instead. The last parameter is FALSE for every argument, so these tests never tell the parser
// that it has reached the end of the line.
QECommandLineInfo Parse(std::initializer_list<const wchar_t*> args) {
  QECommandLineInfo info;
  for (const wchar_t* arg : args) {
    const bool flag = arg[0] == L'/' || arg[0] == L'-';
    info.ParseParam(flag ? arg + 1 : arg, flag, FALSE);
  }
  return info;
}

// Case matters for the one-letter switch: "/s" shows, "/S" does nothing. The device number is
// hexadecimal with or without 0x, so "1a" gives 26. A bad digit as in "1g" leaves -1, the value of
// no device, while an empty number gives 0.
TEST(CommandLine, SwitchesAsATable) {
  struct Case {
    const wchar_t* arg;
    bool show, hide;
    LONGLONG device;
  } cases[] = {
      {L"/s", true, false, -1},          {L"/settings", true, false, -1}, {L"/S", false, false, -1},
      {L"/Show", true, false, -1},       {L"/device:1a", false, false, 0x1A},
      {L"/device:0x1A", false, false, 0x1A}, {L"/device:1g", false, false, -1},
      {L"/device:", false, false, 0},    {L"/h", false, true, -1},
  };
  for (const Case& c : cases) {
    const QECommandLineInfo info = Parse({c.arg});
    EXPECT_EQ(info.m_bShow, c.show) << c.arg;
    EXPECT_EQ(info.m_bHideIcon, c.hide) << c.arg;
    EXPECT_EQ(info.m_nDevice, c.device) << c.arg;
  }
  const QECommandLineInfo exits = Parse({L"/shutdown"});
  EXPECT_TRUE(exits.m_bExit);
  EXPECT_TRUE(Parse({L"-x"}).m_bExit);
}

// Windows of the two classes the forwarding knows, on this thread.

// The debugger output of one thread holds that thread inside its line until
// the gate opens.
struct LineGate {
  // Filled in by the writing thread itself before it logs, so the handler can tell that thread's
  // output from that of others.
  DWORD thread = 0;
  // Both events are manual-reset and stay signalled once set, so after the gate opens any further
  // debugger output of the thread passes straight through.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~LineGate() {
    CloseHandle(entered);
    CloseHandle(gate);
  }
};
// A vectored handler gets no argument of its own, so it finds the gate through this pointer. Null
// means that nothing is held.
LineGate* g_lineGate = nullptr;
// The handler runs on the thread that raised the exception, so waiting here stops that thread in
// the middle of its output call. Other exceptions and other threads are passed on untouched.
LONG CALLBACK HoldTheLine(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if ((code != 0x40010006 && code != 0x4001000A) || !g_lineGate || GetCurrentThreadId() != g_lineGate->thread)
    return EXCEPTION_CONTINUE_SEARCH;
  // Signalled before the wait, so the test knows the writer is inside its line before it starts
  // the close.
  SetEvent(g_lineGate->entered);
  WaitForSingleObject(g_lineGate->gate, INFINITE);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The log file closed while another thread writes a line: the close waits
// for the line, which lands whole in the file, and nothing is written to
// the closed file.
TEST(LogFile, AClosingWaitsForALineBeingWritten) {
  CORNApp app;
  // The stream and the debug string switch are process-wide, so both are remembered here and put
  // back for the other tests.
  FILE* const before = OutputToFILE::Stream();
  const bool debugStrings = OutputToFILE::OutputDebugStrings();
  app.OpenLogFile();
  FILE* const log = OutputToFILE::Stream();
  ASSERT_NE(log, before) << "no log file";
  // The hold depends on the debugger output: without it the handler would not be reached and the
  // entered event would stay unset.
  OutputToFILE::OutputDebugStrings() = true;
  LineGate gate;
  g_lineGate = &gate;
  PVOID handler = AddVectoredExceptionHandler(1, HoldTheLine);
  std::thread writer([&] {
    gate.thread = GetCurrentThreadId();
    TARVLOG(logINFO, L"W::Run") << L"under way";
  });
  EXPECT_EQ(WaitForSingleObject(gate.entered, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  std::thread closer([&] { app.CloseLogFile(); });
  // The wait is meant to time out: the stream has to stay the same for the whole 300 ms while the
  // writer is held.
  const bool heldOff = !zephtest::WaitFor([&] { return OutputToFILE::Stream() != log; }, 300);
  EXPECT_TRUE(heldOff) << "the file was closed while a line was being written";
  // The gate has to open before the joins. The writer waits on it without limit and the closer
  // waits for the writer, so joining first would hang.
  SetEvent(gate.gate);
  writer.join();
  closer.join();
  // The handler goes first, then the pointer it reads, and the gate itself is destroyed only at
  // the end of the scope.
  RemoveVectoredExceptionHandler(handler);
  g_lineGate = nullptr;
  OutputToFILE::OutputDebugStrings() = debugStrings;
  EXPECT_EQ(OutputToFILE::Stream(), nullptr);
  OutputToFILE::Stream() = before;
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
  const std::wstring path = std::wstring(appData) + L"\\Tarvello\\Velmaris\\Logs\\VelmarisLog.xml";
  const std::string text = zephtest::ReadFileBytes(path);
  EXPECT_NE(text.find("message=\"under way\"/>\r\n"), std::string::npos) << text;  // a text-mode file
  DeleteFileW(path.c_str());
}

class Targets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result of the registration is not checked, because a class that is already registered
    // makes the call fail while its windows can still be created.
    for (const wchar_t* name : {L"BrantorMainWndClass", L"GearSetupMainWndClass"}) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    main_ = CreateWindowW(L"BrantorMainWndClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    setup_ = CreateWindowW(L"GearSetupMainWndClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main_ && setup_);
  }
  void TearDown() override {
    DestroyWindow(main_);
    DestroyWindow(setup_);
  }
  // The messages posted to a window so far (message, wParam, lParam).
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> Posted(HWND window) {
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> out;
    MSG msg;
    // Messages are removed as they are read, so each call returns only what has come since the
    // last one for that window. Those from 0x7400 (WM_USER + 0x7000) up to 0x7FFF are dropped; the
    // expected 0x8D1E and 0x8D29 lie above that range.
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
      if (msg.message < WM_USER + 0x7000 || msg.message >= 0x8000) out.emplace_back(msg.message, msg.wParam, msg.lParam);
    return out;
  }
  HWND main_ = nullptr, setup_ = nullptr;
};

TEST_F(Targets, ForwardingPostsTheRequests) {
  // The four numbers differ so that each can be found in the packed message: wParam 0x10002 holds
  // focus 1 above tab 2, and lParam 0x50003 holds button 5 above device 3.
  ForwardCommandLine(main_, Parse({L"/show", L"/device:3", L"/tab:2", L"/button_no:5", L"/focus:1"}));
  EXPECT_EQ(Posted(main_), (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{0x8D29u, 0x10002u, 0x50003}}));
  // With a device but no tab, button or focus, the request shrinks to the plain command, and the
  // device number is not in the message.
  ForwardCommandLine(main_, Parse({L"/show", L"/device:3"}));
  EXPECT_EQ(Posted(main_), (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{WM_COMMAND, 132u, 0}}));
  // Show and hide are both posted, but no WM_CLOSE is expected although the exit switch is given
  // too.
  ForwardCommandLine(main_, Parse({L"/h", L"/show", L"/x"}));
  EXPECT_EQ(Posted(main_),
            (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{0x8D1Eu, 1u, 1}, {WM_COMMAND, 132u, 0}}))
      << "the show request is handled first";
  ForwardCommandLine(main_, Parse({L"/shutdown"}));
  EXPECT_EQ(Posted(main_), (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{WM_CLOSE, 0u, 0}}));
  // Only main_ was passed in, yet the setup window is closed as well. Its queue was not read
  // before, so a single message also shows that the earlier requests posted nothing else to it
  // that the filter would let through.
  EXPECT_EQ(Posted(setup_), (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{WM_CLOSE, 0u, 0}}));
}

// ---------------------------------------------------------------------------
class Devices : public ::testing::Test {
 protected:
  void SetUp() override { Fake().Clear(); }
  // The double is cleared after the device is made, so the records a test counts come from its own
  // calls. Set answers and capabilities after this call. The caller releases the device.
  IDevice* Make(LONG deviceClass) {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = 0x7008A0;
    info.DeviceType = static_cast<QD_DEVICETYPE>(deviceClass);
    IDevice* device = CreateDeviceFromInfo(&host_, info);
    Fake().Clear();
    return device;
  }
  // Each device is given this object's address, so the tests release their devices before the
  // fixture goes away.
  CEventMgr host_;
};

TEST_F(Devices, NotificationKindsByClass) {
  const HWND window = reinterpret_cast<HWND>(0x1234);
  struct Case {
    LONG deviceClass;
    int kind;
    int button;
    // With 0x6000001 the event follows the device's class, so kind 0 gives 0x1000000 for class 1
    // and 0x2000000 for class 2. In the third row 0x2000000 overrides class 1.
    int eventClass;
    ULONG event, param;  // event 0: nothing registered
  } cases[] = {
      {1, 0, 0xF00045, 0x6000001, 0x1000000, 0xF0030045},  // bits 16-23 of the button to 24-31
      {2, 0, 0xF00045, 0x6000001, 0x2000000, 0x03F00045},  // kept in 16-23, the state in 24-31
      {1, 0, 0x45, 0x2000000, 0x2000000, 0x03000045},      // an event class of its own
      {1, 0, 0x45, 0x1000000, 0x1000000, 0x00030045},
      {4, 0, 0x45, 0x6000001, 0, 0},
      {1, 1, 0, 0x6000001, 0x1000002, 0},
      {2, 1, 0, 0x6000001, 0x2000002, 0},
      {1, 2, 0, 0x6000001, 0, 0},
      {2, 5, 0, 0x6000001, 0x2000001, 0x201},
      {1, 6, 0, 0x6000001, 0x1000003, 1},
      {2, 6, 0, 0x6000001, 0x2000001, 1},
      {4, 7, 0, 0x6000001, 0x4000002, 3},
      {1, 8, 0, 0x6000001, 1, 0},
      {3, 8, 0, 0x6000001, 1, 0},
      {5, 8, 0, 0x6000001, 1, 0},
      {1, 9, 0, 0x6000001, 0x1000003, 0x100},
      {1, 10, 0, 0x6000001, 0x1000005, 0},
      {5, 11, 0, 0x6000001, 0x5000000, 0},
      {2, 12, 0, 0x6000001, 0x2000001, 7},
      {4, 3, 0, 0x6000001, 0x4000000, 0},
      {4, 4, 0, 0x6000001, 0x4000001, 0},
      {2, 13, 0, 0x6000001, 0, 0},
  };
  for (const Case& c : cases) {
    IDevice* device = Make(c.deviceClass);
    // The state is 3 for every row. With button 0xF00045, class 1 gives 0xF0030045, the state in
    // bits 16-23 and the button's 0xF0 moved above it, while class 2 gives 0x03F00045.
    const RegistrationHandle handle =
        device->RegisterNotificationMessage(c.button, 3, window, 0x464, 0x10000, c.kind, true, c.eventClass);
    const std::string what = "class " + std::to_string(c.deviceClass) + " kind " + std::to_string(c.kind);
    if (c.event == 0) {
      EXPECT_EQ(handle, 0u) << what;
      EXPECT_TRUE(Fake().registrations.empty()) << what;
    } else {
      ASSERT_EQ(Fake().registrations.size(), 1u) << what;
      const QD_EVENT_REGISTRATION& r = Fake().registrations[0];
      EXPECT_NE(handle, 0u) << what;
      EXPECT_EQ(r.Size, 96u) << what;
      EXPECT_EQ(r.DUID, 0x7008A0u) << what;
      EXPECT_EQ(static_cast<ULONG>(r.EventType), c.event) << what;
      EXPECT_EQ(r.Param, c.param) << what;
      EXPECT_EQ(r.UserData, 0x7008A0u) << what;
      EXPECT_EQ(r.Flags, 0x10000u) << what;
      EXPECT_EQ(r.hWnd, window) << what;
      EXPECT_EQ(r.Message, 0x464u) << what;
      EXPECT_EQ(r.Callback, nullptr) << what;
    }
    device->Release();
  }
  // While notifications are suspended nothing reaches the driver.
  host_.SetNotificationSuspended(true);
  // Kind 0 on class 1 with this event class registers in the first row of the table, so the zero
  // handle here comes from the suspension.
  IDevice* device = Make(1);
  EXPECT_EQ(device->RegisterNotificationMessage(0x45, 3, window, 0x464, 0x10000, 0, true, 0x6000001), 0u);
  EXPECT_TRUE(Fake().registrations.empty());
  device->Release();
}

TEST_F(Devices, CapabilityQuestions) {
  IDevice* device = Make(3);
  // The values are chosen to show that the questions are not all a test for non-zero: 2 is a yes
  // for BATTERY but a no for SECURE, and WEAVE 5 is a yes for IsWeave but not for level 4.
  Fake().capabilities = {{"WEAVE", 5}, {"SECURE", 2}, {"BATTERY", 2}};
  EXPECT_TRUE(device->IsWeave());
  EXPECT_FALSE(device->IsWeaveLevel4());
  EXPECT_FALSE(device->IsSecure());
  EXPECT_TRUE(device->HasBattery());
  ASSERT_FALSE(Fake().controls.empty());
  // The first record belongs to the first question, IsWeave, and shows the form in which a
  // capability is asked for.
  const fakewrapper::Control& query = Fake().controls[0];
  EXPECT_EQ(query.device, 0x7008A0u);
  EXPECT_EQ(query.function, 8u);
  ASSERT_EQ(query.record.size(), 24u);
  EXPECT_EQ(query.capability, "WEAVE");
  // The earlier no for level 4 was not kept: the same device now answers yes.
  Fake().capabilities["WEAVE"] = 4;
  EXPECT_TRUE(device->IsWeave());
  EXPECT_TRUE(device->IsWeaveLevel4());
  Fake().capabilities["WEAVE"] = 0;
  EXPECT_TRUE(device->IsWeaveLevel4()) << "a true answer is kept";
  // IsWeave, unlike the level 4 question, follows the driver's present answer.
  EXPECT_FALSE(device->IsWeave());
  device->Release();
}

TEST_F(Devices, ScrollSpeedRecords) {
  IDevice* device = Make(1);
  // Levels are held to 1 to 6 before they are stored, so 0 becomes 1 and 9 becomes 6. The
  // acceleration is 20 for each level above 1: level 3 sends 40, level 6 sends 100, and level 1
  // sends 0 with the enable word off.
  struct Case {
    int level;
    ULONG enable;
    float acceleration;
    int stored;
  } cases[] = {{0, 0, 0.0f, 1}, {1, 0, 0.0f, 1}, {9, 1, 100.0f, 6}, {3, 1, 40.0f, 3}};
  for (const Case& c : cases) {
    Fake().controls.clear();
    EXPECT_TRUE(device->SetScrollSpeedLevel(c.level)) << c.level;
    ASSERT_EQ(Fake().controls.size(), 1u) << c.level;
    const fakewrapper::Control& sent = Fake().controls[0];
    EXPECT_EQ(sent.function, 0x1000024u);
    ASSERT_EQ(sent.record.size(), 24u);
    ULONG words[4];
    float floats[2];
    // The 24 bytes are four 32-bit words followed by two floats. The first word is not checked.
    memcpy(words, sent.record.data(), 16);
    memcpy(floats, sent.record.data() + 16, 8);
    EXPECT_EQ(words[1], c.enable) << c.level;
    EXPECT_EQ(words[2], 100u);
    EXPECT_EQ(words[3], 1000u);
    EXPECT_FLOAT_EQ(floats[0], c.acceleration) << c.level;
    EXPECT_FLOAT_EQ(floats[1], 1.0f);
    int stored = 0;
    device->GetParamInt(L"VScrollAcceleration", stored);
    EXPECT_EQ(stored, c.stored) << c.level;
  }
  Fake().controls.clear();
  // The value sent and the value stored differ: a request of 30 sends 20.0 and stores 18. The
  // speed record is 12 bytes, with the two floats after the first four.
  EXPECT_TRUE(device->SetVScrollSpeed(30));
  ASSERT_EQ(Fake().controls.size(), 1u);
  ASSERT_EQ(Fake().controls[0].record.size(), 12u);
  float speed[2];
  memcpy(speed, Fake().controls[0].record.data() + 4, 8);
  EXPECT_FLOAT_EQ(speed[0], 20.0f);
  EXPECT_FLOAT_EQ(speed[1], 1.0f);
  int stored = 0;
  device->GetParamInt(L"VScrollSpeed", stored);
  EXPECT_EQ(stored, 18);
  device->Release();
}

// The pointer settings of a pointing device as the device receives them.
TEST_F(Devices, PointerSettingsRecords) {
  IDevice* device = Make(1);
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  ASSERT_TRUE(pointing);
  auto sent = fakewrapper::TakeSent;
  using Records = std::vector<std::vector<LONG>>;
  // One value is sent for both axes. The rows run in order on one device, and each row with -1 for
  // x is expected to send what the row before it sent: 25 after 25, then 8 after 8.
  struct Speed {
    int x, y;
    LONG sent;
  } speeds[] = {{30, 60, 30}, {170, 20, 25}, {40, 7, 25}, {-1, 40, 25}, {8, 169, 8}, {-1, -1, 8}};
  for (const Speed& c : speeds) {
    EXPECT_EQ(pointing->SetSpeed(c.x, c.y), 1);
    EXPECT_EQ(sent(), (Records{{0x1000001, c.sent, c.sent}})) << c.x << "," << c.y;
  }
  // A refused query leaves the outputs; an answer is stored.
  Fake().answers[0x1000000] = {44, 44};
  int x = 0, y = 0;
  EXPECT_EQ(pointing->GetSpeed(x, y), 44);
  EXPECT_EQ(x, 44);
  EXPECT_TRUE(pointing->SetAcceleration(3));
  EXPECT_EQ(pointing->GetAcceleration(), 3);
  // Drops the records of the speed and acceleration calls, so that the count of one below covers
  // the driver type question alone.
  sent();
  struct DriverType {
    LONG type;
    int result, flag;
  } types[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 1}};
  for (const DriverType& c : types) {
    Fake().answers[0xD] = {c.type};
    // Starts at a value that no row expects, so a call that leaves the flag unwritten fails.
    int flag = -1;
    EXPECT_EQ(pointing->GetMouseDriverType(flag), c.result) << c.type;
    EXPECT_EQ(flag, c.flag) << c.type;
    // The controls are looked at before sent() takes them away.
    ASSERT_EQ(Fake().controls.size(), 1u);
    EXPECT_EQ(Fake().controls[0].device, QD_GLOBAL_DUID) << "the driver type is global";
    EXPECT_EQ(sent(), (Records{{0xD, 0, 0}})) << c.type;
  }
  // The swap buttons: either one 0 sends nothing; a 0 in the text keeps
  // the button it stands for.
  device->SetParamText(L"SwapButtons", L"0,4");
  device->OnParamsLoaded();
  // Whatever loading the parameters sent is thrown away, so the next check sees ApplyButtonSwap
  // alone.
  sent();
  EXPECT_EQ(pointing->ApplyButtonSwap(true), 1);
  EXPECT_EQ(sent(), Records{});
  // The 0 in second place stands for button 4, so the pair is 3 and 4. Swapping sends each button
  // the other's number, and undoing it sends each its own.
  device->SetParamText(L"SwapButtons", L"3,0");
  device->OnParamsLoaded();
  sent();
  pointing->ApplyButtonSwap(true);
  EXPECT_EQ(sent(), (Records{{0x1000005, 3, 4}, {0x1000005, 4, 3}}));
  pointing->ApplyButtonSwap(false);
  EXPECT_EQ(sent(), (Records{{0x1000005, 3, 3}, {0x1000005, 4, 4}}));
  device->Release();
}

}  // namespace
