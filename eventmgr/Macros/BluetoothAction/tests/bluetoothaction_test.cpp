// BluetoothAction.dll loaded by name into the test host: the system-change
// trigger's events from its monitor window (the start report through the
// test plug-in's "VolumeMonitor", the endpoint path through the action
// library's callback over the fake endpoints, the mixer path in a copy of
// this program pinned to Windows XP over a recording mixer table), and the
// display handlers' notifications.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "FakeServer.h"
#include "HandlerVolumeMonitor.h"
#include "HubTestPlugin.h"
#include "MixerCalls.h"
#include "ProcAddress.h"
#include "TestEndpoint.h"
#include "TestSupport.h"

using namespace zephtest;
using zephhost::FakeDevice;
using zephhost::FakeDisplayDevice;
using zephhost::FakeEventMgr;
using zephhost::FakeTrigger;
using zephhost::MacroRelease;

namespace {

constexpr UINT kMuteChange = 0x3D1;
constexpr wchar_t kChildVariable[] = L"BLUETOOTHACTION_XP_CHILD";

// With no buffer the call answers the size needed, terminator included, so the value "1" gives 2
// and an unset variable gives 0.
bool IsXpChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0; }

// The monitor windows of this process, in z-order.
std::vector<HWND> MonitorWindows() {
  std::vector<HWND> found;
  // Each call continues behind the window found last, so the loop walks all top-level windows of
  // the class.
  for (HWND w = FindWindowExW(nullptr, nullptr, L"ORN_SYSMONITOR", nullptr); w;
       w = FindWindowExW(nullptr, w, L"ORN_SYSMONITOR", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // Windows of the same class in other processes would spoil the count in Window().
    if (pid == GetCurrentProcessId()) found.push_back(w);
  }
  return found;
}

// Loads the plug-in under test and a helper plug-in into a fake host that journals what the
// triggers report. Tests build triggers with Make, send messages to the window that Window finds
// and compare Journal with the expected lines.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"BluetoothAction"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
    setMuted_ = BindExport<HubTestSetMutedFn>(plugin, "HubTest_SetMuted");
    log_ = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
    // Both are reset so that no state or call from an earlier test in this process shows up in
    // this one.
    setMuted_(0);
    log_->clear();
    device_.host = &host_;
  }

  // A trigger made by name with its context and parameter, started as the
  // event manager starts it.
  orn::ITrigger* Make(const wchar_t* monitored, bool start = true) {
    orn::IMacro* macro = host_.CreateMacro(L"SystemChanges");
    made_.emplace_back(macro);
    auto* trigger = dynamic_cast<orn::ITrigger*>(macro);
    if (!trigger) return nullptr;
    trigger->SetContext(&host_, &device_);
    trigger->SetParam(L"ChangeMonitored", monitored);
    // The parameter must be stored before OnParamsLoaded reads it, and OnInitComplete comes last
    // because it reports to the host given by SetContext.
    trigger->OnParamsLoaded();
    if (start) trigger->OnInitComplete();
    return trigger;
  }
  std::vector<std::wstring> Journal() const { return host_.journal; }
  HWND Window() const {
    const std::vector<HWND> windows = MonitorWindows();
    // Null for no window and also for more than one, so a test that gets a window knows it is the
    // only one.
    return windows.size() == 1 ? windows[0] : nullptr;
  }

  FakeEventMgr host_{TestDir()};
  FakeDisplayDevice device_{0x4711, 0x4000B14};
  HubTestSetMutedFn setMuted_ = nullptr;
  std::vector<std::wstring>* log_ = nullptr;
  // Members are destroyed in reverse order, so the triggers held here go while the host and device
  // they point to still exist.
  std::vector<std::unique_ptr<orn::IMacro, MacroRelease>> made_;
};

using SystemChangeTest = PluginTest;

