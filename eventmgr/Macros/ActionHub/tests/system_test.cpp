// Event notifications as the library sends them (the holder's count with a
// keeping and a throwing subscriber, no manager); "SimpleSync": the
// system's synchronisation program, the registered command with its
// notification, and the error box (Wine reports version 6.1); sound, power
// and battery through their recording seams and a recording battery
// manager.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "DialogCloser.h"
#include "EventNotifications.h"
#include "FakeBatteryMgr.h"
#include "Marker.h"
#include "NullObjects.h"
#include "PowerHandlers.h"
#include "RegTree.h"
#include "SimpleSync.h"
#include "TestSupport.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

// The fixture's guard and SetCommand share this path. If they named different keys, commands
// written by one test could be found by the next.
constexpr wchar_t kSyncKey[] = L"SOFTWARE\\Tarvello\\Simple Syncing";

// Counts its deletions, so that a test sees when the last reference went.
int g_deleted = 0;
// Deletion is observed from the destructor, so the tests can check lifetime without touching a
// notification that may already be gone.
class CountedNotification : public orn::cEventNotification {
 public:
  CountedNotification() : cEventNotification(16, CStdStr<wchar_t>()) {}
  ~CountedNotification() override { ++g_deleted; }
};

// It stands for a subscriber that fails in the middle of a delivery. Its kind, 16, equals the one
// CountedNotification is built with.
class ThrowingStub : public orn::cEventStubBase {
 public:
  void Call(orn::cEventNotificationHolder** holder) override {
    // The holder is read before the throw; afterwards the sender has dropped its reference and the
    // count could no longer be looked up.
    count = (*holder)->count;
    throw std::runtime_error("subscriber failed");
  }
  LONG Kind() const override { return 16; }
  LONG count = 0;
};

// Three ways out of a send are covered: a subscriber keeps the holder, a subscriber throws, and
// there is no manager to deliver to. In each the sender gives up its own reference, and g_deleted
// adds up to 1, 2 and then 4.
TEST(EventNotification, TheSendersReferenceGoesWhateverTheSubscribersDo) {
  FakeEventMgr host(TestDir());
  g_deleted = 0;
  host.notifications.keep = true;
  EXPECT_TRUE(orn::SendEventNotification(&host, std::make_unique<CountedNotification>()));
  ASSERT_EQ(host.notifications.received.size(), 1u);
  EXPECT_EQ(host.notifications.received[0].count, 1);
  ASSERT_EQ(host.notifications.Kept().size(), 1u);
  EXPECT_EQ(host.notifications.Kept()[0]->count, 1) << "the keeper's reference is the one left";
  EXPECT_EQ(g_deleted, 0);
  host.notifications.ReleaseKept();
  EXPECT_EQ(g_deleted, 1);

  // From here nobody keeps a reference, so the deletion during the throwing send can be put down
  // to the sender alone.
  host.notifications.keep = false;
  ThrowingStub thrower;
  host.notifications.Subscribe(&thrower);
  EXPECT_THROW(orn::SendEventNotification(&host, std::make_unique<CountedNotification>()), std::runtime_error);
  host.notifications.Unsubscribe(&thrower);
  EXPECT_EQ(thrower.count, 1);
  EXPECT_EQ(g_deleted, 2) << "the sender dropped its reference before the exception left";

  zephhost::NullEventMgr noManager;
  EXPECT_FALSE(orn::SendEventNotification(&noManager, std::make_unique<CountedNotification>()));
  EXPECT_FALSE(orn::SendEventNotification(nullptr, std::make_unique<CountedNotification>()));
  // A false result does not give the notification back. The two refused sends destroyed theirs,
  // which takes the total from 2 to 4.
  EXPECT_EQ(g_deleted, 4);
}

