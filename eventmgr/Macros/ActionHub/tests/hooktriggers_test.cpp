// The hook triggers of ActionHub.dll over a stand-in OrnMon.dll: the test
// sees every registration the hook windows make and posts the
// notifications to them itself, as the hook library would.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "FakeOrnMon.h"
#include "GuiApp.h"
#include "HookTestKit.h"
#include "HubTestPlugin.h"
#include "StageProgram.h"
#include "TestSupport.h"

using namespace hooktest;
using zephtest::PumpMessages;

namespace {

constexpr UINT kHookMessage = WM_APP;

// The stand-in is loaded once, before ActionHub.dll first binds OrnMon.dll.
HMODULE FakeOrnMon() {
  static HMODULE module = LoadLibraryW((zephtest::TestDir() + L"fakeornmon\\OrnMon.dll").c_str());
  return module;
}

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(FakeOrnMon(), nullptr);
    calls_ = BindExport<FakeOrnMonCallsFn>(FakeOrnMon(), "FakeOrnMon_Calls")();
    answer_ = BindExport<FakeOrnMonAnswerFn>(FakeOrnMon(), "FakeOrnMon_Answer");
    for (int kind = 0; kind < 4; ++kind) answer_(kind, TRUE);
    // The plug-in first: its recording "LockNotif" and "LockBeep" answer
    // before the library's own.
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
    log_ = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
    log_->clear();
    exclusive_ = ExclusiveExports(GetModuleHandleW(L"ActionHub.dll"));
    ASSERT_NE(exclusive_.set, nullptr);
    ASSERT_NE(exclusive_.remove, nullptr);
    ASSERT_NE(exclusive_.handler, nullptr);
    first_ = calls_->size();
  }

  // The hook library's calls since the test began.
  std::vector<FakeHookCall> Calls() const {
    return std::vector<FakeHookCall>(calls_->begin() + static_cast<std::ptrdiff_t>(first_), calls_->end());
  }
  std::vector<FakeHookCall> Adds(int kind) const {
    std::vector<FakeHookCall> adds;
    for (const FakeHookCall& call : Calls())
      if (call.add && call.kind == kind) adds.push_back(call);
    return adds;
  }
  // The window of the only client of the kind that is registered and not
  // removed, or null.
  HWND Client(int kind) const {
    std::vector<HWND> live;
    for (const FakeHookCall& call : Calls()) {
      if (call.kind != kind || call.message != kHookMessage) continue;
      if (call.add)
        live.push_back(call.window);
      else
        live.erase(std::remove(live.begin(), live.end(), call.window), live.end());
    }
    return live.size() == 1 ? live.front() : nullptr;
  }
  static void Post(HWND window, WPARAM wParam, LPARAM lParam) {
    ASSERT_TRUE(PostMessageW(window, kHookMessage, wParam, lParam));
  }
  // The plug-in's log lines of one class, without the object's serial.
  std::vector<std::wstring> LogOf(const std::wstring& className) const {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : *log_)
      if (line.rfind(className + L"#", 0) == 0) lines.push_back(line.substr(line.find(L' ') + 1));
    return lines;
  }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  std::vector<FakeHookCall>* calls_ = nullptr;
  FakeOrnMonAnswerFn answer_ = nullptr;
  std::vector<std::wstring>* log_ = nullptr;
  ExclusiveExports exclusive_{nullptr};
  size_t first_ = 0;
};

TEST_F(HookTest, OrnMonIsTheStandIn) {
  auto* handler = new RecordingHandler;
  exclusive_.set(handler, 1);
  ASSERT_EQ(Adds(1).size(), 1u) << "the first registration binds OrnMon.dll: the stand-in, loaded already";
  EXPECT_EQ(GetModuleHandleW(L"OrnMon.dll"), FakeOrnMon());
  EXPECT_EQ(exclusive_.remove(), 0);
  handler->Release();
}

// ---------------------------------------------------------------------------
// Exclusive input