TEST_F(SystemChangeTest, ClassTableAndClassTexts) {
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> cases = {
      {L"systemchanges", L"Class=\"SystemChanges\"  "}, {L"CLEARSCREEN", L"Class=\"ClearScreen\"  "},
      {L"UpdateDateTime", L"Class=\"UpdateDateTime\"  "}, {L"muteicon", L"Class=\"MuteIcon\"  "},
      {L"DisReset", L"Class=\"DisReset\"  "}};
  for (const auto& [name, text] : cases) {
    // Asked of the library itself and not of the host, so the helper plug-in cannot answer for a
    // missing class.
    std::unique_ptr<orn::IMacro, MacroRelease> macro(host_.Libraries()[0].createMacro(name));
    ASSERT_NE(macro, nullptr) << Narrow(name);
    CStdStr<wchar_t> out;
    macro->GetClassString(out);
    EXPECT_EQ(std::wstring(out), text);
  }
  EXPECT_EQ(host_.Libraries()[0].createMacro(L"VolumeMonitor"), nullptr);
  // The empty name must not be taken for a class, although the table's end row carries it, with no
  // factory.
  EXPECT_EQ(host_.Libraries()[0].createMacro(L""), nullptr);
  EXPECT_EQ(host_.Libraries()[0].createMacro(nullptr), nullptr);
}

TEST_F(SystemChangeTest, SupportsExactlyOneChangeNameAtATime) {
  orn::ITrigger* trigger = Make(L"");
  ASSERT_NE(trigger, nullptr);
  for (const wchar_t* name : {L"DateTime", L"WinIni", L"SystemColors", L"SystemParameters", L"VolumeMute"})
    EXPECT_TRUE(trigger->SupportsEvents(name)) << Narrow(name);
  for (const wchar_t* name : {L"DateTime,WinIni", L"datetime", L"", L"SoftTrigger"})
    EXPECT_FALSE(trigger->SupportsEvents(name)) << Narrow(name);
  EXPECT_FALSE(trigger->SupportsEvents(nullptr));
}

TEST_F(SystemChangeTest, EachTriggerHasItsMonitorWindowUntilReleased) {
  ASSERT_TRUE(MonitorWindows().empty());
  Make(L"DateTime");
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  wchar_t title[16] = L"x";
  GetWindowTextW(window, title, 16);
  EXPECT_STREQ(title, L"");
  EXPECT_FALSE(IsWindowVisible(window));
  made_.clear();
  EXPECT_FALSE(IsWindow(window));
}

