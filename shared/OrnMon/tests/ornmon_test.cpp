// OrnMon.dll loaded by name as its users load it: its exports by ordinal,
// the client slots, and the messages it posts for keys, foreground changes
// and created windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "DesktopKit.h"
#include "GuiApp.h"
#include "KeyObserver.h"
#include "ProcAddress.h"

using namespace zephtest;

namespace {

using AddFn = BOOL(WINAPI*)(int, HWND, UINT);
using RemoveFn = BOOL(WINAPI*)(int, HWND, UINT64);

struct Post {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Post& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};

// A message-only window of the test thread; collects what is posted to it
// at WM_APP and above while the thread pumps.
class Client {
 public:
  Client() {
    window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~Client() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }

  // Pumps the thread (WinEvent callbacks run in it) and returns all posts so far.
  const std::vector<Post>& Posts() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == window_ && msg.message >= WM_APP)
        posts_.push_back({msg.message, msg.wParam, msg.lParam});
      else
        DispatchMessageW(&msg);
    }
    return posts_;
  }
  std::vector<Post> Posts(UINT message) {
    std::vector<Post> out;
    for (const Post& p : Posts())
      if (p.message == message) out.push_back(p);
    return out;
  }
  void Clear() {
    Posts();
    posts_.clear();
  }

 private:
  HWND window_ = nullptr;
  std::vector<Post> posts_;
};

class OrnMonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW((TestDir() + L"OrnMon.dll").c_str());
    ASSERT_NE(module_, nullptr);
    add_ = BindExport<AddFn>(module_, MAKEINTRESOURCEA(1));
    remove_ = BindExport<RemoveFn>(module_, MAKEINTRESOURCEA(2));
    ASSERT_NE(add_, nullptr);
    ASSERT_NE(remove_, nullptr);
  }
  // The library stays loaded: once a keyboard client came, its listener
  // thread runs in it for the rest of the process.

  HMODULE module_ = nullptr;
  AddFn add_ = nullptr;
  RemoveFn remove_ = nullptr;
};

constexpr UINT kMsg = WM_APP;

}  // namespace

TEST_F(OrnMonTest, ExportsItsTwoFunctionsByOrdinal) {
  EXPECT_EQ(add_, BindExport<AddFn>(module_, "AddHookClient"));
  EXPECT_EQ(remove_, BindExport<RemoveFn>(module_, "RemoveHookClient"));
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(3)), nullptr);
}

TEST_F(OrnMonTest, ClientSlots) {
  Client w[5];
  enum Op { Add, Remove };
  struct Step {
    Op op;
    int kind;
    int window;  // index into w, -1 for null
    UINT64 message;
    BOOL expected;
    const char* why;
  };
  const Step steps[] = {
      {Add, -1, 0, kMsg, FALSE, "negative kind"},
      {Add, 4, 0, kMsg, FALSE, "kind above 3"},
      {Add, 2, -1, kMsg, FALSE, "null window"},
      {Add, 2, 0, 0, FALSE, "message 0"},
      {Remove, -1, 0, kMsg, TRUE, "negative kind ignored"},
      {Remove, 7, 0, kMsg, TRUE, "kind above 3 ignored"},
      {Remove, 2, -1, 0, TRUE, "null arguments ignored"},
      // One object-creation slot.
      {Add, 3, 0, kMsg, TRUE, "first creation client"},
      {Add, 3, 1, kMsg, FALSE, "second creation client refused"},
      {Remove, 3, 0, kMsg + 1, TRUE, "other message: stays"},
      {Add, 3, 1, kMsg, FALSE, "still taken"},
      {Remove, 3, 0, kMsg, TRUE, "first removed"},
      {Add, 3, 1, kMsg, TRUE, "now accepted"},
      {Remove, 3, 1, kMsg, TRUE, "cleared"},
      // Four foreground slots.
      {Add, 2, 0, kMsg, TRUE, "foreground 1"},
      {Add, 2, 1, kMsg, TRUE, "foreground 2"},
      {Add, 2, 2, kMsg, TRUE, "foreground 3"},
      {Add, 2, 3, kMsg, TRUE, "foreground 4"},
      {Add, 2, 4, kMsg, FALSE, "fifth refused"},
      {Remove, 2, 1, kMsg, TRUE, "second removed"},
      {Add, 2, 4, kMsg, TRUE, "fifth takes the free slot"},
      {Add, 2, 1, kMsg, FALSE, "full again"},
      {Remove, 2, 0, kMsg, TRUE, ""},
      {Remove, 2, 2, kMsg, TRUE, ""},
      {Remove, 2, 3, kMsg, TRUE, ""},
      {Remove, 2, 4, kMsg, TRUE, "all foreground slots free"},
      // Kinds 0 and 1 share four keyboard places, so that the lock-key
      // trigger, exclusive input and the wheel manager's Ctrl watch all fit.
      {Add, 0, 0, kMsg, TRUE, "keyboard 1"},
      {Add, 0, 1, kMsg, TRUE, "keyboard 2"},
      {Add, 1, 2, kMsg, TRUE, "kind 1 shares the places: keyboard 3"},
      {Add, 1, 3, kMsg, TRUE, "keyboard 4"},
      {Add, 0, 4, kMsg, FALSE, "a fifth is refused"},
      {Add, 1, 4, kMsg, FALSE, "of either kind"},
      {Remove, 1, 0, kMsg, TRUE, "kind 1 removes a kind-0 client"},
      {Add, 1, 4, kMsg, TRUE, "kind 1 takes the freed place"},
      {Add, 0, 0, kMsg, FALSE, "full again"},
      {Remove, 0, 1, kMsg, TRUE, ""},
      {Add, 0, 2, kMsg, TRUE, "the same client twice takes a second place"},
      {Remove, 0, 2, kMsg, TRUE, "one removal clears one of them"},
      {Add, 0, 0, kMsg, TRUE, "so a place is free"},
      {Remove, 0, 0, kMsg, TRUE, ""},
      {Remove, 0, 2, kMsg, TRUE, ""},
      {Remove, 0, 3, kMsg, TRUE, ""},
      {Remove, 0, 4, kMsg, TRUE, "all keyboard places free"},
  };
  for (const Step& s : steps) {
    HWND window = s.window < 0 ? nullptr : w[s.window].Handle();
    const BOOL result = s.op == Add ? add_(s.kind, window, static_cast<UINT>(s.message))
                                    : remove_(s.kind, window, s.message);
    EXPECT_EQ(result, s.expected) << (s.op == Add ? "add " : "remove ") << s.kind << " window " << s.window
                                  << ": " << s.why;
  }
}

