// The help viewer as its callers start it, with the stand-in browser
// registered under the WebBrowser control's class id and windows of the test
// program on the Xvfb screen.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "HandoverBlock.h"
#include "TestSupport.h"

namespace {

using namespace zephtest;

const wchar_t kBrowserServer[] =
    L"Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";
const wchar_t kHelpClass[] = L"TARV__HELP";
const POINT kEmpty = {100, 650};  // a place of the screen where no window is

std::wstring ViewerPath() { return ProductDir() + L"TarvHelp.exe"; }

// A viewer started through the shell, as the settings programs start it.
class ShellStarted {
 public:
  ~ShellStarted() {
    if (process_) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, kLongWaitMs);
      }
      CloseHandle(process_);
    }
  }
  bool Start(const std::wstring& parameters, int show) {
    SHELLEXECUTEINFOW info = {sizeof(info)};
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    const std::wstring file = ViewerPath();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = show;
    if (!ShellExecuteExW(&info) || !info.hProcess) return false;
    process_ = info.hProcess;
    pid_ = GetProcessId(process_);
    return true;
  }
  DWORD Pid() const { return pid_; }
  std::optional<DWORD> Wait(DWORD ms) const {
    if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// One "state" line of the browser's log.
struct HostState {
  long left = 0, top = 0, width = 0, height = 0;
  int visible = 0, alpha = 0, layered = 0, topmost = 0;
  std::string title;
};

class HelpTest : public ::testing::Test {
 protected:
  explicit HelpTest(bool testBrowser = true) : testBrowser_(testBrowser) {}

  void SetUp() override {
    log_ = dir_.Path() + L"browser.log";
    SetEnvironmentVariableW(L"TARV_TEST_BROWSER_LOG", log_.c_str());
    if (testBrowser_) {
      ASSERT_TRUE(server_.SetString(TestDir() + L"zephtestbrowser.dll"));
      ASSERT_TRUE(threading_.SetString(L"Apartment"));
    }
    cursor_ = {200, 150};
    PlaceCursor(cursor_);
  }
  void TearDown() override { SetEnvironmentVariableW(L"TARV_TEST_BROWSER_LOG", nullptr); }

  std::wstring Page(const std::wstring& name, const std::vector<std::string>& steps) {
    const std::wstring path = dir_.Path() + name;
    std::string text;
    for (const auto& s : steps) text += s + "\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
  }

  static std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

  bool Start(ChildProcess& viewer, const std::wstring& arguments) {
    return viewer.Start(ViewerPath(), Quoted(ViewerPath()) + (arguments.empty() ? L"" : L" " + arguments));
  }

  std::string Log() const { return ReadFileBytes(log_); }
  bool LogHas(const std::string& text) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; });
  }
  std::vector<HostState> States() const {
    std::vector<HostState> out;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("state ", 0) != 0) continue;
      HostState s;
      std::istringstream f(line.substr(6));
      std::string word;
      f >> s.left >> s.top >> s.width >> s.height >> word >> s.visible >> word >> s.alpha >> word >> s.layered >>
          word >> s.topmost >> word;
      std::getline(f >> std::ws, s.title);
      out.push_back(s);
    }
    return out;
  }

  static std::optional<DWORD> Ended(ChildProcess& p) {
    WaitFor([&] { return p.Wait(0).has_value(); });
    return p.Wait(0);
  }

  // The shown page: a viewer with the page at the cursor, in the foreground.
  HWND ShowPage(ChildProcess& viewer, const std::wstring& title = L"Help") {
    const std::wstring page =
        Page(L"shown.txt", {"call SizeX i4:300", "call SizeY i4:200", "complete", "mark shown"});
    if (!Start(viewer, Quoted(page) + L" " + Quoted(title)) || !LogHas("mark shown")) return nullptr;
    HWND window = FindProcessWindow(viewer.Pid(), title, kHelpClass);
    return window && WaitFor([&] { return IsWindowVisible(window) && GetForegroundWindow() == window; }) ? window
                                                                                                            : nullptr;
  }

  TempDir dir_;
  std::wstring log_;
  POINT cursor_ = {};

 private:
  bool testBrowser_;
  RegValueGuard server_{HKEY_LOCAL_MACHINE, kBrowserServer, L""};
  RegValueGuard threading_{HKEY_LOCAL_MACHINE, kBrowserServer, L"ThreadingModel"};
};