// Each case gets the same messages in the same order, so the expected list also checks the order
// of events. "datetime" has the wrong letter case and sets no flag, while "xxDateTimexx" is
// accepted because it contains the name.
TEST_F(SystemChangeTest, OnlyWatchedChangesReachTheHost) {
  struct Case {
    const wchar_t* monitored;
    std::vector<std::wstring> expected;  // after time, settings (twice), colours
  };
  const std::vector<Case> cases = {
      {L"", {}},
      {L"DateTime,VolumeMute", {L"DateTime  down"}},
      {L"datetime", {}},
      {L"WinIni SystemColors SystemParameters", {L"WinIni  down", L"WinIni  down", L"SystemColors  down"}},
      {L"xxDateTimexx", {L"DateTime  down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.monitored));
    made_.clear();
    Make(c.monitored);
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    host_.journal.clear();
    SendMessageW(window, WM_TIMECHANGE, 0, 0);
    SendMessageW(window, WM_WININICHANGE, 0, 0);
    // WM_SETTINGCHANGE is the newer name of WM_WININICHANGE, the same number 0x1A, hence two
    // WinIni lines; its wParam and lParam make no difference to the trigger.
    SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, reinterpret_cast<LPARAM>(L"Policy"));
    SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(Journal(), c.expected);
  }
}

TEST_F(SystemChangeTest, TheEventTestIgnoresCaseWhereTheParameterTestDoesNot) {
  orn::ITrigger* exact = Make(L"DateTime");
  host_.journal.clear();
  // Fire compares without case and hands on the caller's spelling, which is why the journal shows
  // small letters. The WinIni call after it is not watched and leaves no line.
  exact->Fire(L"datetime", nullptr, true);
  exact->Fire(L"WinIni", nullptr, true);
  EXPECT_EQ(Journal(), std::vector<std::wstring>{L"datetime  down"});
  EXPECT_EQ(host_.events[host_.events.size() - 1].trigger, exact);
}

// OnInitComplete asks the monitor the host makes and reports muted as a press, not muted as a
// release. Without a monitor the state counts as not muted, so the third case expects "up"
// although the helper is set to 1.
TEST_F(SystemChangeTest, StartReportFollowsTheVolumeMonitorWhateverIsWatched) {
  struct Case {
    int muted;
    bool monitor;  // the host can make "VolumeMonitor"
    const wchar_t* expected;
  };
  for (const Case& c : {Case{1, true, L"VolumeMute On down"}, Case{0, true, L"VolumeMute On up"},
                        Case{1, false, L"VolumeMute On up"}}) {
    SCOPED_TRACE(std::to_string(c.muted) + (c.monitor ? " with a monitor" : " without"));
    made_.clear();
    host_.journal.clear();
    log_->clear();
    setMuted_(c.muted);
    if (!c.monitor) host_.standIns[L"VolumeMonitor"] = L"NoSuchClass";
    Make(L"");
    EXPECT_EQ(Journal(), std::vector<std::wstring>{c.expected});
    if (c.monitor) {
      const std::vector<std::wstring> asked(log_->begin(), log_->end());
      EXPECT_NE(std::find_if(asked.begin(), asked.end(),
                             [](const std::wstring& line) { return line.find(L"IsMuted") != std::wstring::npos; }),
                asked.end());
      EXPECT_NE(std::find_if(asked.begin(), asked.end(),
                             [](const std::wstring& line) { return line.find(L"Release") != std::wstring::npos; }),
                asked.end())
          << "the monitor is given back";
    }
    host_.standIns.clear();
  }
}

TEST_F(SystemChangeTest, EndpointPostsFireOnlyANewMuteState) {
  // The start state, muted, is the window's: a first 1 is no change.
  setMuted_(1);
  Make(L"VolumeMute");
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  host_.journal.clear();
  // From a stored 1, the first two messages are no change, 0 fires Off, the second 0 nothing and
  // the last 1 fires On: two events for five messages.
  for (WPARAM state : {1, 1, 0, 0, 1}) SendMessageW(window, kMuteChange, state, 0);
  EXPECT_EQ(Journal(), (std::vector<std::wstring>{L"VolumeMute Off down", L"VolumeMute On down"}));
  EXPECT_EQ(SendMessageW(window, kMuteChange, 0, 0), 0);
}

// The action library's endpoint callback, over the fake endpoints, posts
// to the trigger's window while a volume monitor of the library is open.
TEST(SystemChangeEndpointTest, TheActionLibrarysCallbackReachesTheTrigger) {
  // The endpoint objects need COM on this thread. The inner block makes everything built on it go
  // before CoUninitialize.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    FakeServerLog log;
    // Declared ahead of the host and the macros, so the fake endpoints outlast them.
    FakeServer server(AudioEndpointsSpec(L"Fake Speakers"), log);
    TestEndpoint endpoint;
    ASSERT_TRUE(endpoint.Ready());
    endpoint.SetMute(false);
    FakeEventMgr host{TestDir()};
    ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host.LoadMacroDll(L"BluetoothAction"));
    FakeDisplayDevice device{0x4711};
    std::unique_ptr<orn::IMacro, MacroRelease> made(host.CreateMacro(L"SystemChanges"));
    auto* trigger = dynamic_cast<orn::ITrigger*>(made.get());
    ASSERT_NE(trigger, nullptr);
    trigger->SetContext(&host, &device);
    trigger->SetParam(L"ChangeMonitored", L"VolumeMute");
    trigger->OnParamsLoaded();
    trigger->OnInitComplete();
    // The journal holds exactly one line here, so the counts 2 and 3 below stand for the two
    // changes that follow.
    ASSERT_EQ(host.journal, std::vector<std::wstring>{L"VolumeMute On up"});
    // A monitor that stays open keeps the callback registered.
    std::unique_ptr<orn::IMacro, MacroRelease> monitor(host.CreateMacro(L"VolumeMonitor"));
    auto* volume = dynamic_cast<orn::IHandlerVolumeMonitor*>(monitor.get());
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->IsMuted(), 0);
    endpoint.SetMute(true);
    // The callback posts to the window and does not send, so messages must be pumped until the
    // second journal line is there.
    ASSERT_TRUE(PumpUntil([&] { return host.journal.size() == 2; }));
    endpoint.SetMute(false);
    ASSERT_TRUE(PumpUntil([&] { return host.journal.size() == 3; }));
    // Each later change fires as a press, so Off also shows "down"; only the start report uses
    // "up".
    EXPECT_EQ(host.journal,
              (std::vector<std::wstring>{L"VolumeMute On up", L"VolumeMute On down", L"VolumeMute Off down"}));
  }
  CoUninitialize();
}

