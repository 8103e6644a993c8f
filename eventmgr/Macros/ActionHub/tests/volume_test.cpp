// The volume keys in-process over the fake audio endpoints (registered in
// the test prefix as the system's enumerator class) and over recording
// mixers in place of the waveform mixer functions: steps, meter, mute,
// notifications to the host and to the child display's event manager, the
// state timer; the by-name operations; the endpoint callback's posts to an
// "ORN_SYSMONITOR" window on a thread of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "FakeServer.h"
#include "TestEndpoint.h"
#include "GlobalOsd.h"
#include "TestSupport.h"
#include "VolumeControl.h"
#include "VolumeMonitor.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

// The on-screen window is looked up with the same string as class and as title, so a window that
// carries just one of the two isn't found.
HWND OsdWindow() { return FindWindowW(orn::kOsdWindowClass, orn::kOsdWindowClass); }
// True needs a window that exists and is visible at this moment; a missing window and a hidden one
// both give false.
bool Shown() {
  HWND window = OsdWindow();
  return window && IsWindowVisible(window);
}

// The values the product wrote, as the fake logged them ("SetMute 1" or
// "SetMasterVolumeLevelScalar 62047").
std::vector<std::string> Writes(const FakeServerLog& log) {
  // Keeps the log's order and cuts whatever precedes the call's name from the line. The trailing
  // space in the two patterns demands that a value follows the name, so what is stored always
  // reads "call value" and compares as a plain string.
  std::vector<std::string> writes;
  for (const auto& line : log.Lines())
    for (const char* call : {"SetMasterVolumeLevelScalar ", "SetMute "})
      if (const size_t at = line.find(call); at != std::string::npos) writes.push_back(line.substr(at));
  return writes;
}

using zephhost::MacroRelease;

// The host, a keyboard with a child display whose event manager is a host
// of its own, and the volume handler made by name.
class VolumeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // An on-screen window left by an earlier test would make Shown() true before the handler has
    // done anything.
    orn::DestroyGlobalOsd();
    texts_ = dir_.Path() + L"texts.xml";
    // The handler's string parameters in the tests are ids from this table: an ActionString of
    // "IDS_TEST_VOLUME" must come out as "Volume" in the message.
    ASSERT_TRUE(WriteFileBytes(texts_, "<T><String Id=\"IDS_TEST_MUTED\">Sound off</String>"
                                       "<String Id=\"IDS_TEST_UNMUTED\">Sound on</String>"
                                       "<String Id=\"IDS_TEST_VOLUME\">Volume</String></T>"));
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile(texts_.c_str(), nullptr));
    keyboard_.host = &host_;
    host_.AddDevice(&keyboard_);
    // The child display reports to displayHost_, not to host_. With two separate lists the tests
    // can tell a notification for the keyboard's host from one for the display.
    keyboard_.childDisplay = &display_;
    display_.host = &displayHost_;
    trigger_.SetContext(&host_, &keyboard_);
    made_.reset(orn::CreateMacroByName(L"VolumeMonitor"));
    // A plain pointer to the object that made_ owns, for the calls IMacro doesn't offer. It
    // dangles once made_ is reset, so a test that resets made_ must not use volume_ afterwards.
    volume_ = dynamic_cast<orn::CHandlerVolumeMonitor*>(made_.get());
    ASSERT_NE(volume_, nullptr);
    // The handler gets a host but no device here. The keyboard reaches it through the trigger
    // passed to Go, Stop and Cancel, whose own context is set above.
    volume_->SetContext(&host_, nullptr);
  }
  void TearDown() override {
    // The handler goes first, while the window, the host and the devices it may still refer to
    // exist.
    made_.reset();
    orn::DestroyGlobalOsd();
    orn::GetXMLParser()->SetCustomizationFile(L"", nullptr);
  }

  // Reduces the notifications to their kinds in order of arrival, so that one comparison checks
  // number, order and kind together.
  std::vector<LONG> Kinds(const FakeEventMgr& host) const {
    std::vector<LONG> kinds;
    for (const auto& received : host.notifications.received) kinds.push_back(received.kind);
    return kinds;
  }

  TempDir dir_;
  std::wstring texts_;
  FakeEventMgr host_{TestDir()};
  FakeEventMgr displayHost_{TestDir()};
  zephhost::FakeKeyboardDevice keyboard_{0x77};
  zephhost::FakeDisplayDevice display_{0x78};
  zephhost::FakeTrigger trigger_{&keyboard_};
  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::CHandlerVolumeMonitor* volume_ = nullptr;
};

