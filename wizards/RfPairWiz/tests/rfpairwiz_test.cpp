// RfPairWiz.exe over the installed driver layer with a keyboard and its
// receiver of the debugging module: the exact events of the securing
// procedure, the start rules, the low-battery view, the debug settings, the
// window settings and the ends, each through the running program, its
// window and real input. One world (main process, client, devices) serves
// the program; each group of cases starts the wizard once.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2eHarness.h"
#include "ImageFiles.h"
#include "Notepad.h"
#include "QdFunctions.h"
#include "RealInput.h"
#include "WindowPixels.h"
#include "WizardRun.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace zephtest::rfpair;

constexpr ULONG kKeyboardModel = 0x02000E02, kReceiverModel = 0x03000E01;
constexpr ULONG kSecureRequest = 0x202, kKey = 0x204;

ULONGLONG Status(ULONG code, ULONG state) { return static_cast<ULONGLONG>(state) << 16 | code; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::wstring HexId(QD_DUID duid) {
  wchar_t text[16];
  swprintf(text, 16, L"%x", static_cast<unsigned>(duid & 0xFFFFFFFF));
  return text;
}

// The world of the whole program.
struct World {
  Install install;
  TraceSettings trace;
  RegValueGuard flags{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard path{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
  RegValueGuard settings[5] = {{HKEY_LOCAL_MACHINE, kSettingsKey, L"Debug"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"DisableQuickGuide"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"WindowOnTop"},
                               {HKEY_LOCAL_MACHINE, kSettingsKey, L"WindowMovable"},
                               {HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZEPH", L"DeviceTable"}};
  ManagedWindows unmanaged{L"RfPairWiz.exe", false};
  TempDir wizardDir;
  Client client;
  MainProcess main;
  DebugModule debug;
  QD_DUID receiver = QD_INVALID_DUID_VALUE, keyboard = QD_INVALID_DUID_VALUE;
  std::vector<DWORD> clients;  // the driver's clients without a wizard

  ::testing::AssertionResult Prepare() {
    if (!install.ok() || !StageWizard(wizardDir.Path())) return ::testing::AssertionFailure() << "staging";
    // The main process stays while the wizards come and go.
    if (!trace.Apply(install.TraceLog()) || !flags.SetDword(1) ||
        !path.SetString(install.Dir().substr(0, install.Dir().size() - 1)))
      return ::testing::AssertionFailure() << "settings";
    for (auto& setting : settings) setting.Delete();
    if (!client.Start(install) || client.LoadAndOpen() != "") return ::testing::AssertionFailure() << install.Trace();
    if (!main.Attach() || !debug.Connect(main.Pid())) return ::testing::AssertionFailure() << "no debugging module";
    clients = main.ClientPids();
    receiver = debug.Plug(SimDevice{QD_DEVICETYPE_RECEIVER, kReceiverModel, 0, 0, QD_USB, {QD_SET_RCV_LOCK_STATE},
                                    {QD_EVENT_RECEIVER_STATUS}, "Sim_Keyboard_Receiver", "receiver", "R1", "\\SECL#1"});
    SimDevice kbd{QD_DEVICETYPE_KEYBOARD, kKeyboardModel, 0, 0, QD_USB,
                  {QD_GET_BATTERY_STATUS, QD_GET_KBD_SECURED_STATE}, {QD_EVENT_KEYBOARD_KEY, QD_EVENT_KEYBOARD_STATUS},
                  "Sim_Cordless_Keyboard", "keyboard", "K1", "\\BAT#0x1\\SECL#1"};
    kbd.parent = receiver;
    keyboard = debug.Plug(kbd);
    if (receiver == QD_INVALID_DUID_VALUE || keyboard == QD_INVALID_DUID_VALUE)
      return ::testing::AssertionFailure() << "devices";
    return ::testing::AssertionSuccess();
  }
  ~World() {
    debug.Close();
    client.Quit();
    if (main.Attached() && main.Running()) {
      if (HWND window = main.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      main.WaitExit();
    }
  }

  // How the keyboard answers the start's and the pages' queries.
  void Answer(ULONG batteryStatus, ULONG level, ULONG request, ULONG secured, QD_STATUS securedStatus = QD_SUCCESS) {
    debug.Answer(keyboard, QD_GET_BATTERY_STATUS, batteryStatus, Bytes({12, 3, level}), 12);
    debug.Answer(keyboard, QD_GET_KBD_SECURED_STATE, securedStatus, Bytes({12, request, secured}), 12);
    debug.Answer(receiver, QD_SET_RCV_LOCK_STATE, QD_SUCCESS, {}, 0);
  }
  static std::vector<BYTE> Bytes(std::initializer_list<ULONG> words) {
    std::vector<BYTE> bytes;
    for (ULONG w : words)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(w >> (8 * i)));
    return bytes;
  }
  QD_STATUS KeyboardStatus(ULONG code, ULONG state, const std::vector<BYTE>& extra = {}) {
    return debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, Status(code, state), extra).Reply.Status;
  }
  // The registrations that an event of the device holds, as its last
  // registration since a point of the log found them: (parameter, flags
  // without the enabled bit), sorted. The main process's own battery
  // registration of the keyboard (1, 0x20004) is among them.
  using Held = std::vector<std::pair<ULONG, ULONG>>;
  Held HeldAt(QD_DUID duid, ULONG type, ULONG since) {
    Held held;
    for (const tDbgCall& call : debug.Calls()) {
      if (call.ulSequence <= since || call.DUID != duid || call.ulEntry != DBG_ENTRY_REGISTER_EVENT || call.ulCode != type)
        continue;
      ULONG words[15] = {};
      memcpy(words, call.Bytes, std::min<ULONG>(call.ulCaptured, sizeof words));
      held.clear();
      for (ULONG i = 0; i < words[0] && i < 7; ++i) held.push_back({words[1 + 2 * i], words[2 + 2 * i] & ~QD_EVENT_FLAG_ENABLED});
    }
    std::sort(held.begin(), held.end());
    return held;
  }
  // Until a registration since that point leaves the event holding these
  // (a page registers after it shows).
  bool WaitHeld(QD_DUID duid, ULONG type, ULONG since, const Held& expected) {
    return WaitFor([&] { return HeldAt(duid, type, since) == expected; });
  }
  // Until a registration since that point leaves the event holding this
  // one among others (registrations of a wizard that just ended may still
  // be on their way out).
  bool WaitHolding(QD_DUID duid, ULONG type, ULONG since, std::pair<ULONG, ULONG> registration) {
    return WaitFor([&] {
      const Held held = HeldAt(duid, type, since);
      return std::find(held.begin(), held.end(), registration) != held.end();
    });
  }
  ULONG LastSequence() {
    const std::vector<tDbgCall> calls = debug.Calls();
    return calls.empty() ? 0 : calls.back().ulSequence;
  }
  size_t Unregistrations(QD_DUID duid, ULONG type, ULONG since) {
    size_t n = 0;
    for (const tDbgCall& call : debug.Calls())
      n += call.ulSequence > since && call.DUID == duid && call.ulEntry == DBG_ENTRY_UNREGISTER_EVENT &&
           call.ulCode == type;
    return n;
  }
  size_t LockOpenings(ULONG since) {
    size_t n = 0;
    for (const tDbgCall& call : debug.ControlCalls(receiver, QD_SET_RCV_LOCK_STATE)) {
      ULONG record[2] = {};
      memcpy(record, call.Bytes, sizeof record);
      n += call.ulSequence > since && record[0] == 8 && record[1] == 1;
    }
    return n;
  }
};

World* g_world = nullptr;

class RfPairWizard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_world = new World;
    const ::testing::AssertionResult ready = g_world->Prepare();
    if (!ready) {
      ADD_FAILURE() << ready.message();
      delete g_world;
      g_world = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete g_world;
    g_world = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(g_world, nullptr);
    for (auto& setting : w().settings) setting.Delete();
    w().Answer(QD_SUCCESS, 5, 0, 0);
  }
  static World& w() { return *g_world; }
  std::unique_ptr<WizardRun> Start(const std::wstring& arguments, bool alone = true) {
    // The main process has let the last wizard go.
    if (alone) {
      EXPECT_TRUE(WaitFor([] { return w().main.ClientPids() == w().clients; }));
    }
    auto run = std::make_unique<WizardRun>(w().wizardDir.Path());
    EXPECT_TRUE(run->Start(arguments));
    return run;
  }
  std::unique_ptr<WizardRun> StartForKeyboard() { return Start(HexId(w().keyboard)); }
};

std::vector<BYTE> KeyBytes(const std::string& key, size_t size) {
  std::vector<BYTE> bytes(key.begin(), key.end());
  bytes.resize(size, 0);
  return bytes;
}


// The whole procedure through exact events: the request, the lock, keys of
// every length (groups, or a restart), a withdrawn request, a failed and a
// good outcome, and the events that change nothing.
TEST_F(RfPairWizard, TheProcedureFollowsTheKeyboardsEventsExactly) {
  const ULONG start = w().LastSequence();
  auto run = StartForKeyboard();
  ASSERT_NE(run->WaitForWindow(), nullptr) << "exit " << run->WaitExit(0).value_or(999) << "\n" << [&] { std::string o; for (const std::string& l : Lines(w().install.Trace())) if (l.find("QD_") != std::string::npos && l.find("Exit") != std::string::npos) o += l + "\n"; return o.substr(o.size() > 5000 ? o.size() - 5000 : 0); }();
  ASSERT_TRUE(run->WaitForPage(Page::Wait));
  EXPECT_EQ(run->Header(), kHeader1Of3);
  const World::Held waiting = {{0, 0x20000}, {1, 0x20004}}, locking = {{0, 0x20004}, {1, 0x20004}};
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start, waiting));
  CheckLook(*run, "wait");
  // At start: the F12 key, exclusively; then the Wait page's status.
  EXPECT_EQ(w().HeldAt(w().keyboard, QD_EVENT_KEYBOARD_KEY, start), (World::Held{{0x0309004C, 0x20002}}));

  struct KeyCase {
    const char* what;
    std::string key;
    size_t size;
    std::vector<std::wstring> groups;  // empty: the procedure restarts
  } cases[] = {
      {"16 bytes", "ABCDEFGHIJKLMNO", 16, {L"ABCD", L"EFGH", L"IJKL", L"MNO"}},
      {"6 characters", "K3Y9Q2", 7, {L"K3Y9", L"Q2", L"", L""}},
      {"64 bytes", std::string(63, 'Z').replace(0, 16, "0123456789abcdef"), 64, {L"0123", L"4567", L"89ab", L"cdef"}},
      {"65 bytes", std::string(64, 'X'), 65, {}},
      {"0 bytes", "", 0, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    ULONG before = w().LastSequence();
    ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
    ASSERT_TRUE(run->WaitForPage(Page::CloseLock));
    ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, locking));
    EXPECT_EQ(run->Header(), kHeader2Of3);
    ASSERT_TRUE(WaitFor([&] { return w().LockOpenings(before) == 1; }));
    // The Wait page's registration ended; the receiver's status is held.
    EXPECT_EQ(w().HeldAt(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before), locking);
    EXPECT_EQ(w().HeldAt(w().receiver, QD_EVENT_RECEIVER_STATUS, before), (World::Held{{0x301, 0x20002}}));
    if (&c == cases) CheckLook(*run, "closelock");
    // The request again, and the receiver's own events: nothing changes.
    EXPECT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
    for (ULONG status : {0x10301u, 0x10302u, 0x20301u})
      EXPECT_EQ(w().debug.Dispatch(w().receiver, QD_EVENT_RECEIVER_STATUS, status, {}).Reply.Status, QD_SUCCESS);
    EXPECT_EQ(w().KeyboardStatus(kKey, static_cast<ULONG>(c.size), KeyBytes(c.key, c.size)), QD_SUCCESS);
    if (c.groups.empty()) {
      ASSERT_TRUE(run->WaitForPage(Page::Wait));
      EXPECT_EQ(run->Header(), kHeader1Of3);
      ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
      EXPECT_EQ(w().Unregistrations(w().receiver, QD_EVENT_RECEIVER_STATUS, before), 1u);
      continue;
    }
    ASSERT_TRUE(run->WaitForPage(Page::WaitKey));
    EXPECT_EQ(run->Header(), kHeader3Of3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ItemText(run->PageWindow(), 1006 + i), c.groups[i]) << i;
    ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
    EXPECT_EQ(w().Unregistrations(w().receiver, QD_EVENT_RECEIVER_STATUS, before), 1u);
    // The outcome is bad: the procedure restarts at the Wait page.
    before = w().LastSequence();
    w().Answer(QD_SUCCESS, 5, 0, 0);
    ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 0), QD_SUCCESS);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    EXPECT_EQ(run->Header(), kHeader1Of3);
    ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
  }
  // A request withdrawn on the second page brings the first back.
  ULONG before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, locking));
  ASSERT_TRUE(run->WaitForPage(Page::CloseLock));
  before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 0), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::Wait));
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
  // A good outcome: the last page, whose Finish ends the program.
  before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, locking));
  before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kKey, 17, KeyBytes("ABCDEFGHJKLMNPQR", 17)), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::WaitKey));
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
  CheckLook(*run, "waitkey");
  // The user types the groups shown; Enter and Escape in the page do
  // nothing.
  TypeTheGroups(*run);
  if (HasFatalFailure()) return;
  HWND page = run->PageWindow();
  // The focus went back to the first box, disabled too: the page waits for
  // the keyboard's outcome.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1010 + i))) << i;
  EXPECT_EQ(run->Current(), Page::WaitKey);
  w().Answer(QD_SUCCESS, 5, 0, 1);
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 0), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::Finish));
  EXPECT_EQ(ItemText(run->PageWindow(), 1018), L"Finish");
  CheckLook(*run, "finish");
  ASSERT_TRUE(ClickDlgItem(run->PageWindow(), 1018));
  EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  DWORD marker = 0, size = sizeof marker;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DisableQuickGuide", RRF_RT_REG_DWORD, nullptr, &marker,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(marker, 1u);
  HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, L"RFPAIRWIZ_MUTEX");
  EXPECT_EQ(running, nullptr);
  if (running) CloseHandle(running);
}