// Without its customisation file, or with one that is no XML, the plug-in
// refuses to start and the host unloads it.
TEST(PluginFileTest, WithoutAReadableCustomisationThePlugInIsUnloaded) {
  // The null case has no file at all; the other leaves its elements unclosed, so it cannot be
  // parsed.
  for (const char* xml : {static_cast<const char*>(nullptr), "<Customization><String Id=\"x\">"}) {
    SCOPED_TRACE(xml ? "malformed" : "missing");
    TempDir folder;
    ASSERT_TRUE(CreateDirectoryW((folder.Path() + L"Macros").c_str(), nullptr));
    const std::wstring copy = folder.Path() + L"Macros\\BluetoothAction.dll";
    // Initialize looks for the customisation beside the library, so the library itself has to be
    // copied.
    ASSERT_TRUE(CopyFileW((TestDir() + L"Macros\\BluetoothAction.dll").c_str(), copy.c_str(), FALSE));
    if (xml) {
      ASSERT_TRUE(WriteFileBytes(folder.Path() + L"Macros\\BluetoothAction.xml", xml));
    }
    {
      FakeEventMgr host{folder.Path()};
      EXPECT_FALSE(host.LoadMacroDll(L"BluetoothAction"));
      EXPECT_TRUE(host.Libraries().empty());
    }
    // Asked by full path, so that a module of the same name from the test folder cannot be
    // mistaken for the copy.
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr);
  }
}

// ---------------------------------------------------------------------------
// The display handlers.

class DisplayHandlerTest : public PluginTest {
 protected:
  // Go of a new handler of the class with the trigger; the notifications
  // it sent as "<number> <text>".
  std::vector<std::wstring> Sent(const wchar_t* className, const wchar_t* argument, orn::ITrigger* trigger) {
    std::unique_ptr<orn::IMacro, MacroRelease> macro(host_.CreateMacro(className));
    auto* handler = dynamic_cast<orn::IHandler*>(macro.get());
    if (!handler) return {L"no handler"};
    host_.notifications.received.clear();
    // The handler gets no device of its own, because Go takes the device from the trigger.
    handler->SetContext(&host_, nullptr);
    EXPECT_EQ(handler->Go(argument, trigger), 1);
    // Stop must send nothing; anything it did send would show in the list returned.
    EXPECT_EQ(handler->Stop(argument, trigger, 0), 1);
    std::vector<std::wstring> sent;
    for (const auto& r : host_.notifications.received) sent.push_back(std::to_wstring(r.kind) + L" " + r.text);
    return sent;
  }
};