// The fake endpoints as the system's enumerator.
class EndpointVolumeTest : public VolumeFixture {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The fake has to be registered before TestEndpoint is made, because that object goes through
    // the enumerator COM creates. If COM resolves to another one, the assertion returns before the
    // base SetUp, so no handler is made, and googletest skips the test's body but still runs
    // TearDown.
    server_ = std::make_unique<FakeServer>(AudioEndpointsSpec(L"Fake Speakers"), log_);
    endpoint_ = std::make_unique<TestEndpoint>();
    ASSERT_TRUE(endpoint_->Ready()) << "the fake enumerator is not the one COM creates";
    VolumeFixture::SetUp();
  }
  void TearDown() override {
    // Reverse order of SetUp: the handler ends and lets go of its endpoint while the fake server
    // is still there to answer and to log it.
    VolumeFixture::TearDown();
    endpoint_.reset();
    server_.reset();
  }

  // Declared before server_, which is built on it: members are destroyed in reverse order, so the
  // log outlives the server even if TearDown didn't reset it.
  FakeServerLog log_;
  std::unique_ptr<FakeServer> server_;
  std::unique_ptr<TestEndpoint> endpoint_;
};

// One step is 2047, so 60000 goes to 62047 and 64094, and the third step, which would be 66141, is
// capped at 65535. The handler must also send one kind 16 per write and, half a second after the
// release, a single kind 13 with the level in percent.
TEST_F(EndpointVolumeTest, HeldUpStepsToTheTopWithAFullMeterAndTheLevelFollowsTheRelease) {
  volume_->SetParam(L"Action", L"VolumeUp");
  volume_->SetParam(L"ActionString", L"IDS_TEST_VOLUME");
  volume_->SetParam(L"RepeatFirstDelay", L"30");
  volume_->SetParam(L"RepeatDelay", L"30");
  endpoint_->SetVolume(60000);
  ASSERT_EQ(endpoint_->Volume(), 60000u);
  // Drops what the preset logged, so that Writes() holds the handler's calls alone.
  log_.Clear();

  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  // The repetition advances while this thread pumps its messages. More than three writes may have
  // arrived by the time it returns, hence the later comparison of just the first three.
  ASSERT_TRUE(PumpUntil([&] { return Writes(log_).size() >= 3; }));
  volume_->Stop(L"", &trigger_, 0);
  // Taken after Stop has returned, so the measured wait can come out slightly shorter than the
  // timer's. The bound of 450 below leaves room for that and for timer granularity.
  const double released = PreciseMs();
  const auto writes = Writes(log_);
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 3),
            (std::vector<std::string>{"SetMasterVolumeLevelScalar 62047", "SetMasterVolumeLevelScalar 64094",
                                      "SetMasterVolumeLevelScalar 65535"}));
  ASSERT_TRUE(Shown());
  const orn::OsdState meter = orn::GetGlobalOsd()->State();
  EXPECT_EQ(meter.meterValue, 32);
  EXPECT_EQ(meter.meterMaximum, 32);
  EXPECT_EQ(meter.text, L"Volume");
  // Parentheses matter here: this is a vector of writes.size() elements, each 16. With braces it
  // would be a list of two numbers.
  EXPECT_EQ(Kinds(host_), std::vector<LONG>(writes.size(), 16)) << "one kind 16 per change";

  // As there is one kind 16 per write, a list longer than the writes means that the information
  // sent by the state timer has arrived.
  ASSERT_TRUE(PumpUntil([&] { return host_.notifications.received.size() > writes.size(); }));
  EXPECT_GE(PreciseMs() - released, 450.0) << "the level goes out 500 ms after the release";
  const auto& information = host_.notifications.received.back();
  ASSERT_TRUE(information.information);
  EXPECT_EQ(information.kind, 13);
  EXPECT_EQ(information.type, 0);
  EXPECT_EQ(information.value, 100);
  EXPECT_EQ(information.device, 0x77u);
  EXPECT_EQ(information.duration, 2000);
  EXPECT_FALSE(volume_->StateTimerRunning());
  EXPECT_EQ(Writes(log_).size(), writes.size()) << "the repetition ended with the release";
}