TEST(EventNotification, InformationDefaultsAndTheTrailingWord) {
  orn::cInformationEventNotification information(6);
  EXPECT_EQ(information.m_kind, 13);
  EXPECT_TRUE(information.m_text.empty());
  EXPECT_EQ(information.m_duration, -1);
  EXPECT_EQ(information.m_value, 0);
  EXPECT_EQ(information.m_device, 0xFFFFFFFF80000006ull);
  // The non-zero start makes the check meaningful: a copy that wrote nothing would leave
  // 0xFFFFFFFF.
  DWORD word = 0xFFFFFFFF;
  memcpy(&word, &information.m_flag, sizeof(word));
  EXPECT_EQ(word, 0u);
  const auto made = orn::MakeInformation(0, 75, 0x1234);
  // The made notification lasts 2000, where the plain constructor leaves -1; the second and third
  // arguments arrive as value and device.
  EXPECT_EQ(made->m_duration, 2000);
  EXPECT_EQ(made->m_value, 75);
  EXPECT_EQ(made->m_device, 0x1234u);
}

// The fixture controls the two things that steer Go: whether mobsync.exe is in the system
// directory, and what the registry holds as command. Tests add what they need, and TearDown and
// the guard clear up after them.
class SimpleSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    mobsync_ = std::wstring(windows) + L"\\system32\\mobsync.exe";
    DeleteFileW(mobsync_.c_str());
    made_.reset(orn::CreateMacroByName(L"SimpleSync"));
    sync_ = dynamic_cast<orn::IHandler*>(made_.get());
    // A fatal failure in SetUp keeps the test body from running, so the tests use sync_ without
    // checking it.
    ASSERT_NE(sync_, nullptr);
  }
  void TearDown() override { DeleteFileW(mobsync_.c_str()); }

  void SetCommand(const std::wstring& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSyncKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ size counts bytes with the terminator, so an empty command is stored as 2 bytes and
    // differs from a value that is absent.
    RegSetValueExW(key, L"Sync Command", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // The error box answered; false when none came.
  bool GoAndAnswerTheBox() {
    // Go blocks in the box, so the answer must come from the closer, which is started first and
    // told which thread to watch.
    DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_EQ(sync_->Go(L"", nullptr), 1);
    return closer.Join();
  }

  using MacroRelease = zephhost::MacroRelease;
  RegKeyTreeGuard key_{HKEY_LOCAL_MACHINE, kSyncKey};
  FakeEventMgr host_{TestDir()};
  std::wstring mobsync_;
  // Declared after host_ and therefore destroyed before it: the macro never outlives the host set
  // as its context.
  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::IHandler* sync_ = nullptr;
};

TEST_F(SimpleSyncTest, OnVersion6TheSystemsProgramStartsAndNothingElse) {
  // The marker program is copied under the system program's name, so that its start can be seen in
  // the recorded command line.
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), mobsync_.c_str(), FALSE));
  SetCommand(L"\"" + MarkerRun::Program() + L"\" fromregistry");
  sync_->SetContext(&host_, nullptr);
  MarkerRun marker;
  EXPECT_EQ(sync_->Go(L"", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  const std::wstring commandLine = marker.GetW("cmdline");
  EXPECT_NE(commandLine.find(L"mobsync.exe"), std::wstring::npos) << Narrow(commandLine);
  EXPECT_EQ(commandLine.find(L"fromregistry"), std::wstring::npos) << Narrow(commandLine);
  EXPECT_TRUE(host_.notifications.received.empty());
}

// The version belongs to a process, so this case needs a child: the setting names hubprobe.exe and
// leaves the test program at its own version. Both the system's program and the command are
// present, which shows that the version alone changes the choice.
TEST_F(SimpleSyncTest, AnotherVersionTakesTheRegisteredCommandEvenWithTheSystemsProgram) {
  // The probe runs as Windows XP (5.1).
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), mobsync_.c_str(), FALSE));
  SetCommand(L"\"" + MarkerRun::Program() + L"\" fromregistry");
  // Wine reads this per-program setting for the new process, so it has to be written before the
  // probe starts.
  RegValueGuard pin(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\hubprobe.exe", L"Version");
  ASSERT_TRUE(pin.SetString(L"winxp"));
  MarkerRun marker;
  ChildProcess probe;
  // The first word is the program's own name, as a command line expects; the library path is
  // quoted because the folder may contain spaces.
  ASSERT_TRUE(probe.Start(TestDir() + L"hubprobe.exe", L"hubprobe.exe sync \"" + TestDir() + L"Macros\\ActionHub.dll\""));
  EXPECT_EQ(probe.Wait(kLongWaitMs), std::optional<DWORD>(0));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"fromregistry"), std::wstring::npos) << Narrow(marker.GetW("cmdline"));
}