TEST_F(HelpTest, StartedAsCallersDoItShowsThePageAtItsSize) {
  const RECT work = ScreenArea();
  cursor_ = {work.right - 100, 200};
  PlaceCursor(cursor_);
  const std::wstring page =
      Page(L"help page.txt", {"call SizeX i4:400", "call SizeY i4:300", "state", "call Transparency i4:128", "state",
                              "call Transparency i4:300", "state", "call Transparency str:64", "state", "complete",
                              "state"});
  ShellStarted viewer;
  ASSERT_TRUE(viewer.Start(Quoted(page) + L" " + Quoted(L"Mouse help"), SW_SHOWMAXIMIZED));
  ASSERT_TRUE(LogHas("end " + Narrow(page)));
  HWND window = FindProcessWindow(viewer.Pid(), L"Mouse help", kHelpClass);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WindowText(window), L"Mouse help");
  EXPECT_FALSE(IsZoomed(window));

  const std::vector<HostState> states = States();
  ASSERT_EQ(states.size(), 5u);
  // 100 pixels from the right edge: moved in to right - 405.
  EXPECT_EQ(states[0].left, work.right - 405);
  EXPECT_EQ(states[0].top, 200);
  EXPECT_EQ(states[0].width, 400);
  EXPECT_EQ(states[0].height, 300);
  EXPECT_EQ(states[0].visible, 1);
  EXPECT_EQ(states[0].layered, 1);
  EXPECT_EQ(states[0].topmost, 1);
  EXPECT_EQ(states[0].alpha, 255);
  EXPECT_EQ(states[0].title, "Mouse help");
  EXPECT_EQ(states[1].alpha, 128);
  EXPECT_EQ(states[2].alpha, 44);  // 300: its low 8 bits
  EXPECT_EQ(states[3].alpha, 64);
  // The first DocumentComplete shows it again, from its current size.
  EXPECT_EQ(states[4].left, work.right - 405);
  EXPECT_EQ(states[4].top, 199);
  EXPECT_EQ(states[4].width, 400);
  EXPECT_EQ(states[4].height, 300);

  const std::string log = Log();
  for (const char* expected :
       {"SetHostNames TarvHelpBrowserHost TarvHelpBrowserView", "DoVerb -1 site same",
        "GetWindow hr 0x00000000 parent 1", "GetWindowContext hr 0x00000000 frame 1 document 0 framewindow 1 mdi 0 accel 0",
        "GetHostInfo hr 0x00000000 flags 0x4 doubleclick 0", "ShowContextMenu hr 0x00000001",
        "FindConnectionPoint DWebBrowserEvents2", "Advise QueryInterface(DWebBrowserEvents2) hr 0x00000000 same 1",
        "call SizeX i4:400 id 1002 hr 0x00000000", "call SizeY i4:300 id 1003 hr 0x00000000",
        "call Transparency i4:128 id 1004 hr 0x00000000", "event 250 hr 0x00000000", "event 252 hr 0x00000000",
        "event 259 hr 0x00000000", "SetObjectRects 0 0 400 300 clip 0 0 400 300"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  // The start page first, then the page; the start page never plays.
  const size_t blank = log.find("Navigate about:blank"), own = log.find("Navigate " + Narrow(page));
  EXPECT_LT(blank, own);
  EXPECT_EQ(log.find("end about:blank"), std::string::npos);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return viewer.Wait(0).has_value(); }));
  EXPECT_EQ(viewer.Wait(0), 18u);
}