// A keyboard that already asks, with a good battery, starts on the second
// page in the two-step form (the Wait page never entered); a failed outcome
// brings the first page back with the three-step headers.
TEST_F(RfPairWizard, AKeyboardThatAlreadyAsksStartsOnTheSecondPage) {
  w().Answer(QD_SUCCESS, 5, 1, 0);
  const ULONG start = w().LastSequence();
  auto run = StartForKeyboard();
  ASSERT_NE(run->WaitForWindow(), nullptr);
  ASSERT_TRUE(run->WaitForPage(Page::CloseLock));
  EXPECT_EQ(run->Header(), kHeader1Of2);
  const World::Held waiting = {{0, 0x20000}, {1, 0x20004}}, locking = {{0, 0x20004}, {1, 0x20004}};
  ASSERT_TRUE(w().WaitHolding(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start, {0, 0x20004}));
  // Only the CloseLock page registered the keyboard's status.
  size_t statusRegistrations = 0;
  for (const tDbgCall& call : w().debug.Calls())
    statusRegistrations += call.ulSequence > start && call.DUID == w().keyboard &&
                           call.ulEntry == DBG_ENTRY_REGISTER_EVENT && call.ulCode == QD_EVENT_KEYBOARD_STATUS;
  EXPECT_EQ(statusRegistrations, 1u);
  EXPECT_EQ(w().LockOpenings(start), 1u);
  ULONG before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kKey, 16, KeyBytes("ABCDEFGHIJKLMNO", 16)), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::WaitKey));
  EXPECT_EQ(run->Header(), kHeader2Of2);
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
  before = w().LastSequence();
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 0), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::Wait));
  EXPECT_EQ(run->Header(), kHeader1Of3);
  ASSERT_TRUE(w().WaitHeld(w().keyboard, QD_EVENT_KEYBOARD_STATUS, before, waiting));
  ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
  ASSERT_TRUE(run->WaitForPage(Page::CloseLock));
  EXPECT_EQ(run->Header(), kHeader2Of3);
}