TEST_F(SimpleSyncTest, TheRegisteredCommandIsAnnouncedWithAHostAndStartsWithout) {
  SetCommand(L"\"" + MarkerRun::Program() + L"\" fromregistry");
  for (const bool withHost : {true, false}) {
    SCOPED_TRACE(withHost ? "with a host" : "without");
    // Keeping lets the notification be examined after Go has returned, when the sender's reference
    // is gone.
    host_.notifications.keep = true;
    host_.notifications.received.clear();
    // The same object serves both passes, so the second also shows that a null context replaces
    // the host from the first.
    sync_->SetContext(withHost ? &host_ : nullptr, nullptr);
    MarkerRun marker;
    EXPECT_EQ(sync_->Go(L"", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.GetW("cmdline").find(L"fromregistry"), std::wstring::npos);
    if (!withHost) {
      EXPECT_TRUE(host_.notifications.received.empty());
      continue;
    }
    ASSERT_EQ(host_.notifications.received.size(), 1u);
    ASSERT_EQ(host_.notifications.Kept().size(), 1u);
    const auto* information =
        dynamic_cast<const orn::cInformationEventNotification*>(host_.notifications.Kept()[0]->notification);
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->m_type, 6);
    EXPECT_EQ(information->m_duration, -1);
    EXPECT_EQ(information->m_value, 0);
    EXPECT_EQ(information->m_device, orn::cInformationEventNotification::kNoDevice);
    // The notification information points to dies here, so all checks on it stand above.
    host_.notifications.ReleaseKept();
  }
}

TEST_F(SimpleSyncTest, NoCommandAnEmptyOneOrAFailedStartShowTheErrorBox) {
  // The order matters: SetCommand creates the key, so the case without one cannot come later. The
  // count of notifications stays 0 through the first two cases and becomes 1 in the third.
  sync_->SetContext(&host_, nullptr);
  EXPECT_TRUE(GoAndAnswerTheBox()) << "no key";
  SetCommand(L"");
  EXPECT_TRUE(GoAndAnswerTheBox()) << "empty command";
  EXPECT_TRUE(host_.notifications.received.empty());
  SetCommand(L"\"" + TestDir() + L"no-such-program.exe\"");
  EXPECT_TRUE(GoAndAnswerTheBox()) << "failed start";
  EXPECT_EQ(host_.notifications.received.size(), 1u) << "the command was announced before its start";
}

// What the power and sound seams were asked, in order.
std::vector<std::string> g_calls;
void RecordPrivilege() { g_calls.push_back("privilege"); }
// The three flags are written as digits in parameter order, so "suspend 000" means no hibernation,
// no force and wake events left on. TRUE reports success while the machine stays awake.
BOOLEAN WINAPI RecordSuspend(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wake) {
  g_calls.push_back("suspend " + std::to_string(hibernate) + std::to_string(force) + std::to_string(wake));
  return TRUE;
}
BOOL WINAPI RecordExit(UINT flags, DWORD reason) {
  char line[48];
  // The longest line is 5 + 10 + 1 + 8 characters and the terminator, 25 in all, well inside the
  // buffer.
  snprintf(line, sizeof(line), "exit %u %08lX", flags, static_cast<unsigned long>(reason));
  g_calls.push_back(line);
  return TRUE;
}
BOOL WINAPI RecordSound(LPCWSTR sound, HMODULE, DWORD flags) {
  // A null name is a valid request and is logged as "null", since building a string from a null
  // pointer is undefined.
  g_calls.push_back("sound " + (sound ? Narrow(sound) : std::string("null")) + " " + std::to_string(flags));
  return TRUE;
}