TEST_F(HelpTest, ExternalObjectCalls) {
  // Each SizeX call is followed by a SizeY that shows the window, whose width
  // tells what the call left.
  const struct {
    std::string call;
    long width;
    const char* answer;
  } table[] = {
      {"call SizeX i4:400", 400, "id 1002 hr 0x00000000"},
      {"call SizeX str:  +250px", 250, "id 1002 hr 0x00000000"},
      {"call SizeX r8:320", 320, "id 1002 hr 0x00000000"},
      {"call SizeX str:wide", 0, "id 1002 hr 0x00000000"},
      {"call SizeX i4:330", 330, "id 1002 hr 0x00000000"},
      {"call SizeX", 0, "id 1002 hr 0x00000000"},         // no argument: 0
      {"call SizeX i4:280", 280, "id 1002 hr 0x00000000"},
      {"get SizeX i4:999", 280, "id 1002 hr 0x00000000"},  // not a method call: nothing
      {"call SizeX noblock", 280, "id 1002 hr 0x8002000f"}, // no parameter block
      {"call Resize i4:10", 280, "id 1001 hr 0x80020003"},  // an unknown name
  };
  std::vector<std::string> steps = {"complete"};
  for (const auto& row : table) {
    steps.push_back(row.call);
    steps.push_back("call SizeY i4:100");
    steps.push_back("state");
  }
  // SizeY before SizeX: the window keeps its old width until SizeY again.
  steps.insert(steps.end(), {"call SizeY i4:150", "call SizeX i4:410", "state", "call SizeY i4:160", "state"});
  const std::wstring page = Page(L"calls.txt", steps);
  ChildProcess viewer;
  ASSERT_TRUE(Start(viewer, Quoted(page)));
  ASSERT_TRUE(LogHas("end " + Narrow(page)));
  const std::vector<HostState> states = States();
  ASSERT_EQ(states.size(), std::size(table) + 2);
  const std::string log = Log();
  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].call);
    EXPECT_EQ(states[i].width, table[i].width);
    EXPECT_EQ(states[i].height, 100);
    EXPECT_NE(log.find(table[i].call + (table[i].call.find(' ', 5) == std::string::npos ? " - " : " ") +
                       table[i].answer),
              std::string::npos);
  }
  EXPECT_EQ(states[std::size(table)].width, 280);
  EXPECT_EQ(states[std::size(table)].height, 150);
  EXPECT_EQ(states[std::size(table) + 1].width, 410);
  EXPECT_EQ(states[std::size(table) + 1].height, 160);
  // Only a page: no title.
  EXPECT_EQ(states[0].title, "");
  EXPECT_FALSE(viewer.Wait(0).has_value());
}

TEST_F(HelpTest, ASecondStartHandsItsPageAndTitleToTheRunningViewer) {
  ChildProcess first;
  HWND window = ShowPage(first, L"First title");
  ASSERT_NE(window, nullptr);

  const std::wstring second = Page(L"second.txt", {"mark second page", "state"});
  // Windows created anywhere while the second start runs; none may be its.
  WindowCreations creations;
  ChildProcess start;
  ASSERT_TRUE(Start(start, L"/ " + Quoted(second) + L" " + Quoted(L"Second title")));
  EXPECT_TRUE(creations.PumpUntil([&] { return start.Wait(0).has_value(); }));
  EXPECT_EQ(start.Wait(0), 0u);
  EXPECT_TRUE(LogHas("end " + Narrow(second)));
  EXPECT_TRUE(creations.Working());
  EXPECT_EQ(creations.By(start.Pid()), 0u);
  EXPECT_EQ(WindowText(window), L"Second title");

  // Only a page: the running viewer's title becomes empty.
  const std::wstring third = Page(L"third.txt", {"mark third page"});
  ChildProcess again;
  ASSERT_TRUE(Start(again, Quoted(third)));
  EXPECT_TRUE(WaitFor([&] { return again.Wait(0).has_value(); }));
  EXPECT_EQ(again.Wait(0), 0u);
  EXPECT_TRUE(LogHas("end " + Narrow(third)));
  EXPECT_EQ(WindowText(window), L"");
  EXPECT_FALSE(first.Wait(0).has_value());

  // With an empty title the running viewer is found by its window.
  const std::wstring fourth = Page(L"fourth.txt", {"mark fourth page"});
  ChildProcess byWindow;
  ASSERT_TRUE(Start(byWindow, Quoted(fourth) + L" " + Quoted(L"Fourth")));
  EXPECT_TRUE(WaitFor([&] { return byWindow.Wait(0).has_value(); }));
  EXPECT_TRUE(LogHas("end " + Narrow(fourth)));
  EXPECT_EQ(WindowText(window), L"Fourth");
}

// The hand-over seen from outside: what a start writes and posts when a
// viewer's window with an empty title, or only its mutex, is there.
class HandoverTest : public HelpTest {
 protected:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == RegisterWindowMessageW(L"_Tarv_Help_")) ++helpMessages;
    return DefWindowProcW(w, msg, wp, lp);
  }
  static bool PumpUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      return condition();
    });
  }
  void SetUp() override {
    HelpTest::SetUp();
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(tarvhelp::HandoverBlock), tarvhelp::kHandoverName);
    ASSERT_NE(mapping, nullptr);
    mapping_ = mapping;
    block_ = static_cast<tarvhelp::HandoverBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(block_, nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHelpClass;
    RegisterClassW(&wc);
    helpMessages = 0;
  }
  void TearDown() override {
    if (block_) UnmapViewOfFile(block_);
    if (mapping_) CloseHandle(mapping_);
    UnregisterClassW(kHelpClass, GetModuleHandleW(nullptr));
    HelpTest::TearDown();
  }
  static inline int helpMessages = 0;
  HANDLE mapping_ = nullptr;
  tarvhelp::HandoverBlock* block_ = nullptr;
};