TEST_F(HookTest, ExclusiveHandlerIsReplacedAndRemoved) {
  EXPECT_EQ(exclusive_.remove(), 0) << "no registration";
  EXPECT_TRUE(Calls().empty());

  auto* a = new RecordingHandler;
  auto* b = new RecordingHandler;
  exclusive_.set(a, 1);
  EXPECT_EQ(*exclusive_.handler, a);
  const HWND first = Client(1);
  ASSERT_NE(first, nullptr) << "one kind-1 client while registered";
  EXPECT_TRUE(IsWindow(first));

  exclusive_.set(b, 1);
  EXPECT_EQ(a->calls, (std::vector<Call>{{L"Stop", L"<null>", nullptr, 0}})) << "no text, no trigger, code 0";
  EXPECT_TRUE(b->calls.empty());
  EXPECT_EQ(*exclusive_.handler, b);
  EXPECT_FALSE(IsWindow(first)) << "the helper was made anew";
  ASSERT_EQ(Adds(1).size(), 2u);
  const HWND second = Client(1);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(exclusive_.remove(), 0) << "the count was 1";
  EXPECT_EQ(*exclusive_.handler, nullptr);
  EXPECT_EQ(Client(1), nullptr) << "no client after";
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(exclusive_.remove(), 0);
  EXPECT_TRUE(b->calls.empty());

  // A handler that removes itself when stopped, replaced: the same end.
  auto* self = new RecordingHandler(exclusive_.remove);
  exclusive_.set(self, 1);
  exclusive_.set(a, 1);
  EXPECT_EQ(self->calls.size(), 1u);
  EXPECT_EQ(*exclusive_.handler, a);
  EXPECT_NE(Client(1), nullptr);
  exclusive_.set(nullptr, 0);  // null only stops and removes
  EXPECT_EQ(a->calls.size(), 2u);
  EXPECT_EQ(*exclusive_.handler, nullptr);
  EXPECT_EQ(Client(1), nullptr);
  for (auto* handler : {a, b, self}) handler->Release();
}

TEST_F(HookTest, ForeignKeysStopTheExclusiveHandler) {
  const LPARAM passing[] = {VK_SHIFT, VK_CONTROL, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_LCONTROL, VK_RCONTROL};
  const LPARAM stopping[] = {'A', VK_ESCAPE, VK_MENU, VK_CAPITAL, VK_LSHIFT, VK_SPACE, VK_F5};
  for (WPARAM wParam : {0, 1}) {
    for (LPARAM key : stopping) {
      SCOPED_TRACE(testing::Message() << "wParam " << wParam << " key " << key);
      auto* handler = new RecordingHandler;
      exclusive_.set(handler, 1);
      const HWND window = Client(1);
      ASSERT_NE(window, nullptr);
      for (LPARAM pass : passing) Post(window, wParam, pass);
      Post(window, wParam, key);
      PumpMessages();
      EXPECT_EQ(handler->calls, (std::vector<Call>{{L"Stop", L"<null>", nullptr, static_cast<int>(key)}}));
      EXPECT_EQ(exclusive_.remove(), 0);
      handler->Release();
    }
  }
}

TEST_F(HookTest, KeysWithoutRegisteredHandlerAreDropped) {
  auto* handler = new RecordingHandler;
  exclusive_.set(handler, 1);
  const HWND window = Client(1);
  ASSERT_NE(window, nullptr);
  // The window itself drops kind-1 notifications while the export is null.
  *exclusive_.handler = nullptr;
  Post(window, 0, 'X');
  PumpMessages();
  *exclusive_.handler = handler;
  Post(window, 0, 'Y');
  PumpMessages();
  EXPECT_EQ(handler->calls, (std::vector<Call>{{L"Stop", L"<null>", nullptr, 'Y'}}));
  EXPECT_EQ(exclusive_.remove(), 0);
  handler->Release();
}

TEST_F(HookTest, HandlerStoppedByAKeyRemovesItselfInTheNotification) {
  auto* handler = new RecordingHandler(exclusive_.remove);
  exclusive_.set(handler, 1);
  const HWND window = Client(1);
  ASSERT_NE(window, nullptr);
  Post(window, 0, 'Q');
  Post(window, 0, 'R');  // goes with the window
  PumpMessages();
  EXPECT_EQ(handler->calls, (std::vector<Call>{{L"Stop", L"<null>", nullptr, 'Q'}}));
  EXPECT_EQ(*exclusive_.handler, nullptr);
  EXPECT_EQ(Client(1), nullptr);
  EXPECT_FALSE(IsWindow(window));
  handler->Release();
}