// Each case runs with four triggers: one on a display, one on a keyboard, one without a device and
// none at all. Only the first may send; the other three end at the device check in Go.
TEST_F(DisplayHandlerTest, EachClassOnADisplayDeviceAndNoneElsewhere) {
  FakeTrigger onDisplay(&device_);
  FakeDevice keyboard(0x4712, orn::kKeyboardDevice);
  // The keyboard has a host too, so its silence comes from the missing display interface and not
  // from a missing event manager.
  keyboard.host = &host_;
  FakeTrigger onKeyboard(&keyboard);
  FakeTrigger nowhere(nullptr);
  struct Case {
    const wchar_t* className;
    const wchar_t* argument;
    const wchar_t* expected;  // null: nothing
  };
  // The trailing space in "4 " is the separator before an empty text. MuteIcon compares the whole
  // argument without case, so "ON" gives TRUE while "Onward" gives FALSE, and a null argument
  // sends nothing.
  const std::vector<Case> cases = {
      {L"ClearScreen", nullptr, L"4 "},    {L"DisReset", L"x", L"5 "},         {L"UpdateDateTime", nullptr, L"7 "},
      {L"MuteIcon", L"on", L"6 TRUE"},     {L"MuteIcon", L"ON", L"6 TRUE"},    {L"MuteIcon", L"On", L"6 TRUE"},
      {L"MuteIcon", L"Off", L"6 FALSE"},   {L"MuteIcon", L"", L"6 FALSE"},     {L"MuteIcon", L"Onward", L"6 FALSE"},
      {L"MuteIcon", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.className) + " " + (c.argument ? Narrow(c.argument) : "(null)"));
    EXPECT_EQ(Sent(c.className, c.argument, &onDisplay),
              c.expected ? std::vector<std::wstring>{c.expected} : std::vector<std::wstring>{});
    EXPECT_TRUE(Sent(c.className, c.argument, &onKeyboard).empty());
    EXPECT_TRUE(Sent(c.className, c.argument, &nowhere).empty());
    EXPECT_TRUE(Sent(c.className, c.argument, nullptr).empty());
  }
}

// The notification is reference counted. The sender holds one reference while it delivers; once Go
// has returned, only a subscriber's own may be left.
TEST_F(DisplayHandlerTest, TheSendersReferenceGoesWhenGoReturns) {
  FakeTrigger onDisplay(&device_);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "a subscriber keeps it" : "nobody keeps it");
    host_.notifications.keep = keep;
    EXPECT_EQ(Sent(L"UpdateDateTime", nullptr, &onDisplay), std::vector<std::wstring>{L"7 "});
    ASSERT_EQ(host_.notifications.received.size(), 1u);
    EXPECT_EQ(host_.notifications.received[0].count, 1) << "the handler's own reference while it notifies";
    ASSERT_EQ(host_.notifications.Kept().size(), keep ? 1u : 0u);
    if (keep) {
      EXPECT_EQ(host_.notifications.Kept()[0]->count, 1) << "only the subscriber's is left";
      EXPECT_EQ(host_.notifications.Kept()[0]->notification->m_kind, 7);
      host_.notifications.ReleaseKept();
    }
  }
}

// ---------------------------------------------------------------------------
// The mixer path, in a copy of this program that runs as Windows XP.

struct MixerFake {
  std::vector<std::wstring> calls;
  // Each switch makes one step of the chain fail when it is false, so a test can stop the reader
  // at a chosen point.
  bool waveOpens = true;
  bool mixerOpensThroughWave = true;
  bool speakers = true, muteControl = true;
  DWORD mute = 0;
};
// Global because the call table takes plain function pointers, which can carry no object.
MixerFake g_fake;

// Hexadecimal in small letters without a prefix, so WAVE_MAPPER, a 32-bit value here, reads
// "ffffffff".
std::wstring Hex(ULONG_PTR value) {
  wchar_t text[32];
  swprintf(text, 32, L"%llx", static_cast<unsigned long long>(value));
  return text;
}
void Record(const std::wstring& line) { g_fake.calls.push_back(line); }

