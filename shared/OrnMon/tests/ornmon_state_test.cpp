// OrnMon's code linked directly: each kind's mechanism lives exactly as long
// as its clients, and the key dispatch's toggle rule with a key state the
// test sets on its own thread (the dispatch reads the calling thread's).
#include <gtest/gtest.h>
#include <windows.h>

#include "HookState.h"
#include "OrnMon.h"
#include "TestSupport.h"

using namespace ornmon;

namespace {

HWND MessageWindow() {
  return CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void SetToggled(BYTE vk, bool toggled, bool down = false) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[vk] = (toggled ? 1 : 0) | (down ? 0x80 : 0);
  SetKeyboardState(keys);
}

}  // namespace

TEST(OrnMonState, WinEventHooksExistExactlyWhileTheirKindHasClients) {
  HWND a = MessageWindow(), b = MessageWindow();
  ASSERT_EQ(State().foregroundHook, nullptr);
  ASSERT_TRUE(AddHookClient(HookForeground, a, WM_APP));
  HWINEVENTHOOK first = State().foregroundHook;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(AddHookClient(HookForeground, b, WM_APP));
  EXPECT_EQ(State().foregroundHook, first) << "one hook for all clients";
  RemoveHookClient(HookForeground, a, WM_APP);
  EXPECT_EQ(State().foregroundHook, first);
  RemoveHookClient(HookForeground, b, WM_APP);
  EXPECT_EQ(State().foregroundHook, nullptr);
  EXPECT_FALSE(UnhookWinEvent(first)) << "already removed";

  ASSERT_TRUE(AddHookClient(HookObjectCreate, a, WM_APP));
  HWINEVENTHOOK creation = State().creationHook;
  ASSERT_NE(creation, nullptr);
  RemoveHookClient(HookObjectCreate, a, WM_APP + 1);
  EXPECT_EQ(State().creationHook, creation) << "another message removes nothing";
  RemoveHookClient(HookObjectCreate, a, WM_APP);
  EXPECT_EQ(State().creationHook, nullptr);
  EXPECT_FALSE(UnhookWinEvent(creation));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(OrnMonState, TheListenerRecordGoesWithTheLastKeyboardClientButItsWindowStays) {
  HWND a = MessageWindow(), b = MessageWindow();
  ASSERT_TRUE(AddHookClient(HookKeyboard, a, WM_APP));
  KeyListener* first = State().listener.load();
  ASSERT_NE(first, nullptr);
  // The client waits only a second for the listener; a loaded machine takes longer.
  ASSERT_TRUE(zephtest::WaitFor([&] { return first->window.load() != nullptr; }));
  HWND window = FindWindowW(kListenerClass, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(first->window.load(), window);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window, &pid), first->threadId);
  ASSERT_TRUE(AddHookClient(HookKeyboardShared, b, WM_APP));
  EXPECT_EQ(State().listener.load(), first);

  RemoveHookClient(HookKeyboard, a, WM_APP);
  EXPECT_EQ(State().listener.load(), first);
  RemoveHookClient(HookKeyboardShared, b, WM_APP);
  EXPECT_EQ(State().listener.load(), nullptr);
  EXPECT_EQ(State().mutex.load(), nullptr);
  EXPECT_EQ(State().startEvent.load(), nullptr);
  EXPECT_TRUE(IsWindow(window)) << "the listener window stays for the process";

  ASSERT_TRUE(AddHookClient(HookKeyboard, a, WM_APP));
  ASSERT_NE(State().listener.load(), nullptr) << "a new record";
  EXPECT_EQ(FindWindowW(kListenerClass, nullptr), window) << "served by the first window";
  RemoveHookClient(HookKeyboard, a, WM_APP);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(OrnMonState, DispatchPostsTheToggleStateAndTheKeyToBothSlotsButNeverAlt) {
  HWND a = MessageWindow(), b = MessageWindow();
  ASSERT_TRUE(AddHookClient(HookKeyboard, a, WM_APP + 1));
  ASSERT_TRUE(AddHookClient(HookKeyboard, b, WM_APP + 2));
  struct Case {
    WORD vk;
    bool toggled;  // the thread's key state at the input
    bool down;
    UINT keyMessage;
    bool posted;
    WPARAM state;
  };
  // A lock key's press heard while the system has not let it through (the
  // key not down yet) is about to turn the lock; once the key is down, or
  // at its release, the toggle bit is the state. Other keys post 1 minus
  // their toggle bit.
  const Case cases[] = {
      {VK_CAPITAL, false, false, WM_KEYDOWN, true, 1}, {VK_CAPITAL, true, true, WM_KEYDOWN, true, 1},
      {VK_CAPITAL, true, false, WM_KEYUP, true, 1},    {VK_CAPITAL, true, false, WM_KEYDOWN, true, 0},
      {VK_CAPITAL, false, true, WM_KEYDOWN, true, 0},  {VK_CAPITAL, false, false, WM_KEYUP, true, 0},
      {VK_NUMLOCK, true, false, WM_KEYDOWN, true, 0},  {VK_SCROLL, false, false, WM_SYSKEYDOWN, true, 1},
      {VK_SCROLL, true, true, WM_SYSKEYDOWN, true, 1}, {'A', false, false, WM_KEYDOWN, true, 1},
      {'A', true, true, WM_KEYDOWN, true, 0},          {VK_MENU, false, false, WM_KEYDOWN, false, 0},
      {VK_MENU, true, false, WM_KEYDOWN, false, 0},
  };
  for (const Case& c : cases) {
    SetToggled(static_cast<BYTE>(c.vk), c.toggled, c.down);
    KeyboardDispatch(0, c.vk, c.keyMessage);
    for (auto [window, message] : {std::pair{a, WM_APP + 1}, {b, WM_APP + 2}}) {
      MSG msg;
      const bool got = PeekMessageW(&msg, window, WM_APP, WM_APP + 2, PM_REMOVE);
      ASSERT_EQ(got, c.posted) << "key " << c.vk << " toggled " << c.toggled << " down " << c.down;
      if (!got) continue;
      EXPECT_EQ(msg.message, message);
      EXPECT_EQ(msg.wParam, c.state) << "key " << c.vk << " toggled " << c.toggled << " down " << c.down
                                     << " message " << c.keyMessage;
      EXPECT_EQ(msg.lParam, c.vk);
      EXPECT_FALSE(PeekMessageW(&msg, window, WM_APP, WM_APP + 2, PM_REMOVE)) << "one post per key";
    }
  }
  RemoveHookClient(HookKeyboard, a, WM_APP + 1);
  RemoveHookClient(HookKeyboard, b, WM_APP + 2);
  DestroyWindow(a);
  DestroyWindow(b);
}

// A stroke the listener never heard (in front a program of higher rights,
// the lock screen) turns the lock all the same: the next one heard tells
// the system's state.
TEST(OrnMonState, APressAfterStrokesNotHeardTellsTheSystemsState) {
  HWND a = MessageWindow();
  ASSERT_TRUE(AddHookClient(HookKeyboard, a, WM_APP + 1));
  // A stroke heard: on.
  SetToggled(VK_SCROLL, false);
  HearKey(VK_SCROLL, WM_KEYDOWN);
  SetToggled(VK_SCROLL, true);
  HearKey(VK_SCROLL, WM_KEYUP);
  MSG msg;
  while (PeekMessageW(&msg, a, WM_APP + 1, WM_APP + 1, PM_REMOVE)) {
  }
  // One not heard: off again. The next one heard turns it on.
  SetToggled(VK_SCROLL, false);
  HearKey(VK_SCROLL, WM_KEYDOWN);
  ASSERT_TRUE(PeekMessageW(&msg, a, WM_APP + 1, WM_APP + 1, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u) << "Scroll Lock turning on";
  EXPECT_EQ(msg.lParam, VK_SCROLL);
  SetToggled(VK_SCROLL, true);
  HearKey(VK_SCROLL, WM_KEYUP);
  ASSERT_TRUE(PeekMessageW(&msg, a, WM_APP + 1, WM_APP + 1, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u) << "Scroll Lock on";
  RemoveHookClient(HookKeyboard, a, WM_APP + 1);
  DestroyWindow(a);
}