TEST_F(HookTest, DestroyedHandlerIsNeverCalled) {
  auto* handler = new RecordingHandler;
  exclusive_.set(handler, 1);
  const HWND window = Client(1);
  ASSERT_NE(window, nullptr);
  handler->Release();  // without removing its registration
  EXPECT_EQ(*exclusive_.handler, nullptr);
  EXPECT_EQ(Client(1), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(exclusive_.remove(), 0);

  // Another handler's end leaves a registration that is not its own alone.
  auto* kept = new RecordingHandler;
  auto* other = new RecordingHandler;
  exclusive_.set(kept, 1);
  other->Release();
  EXPECT_EQ(*exclusive_.handler, kept);
  EXPECT_NE(Client(1), nullptr);
  EXPECT_EQ(exclusive_.remove(), 0);
  kept->Release();
}

TEST_F(HookTest, RefusedRegistrationLeavesTheHandlerRegistered) {
  answer_(1, FALSE);
  auto* handler = new RecordingHandler;
  exclusive_.set(handler, 1);
  EXPECT_EQ(*exclusive_.handler, handler);
  ASSERT_EQ(Adds(1).size(), 1u);
  EXPECT_EQ(exclusive_.remove(), 0);
  // The unregistered window still asks to be removed; nothing matches.
  EXPECT_EQ(Calls().back().add, false);
  handler->Release();
}

TEST_F(HookTest, SecondProcessHasItsOwnRegistration) {
  auto* handler = new RecordingHandler;
  exclusive_.set(handler, 1);
  zephtest::ChildProcess probe;
  const std::wstring program = zephtest::TestDir() + L"hubprobe.exe";
  ASSERT_TRUE(probe.Start(program, L"hubprobe.exe exclusive \"" + zephtest::TestDir() + L"Macros\\ActionHub.dll\""));
  EXPECT_EQ(probe.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0));
  EXPECT_EQ(*exclusive_.handler, handler) << "this process keeps its own";
  EXPECT_EQ(exclusive_.remove(), 0);
  handler->Release();
}

TEST(MissingOrnMonTest, HookTriggersAnswerZeroAndStaySilent) {
  // The probe and what it and ActionHub.dll import, in a program folder
  // without OrnMon.dll.
  zephtest::TempDir program;
  CreateDirectoryW((program.Path() + L"Macros").c_str(), nullptr);
  std::set<std::string> staged;
  StageWithImports(zephtest::TestDir() + L"hubprobe.exe", program.Path() + L"hubprobe.exe", program.Path(),
                   "ornmon.dll", staged);
  // ActionHub.dll's own imports are found beside the program, as in the product.
  std::set<std::string> hubStaged = staged;
  StageWithImports(zephtest::TestDir() + L"Macros\\ActionHub.dll", program.Path() + L"Macros\\ActionHub.dll",
                   program.Path(), "", hubStaged);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(hubStaged.count("ornwnd.dll")) << "the staging follows the imports";
  EXPECT_FALSE(hubStaged.count("ornmon.dll")) << "OrnMon.dll is bound at first use, not imported";
  EXPECT_EQ(GetFileAttributesW((program.Path() + L"OrnMon.dll").c_str()), INVALID_FILE_ATTRIBUTES);

  zephtest::ChildProcess probe;
  ASSERT_TRUE(probe.Start(program.Path() + L"hubprobe.exe",
                          L"hubprobe.exe missing \"" + program.Path() + L"Macros\\ActionHub.dll\""));
  EXPECT_EQ(probe.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0)) << "see the probe's exit codes";
}

// ---------------------------------------------------------------------------
// Foreground trigger

class ForegroundTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    if (HasFatalFailure()) return;
    wheelTrigger_ = new zephhost::FakeTrigger(nullptr);
    specialTrigger_ = new zephhost::FakeTrigger(nullptr);
    wheelButton_.SetTrigger(wheelTrigger_);
    specialButton_.SetTrigger(specialTrigger_);
    first_device_.shiftwell = {&wheelButton_, true};
    first_device_.special = {&specialButton_, true};
    second_device_.shiftwell = {&bareButton_, true};  // a button without trigger
    host_.AddDevice(&first_device_);
    host_.AddDevice(&second_device_);
    host_.assignedHandlers = {{wheelTrigger_, true, &wheelHandler_},
                              {specialTrigger_, false, &specialHandler_},
                              {wheelTrigger_, false, &unusedHandler_}};
  }
  void TearDown() override {
    delete wheelTrigger_;
    delete specialTrigger_;
  }

  orn::ITrigger* Make() {
    orn::IMacro* macro = host_.CreateMacro(L"ForegroundWindowNotifications");
    auto* trigger = dynamic_cast<orn::ITrigger*>(macro);
    if (trigger) trigger->SetContext(&host_, nullptr);
    return trigger;
  }
  std::vector<Call> Gos(const std::vector<std::pair<HWND, DWORD>>& windows) {
    std::vector<Call> expected;
    for (const auto& [window, pid] : windows) expected.push_back({L"Go", WindowProcessText(window, pid), wheelTrigger_, 0});
    return expected;
  }

  zephhost::FakeTrigger* wheelTrigger_ = nullptr;
  zephhost::FakeTrigger* specialTrigger_ = nullptr;
  zephhost::FakeButton wheelButton_, specialButton_, bareButton_;
  zephhost::FakePointingDevice first_device_{1}, second_device_{2};
  RecordingHandler wheelHandler_, specialHandler_, unusedHandler_;
};

// A top-level window of this process with the class name.
class OwnWindow {
 public:
  explicit OwnWindow(const wchar_t* className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~OwnWindow() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

TEST_F(ForegroundTest, ReportsEachNewTopLevelWindowToTheWheelHandlers) {
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ZephFront", L"--child", L"ZephChildA", L"--child",
                                           L"ZephChildB"}));
  ASSERT_TRUE(app.Activate());
  ASSERT_EQ(GetForegroundWindow(), app.Window(0));
  const DWORD self = GetCurrentProcessId();

  // Each holder is made and started in turn, as the event manager does;
  // the window in front at start is reported.
  orn::ITrigger* first = Make();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->OnInitComplete(), 1);
  orn::ITrigger* second = Make();
  EXPECT_EQ(second, first) << "one shared object";
  EXPECT_EQ(second->OnInitComplete(), 1);
  EXPECT_TRUE(first->SupportsEvents(L"softtrigger"));
  EXPECT_FALSE(first->SupportsEvents(L"SoftTrigger,ButtonDownUp"));
  EXPECT_EQ(first->GetDevice(), nullptr);
  CStdStr<wchar_t> text = L"x";
  EXPECT_EQ(first->GetClassString(text), 0);

  ASSERT_EQ(Adds(2).size(), 1u) << "two holders register once";
  const HWND window = Client(2);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(wheelHandler_.calls, Gos({{app.Window(0), app.Pid()}}));
  ASSERT_EQ(specialHandler_.calls.size(), 1u);
  EXPECT_EQ(specialHandler_.calls[0].argument, WindowProcessText(app.Window(0), app.Pid()));
  EXPECT_EQ(specialHandler_.calls[0].trigger, specialTrigger_);
  ASSERT_EQ(host_.handlerQueries.size(), 2u);
  EXPECT_EQ(host_.handlerQueries[0].trigger, wheelTrigger_);
  EXPECT_EQ(host_.handlerQueries[0].event, L"ButtonDownUp");
  EXPECT_TRUE(host_.handlerQueries[0].wheel);
  EXPECT_EQ(host_.handlerQueries[1].trigger, specialTrigger_);
  EXPECT_FALSE(host_.handlerQueries[1].wheel);
  EXPECT_TRUE(unusedHandler_.calls.empty());

  // Children of the same top-level window and the shell's windows are no
  // change; this process's window is one, and then the program's child
  // again, named by itself.
  OwnWindow tray(L"Shell_TrayWnd"), start(L"DV2ControlHost"), own(L"ZephOwnFront");
  for (HWND notified : {app.Window(1), app.Window(2), tray.Handle(), start.Handle(), own.Handle(), app.Window(2)})
    Post(window, reinterpret_cast<WPARAM>(notified), 0);
  Post(window, 0, 0);  // no window
  PumpMessages();
  EXPECT_EQ(wheelHandler_.calls, Gos({{app.Window(0), app.Pid()}, {own.Handle(), self}, {app.Window(2), app.Pid()}}));
  EXPECT_EQ(specialHandler_.calls.size(), 3u);

  ASSERT_EQ(host_.notifications.received.size(), 3u);
  for (const auto& n : host_.notifications.received) {
    EXPECT_EQ(n.kind, 17);
    EXPECT_EQ(n.count, 1);
  }
  EXPECT_EQ(host_.notifications.received[0].text, L"zephguiapp.exe");
  EXPECT_EQ(host_.notifications.received[1].text, L"actionhub_hook_test.exe");
  EXPECT_EQ(host_.notifications.received[2].text, L"zephguiapp.exe");

  // A subscriber that keeps the notification holds the last reference.
  host_.notifications.keep = true;
  Post(window, reinterpret_cast<WPARAM>(own.Handle()), 0);
  PumpMessages();
  ASSERT_EQ(host_.notifications.Kept().size(), 1u);
  EXPECT_EQ(host_.notifications.Kept()[0]->count, 1) << "the trigger let its own go";
  EXPECT_EQ(host_.notifications.Kept()[0]->notification->m_text, L"actionhub_hook_test.exe");

  first->Release();
  EXPECT_NE(Client(2), nullptr) << "the second holder keeps the watch";
  second->Release();
  EXPECT_EQ(Client(2), nullptr) << "the last release removes the client";
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ForegroundTest, RefusedRegistrationLeavesTheTriggerSilent) {
  answer_(2, FALSE);
  orn::ITrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  trigger->Release();
  // A fresh object registers again.
  answer_(2, TRUE);
  trigger = Make();
  EXPECT_EQ(trigger->OnInitComplete(), 1);
  EXPECT_EQ(Adds(2).size(), 2u);
  trigger->Release();
  EXPECT_EQ(Client(2), nullptr);
}