TEST_F(OrnMonTest, ForegroundEventPostsTheNewForegroundWindowToEachClientInSlotOrder) {
  Client client;
  for (UINT m : {kMsg + 1, kMsg + 2, kMsg + 3, kMsg + 4}) ASSERT_TRUE(add_(2, client.Handle(), m));
  ASSERT_TRUE(remove_(2, client.Handle(), kMsg + 2));
  ASSERT_TRUE(add_(2, client.Handle(), kMsg + 5));  // into the second slot

  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  const WPARAM raised = reinterpret_cast<WPARAM>(app.Window());
  const std::vector<Post> once = {{kMsg + 1, raised, 0}, {kMsg + 5, raised, 0}, {kMsg + 3, raised, 0},
                                  {kMsg + 4, raised, 0}};
  ASSERT_TRUE(WaitFor([&] { return client.Posts().size() >= 4; }));
  EXPECT_EQ(client.Posts(), once);

  // A destroyed client keeps its slot but gets nothing.
  ASSERT_TRUE(remove_(2, client.Handle(), kMsg + 4));
  HWND gone = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(add_(2, gone, kMsg + 6));
  DestroyWindow(gone);
  ASSERT_FALSE(add_(2, client.Handle(), kMsg + 7));  // the destroyed window holds the fourth slot
  client.Clear();
  PostMessageW(app.Window(), GuiApp::kRaiseForegroundMessage, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return client.Posts().size() >= 3; }));
  EXPECT_EQ(client.Posts(), (std::vector<Post>{{kMsg + 1, raised, 0}, {kMsg + 5, raised, 0}, {kMsg + 3, raised, 0}}));

  for (UINT m : {kMsg + 1, kMsg + 5, kMsg + 3}) remove_(2, client.Handle(), m);
  remove_(2, gone, kMsg + 6);
}

TEST_F(OrnMonTest, CreatedWindowsArePostedWithTheirHandles) {
  Client client;
  ASSERT_TRUE(add_(3, client.Handle(), kMsg + 9));
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ZephMonTop", L"--child", L"ZephMonChild"}));
  auto posted = [&](HWND window) {
    const auto posts = client.Posts(kMsg + 9);
    return std::any_of(posts.begin(), posts.end(), [&](const Post& p) {
      return p.wParam == reinterpret_cast<WPARAM>(window);
    });
  };
  EXPECT_TRUE(WaitFor([&] { return posted(app.Window(0)) && posted(app.Window(1)); }));
  for (const Post& p : client.Posts()) {
    EXPECT_EQ(p.message, kMsg + 9);
    EXPECT_EQ(p.lParam, 0);
  }
  EXPECT_TRUE(remove_(3, client.Handle(), kMsg + 9));
}