TEST_F(HandoverTest, FoundByAWindowWithAnEmptyTitleOrByTheMutex) {
  const std::wstring longTitle(1500, L't');
  const struct {
    const char* name;
    bool window, mutex;
    std::wstring arguments, target, title;
  } table[] = {
      {"window", true, false, L"\"page one.htm\" \"One\"", L"page one.htm", L"One"},
      {"mutex", false, true, L"-  \"two.htm\"", L"two.htm", L""},
      {"both", true, true, L"three.htm \"" + longTitle + L"\" ignored", L"three.htm", longTitle.substr(0, 1023)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    HWND window = row.window ? CreateWindowExW(0, kHelpClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                               GetModuleHandleW(nullptr), nullptr)
                             : nullptr;
    HANDLE mutex = row.mutex ? CreateMutexW(nullptr, TRUE, kHelpClass) : nullptr;
    helpMessages = 0;
    ChildProcess start;
    ASSERT_TRUE(Start(start, row.arguments));
    EXPECT_TRUE(PumpUntil([&] { return start.Wait(0).has_value(); }));
    EXPECT_EQ(start.Wait(0), 0u);
    EXPECT_EQ(std::wstring(block_->target), row.target);
    EXPECT_EQ(std::wstring(block_->title), row.title);
    if (row.window) {
      EXPECT_TRUE(PumpUntil([] { return helpMessages > 0; }));
    }
    if (window) DestroyWindow(window);
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  }
}

TEST_F(HandoverTest, AWindowWithATitleIsNotTheViewerToHandTo) {
  HWND window = CreateWindowExW(0, kHelpClass, L"Some title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  const std::wstring page = Page(L"own.txt", {"complete", "mark own page"});
  ChildProcess viewer;
  ASSERT_TRUE(Start(viewer, Quoted(page)));
  EXPECT_TRUE(PumpUntil([&] { return Log().find("mark own page") != std::string::npos; }));
  EXPECT_FALSE(viewer.Wait(0).has_value());
  DestroyWindow(window);
}

TEST_F(HelpTest, InputThatEndsTheViewerAndInputThatDoesNot) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"n:Other program@600,400,300,200"}));
  HWND other = FindProcessWindow(windows.Pid(), L"Other program");
  ASSERT_NE(other, nullptr);
  // Clicks at a window's place, the presses carrying the place: the
  // viewer's window comes up under the pointer, and Wine may apply that
  // crossing's place late, after the pointer has left for the click.
  ClickHow onEmpty, onPage, rightOnOther;
  onEmpty.at = kEmpty;
  onPage.at = POINT{150, 100};
  rightOnOther.right = true;
  enum Step { KeyEnter, KeyPressA, KeyReleaseA, LeftOther, LeftPage, LeftEmpty, RightOther, PostClose, Broadcast };
  const struct {
    const char* name;
    std::vector<Step> steps;
    DWORD exitCode;
  } table[] = {
      {"Enter does nothing, then a click outside", {KeyEnter, LeftOther}, 0},
      {"a key press", {KeyPressA}, 18},
      {"a key release", {KeyReleaseA}, 18},
      {"WM_CLOSE", {PostClose}, 18},
      {"the close message", {Broadcast}, 18},
      {"a left click on another program", {LeftOther}, 0},
      {"a left click on empty screen", {LeftEmpty}, 0},
      {"a left click on the page does nothing, then a key", {LeftPage, KeyReleaseA}, 18},
      {"a right click on another program does nothing, then a key", {RightOther, KeyReleaseA}, 18},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    DeleteFileW(log_.c_str());
    PlaceCursor(cursor_);
    ChildProcess viewer;
    HWND window = ShowPage(viewer);
    ASSERT_NE(window, nullptr);
    // Shown at SizeY, then again a pixel to the left at DocumentComplete.
    ASSERT_EQ(WindowRect(window).left, cursor_.x - 300 / 300);
    for (Step step : row.steps) {
      switch (step) {
        case KeyEnter: PressKey(VK_RETURN); break;
        case KeyPressA: KeyDown('A'); break;
        case KeyReleaseA: KeyUp('A'); break;
        case LeftOther: ASSERT_TRUE(ClickControl(other)); break;
        case LeftPage: ASSERT_TRUE(ClickControl(window, onPage)); break;
        case LeftEmpty: ASSERT_TRUE(ClickControl(GetDesktopWindow(), onEmpty)); break;
        case RightOther:
          ASSERT_TRUE(ClickControl(other, rightOnOther));
          // The click activates the other program. The viewer hears keys
          // through raw input, which reaches it only once that program's
          // thread has its focus.
          ASSERT_TRUE(WaitFor([&] {
            DWORD pid = 0;
            GetWindowThreadProcessId(GetForegroundWindow(), &pid);
            return pid == windows.Pid() && ForegroundHasFocus();
          }));
          break;
        case PostClose: PostMessageW(window, WM_CLOSE, 0, 0); break;
        case Broadcast:
          PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"_Tarv_Help_Browser_Close_"), 0, 0);
          break;
      }
    }
    EXPECT_EQ(Ended(viewer), row.exitCode);
    KeyUp('A');
  }
}