// ---------------------------------------------------------------------------
// Lock-key trigger

class LockKeyTest : public HookTest {
 protected:
  orn::ITrigger* Make(const wchar_t* noCaps = nullptr) {
    auto* trigger = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"LockKeyNotifications"));
    if (!trigger) return nullptr;
    trigger->SetContext(&host_, &keyboard_);
    // Names the trigger does not declare are refused.
    for (const wchar_t* name : {L"Caps", L"Num", L"Scroll"}) EXPECT_EQ(trigger->SetParam(name, L"1"), 0) << name;
    if (noCaps) {
      EXPECT_EQ(trigger->SetParam(L"GlobalNoCapsOSD", noCaps), 1);
    }
    trigger->OnParamsLoaded();
    trigger->OnInitComplete();
    return trigger;
  }
  // Press and release of a key as the hook library posts them.
  void Stroke(HWND window, LPARAM key, WPARAM on) {
    Post(window, on, key);
    Post(window, on, key);
  }
  static std::vector<std::wstring> Reports(const std::vector<std::wstring>& codes) {
    std::vector<std::wstring> lines;
    for (const std::wstring& code : codes)
      for (const wchar_t* handler : {L"LockNotif ", L"LockBeep "}) {
        lines.push_back(handler + (L"Go " + code));
        lines.push_back(handler + (L"Stop " + code + L" 0"));
      }
    return lines;
  }
  // The Go and Stop lines of both handlers in call order.
  std::vector<std::wstring> Runs() const {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : *log_) {
      const auto space = line.find(L' ');
      const std::wstring what = line.substr(space + 1);
      if (what.rfind(L"Go ", 0) != 0 && what.rfind(L"Stop ", 0) != 0) continue;
      lines.push_back(line.substr(0, line.find(L'#')) + L" " + what);
    }
    return lines;
  }

  zephhost::FakeDevice keyboard_{0x20};
};