// The battery on the first page: a level of 1 to 4 (or debug bit 0x4)
// gives the low-battery view, which registers nothing and whose OK ends the
// program; 0 and 5, and a failed query, give the waiting view.
TEST_F(RfPairWizard, ALowBatteryStopsOnTheFirstPage) {
  struct Case {
    ULONG status, level;
    DWORD debug;
    bool low;
  } cases[] = {{QD_SUCCESS, 4, 0, true},  {QD_SUCCESS, 1, 0, true},      {QD_SUCCESS, 5, 4, true},
               {QD_SUCCESS, 0, 0, false}, {QD_SUCCESS, 5, 0, false},     {QD_DEVICE_NOT_CAPABLE, 2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " status " + std::to_string(c.status) + " debug " +
                 std::to_string(c.debug));
    // The keyboard asks at start, except where that would start on the
    // second page.
    w().Answer(c.status, c.level, c.level == 5 && c.debug == 0 ? 0 : 1, 0);
    ASSERT_TRUE(w().settings[0].SetDword(c.debug));
    const ULONG start = w().LastSequence();
    auto run = StartForKeyboard();
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    HWND page = run->PageWindow();
    if (!c.low) {
      // A request at start with a weak or unknown battery: the first page.
      ASSERT_TRUE(w().WaitHolding(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start, {0, 0x20000}));
      EXPECT_EQ(run->Header(), kHeader1Of3);
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1011)));
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1004)));
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(GetDlgItem(page, 1011)) != FALSE; }));
    EXPECT_EQ(run->Header(), kHeaderLowBattery);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1012)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1003)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1004)));
    EXPECT_EQ(ItemText(page, 1011), L"OK");
    ASSERT_TRUE(ClickDlgItem(page, 1011));
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
    for (const auto& held : w().HeldAt(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start))
      EXPECT_EQ(held, (std::pair<ULONG, ULONG>{1, 0x20004})) << "only the driver's own battery registration";
  }
}