TEST_F(OrnMonTest, KeysArePostedOnceDownAndOnceUpButAltNever) {
  // The keys go to another program in front; the listener takes them in the background.
  GuiApp front;
  ASSERT_TRUE(front.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(front.Activate());
  ASSERT_TRUE(WaitFor(ForegroundHasFocus));
  Client client;
  ASSERT_TRUE(add_(0, client.Handle(), kMsg + 20));
  // How many posts of the key the client has had.
  auto posts = [&](LPARAM key) {
    const auto all = client.Posts(kMsg + 20);
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const Post& p) { return p.lParam == key; }));
  };
  // Everything up to the marker key's release, the marker's own posts left out.
  auto drain = [&] {
    PressKey(KeyHook::kMarkerKey);
    std::vector<Post> keys;
    EXPECT_TRUE(WaitFor([&] { return posts(KeyHook::kMarkerKey) >= 2; }));
    for (const Post& p : client.Posts(kMsg + 20))
      if (p.lParam != KeyHook::kMarkerKey) keys.push_back(p);
    client.Clear();
    return keys;
  };
  auto keysOf = [](const std::vector<Post>& got) {
    std::vector<LPARAM> keys;
    for (const Post& p : got) {
      EXPECT_LE(p.wParam, 1u) << "a toggle state";
      keys.push_back(p.lParam);
    }
    return keys;
  };
  // The listener may start late: the drains below each need their one
  // marker heard, and nothing left of the wait.
  WaitForListener(posts);
  ASSERT_FALSE(HasFatalFailure());
  client.Clear();

  PressKey(VK_F9);
  EXPECT_EQ(keysOf(drain()), (std::vector<LPARAM>{VK_F9, VK_F9}));

  KeyDown('K');
  KeyDown('K');
  KeyDown('K');
  KeyUp('K');
  EXPECT_EQ(keysOf(drain()), (std::vector<LPARAM>{'K', 'K'})) << "a held key: one down, one up";

  PressKey(VK_MENU);
  EXPECT_TRUE(drain().empty());

  // After the last client the listener stays; a new client is served by it.
  ASSERT_TRUE(remove_(0, client.Handle(), kMsg + 20));
  ASSERT_NE(FindWindowW(L"TARV_DEVICE_LISTENER", nullptr), nullptr);
  ASSERT_TRUE(add_(1, client.Handle(), kMsg + 20));
  client.Clear();
  PressKey(VK_F10);
  EXPECT_EQ(keysOf(drain()), (std::vector<LPARAM>{VK_F10, VK_F10}));
  EXPECT_TRUE(remove_(1, client.Handle(), kMsg + 20));
}

TEST_F(OrnMonTest, StaysLoadedWhileItsListenerThreadRuns) {
  Client client;
  ASSERT_TRUE(add_(0, client.Handle(), kMsg + 30));
  ASSERT_TRUE(remove_(0, client.Handle(), kMsg + 30));
  // However often its users let it go, the code under the listener stays.
  for (int i = 0; i < 64 && GetModuleHandleW(L"OrnMon.dll"); ++i) FreeLibrary(module_);
  EXPECT_NE(GetModuleHandleW(L"OrnMon.dll"), nullptr);
  ASSERT_TRUE(add_(0, client.Handle(), kMsg + 30));
  EXPECT_TRUE(remove_(0, client.Handle(), kMsg + 30));
}

// A keyboard client after a release starts a thread that finds the first
// listener's window class and ends: it reports its start all the same, so
// the add does not hold its caller for the whole start-up wait. The
// start-up event is made here first, manual-reset, so that the report
// stays to be seen after the add.
TEST_F(OrnMonTest, ALaterStartReportsAtOnce) {
  // An earlier test's listener thread may still hold the library's event
  // for a moment after its report.
  HANDLE started = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    started = CreateEventW(nullptr, TRUE, FALSE, L"Velmaris TarvInput Init Thread");
    if (started && GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (started) CloseHandle(started);
    return false;
  })) << "the library's start-up event stays";
  Client client;
  ASSERT_TRUE(add_(0, client.Handle(), kMsg + 40));
  ASSERT_TRUE(remove_(0, client.Handle(), kMsg + 40));
  ASSERT_NE(FindWindowW(L"TARV_DEVICE_LISTENER", nullptr), nullptr);
  for (int start = 2; start <= 4; ++start) {
    ResetEvent(started);
    ASSERT_TRUE(add_(0, client.Handle(), kMsg + 40));
    EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_OBJECT_0) << "start " << start << " did not report";
    ASSERT_TRUE(remove_(0, client.Handle(), kMsg + 40));
  }
  CloseHandle(started);
}