// A click outside counts where it was given, though the viewer, held by its
// page's script, reads it only once the pointer is back on the page.
TEST_F(HelpTest, AClickOutsideReadLateStillEndsTheViewer) {
  const wchar_t kGo[] = L"tarv-help-test-go";
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGo);
  ASSERT_NE(go, nullptr);
  const std::wstring page =
      Page(L"busy.txt", {"call SizeX i4:300", "call SizeY i4:200", "complete", "wait " + Narrow(kGo)});
  ChildProcess viewer;
  ASSERT_TRUE(Start(viewer, Quoted(page) + L" \"Help\""));
  ASSERT_TRUE(LogHas("waiting " + Narrow(kGo)));
  // Found by its class alone: a thread held by its page answers no message.
  HWND window = nullptr;
  EXPECT_TRUE(WaitFor([&] {
    for (HWND w : TopLevelWindows(viewer.Pid())) {
      wchar_t cls[32] = {};
      GetClassNameW(w, cls, 32);
      if (wcscmp(cls, kHelpClass) == 0) window = w;
    }
    return window && GetForegroundWindow() == window;
  }));
  ClickHow onEmpty;
  onEmpty.at = kEmpty;
  ASSERT_TRUE(ClickControl(GetDesktopWindow(), onEmpty));
  const POINT onPage = {cursor_.x + 150, cursor_.y + 100};
  MoveCursor(onPage);
  EXPECT_TRUE(WaitFor([&] {
    POINT now = {};
    return GetCursorPos(&now) && now.x == onPage.x && now.y == onPage.y;
  }));
  SetEvent(go);
  EXPECT_TRUE(LogHas("released " + Narrow(kGo)));
  EXPECT_EQ(Ended(viewer), 0u);
  CloseHandle(go);
}

TEST_F(HelpTest, NavigationErrorsAndNoTokenEndItWithZero) {
  const std::wstring failing = Page(L"failing.txt", {"call SizeX i4:300", "error -2146697211", "mark after"});
  const struct {
    const char* name;
    std::wstring arguments;
  } table[] = {
      {"navigation error", Quoted(failing) + L" \"Title\""},
      {"missing page", Quoted(dir_.Path() + L"missing.htm")},
      {"no command line", L""},
      {"only blanks", L"   "},
      {"only the switch character", L"/"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ChildProcess viewer;
    ASSERT_TRUE(Start(viewer, row.arguments));
    EXPECT_EQ(Ended(viewer), 0u);
  }
  EXPECT_NE(Log().find("event 271"), std::string::npos);
  EXPECT_EQ(Log().find("mark after"), std::string::npos);
}

TEST_F(HelpTest, ABrowserThatCannotBeCreatedEndsItWithZero) {
  RegValueGuard missing(HKEY_LOCAL_MACHINE, kBrowserServer, L"");
  ASSERT_TRUE(missing.SetString(dir_.Path() + L"no such browser.dll"));
  ChildProcess viewer;
  ASSERT_TRUE(Start(viewer, Quoted(Page(L"page.txt", {"complete"})) + L" \"Title\""));
  EXPECT_EQ(Ended(viewer), 0u);
}

// With Wine's own WebBrowser control, which has no HTML engine here, every
// navigation fails: a real page ends the viewer at once.
class WineBrowserTest : public HelpTest {
 protected:
  WineBrowserTest() : HelpTest(false) {}
};

TEST_F(WineBrowserTest, ARealPageEndsItWithZero) {
  const std::wstring page = dir_.Path() + L"help.htm";
  HANDLE file = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const char html[] = "<html><body onload=\"window.external.SizeX(300);window.external.SizeY(200)\">Help</body></html>";
  DWORD written = 0;
  WriteFile(file, html, sizeof(html) - 1, &written, nullptr);
  CloseHandle(file);
  ChildProcess viewer;
  ASSERT_TRUE(Start(viewer, Quoted(page) + L" \"Help\""));
  EXPECT_EQ(Ended(viewer), 0u);
}

}  // namespace