// Stop arms the state timer, which fires later on its own. The handler then has to find out that
// the device has left the host and send nothing, so the list keeps just the kind 16 of the step
// itself.
TEST_F(EndpointVolumeTest, ADeviceGoneBeforeTheStateTimerHearsNothing) {
  volume_->SetParam(L"Action", L"VOLUMEDOWN");
  endpoint_->SetVolume(30000);
  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  EXPECT_EQ(volume_->Stop(L"", &trigger_, 0), 1);
  // The device goes between the release and the timer (its trigger with
  // it, in the event manager; the test's stays, so that reaching it shows).
  host_.ForgetDevice(&keyboard_);
  ASSERT_TRUE(volume_->StateTimerRunning());
  ASSERT_TRUE(PumpUntil([&] { return !volume_->StateTimerRunning(); }));
  EXPECT_EQ(Kinds(host_), std::vector<LONG>{16}) << "no information for a device the host no longer has";
}

// A step down from 1500 would end below zero (1500 - 2047), so the level must stop at 0 and not
// wrap around. The lower-case action also shows that the name is matched without regard to case.
TEST_F(EndpointVolumeTest, DownAtTheBottomGivesZeroAndAnEmptyMeter) {
  volume_->SetParam(L"Action", L"volumedown");
  endpoint_->SetVolume(1500);
  log_.Clear();
  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  // Nothing is pumped between Go and Cancel, so the write Go makes at once is the one step of this
  // press.
  volume_->Cancel(&trigger_);
  EXPECT_EQ(Writes(log_), std::vector<std::string>{"SetMasterVolumeLevelScalar 0"});
  ASSERT_TRUE(Shown());
  EXPECT_EQ(orn::GetGlobalOsd()->State().meterValue, 0);
  // The level of 64000 lowered once: ((64000 - 1847) x 32) / 65535 = 30.
  endpoint_->SetVolume(64000);
  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  volume_->Cancel(&trigger_);
  EXPECT_EQ(orn::GetGlobalOsd()->State().meterValue, 30);
  EXPECT_EQ(endpoint_->Volume(), 61953u);
}

// Two presses from a known unmuted state: the first mutes, the second unmutes, each with its own
// text and image. The second row depends on the state the first one leaves, so the rows can't be
// reordered.
TEST_F(EndpointVolumeTest, MuteTogglesTellsTheChildDisplayAndArmsNoTimer) {
  volume_->SetParam(L"Action", L"VOLUMEMUTE");
  volume_->SetParam(L"ActionString", L"IDS_TEST_MUTED");
  volume_->SetParam(L"ActionStringUnmute", L"IDS_TEST_UNMUTED");
  volume_->SetParam(L"ActionImageFile", L"muted.png");
  volume_->SetParam(L"ImageFileUnmute", L"unmuted.png");
  endpoint_->SetMute(false);
  const struct {
    bool muted;
    const char* sent;
    const wchar_t* text;
    const wchar_t* image;
  } steps[] = {{true, "TRUE", L"Sound off", L"muted.png"}, {false, "FALSE", L"Sound on", L"unmuted.png"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.sent);
    // Emptied per press, so that the size of 1 below counts this press alone.
    displayHost_.notifications.received.clear();
    EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
    EXPECT_EQ(volume_->Stop(L"", &trigger_, 0), 1);
    EXPECT_FALSE(volume_->StateTimerRunning());
    EXPECT_EQ(endpoint_->Muted(), step.muted);
    ASSERT_EQ(displayHost_.notifications.received.size(), 1u);
    EXPECT_EQ(displayHost_.notifications.received[0].kind, 6);
    EXPECT_EQ(Narrow(displayHost_.notifications.received[0].text), step.sent);
    ASSERT_TRUE(Shown());
    const orn::OsdState message = orn::GetGlobalOsd()->State();
    EXPECT_EQ(message.text, step.text);
    EXPECT_EQ(message.imageFile, step.image);
  }
  EXPECT_TRUE(host_.notifications.received.empty()) << "no kind 16 for the mute key";
  EXPECT_EQ(volume_->IsMuted(), 0);
}