// The calls are replaced for the whole process before any handler is made; without that, the
// actions below would ask Windows to restart or log off. TearDown installs a default set again, so
// the recorders do not stay behind for other tests.
class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::PowerCalls calls;
    calls.enableShutdownPrivilege = &RecordPrivilege;
    calls.setSuspendState = &RecordSuspend;
    calls.exitWindowsEx = &RecordExit;
    calls.playSound = &RecordSound;
    orn::SetPowerCalls(calls);
    g_calls.clear();
  }
  void TearDown() override { orn::SetPowerCalls({}); }

  // A handler made by name with its parameters; released by the caller.
  static orn::IHandler* Make(const wchar_t* name, const wchar_t* param, const wchar_t* value) {
    auto* handler = dynamic_cast<orn::IHandler*>(orn::CreateMacroByName(name));
    // A null param leaves the handler with its defaults, which is how the empty sound file is
    // tested.
    if (handler && param) handler->SetParam(param, value);
    return handler;
  }
};

// The settings interface's main window, on this thread: counts WM_CLOSE.
int g_closes = 0;
// WM_CLOSE is swallowed here because DefWindowProcW would destroy the window, and one window has
// to last for all the cases.
LRESULT CALLBACK SettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++g_closes;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PowerTest, EachActionMakesItsRequestAndStandbyClosesTheSettingsWindow) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &SettingsProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ORNUIMainWndClass";
  RegisterClassW(&wc);
  HWND settings = CreateWindowW(L"ORNUIMainWndClass", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_NE(settings, nullptr);
  const std::string reason = "FFFFFFFF";
  const struct {
    const wchar_t* action;
    std::vector<std::string> calls;
    int closes;
  } cases[] = {
      {L"0", {"privilege", "suspend 000"}, 1},
      {L"1", {"privilege", "exit " + std::to_string(EWX_REBOOT) + " " + reason}, 0},
      {L"2", {"privilege", "exit " + std::to_string(EWX_SHUTDOWN) + " " + reason}, 0},
      {L"3", {"privilege", "exit " + std::to_string(EWX_LOGOFF) + " " + reason}, 0},
      {L"4", {}, 0},
      {L"-1", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.action));
    g_calls.clear();
    g_closes = 0;
    orn::IHandler* power = Make(L"PowerManagement", L"action", c.action);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->Go(L"", nullptr), 1);
    EXPECT_EQ(power->DestroyConfigWindow(), 1);
    power->Release();
    // A posted WM_CLOSE sits in this thread's queue until it is pumped, so the closes can be
    // counted only after this.
    PumpMessages();
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(g_closes, c.closes);
  }
  DestroyWindow(settings);
}

TEST_F(PowerTest, SoundPlaysTheFileAsynchronouslyAndNothingWhenEmpty) {
  orn::IHandler* sound = Make(L"PlaySound", L"SoundFile", L"C:\\chime.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->Go(L"", nullptr), 1);
  sound->Release();
  sound = Make(L"PlaySound", nullptr, nullptr);
  EXPECT_EQ(sound->Go(L"", nullptr), 1);
  sound->Release();
  // Two handlers are made and released, and two purges are expected. The one without a file adds
  // no play request.
  const std::string purge = "sound null " + std::to_string(SND_PURGE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "sound C:\\chime.wav " + std::to_string(SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC),
                         purge, purge}));
}

TEST_F(PowerTest, BatteryReportsOfTheDeviceOrItsGroup) {
  FakeEventMgr host(TestDir());
  zephhost::FakeBatteryMgr batteries;
  host.batteryManager = &batteries;
  // The reports print the handle in decimal: 0x51 is 81.
  zephhost::FakePointingDevice mouse(0x51);
  zephhost::FakeTrigger trigger(&mouse);
  trigger.SetContext(&host, &mouse);
  // Action 1 asks for the device and 0 for its group. The calls without a caller add nothing, so
  // exactly two reports remain.
  for (const wchar_t* action : {L"1", L"0"}) {
    orn::IHandler* battery = Make(L"HandlerBatteryStatus", L"action", action);
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->Go(L"", &trigger), 1);
    EXPECT_EQ(battery->Go(L"", nullptr), 1) << "no caller, nothing";
    battery->Release();
  }
  EXPECT_EQ(batteries.reports, (std::vector<std::string>{"device 81", "group 81"}));
}

}  // namespace