TEST_F(LockKeyTest, EachStrokeIsReportedOnceWithItsCode) {
  orn::ITrigger* trigger = Make();
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->SupportsEvents(L"SOFTTRIGGER"));
  EXPECT_FALSE(trigger->SupportsEvents(L"ButtonDownUp"));
  EXPECT_EQ(trigger->GetDevice(), nullptr);
  const HWND window = Client(0);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(log_->empty()) << "the handlers are made at the first notification";

  Stroke(window, VK_CAPITAL, 0);
  PumpMessages();
  EXPECT_EQ(LogOf(L"LockNotif"), (std::vector<std::wstring>{L"SetContext", L"OnParamsLoaded", L"Go 2", L"Stop 2 0"}));
  EXPECT_EQ(LogOf(L"LockBeep"), (std::vector<std::wstring>{L"SetContext", L"OnParamsLoaded", L"Go 2", L"Stop 2 0"}));
  log_->clear();
  host_.journal.clear();

  const struct {
    LPARAM key;
    WPARAM on;  // the listener's wParam: 1 when the lock has turned on
    const wchar_t* code;
  } strokes[] = {{VK_CAPITAL, 1, L"1"}, {VK_NUMLOCK, 0, L"4"}, {VK_NUMLOCK, 1, L"3"},
                 {VK_SCROLL, 0, L"6"},  {VK_SCROLL, 1, L"5"},  {'A', 1, nullptr}};
  std::vector<std::wstring> codes;
  for (const auto& stroke : strokes) {
    Stroke(window, stroke.key, stroke.on);
    if (stroke.code) codes.push_back(stroke.code);
  }
  // A letter between press and release makes the release a stroke of its own.
  Post(window, 0, VK_CAPITAL);
  Post(window, 1, 'B');
  Post(window, 0, VK_CAPITAL);
  Post(window, 0, VK_NUMLOCK);
  codes.insert(codes.end(), {L"2", L"2", L"4"});
  // A release that tells another state than its press stands.
  Post(window, 1, VK_SCROLL);
  Post(window, 0, VK_SCROLL);
  codes.insert(codes.end(), {L"5", L"6"});
  PumpMessages();
  EXPECT_EQ(Runs(), Reports(codes));
  // After its handlers each code reaches the host as a soft trigger's
  // press and release.
  std::vector<std::wstring> soft;
  for (const std::wstring& code : codes)
    soft.insert(soft.end(), {L"SoftTrigger " + code + L" down", L"SoftTrigger " + code + L" up"});
  EXPECT_EQ(host_.JournalOf(L"SoftTrigger"), soft);

  log_->clear();
  trigger->Release();
  EXPECT_EQ(LogOf(L"LockNotif"), std::vector<std::wstring>{L"Release"});
  EXPECT_EQ(LogOf(L"LockBeep"), std::vector<std::wstring>{L"Release"});
  EXPECT_EQ(log_->front().rfind(L"LockNotif", 0), 0u) << "the display handler goes first";
  EXPECT_EQ(Client(0), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(LockKeyTest, CapsSuppressionCountsLoadsLessReleases) {
  orn::ITrigger* first = Make(L"1");
  orn::ITrigger* second = Make();  // the shared object: the value is still "1"
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  ASSERT_EQ(Adds(0).size(), 1u) << "one client for both holders";
  const HWND window = Client(0);
  ASSERT_NE(window, nullptr);
  Stroke(window, VK_CAPITAL, 0);
  Stroke(window, VK_NUMLOCK, 0);
  PumpMessages();
  EXPECT_EQ(Runs(), Reports({L"4"})) << "Caps silent, Num reports";

  log_->clear();
  first->Release();
  EXPECT_TRUE(log_->empty()) << "the handlers stay with the second holder";
  Stroke(window, VK_CAPITAL, 1);
  Stroke(window, VK_SCROLL, 0);
  PumpMessages();
  EXPECT_EQ(Runs(), Reports({L"6"})) << "one load is left undone";
  second->Release();
  EXPECT_FALSE(IsWindow(window));

  // Every load undone: a new object reports Caps again.
  orn::ITrigger* fresh = Make();
  ASSERT_NE(fresh, nullptr);
  const HWND again = Client(0);
  ASSERT_NE(again, nullptr);
  log_->clear();
  Stroke(again, VK_CAPITAL, 0);
  PumpMessages();
  EXPECT_EQ(Runs(), Reports({L"2"}));
  fresh->Release();
}

TEST_F(LockKeyTest, RefusedRegistrationLeavesTheTriggerSilent) {
  answer_(0, FALSE);
  auto* trigger = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"LockKeyNotifications"));
  ASSERT_NE(trigger, nullptr);
  trigger->SetContext(&host_, &keyboard_);
  EXPECT_EQ(trigger->OnInitComplete(), 0);
  trigger->Release();
}

}  // namespace