// The message needs the consent of the handler's ShowOSD, both host options and the device; one
// refusal hides it, and an option that isn't set counts as consent. The volume change itself
// (30000 + 2047 = 32047) and its kind 16 must happen in all cases.
TEST_F(EndpointVolumeTest, MessagesFollowTheSwitchesAndTheDevice) {
  volume_->SetParam(L"Action", L"VOLUMEUP");
  const struct {
    const wchar_t* showOsd;
    std::map<std::wstring, std::wstring> options;
    BOOL deviceAllows;
    bool shown;
  } cases[] = {
      {L"", {}, TRUE, true},
      {L"0", {}, TRUE, false},
      {L"", {{L"ShowVolumeSettings", L"0"}}, TRUE, false},
      {L"", {{L"ShowKeyboardSettings", L"0"}}, TRUE, false},
      {L"", {}, FALSE, false},
      {L"", {{L"ShowVolumeSettings", L"1"}}, TRUE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ShowOSD \"" << Narrow(c.showOsd) << "\" device " << c.deviceAllows);
    // The first case leaves a visible window, which would make the next one, where none is
    // expected, fail.
    orn::DestroyGlobalOsd();
    host_.options = c.options;
    keyboard_.osdAllowed = c.deviceAllows;
    volume_->SetParam(L"ShowOSD", c.showOsd);
    host_.notifications.received.clear();
    endpoint_->SetVolume(30000);
    log_.Clear();
    EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
    volume_->Cancel(&trigger_);
    EXPECT_EQ(Writes(log_), std::vector<std::string>{"SetMasterVolumeLevelScalar 32047"});
    EXPECT_EQ(Kinds(host_), std::vector<LONG>{16});
    EXPECT_EQ(Shown(), c.shown);
  }
  // "ShowVolumeSettings" silences this handler only: the on-screen handler
  // still shows its text.
  host_.options = {{L"ShowVolumeSettings", L"0"}};
  std::unique_ptr<orn::IMacro, MacroRelease> osd(orn::CreateMacroByName(L"OnScreenDisplay"));
  auto* display = dynamic_cast<orn::IHandler*>(osd.get());
  ASSERT_NE(display, nullptr);
  display->SetParam(L"OSDText", L"elsewhere");
  display->Go(L"", &trigger_);
  EXPECT_TRUE(Shown());
}

// An unknown action and a missing trigger are both answered with 0, without a write or a message.
// Cancel must accept a null trigger as well, even though no press has begun.
TEST_F(EndpointVolumeTest, UnknownActionsAndNoCallerDoNothing) {
  endpoint_->SetVolume(30000);
  log_.Clear();
  volume_->SetParam(L"Action", L"Louder");
  EXPECT_EQ(volume_->Go(L"", &trigger_), 0);
  volume_->SetParam(L"Action", L"VOLUMEUP");
  EXPECT_EQ(volume_->Go(L"", nullptr), 0);
  volume_->Cancel(nullptr);
  EXPECT_TRUE(Writes(log_).empty());
  EXPECT_FALSE(Shown());
}

// These queries count in levels of 2047: 20470 is level 10, and level 16 is written as 16 x 2047 =
// 32752. The meter's formula would give 9 for the same 20470 (20470 x 32 / 65535 = 9.99, cut off),
// so the two scales aren't interchangeable.
TEST_F(EndpointVolumeTest, TheEventManagersQueriesAndTheRunWithoutMessage) {
  endpoint_->SetVolume(20470);
  int level = -1;
  EXPECT_EQ(volume_->GetVolume(level), 1);
  EXPECT_EQ(level, 10);
  EXPECT_EQ(volume_->SetVolume(16), 1);
  EXPECT_EQ(endpoint_->Volume(), 32752u);
  endpoint_->SetMute(true);
  EXPECT_EQ(volume_->IsMuted(), 1);
  endpoint_->SetMute(false);
  EXPECT_EQ(volume_->IsMuted(), 0);

  // The action is set directly here, not through SetParam, and Run takes the place of Go. The
  // volume still moves by one step.
  volume_->SetAction(L"VOLUMEDOWN");
  EXPECT_EQ(volume_->Run(L"", &trigger_, 0), 1);
  volume_->Cancel(&trigger_);
  EXPECT_EQ(endpoint_->Volume(), 32752u - 2047u);
  EXPECT_FALSE(Shown()) << "the run asked for no message";
}