// The top-level windows of the process with their controls' texts.
std::string WindowsOf(DWORD pid) {
  std::string seen;
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != pid) continue;
    seen += "[" + Narrow(WindowText(window)) + (IsWindowVisible(window) ? " shown|" : "|");
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      seen += std::to_string(GetDlgCtrlID(child)) + ":" + Narrow(WindowText(child)) + " ";
    seen += "] ";
  }
  return seen;
}

// The box of debug bit 0x1 with this text, found, then closed by its OK.
::testing::AssertionResult CloseBox(DWORD pid, const std::wstring& text) {
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = MessageBoxWith(pid, text)) != nullptr; }))
    return ::testing::AssertionFailure() << "no box \"" << Narrow(text) << "\"; windows: " << WindowsOf(pid);
  const ::testing::AssertionResult clicked = ClickDlgItem(box, IDOK);
  if (!clicked) return clicked;
  if (!WaitFor([&] { return !IsWindow(box); })) return ::testing::AssertionFailure() << "the box stays";
  return ::testing::AssertionSuccess();
}

// The command line: the first token's hexadecimal digits (cut to 31
// characters) name the keyboard, as the device query's box tells; without
// an argument or without the driver library no window comes and nothing
// crashes.
TEST_F(RfPairWizard, TheCommandLineNamesTheKeyboard) {
  ASSERT_TRUE(w().settings[0].SetDword(1));
  struct Case {
    const wchar_t* arguments;
    const wchar_t* duid;
  } cases[] = {{L"1A2B x", L"00001A2B"}, {L"0x1a2b", L"00000000"}, {L"  fffe0", L"000FFFE0"},
               {L"0000000000000000000000000000000F", L"00000000"}, {L"000000000000000000000000000000F", L"0000000F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    auto run = Start(c.arguments);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = MessageBoxWith(run->Pid(), L"FAILED - QD_GetDeviceInfo *")) != nullptr; }));
    const std::wstring text = ItemText(box, 0xFFFF);
    EXPECT_EQ(text.substr(text.size() - 15), L", DUID " + std::wstring(c.duid)) << Narrow(text);
    EXPECT_TRUE(ClickDlgItem(box, IDOK));
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
  ASSERT_TRUE(w().settings[0].Delete());
  // No argument; no library where "Path" points, or no "Path" (the default
  // folder, absent here).
  TempDir empty;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i == 1) {
      ASSERT_TRUE(w().path.SetString(empty.Path().substr(0, empty.Path().size() - 1)));
    }
    if (i == 2) {
      ASSERT_TRUE(w().path.Delete());
    }
    auto run = i == 0 ? Start(L"") : StartForKeyboard();
    EXPECT_EQ(run->WaitForWindow(), nullptr);
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
  ASSERT_TRUE(w().path.SetString(w().install.Dir().substr(0, w().install.Dir().size() - 1)));
}

// One wizard at a time: a second start ends at once without a window
// whatever its command line; the Bluetooth wizard's mutex held, the wizard
// waits before any window and goes on when it is released or abandoned.
TEST_F(RfPairWizard, OneWizardAtATimeAndNoneBesideTheBluetoothWizard) {
  {
    auto first = StartForKeyboard();
    ASSERT_NE(first->WaitForWindow(), nullptr);
    for (const wchar_t* arguments : {L"", L"1A2B", L"zz"}) {
      auto second = Start(arguments == std::wstring(L"1A2B") ? HexId(w().keyboard) : arguments, false);
      EXPECT_EQ(second->WaitExit(), std::optional<DWORD>(0)) << Narrow(arguments);
    }
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(TopWindowOf(first->Pid(), kCaption), first->Frame());
    PostMessageW(first->Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(first->WaitExit(), std::optional<DWORD>(0));
  }
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned" : "released");
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
      HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QVBT_Wizard_Mutex");
      SetEvent(held);
      WaitForSingleObject(release, INFINITE);
      if (!abandon) ReleaseMutex(mutex);
      CloseHandle(mutex);
    });
    WaitForSingleObject(held, INFINITE);
    auto run = StartForKeyboard();
    // It has marked itself as running and waits: no window, no client of
    // the driver layer yet.
    ASSERT_TRUE(WaitFor([] {
      HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, L"RFPAIRWIZ_MUTEX");
      if (running) CloseHandle(running);
      return running != nullptr;
    }));
    EXPECT_EQ(TopWindowOf(run->Pid(), kCaption), nullptr);
    const std::vector<DWORD> clients = w().main.ClientPids();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), run->Pid()), 0);
    EXPECT_TRUE(run->Running());
    SetEvent(release);
    holder.join();
    EXPECT_NE(run->WaitForWindow(), nullptr);
    PostMessageW(run->Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
    CloseHandle(held);
    CloseHandle(release);
  }
}