MMRESULT WINAPI FakeWaveOpen(HWAVEOUT* wave, UINT id, const WAVEFORMATEX* f, DWORD_PTR callback, DWORD_PTR,
                             DWORD flags) {
  Record(L"waveOutOpen " + Hex(id) + L" tag=" + std::to_wstring(f->wFormatTag) + L" ch=" +
         std::to_wstring(f->nChannels) + L" rate=" + std::to_wstring(f->nSamplesPerSec) + L" bits=" +
         std::to_wstring(f->wBitsPerSample) + L" align=" + std::to_wstring(f->nBlockAlign) + L" bytes=" +
         std::to_wstring(f->nAvgBytesPerSec) + L" cb=" + Hex(callback) + L" flags=" + Hex(flags));
  // The attempt is recorded before it fails, so a refused open still counts in the call list.
  if (!g_fake.waveOpens) return MMSYSERR_NODRIVER;
  *wave = reinterpret_cast<HWAVEOUT>(0x55);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeWaveClose(HWAVEOUT wave) {
  Record(L"waveOutClose " + Hex(reinterpret_cast<ULONG_PTR>(wave)));
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeOpen(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  Record(L"mixerOpen " + Hex(id) + L" cb=" + (callback ? std::wstring(L"window") : L"0") + L" flags=" + Hex(flags));
  // MIXER_OBJECTF_MIXER is 0, so the fallback open by number shares no bit with this flag and
  // succeeds.
  if ((flags & MIXER_OBJECTF_HWAVEOUT) && !g_fake.mixerOpensThroughWave) return MMSYSERR_INVALHANDLE;
  *mixer = reinterpret_cast<HMIXER>(0x77);
  // A wrong window adds an extra line, which breaks the comparison with the expected calls.
  if (callback && reinterpret_cast<HWND>(callback) != FindWindowW(L"ORN_SYSMONITOR", nullptr))
    Record(L"not the monitor window");
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) {
  Record(L"lineInfo " + Hex(reinterpret_cast<ULONG_PTR>(mixer)) + L" type=" + Hex(line->dwComponentType) +
         L" size=" + std::to_wstring(line->cbStruct) + L" flags=" + Hex(flags));
  if (!g_fake.speakers) return MIXERR_INVALLINE;
  // This identifier and the control's 31 are the fake's own, so finding them in later lines proves
  // that the reader passes on what it was given.
  line->dwLineID = 9;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeLineControls(HMIXEROBJ, MIXERLINECONTROLSW* controls, DWORD flags) {
  Record(L"lineControls line=" + std::to_wstring(controls->dwLineID) + L" type=" + Hex(controls->dwControlType) +
         L" n=" + std::to_wstring(controls->cControls) + L" size=" + std::to_wstring(controls->pamxctrl->cbStruct) +
         L" flags=" + Hex(flags));
  if (!g_fake.muteControl) return MIXERR_INVALCONTROL;
  controls->pamxctrl->dwControlID = 31;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeDetails(HMIXEROBJ, MIXERCONTROLDETAILS* details, DWORD flags) {
  Record(L"details control=" + std::to_wstring(details->dwControlID) + L" ch=" + std::to_wstring(details->cChannels) +
         L" size=" + std::to_wstring(details->cbDetails) + L" flags=" + Hex(flags));
  *static_cast<DWORD*>(details->paDetails) = g_fake.mute;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeClose(HMIXER mixer) {
  Record(L"mixerClose " + Hex(reinterpret_cast<ULONG_PTR>(mixer)));
  return MMSYSERR_NOERROR;
}

// Apart from the first test, which runs in the parent alone, a test here only starts a child under
// its own name; the child, where IsXpChild is true, does the checking against the fake mixer
// calls.
class MixerPathTest : public PluginTest {
 protected:
  void SetUp() override {
    g_fake = MixerFake{};
    orn::MixerCalls calls;
    calls.open = FakeOpen;
    calls.getLineInfo = FakeLineInfo;
    calls.getLineControls = FakeLineControls;
    calls.getControlDetails = FakeDetails;
    calls.close = FakeClose;
    calls.waveOutOpen = FakeWaveOpen;
    calls.waveOutClose = FakeWaveClose;
    // The table must be in place before a trigger is made, because in the child the trigger's
    // constructor already opens and reads the mixer.
    orn::SetMixerCalls(calls);
    PluginTest::SetUp();
  }
  void TearDown() override {
    // The triggers go first, so their mixers are closed through the fakes before the table is
    // reset.
    made_.clear();
    orn::SetMixerCalls({});
  }
  // Runs the named case in a copy of this program pinned to Windows XP.
  void RunAsXp(const char* name) {
    // Wine takes the Windows version for a program of this name from this key, so the value must
    // be set before the child starts.
    RegValueGuard pin(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\bluetoothaction_test.exe", L"Version");
    ASSERT_TRUE(pin.SetString(L"winxp"));
    TempDir folder;
    const std::wstring report = folder.Path() + L"xp.xml";
    const std::wstring program = TestDir() + L"bluetoothaction_test.exe";
    ChildProcess child;
    // The filter picks one test, and the variable keeps the child from starting a child of its
    // own.
    ASSERT_TRUE(child.Start(program, L"\"" + program + L"\" --gtest_filter=MixerPathTest." + Widen(name) +
                                         L" --gtest_output=xml:" + report,
                            {std::wstring(kChildVariable) + L"=1"}));
    const std::optional<DWORD> code = child.Wait(kLongWaitMs);
    std::ifstream file(report.c_str());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, std::optional<DWORD>(0)) << text;
    // A filter that matches no test also ends with exit code 0, so the count has to show that one
    // ran.
    EXPECT_NE(text.find("tests=\"1\""), std::string::npos) << text;
  }
  // The calls of one complete, successful reading. 55 is the fake wave handle, 77 the fake mixer
  // and type=4 the speakers line; the wave output is closed before the line is asked for. Only the
  // mixer open differs with a window, in its callback and flags.
  static std::vector<std::wstring> OpenSequence(bool window) {
    const std::wstring cb = window ? L"window" : L"0";
    return {L"waveOutOpen ffffffff tag=1 ch=1 rate=22050 bits=16 align=2 bytes=44100 cb=0 flags=0",
            L"mixerOpen 55 cb=" + cb + L" flags=" + Hex(MIXER_OBJECTF_HWAVEOUT | (window ? CALLBACK_WINDOW : 0)),
            L"waveOutClose 55",
            L"lineInfo 77 type=4 size=" + std::to_wstring(sizeof(MIXERLINEW)) + L" flags=" +
                Hex(MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
            L"lineControls line=9 type=" + Hex(MIXERCONTROL_CONTROLTYPE_MUTE) + L" n=1 size=" +
                std::to_wstring(sizeof(MIXERCONTROLW)) + L" flags=" +
                Hex(MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
            L"details control=31 ch=1 size=4 flags=" + Hex(MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE)};
  }
};

TEST_F(MixerPathTest, OnLaterWindowsNoMixerIsOpened) {
  if (IsXpChild()) GTEST_SKIP();
  setMuted_(1);
  Make(L"VolumeMute");
  EXPECT_TRUE(g_fake.calls.empty()) << Narrow(g_fake.calls.front());
  EXPECT_EQ(Journal(), std::vector<std::wstring>{L"VolumeMute On down"});
}

TEST_F(MixerPathTest, TheWaveMappersMixerIsReadAndOnlyAMuteChangeFires) {
  if (!IsXpChild()) return RunAsXp("TheWaveMappersMixerIsReadAndOnlyAMuteChangeFires");
  setMuted_(1);  // not asked on this system
  Make(L"VolumeMute");
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  // Two readings follow each other: the window's own when the trigger is made, with notifications,
  // then OnInitComplete's through a second reader, without them. Only the second closes at once;
  // the window keeps its mixer open for later messages.
  std::vector<std::wstring> expected = OpenSequence(true);
  for (const std::wstring& line : OpenSequence(false)) expected.push_back(line);
  expected.push_back(L"mixerClose 77");
  EXPECT_EQ(g_fake.calls, expected);
  EXPECT_EQ(Journal(), std::vector<std::wstring>{L"VolumeMute On up"});
  EXPECT_TRUE(log_->empty()) << "no volume monitor on this system";

  // A volume change leaves the switch alone: read, nothing fires.
  g_fake.calls.clear();
  host_.journal.clear();
  SendMessageW(window, kMuteChange, 0, 0);
  // The one call is the details query, since line and control are looked up only on opening.
  EXPECT_EQ(g_fake.calls.size(), 1u);
  EXPECT_TRUE(Journal().empty());
  g_fake.mute = 1;
  SendMessageW(window, kMuteChange, 0, 0);
  // Here wParam is ignored and the state comes from the mixer: with the fake at 1 two messages
  // fire once, and with it back at 0 a wParam of 1 still yields Off.
  SendMessageW(window, kMuteChange, 1, 0);
  g_fake.mute = 0;
  SendMessageW(window, kMuteChange, 1, 0);
  EXPECT_EQ(Journal(), (std::vector<std::wstring>{L"VolumeMute On down", L"VolumeMute Off down"}));
  g_fake.calls.clear();
  made_.clear();
  EXPECT_EQ(g_fake.calls, std::vector<std::wstring>{L"mixerClose 77"});
}

TEST_F(MixerPathTest, WithoutTheWaveMapperMixerZeroServes) {
  if (!IsXpChild()) return RunAsXp("WithoutTheWaveMapperMixerZeroServes");
  for (const bool waveOpens : {false, true}) {
    SCOPED_TRACE(waveOpens ? "its mixer refuses" : "no wave output");
    g_fake = MixerFake{};
    g_fake.waveOpens = waveOpens;
    g_fake.mixerOpensThroughWave = false;
    g_fake.mute = 1;
    host_.journal.clear();
    // Not started, so the calls and the journal hold only what creating the trigger does.
    Make(L"VolumeMute", false);
    ASSERT_GE(g_fake.calls.size(), 2u);
    // With a wave output the calls are waveOutOpen, the refused mixerOpen, waveOutClose and then
    // mixerOpen 0 at index 3; without one, mixerOpen 0 follows waveOutOpen at index 1.
    const size_t zero = waveOpens ? 3 : 1;
    ASSERT_GT(g_fake.calls.size(), zero);
    EXPECT_EQ(g_fake.calls[zero], L"mixerOpen 0 cb=window flags=" + Hex(CALLBACK_WINDOW));
    EXPECT_TRUE(Journal().empty());
    // The state read at creation is the window's: a first muted reading
    // is no change.
    SendMessageW(MonitorWindows().back(), kMuteChange, 0, 0);
    EXPECT_TRUE(Journal().empty());
    made_.clear();
  }
}

// A mixer without a speakers line, or whose line has no mute switch: not
// muted, whatever another control (the identifier 0) holds.
TEST_F(MixerPathTest, WithoutTheSpeakersMuteSwitchNothingIsMuted) {
  if (!IsXpChild()) return RunAsXp("WithoutTheSpeakersMuteSwitchNothingIsMuted");
  for (const bool speakers : {false, true}) {
    SCOPED_TRACE(speakers ? "no mute control" : "no speakers line");
    g_fake = MixerFake{};
    g_fake.speakers = speakers;
    g_fake.muteControl = false;
    // The fake would answer muted, so a reader that asked for the details anyway would turn the
    // expected "up" into "down".
    g_fake.mute = 1;
    host_.journal.clear();
    Make(L"VolumeMute");
    EXPECT_EQ(Journal(), std::vector<std::wstring>{L"VolumeMute On up"});
    SendMessageW(MonitorWindows().back(), kMuteChange, 0, 0);
    EXPECT_EQ(Journal(), std::vector<std::wstring>{L"VolumeMute On up"});
    // rfind with position 0 tests whether the line starts with the word; without a control no
    // details query may be made.
    for (const std::wstring& call : g_fake.calls) EXPECT_EQ(call.rfind(L"details", 0), std::wstring::npos);
    made_.clear();
  }
}

}  // namespace