// The name may be a part of the device's name in any case: "fake speak" matches "Fake Speakers". A
// name that doesn't match must leave the default device as it is.
TEST_F(EndpointVolumeTest, ByNameOnlyTheDefaultDeviceChanges) {
  endpoint_->SetVolume(64000);
  endpoint_->SetMute(false);
  log_.Clear();
  // The return value is the new level: 64000 + 2047 = 66047, capped at 65535.
  EXPECT_EQ(volume_->StepDeviceVolumeUp(L"fake speak"), 65535u);
  EXPECT_EQ(volume_->StepDeviceVolumeUp(L"Headset"), 0u);
  endpoint_->SetVolume(1000);
  EXPECT_EQ(volume_->StepDeviceVolumeDown(L"FAKE"), 0u);
  EXPECT_EQ(endpoint_->Volume(), 0u);
  endpoint_->SetVolume(5000);
  // The result 0 is ambiguous, since a step down to the bottom and an unmatched name both return
  // it. The start at 5000 and the check of the level afterwards tell the two apart.
  EXPECT_EQ(volume_->StepDeviceVolumeDown(L"Headset"), 0u);
  EXPECT_EQ(endpoint_->Volume(), 5000u);

  log_.Clear();
  EXPECT_EQ(volume_->ToggleDeviceMute(L"Headset", orn::kSpeakersLine), 0) << "its state, unchanged";
  EXPECT_FALSE(endpoint_->Muted());
  endpoint_->SetMute(true);
  EXPECT_EQ(volume_->ToggleDeviceMute(L"Headset", orn::kSpeakersLine), 1);
  EXPECT_TRUE(endpoint_->Muted());
  // Asking for the microphone line has to select the capture endpoints. The flows read from the
  // log below prove it, as the returned mute state alone couldn't.
  EXPECT_EQ(volume_->ToggleDeviceMute(L"Speakers", orn::kMicrophoneLine), 0);
  EXPECT_FALSE(endpoint_->Muted());
  std::vector<std::string> flows;
  // The data flow is the last word of the logged enumeration, so the text after the last space is
  // taken. Each of the three toggles accounts for one entry.
  for (const auto& line : log_.Lines())
    if (line.find("EnumAudioEndpoints") != std::string::npos) flows.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(flows, (std::vector<std::string>{"render", "render", "capture"}));
}

// ---------------------------------------------------------------------------
// The system-change monitor's window, on a thread of its own: records the
// mute-change posts it gets.
class MonitorWindow {
 public:
  // Returns once the window exists, so a test can cause posts straight away. The thread starts in
  // the constructor's body, when all members are already initialized, although thread_ is declared
  // first.
  MonitorWindow() {
    thread_ = std::thread([this] { Loop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return window_ != nullptr; });
  }
  ~MonitorWindow() {
    // A window can be destroyed only by the thread that created it, so the close is posted to that
    // thread. Its handling ends the message loop, and the join must follow because destroying a
    // joinable std::thread terminates the program.
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_; }
  // The wParams of the posts that arrived before this call's own marker.
  std::vector<WPARAM> Posts() {
    // The marker joins the same queue as the mute posts, and posted messages are handled in order.
    // Once it has been seen, each post queued before it is in posts_. This makes "no further post"
    // testable without sleeping.
    const LONG marker = ++markers_;
    PostMessageW(window_, kMarker, 0, marker);
    std::unique_lock<std::mutex> lock(mutex_);
    seen_.wait(lock, [&] { return seenMarker_ >= marker; });
    return posts_;
  }

 private:
  static constexpr UINT kMarker = WM_APP + 0x31;

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages sent during CreateWindowW, since the pointer is stored only
    // afterwards. Those fall through to the default handling.
    auto* self = reinterpret_cast<MonitorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == orn::kMuteChangeMessage) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->posts_.push_back(wParam);
      return 0;
    }
    if (self && message == kMarker) {
      {
        // The lock ends with this inner block, so the thread woken in Posts() doesn't run straight
        // into a mutex that is still held.
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->seenMarker_ = static_cast<LONG>(lParam);
      }
      self->seen_.notify_all();
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void Loop() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = orn::kSystemMonitorClass;
    // The class stays registered when the window goes. For a second monitor in the same process
    // this call fails, which does no harm: the class already there has the same procedure.
    RegisterClassW(&wc);
    // The window is created on this thread, not in the constructor, because Windows delivers a
    // window's messages to the thread that created it.
    HWND window = CreateWindowW(orn::kSystemMonitorClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                wc.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Published after the user data is set: a marker posted as soon as the constructor returns
      // must find its object in Proc.
      window_ = window;
    }
    ready_.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  std::thread thread_;
  std::mutex mutex_;
  // Both are used with mutex_: ready_ announces window_, seen_ announces a new seenMarker_. The
  // waits test a condition, so a notification that comes before the wait isn't lost.
  std::condition_variable ready_, seen_;
  HWND window_ = nullptr;
  std::vector<WPARAM> posts_;
  std::atomic<LONG> markers_{0};
  LONG seenMarker_ = 0;
};