// Debug bit 0x1 explains with boxes (the start's and the first page's
// battery); 0x2 shows the wizard at once, even without a device, with the
// page accelerators: Alt+3 the last page, Alt+5 nothing; 0x8 the keypad's
// texts.
TEST_F(RfPairWizard, TheDebugBitsShowBoxesPagesAndTheKeypadTexts) {
  {
    ASSERT_TRUE(w().settings[0].SetDword(1));
    auto run = StartForKeyboard();
    EXPECT_TRUE(CloseBox(run->Pid(), L"Battery Level 5, Charge Level 3"));  // the start's check
    EXPECT_TRUE(CloseBox(run->Pid(), L"Battery Level 5, Charge Level 3"));  // the first page's
    ASSERT_NE(run->WaitForWindow(), nullptr) << WindowsOf(run->Pid());
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    PostMessageW(run->Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
  {
    ASSERT_TRUE(w().settings[0].SetDword(2));
    auto run = Start(L"");
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    ASSERT_TRUE(ClickControl(run->PageWindow()));
    PressChord({VK_MENU, '3'});
    ASSERT_TRUE(run->WaitForPage(Page::Finish));
    PressChord({VK_MENU, '5'});
    PressChord({VK_MENU, '2'});
    ASSERT_TRUE(run->WaitForPage(Page::WaitKey)) << "Alt+5 left the last page";
    ASSERT_TRUE(ClickDlgItem(run->View(), 5));
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
  {
    ASSERT_TRUE(w().settings[0].SetDword(8));
    auto run = StartForKeyboard();
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    EXPECT_EQ(ItemText(run->PageWindow(), 1004), L"Press the connect button on the bottom of the keypad to start.");
    PostMessageW(run->Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
}

// With debug bit 0x2 the wizard's window goes before the program quits:
// the shown page's registration, which names the page, ends first (the
// page leaves), and only then does the driver library close.
TEST_F(RfPairWizard, WithTheDebugBitTheShownPageLetsItsRegistrationGoBeforeItsWindowGoes) {
  ASSERT_TRUE(w().settings[0].SetDword(2));
  const ULONG start = w().LastSequence();
  const size_t traced = w().install.Trace().size();
  auto run = StartForKeyboard();
  ASSERT_NE(run->WaitForWindow(), nullptr);
  ASSERT_TRUE(run->WaitForPage(Page::Wait));
  ASSERT_TRUE(w().WaitHolding(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start, {0, 0x20000}));
  const ULONG shown = w().LastSequence();
  ASSERT_TRUE(ClickDlgItem(run->View(), 5));
  const DWORD pid = run->Pid();
  EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(w().HeldAt(w().keyboard, QD_EVENT_KEYBOARD_STATUS, shown), (World::Held{{1, 0x20004}}));
  // The wizard's own calls, in order.
  std::vector<std::string> calls;
  const std::string mark = "[" + std::to_string(pid) + "] ";
  for (const std::string& line : Lines(w().install.Trace().substr(traced)))
    if (line.find(mark) != std::string::npos)
      for (const char* call : {"QD_UnregisterEvent - Entry", "QD_Close - Entry"})
        if (line.find(call) != std::string::npos) calls.push_back(call);
  EXPECT_EQ(calls, (std::vector<std::string>{"QD_UnregisterEvent - Entry", "QD_Close - Entry"}));
}

// "WindowOnTop" 1 keeps the wizard topmost and brings it back to the
// front after another program took it; 0 neither. "WindowMovable" 1 lets a
// press anywhere outside the controls drag it; 0 not.
TEST_F(RfPairWizard, TheWindowSettingsKeepItInFrontAndLetItBeDragged) {
  struct Case {
    DWORD onTop, movable;
  } cases[] = {{1, 1}, {0, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.onTop) + " " + std::to_string(c.movable));
    const DWORD setting = c.onTop;
    ASSERT_TRUE(w().settings[2].SetDword(c.onTop));
    ASSERT_TRUE(w().settings[3].SetDword(c.movable));
    auto run = StartForKeyboard();
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    HWND frame = run->Frame();
    EXPECT_EQ((GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, setting == 1);
    RECT before;
    GetWindowRect(frame, &before);
    // Centred in the work area, sized from the background picture.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(before.right - before.left, 700);
    EXPECT_EQ(before.bottom - before.top, 500);
    EXPECT_EQ(before.left, (work.right - work.left - 700) / 2);
    EXPECT_EQ(before.top, (work.bottom - work.top - 500) / 2);
    if (setting == 1) {
      Notepad notepad;
      ASSERT_TRUE(notepad.Start());
      ASSERT_TRUE(notepad.Activate());
      EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame; }));
      notepad.Close();
    }
    const POINT from = {before.left + 100, before.top + 60};
    EXPECT_EQ(SendMessageW(frame, WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y)), c.movable ? HTCAPTION : HTNOWHERE);
    // Dragged where the foreground timer does not run (Wine's move loop
    // does not outlast the window being brought to the top).
    if (c.onTop == 0) {
      MoveCursor(from);
      MouseButtons(MOUSEEVENTF_LEFTDOWN);
      MoveCursor({from.x + 30, from.y + 20});
      MouseButtons(MOUSEEVENTF_LEFTUP);
    }
    if (c.onTop == 0 && c.movable == 1) {
      EXPECT_TRUE(WaitFor([&] {
        RECT now;
        GetWindowRect(frame, &now);
        return now.left == before.left + 30 && now.top == before.top + 20;
      }));
    }
    // The close button ends it.
    ASSERT_TRUE(ClickDlgItem(run->View(), 5));
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
    if (c.movable == 0) {
      RECT after;
      GetWindowRect(frame, &after);
      EXPECT_TRUE(!IsWindow(frame) || (after.left == before.left && after.top == before.top));
    }
  }
}

// Alt+F4 and WM_CLOSE end the wizard; the removal of another device does
// not; unplugging its keyboard does.
TEST_F(RfPairWizard, TheWizardEndsAsAUserOrTheKeyboardEndsIt) {
  {
    const ULONG start = w().LastSequence();
    auto run = StartForKeyboard();
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    ASSERT_TRUE(w().WaitHolding(w().keyboard, QD_EVENT_KEYBOARD_STATUS, start, {0, 0x20000}));
    const QD_DUID other =
        w().debug.Plug(SimDevice{QD_DEVICETYPE_MOUSE, 0x01000E05, 0, 0, QD_USB, {}, {}, "Sim_Mouse", "mouse", "M1"});
    ASSERT_NE(other, QD_INVALID_DUID_VALUE);
    ASSERT_EQ(w().debug.Remove(other), QD_SUCCESS);
    // A request after the other removal still moves the wizard on.
    ASSERT_EQ(w().KeyboardStatus(kSecureRequest, 1), QD_SUCCESS);
    ASSERT_TRUE(run->WaitForPage(Page::CloseLock));
    EXPECT_TRUE(run->Running());
    ASSERT_EQ(w().debug.Remove(w().keyboard), QD_SUCCESS);
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
    // The keyboard back for what follows.
    SimDevice kbd{QD_DEVICETYPE_KEYBOARD, kKeyboardModel, 0, 0, QD_USB,
                  {QD_GET_BATTERY_STATUS, QD_GET_KBD_SECURED_STATE}, {QD_EVENT_KEYBOARD_KEY, QD_EVENT_KEYBOARD_STATUS},
                  "Sim_Cordless_Keyboard", "keyboard", "K1", "\\BAT#0x1\\SECL#1"};
    kbd.parent = w().receiver;
    w().keyboard = w().debug.Plug(kbd);
    ASSERT_NE(w().keyboard, QD_INVALID_DUID_VALUE);
    w().Answer(QD_SUCCESS, 5, 0, 0);
  }
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    auto run = StartForKeyboard();
    ASSERT_NE(run->WaitForWindow(), nullptr);
    ASSERT_TRUE(run->WaitForPage(Page::Wait));
    if (way == 0) {
      ASSERT_TRUE(ClickControl(run->PageWindow()));
      PressChord({VK_MENU, VK_F4});
    } else {
      PostMessageW(run->Frame(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(run->WaitExit(), std::optional<DWORD>(0));
  }
}

}  // namespace