// The callback must post changes of the mute state, not notifications: muting twice gives one post
// with wParam 1, and a volume change gives none. It must also find the monitor's new window after
// the old one has gone.
TEST_F(EndpointVolumeTest, TheCallbackPostsEachNewMuteStateToTheLiveMonitorWindow) {
  endpoint_->SetMute(false);
  ASSERT_EQ(volume_->IsMuted(), 0);  // leaves the endpoint open with the callback registered
  EXPECT_EQ(log_.Count("RegisterControlChangeNotify"), 1u);
  auto monitor = std::make_unique<MonitorWindow>();
  endpoint_->SetMute(true);
  endpoint_->SetMute(true);
  endpoint_->SetVolume(12345);
  EXPECT_EQ(monitor->Posts(), std::vector<WPARAM>{1}) << "one post for two notifications of one state, none for the volume";
  endpoint_->SetMute(false);
  EXPECT_EQ(monitor->Posts(), (std::vector<WPARAM>{1, 0}));

  // The monitor's program restarts: the cached window has gone.
  monitor.reset();
  monitor = std::make_unique<MonitorWindow>();
  endpoint_->SetMute(true);
  EXPECT_EQ(monitor->Posts(), std::vector<WPARAM>{1});
  // Counts notifications delivered on the test's own thread. Zero shows that the callback really
  // ran on other threads, as it has to cope with in use.
  size_t threads = 0;
  for (const auto& line : log_.Lines())
    if (line.find("OnNotify thread " + std::to_string(GetCurrentThreadId())) != std::string::npos) ++threads;
  EXPECT_EQ(threads, 0u) << "the notifications came from the fake's own threads";

  // The next operation closes the endpoint and registers afresh.
  EXPECT_EQ(volume_->IsMuted(), 1);
  EXPECT_EQ(log_.Count("UnregisterControlChangeNotify"), 1u);
  // From here on volume_ points to a destroyed handler; the test reads just the log after this.
  made_.reset();
  EXPECT_EQ(log_.Count("UnregisterControlChangeNotify"), 2u) << "the handler's end closes it";
}

TEST(EndpointCallback, AnswersItsInterfacesAndRefusesNullData) {
  auto& callback = orn::CAudioEndpointVolumeCallback::Instance();
  // Starts as a non-null value so that the check below can see QueryInterface clear it on refusal,
  // as COM requires.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(callback.QueryInterface(__uuidof(IMMDevice), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(callback.QueryInterface(__uuidof(IAudioEndpointVolumeCallback), &out), S_OK);
  EXPECT_EQ(out, static_cast<IAudioEndpointVolumeCallback*>(&callback));
  // Gives back the reference the successful QueryInterface added. The count it returns is the base
  // for the next two checks, which leave it as they found it.
  const ULONG count = callback.Release();
  EXPECT_EQ(callback.AddRef(), count + 1);
  EXPECT_EQ(callback.Release(), count);
  EXPECT_EQ(callback.OnNotify(nullptr), E_INVALIDARG);
}

// ---------------------------------------------------------------------------
// The waveform mixers of the test: each has a wave-out, a speakers and a
// microphone line with a volume and a mute control. Control ids are the
// line's component type times 16 plus 1 (volume) or 2 (mute).
struct TestMixer {
  // The state behind the mixer functions below. A control without an entry in values reads as 0,
  // so a test need list just the controls whose start value matters. valueCalls stays 0 as long as
  // no control is read or written, which proves a mixer untouched.
  std::wstring name;
  std::map<DWORD, DWORD> values;  // by control id
  int valueCalls = 0;             // reads and writes of its controls
};
std::vector<TestMixer> g_mixers;

TestMixer* MixerOf(HMIXEROBJ object) {
  // A handle is the mixer's index plus 1, so the first mixer's handle isn't null. A null handle
  // wraps to the largest unsigned value here, fails the range check and gives nullptr.
  const auto index = reinterpret_cast<UINT_PTR>(object) - 1;
  return index < g_mixers.size() ? &g_mixers[index] : nullptr;
}
UINT WINAPI NumDevs() { return static_cast<UINT>(g_mixers.size()); }
MMRESULT WINAPI Open(HMIXER* mixer, UINT index, DWORD_PTR, DWORD_PTR, DWORD) {
  if (index >= g_mixers.size()) return MMSYSERR_BADDEVICEID;
  *mixer = reinterpret_cast<HMIXER>(static_cast<UINT_PTR>(index) + 1);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI Caps(UINT_PTR id, MIXERCAPSW* caps, UINT) {
  // The id is taken as an open handle, not as a device index: 1 names the first mixer.
  TestMixer* mixer = MixerOf(reinterpret_cast<HMIXEROBJ>(id));
  if (!mixer) return MMSYSERR_INVALHANDLE;
  lstrcpynW(caps->szPname, mixer->name.c_str(), MAXPNAMELEN);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI LineInfo(HMIXEROBJ object, MIXERLINEW* line, DWORD) {
  const DWORD type = line->dwComponentType;
  if (!MixerOf(object) || (type != orn::kWaveOutLine && type != orn::kSpeakersLine && type != orn::kMicrophoneLine))
    return MIXERR_INVALLINE;
  // The component type serves as the line id too. LineControls builds control ids from it, so the
  // two functions must keep to the same scheme.
  line->dwLineID = type;
  lstrcpyW(line->szName, L"line");
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI LineControls(HMIXEROBJ object, MIXERLINECONTROLSW* controls, DWORD) {
  if (!MixerOf(object)) return MMSYSERR_INVALHANDLE;
  const DWORD kind = controls->dwControlType == orn::kVolumeControl ? 1 : controls->dwControlType == orn::kMuteControl ? 2 : 0;
  if (!kind) return MIXERR_INVALCONTROL;
  // The factor of 16 keeps the ids of different lines apart: the kinds 1 and 2 never reach the
  // next line's range.
  controls->pamxctrl->dwControlID = controls->dwLineID * 16 + kind;
  controls->pamxctrl->Bounds.dwMinimum = 0;
  controls->pamxctrl->Bounds.dwMaximum = kind == 1 ? 65535 : 1;
  lstrcpyW(controls->pamxctrl->szName, kind == 1 ? L"Volume" : L"Mute");
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI GetDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD) {
  TestMixer* mixer = MixerOf(object);
  if (!mixer) return MMSYSERR_INVALHANDLE;
  ++mixer->valueCalls;
  // Volume and mute are both read as one 32-bit value, whatever channel count the caller gives. An
  // absent control is created with 0 by the map's operator[].
  static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = mixer->values[details->dwControlID];
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI SetDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD) {
  TestMixer* mixer = MixerOf(object);
  if (!mixer) return MMSYSERR_INVALHANDLE;
  ++mixer->valueCalls;
  mixer->values[details->dwControlID] = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI Close(HMIXER) { return MMSYSERR_NOERROR; }

// Ids by the formula LineControls uses; a change to one needs the same change to the other.
constexpr DWORD kSpeakersVolume = orn::kSpeakersLine * 16 + 1;
constexpr DWORD kSpeakersMute = orn::kSpeakersLine * 16 + 2;
constexpr DWORD kWaveOutVolume = orn::kWaveOutLine * 16 + 1;
constexpr DWORD kMicrophoneMute = orn::kMicrophoneLine * 16 + 2;

// No endpoint (the fake lists none) and the test's mixers.
class MixerVolumeTest : public VolumeFixture {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    server_ = std::make_unique<FakeServer>(AudioEndpointsSpec(L"Fake Speakers", 0), log_);
    orn::MixerCalls calls;
    calls.getNumDevs = &NumDevs;
    calls.open = &Open;
    calls.getDevCaps = &Caps;
    calls.getLineInfo = &LineInfo;
    calls.getLineControls = &LineControls;
    calls.getControlDetails = &GetDetails;
    calls.setControlDetails = &SetDetails;
    calls.close = &Close;
    // In place before the base SetUp makes the handler, and taken away in TearDown after the
    // handler has gone, so the handler doesn't live under two different sets of functions.
    orn::SetMixerCalls(calls);
    // The list is global and is filled anew for each test. The order counts: the ordinary mixer
    // comes first, the speakerphone second.
    g_mixers = {{L"Onboard Audio", {}, 0}, {L"Tarvello CallWell", {}, 0}};
    VolumeFixture::SetUp();
  }
  void TearDown() override {
    VolumeFixture::TearDown();
    orn::SetMixerCalls({});
    server_.reset();
  }

  FakeServerLog log_;
  std::unique_ptr<FakeServer> server_;
};

// Without an endpoint the first mixer's speakers line takes the steps, to the same values as the
// endpoint does. The wave-out line isn't stepped: it is lifted from 1000 to 35000 and then left
// there through the further presses.
TEST_F(MixerVolumeTest, TheFirstMixerStepsAndTheSpeakerphoneIsNeverTouched) {
  g_mixers[0].values = {{kSpeakersVolume, 60000}, {kWaveOutVolume, 1000}};
  volume_->SetParam(L"Action", L"VOLUMEUP");
  for (DWORD expected : {62047u, 64094u, 65535u}) {
    EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
    volume_->Cancel(&trigger_);
    EXPECT_EQ(g_mixers[0].values[kSpeakersVolume], expected);
  }
  EXPECT_EQ(orn::GetGlobalOsd()->State().meterValue, 32);
  EXPECT_EQ(g_mixers[0].values[kWaveOutVolume], 35000u) << "the wave-out line was raised off its floor";
  EXPECT_EQ(Kinds(host_), std::vector<LONG>(3, 16));
  EXPECT_EQ(log_.Count("EnumAudioEndpoints"), 3u) << "the endpoint back end was tried first";

  volume_->SetParam(L"Action", L"VOLUMEMUTE");
  // The mute control has no entry yet and reads as 0, so this toggle sets it to 1. The child
  // display's list holds one entry afterwards, which means that the three volume steps sent it
  // nothing.
  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  EXPECT_EQ(g_mixers[0].values[kSpeakersMute], 1u);
  ASSERT_EQ(displayHost_.notifications.received.size(), 1u);
  EXPECT_EQ(Narrow(displayHost_.notifications.received[0].text), "TRUE");
  EXPECT_EQ(volume_->IsMuted(), 1);

  int level = 0;
  EXPECT_EQ(volume_->GetVolume(level), 1);
  // 65535 / 2047 is 32 with a small remainder, so the top of the range is level 32.
  EXPECT_EQ(level, 32);
  EXPECT_EQ(volume_->SetVolume(8), 1);
  EXPECT_EQ(g_mixers[0].values[kSpeakersVolume], 8u * 2047u);
  EXPECT_EQ(g_mixers[1].valueCalls, 0) << "the speakerphone's controls were never read or written";

  // With the speakerphone first, the system-volume operations change nothing.
  std::swap(g_mixers[0], g_mixers[1]);
  g_mixers[0].values.clear();
  host_.notifications.received.clear();
  volume_->SetParam(L"Action", L"VOLUMEDOWN");
  EXPECT_EQ(volume_->Go(L"", &trigger_), 1);
  volume_->Cancel(&trigger_);
  EXPECT_EQ(g_mixers[0].valueCalls, 0);
  EXPECT_TRUE(host_.notifications.received.empty());
}

// A name given explicitly reaches the speakerphone that the system-volume operations leave alone.
// Its speakers level goes from 1000 to 0 and then up to 2047, while the first mixer isn't even
// read.
TEST_F(MixerVolumeTest, ByNameTheNamedMixerEvenTheSpeakerphone) {
  g_mixers[1].values = {{kSpeakersVolume, 1000}, {kMicrophoneMute, 0}, {kWaveOutVolume, 20000}};
  EXPECT_EQ(volume_->StepDeviceVolumeDown(L"callwell"), 0u);
  EXPECT_EQ(g_mixers[1].values[kSpeakersVolume], 0u);
  EXPECT_EQ(volume_->StepDeviceVolumeUp(L"CALLWELL"), 2047u);
  EXPECT_EQ(g_mixers[1].values[kWaveOutVolume], 20000u) << "above the floor: unchanged";
  EXPECT_EQ(volume_->ToggleDeviceMute(L"callwell", orn::kMicrophoneLine), 1);
  EXPECT_EQ(g_mixers[1].values[kMicrophoneMute], 1u);
  EXPECT_EQ(volume_->StepDeviceVolumeUp(L"nothing of the kind"), 0u);
  EXPECT_EQ(g_mixers[0].valueCalls, 0);
}

// With both back ends empty, Go and the level functions must report 0 and notify nobody. Cancel
// still has to be harmless after a Go that failed.
TEST_F(MixerVolumeTest, NeitherEndpointsNorMixers) {
  g_mixers.clear();
  volume_->SetParam(L"Action", L"VOLUMEUP");
  EXPECT_EQ(volume_->Go(L"", &trigger_), 0);
  volume_->Cancel(&trigger_);
  int level = -1;
  EXPECT_EQ(volume_->GetVolume(level), 0);
  EXPECT_EQ(volume_->SetVolume(3), 0);
  EXPECT_TRUE(host_.notifications.received.empty());
}

}  // namespace
