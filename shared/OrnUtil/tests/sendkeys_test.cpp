// Key sending as a low-level keyboard hook sees it (key, scan code, down or
// up), with this test's window in front, and the command strings' messages
// at that window.
#include <gtest/gtest.h>

#include <thread>

#include "KeyHook.h"
#include "OrnUtilProbe.h"
#include "SendKeys.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Keys = std::vector<KeyRecord>;

class SendKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hook_.Installed());
    ASSERT_EQ(GetForegroundWindow(), window_.Handle());
    hook_.Drain();
  }
  void TearDown() override {
    SendKeys_ReleaseAll();
    hook_.Drain();
    window_.Pump();
  }
  Keys Sent(const wchar_t* text, int expected = 0) {
    EXPECT_EQ(SendKeys(text), expected) << Narrow(text);
    Keys keys = hook_.Drain();
    window_.Pump();
    return keys;
  }

  KeyHook hook_;
  FocusWindow window_;
};

TEST_F(SendKeysTest, NotationPlaysItsKeys) {
  const WORD braceKey = LOBYTE(VkKeyScanW(L'}'));
  const bool braceNeedsShift = (VkKeyScanW(L'}') & 0x100) != 0;
  struct Case {
    const wchar_t* text;
    Keys keys;
  } cases[] = {
      {L"{F5}", Tap(VK_F5)},
      {L"^{PGUP}", Keys{Down(VK_CONTROL)} + Tap(VK_PRIOR) + Keys{Up(VK_CONTROL)}},
      {L"+(ab)", Keys{Down(VK_SHIFT)} + Tap('A') + Tap('B') + Keys{Up(VK_SHIFT)}},
      {L"+ab", Keys{Down(VK_SHIFT)} + Tap('A') + Keys{Up(VK_SHIFT)} + Tap('B')},
      // The explicit Shift and the layout's Shift toggle one state.
      {L"+A", Tap(VK_SHIFT) + Tap('A') + Tap(VK_SHIFT)},
      {L"{A 2}", Keys{Down(VK_SHIFT)} + Tap('A') + Tap('A') + Keys{Up(VK_SHIFT)}},
      {L"{TAB 3}", Tap(VK_TAB) + Tap(VK_TAB) + Tap(VK_TAB)},
      {L"{x}", Tap('X')},
      {L"{enter}~", Tap(VK_RETURN) + Tap(VK_RETURN)},
      {L"{}}", braceNeedsShift ? Keys{Down(VK_SHIFT)} + Tap(braceKey) + Keys{Up(VK_SHIFT)} : Tap(braceKey)},
      {L"{QUEUESYNC}", {}},
      {L"{BREAK}", Tap(VK_CANCEL)},
      {L"{ESC}{BS}{DEL}{F16}", Tap(VK_ESCAPE) + Tap(VK_BACK) + Tap(VK_DELETE) + Tap(VK_F16)},
      {L"*x", Keys{Down(VK_LWIN)} + Tap('X') + Keys{Up(VK_LWIN)}},
      {L"^+{TAB}", Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap(VK_TAB) + Keys{Up(VK_SHIFT), Up(VK_CONTROL)}},
      // A character the layout cannot type: Shift, Ctrl and Alt around 0xFF.
      {L"\x4E00", Keys{Down(VK_SHIFT), Down(VK_CONTROL), Down(VK_MENU)} + Tap(0xFF) +
                      Keys{Up(VK_SHIFT), Up(VK_CONTROL), Up(VK_MENU)}},
      {L"{\x4E00}", {}},
      // Not the whole text: no clipboard shortcut.
      {L"^cx", Keys{Down(VK_CONTROL)} + Tap('C') + Keys{Up(VK_CONTROL)} + Tap('X')},
  };
  for (const Case& c : cases) {
    const Keys keys = Sent(c.text);
    EXPECT_EQ(keys, c.keys) << Narrow(c.text) << ": " << Describe(keys);
    for (const KeyRecord& k : keys) {
      EXPECT_TRUE(k.injected);
      EXPECT_EQ(k.scan, MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC)) << Narrow(c.text) << " key " << k.vk;
    }
  }
}

TEST_F(SendKeysTest, ErrorsSendNothing) {
  struct Case {
    std::wstring text;
    int code;
  } cases[] = {
      {L"a{TAB", 1},       {L"a{TAB 3x}", 1},   {L"{NOSUCHKEY}", 2}, {L"{ABCDEFGHIJKLMNOP}", 2},
      {L"a+(abc", 3},      {L"{TAB 0}", 4},     {L"{TAB x}", 4},     {L"{TAB }", 4},
      {std::wstring(6145, L'a'), 5}, {L"{TAB -1}", 5},
  };
  for (const Case& c : cases) {
    const Keys keys = Sent(c.text.c_str(), c.code);
    EXPECT_TRUE(keys.empty()) << Narrow(c.text.substr(0, 20)) << ": " << Describe(keys);
  }
  // The list holds exactly 6144 entries: hold markers, which send nothing,
  // fill it (the last one ends the hold), and a repeat count counts each key.
  const std::wstring full = std::wstring(6143, L'[') + L"]";
  EXPECT_TRUE(Sent(full.c_str(), 0).empty());
  EXPECT_TRUE(Sent((L"[" + full).c_str(), 5).empty());
  EXPECT_TRUE(Sent(L"{TAB 6145}", 5).empty());
  EXPECT_TRUE(Sent((std::wstring(6143, L'[') + L"]{TAB}").c_str(), 5).empty());
  EXPECT_EQ(Sent((std::wstring(6142, L'[') + L"]{TAB}").c_str(), 0), Tap(VK_TAB));
}

TEST_F(SendKeysTest, HeldKeysAndReleaseAll) {
  EXPECT_EQ(Sent(L"[^a]"), (Keys{Down(VK_CONTROL), Down('A')}));
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  SendKeys_ReleaseAll();
  EXPECT_EQ(hook_.Drain(), (Keys{Up('A'), Up(VK_CONTROL)}));
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);

  // A held modifier is not pressed again; an ordinary key is.
  EXPECT_EQ(Sent(L"[+a]"), (Keys{Down(VK_SHIFT), Down('A')}));
  EXPECT_EQ(Sent(L"[+ab]"), (Keys{Down('A'), Down('B')}));
  SendKeys_ReleaseAll();
  EXPECT_EQ(hook_.Drain(), (Keys{Up('B'), Up('A'), Up(VK_SHIFT)}));
  SendKeys_ReleaseAll();
  EXPECT_TRUE(hook_.Drain().empty());
}

TEST_F(SendKeysTest, ClipboardShortcutsGoThroughTheSingleKeyInjector) {
  struct Case {
    const wchar_t* text;
    Keys keys;
  } cases[] = {
      {L"^C", Keys{Down(VK_CONTROL)} + Tap('C') + Keys{Up(VK_CONTROL)}},
      {L"^v", Keys{Down(VK_CONTROL)} + Tap('V') + Keys{Up(VK_CONTROL)}},
      {L"^x", Keys{Down(VK_CONTROL)} + Tap('X') + Keys{Up(VK_CONTROL)}},
      {L"^P", Keys{Down(VK_CONTROL)} + Tap('P') + Keys{Up(VK_CONTROL)}},
      {L"^s", Keys{Down(VK_CONTROL)} + Tap('S') + Keys{Up(VK_CONTROL)}},
      {L"^Z", Keys{Down(VK_CONTROL)} + Tap('Z') + Keys{Up(VK_CONTROL)}},
      {L"^+z", Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap('Z') + Keys{Up(VK_SHIFT), Up(VK_CONTROL)}},
      {L"+^S", Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap('S') + Keys{Up(VK_SHIFT), Up(VK_CONTROL)}},
  };
  for (const Case& c : cases) {
    const Keys keys = Sent(c.text);
    EXPECT_EQ(keys, c.keys) << Narrow(c.text) << ": " << Describe(keys);
    for (const KeyRecord& k : keys) EXPECT_EQ(k.scan, MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC));
  }
}

TEST_F(SendKeysTest, CommandStringsMessageTheForegroundWindow) {
  EXPECT_TRUE(Sent(L"{PostCommand 9C4D}").empty());
  ASSERT_TRUE(window_.WaitForMessage(WM_COMMAND));
  auto commands = window_.Messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 0x9C4Du);
  EXPECT_EQ(commands[0].lParam, 0);
  window_.Clear();

  // Commands anywhere at a brace; no key is typed; an unreadable number
  // keeps the previous command's value.
  EXPECT_TRUE(Sent(L"abc{PostCommand 1}{SendCommand zz}{PostMessage 401 12 FFFFFFFF}{SendMessage 402}").empty());
  window_.Pump();
  commands = window_.Messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wParam, 1u);
  EXPECT_EQ(commands[1].wParam, 1u);
  auto posted = window_.Messages(0x401);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, 0x12u);
  EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(0xFFFFFFFFu));
  auto sent = window_.Messages(0x402);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].wParam, 0x12u);
  EXPECT_EQ(sent[0].lParam, static_cast<LPARAM>(0xFFFFFFFFu));
}

TEST_F(SendKeysTest, MenuCommandWithoutAMenu) {
  window_.Clear();
  EXPECT_TRUE(Sent(L"{Menu 0 2}", 8).empty());
  window_.Pump();
  EXPECT_TRUE(window_.Messages(WM_INITMENU).empty());
  EXPECT_TRUE(window_.Messages(WM_COMMAND).empty());
}

TEST(SendKeysMenuTest, MenuCommandPicksTheItem) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, L"One");
  AppendMenuW(file, MF_STRING, 102, L"Two");
  AppendMenuW(file, MF_STRING, 103, L"Three");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  FocusWindow window(bar);
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  window.Clear();
  EXPECT_EQ(SendKeys(L"{Menu 0 2}"), SKERR_NONE);
  ASSERT_TRUE(window.WaitForMessage(WM_COMMAND));
  std::vector<WindowMessage> seen;
  for (const WindowMessage& m : window.All())
    if (m.message == WM_INITMENU || m.message == WM_MENUSELECT || m.message == WM_INITMENUPOPUP ||
        m.message == WM_COMMAND)
      seen.push_back(m);
  ASSERT_EQ(seen.size(), 6u);
  const LPARAM barParam = reinterpret_cast<LPARAM>(bar), fileParam = reinterpret_cast<LPARAM>(file);
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } expected[] = {
      {WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0},
      {WM_MENUSELECT, MAKEWPARAM(0, 0x8090), barParam},
      {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0},
      {WM_MENUSELECT, MAKEWPARAM(103, 0x8080), fileParam},
      {WM_MENUSELECT, 0xFFFF0000, 0},
      {WM_COMMAND, 103, 0},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].message, expected[i].message) << i;
    EXPECT_EQ(seen[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(seen[i].lParam, expected[i].lParam) << i;
  }

  // No such sub-menu, no such item: 8 after what was already sent.
  window.Clear();
  EXPECT_EQ(SendKeys(L"{Menu 4 0}"), SKERR_CANTFINDMENU);
  EXPECT_EQ(window.Messages(WM_INITMENU).size(), 1u);
  EXPECT_TRUE(window.Messages(WM_INITMENUPOPUP).empty());
  EXPECT_EQ(SendKeys(L"{Menu 0 7}"), SKERR_CANTFINDMENU);
  EXPECT_EQ(window.Messages(WM_INITMENUPOPUP).size(), 1u);
  window.Pump();
  EXPECT_TRUE(window.Messages(WM_COMMAND).empty());
}

TEST(SendKeysTextTest, RemoveSpecialCharsTypesTheTextLiterally) {
  CString text(L"50% (approx.)");
  SendKeysRemoveSpecialChars(text);
  EXPECT_EQ(std::wstring(text), L"50{%} {(}approx.{)}");
  CString all(L"%()*+[]^{}~x");
  SendKeysRemoveSpecialChars(all);
  EXPECT_EQ(std::wstring(all), L"{%}{(}{)}{*}{+}{[}{]}{^}{{}{}}{~}x");

  KeyHook hook;
  FocusWindow window;
  ASSERT_TRUE(hook.Installed());
  hook.Drain();
  const std::wstring original = L"50% (approx.) {x} [y] ^+*~";
  CString escaped(original.c_str());
  SendKeysRemoveSpecialChars(escaped);
  EXPECT_EQ(SendKeys(escaped), SKERR_NONE);
  const Keys keys = hook.Drain();
  // Typed as characters: the messages the window's thread receives.
  window.Pump();
  std::wstring typed;
  for (const WindowMessage& m : window.Messages(WM_CHAR)) typed += static_cast<wchar_t>(m.wParam);
  EXPECT_EQ(typed, original) << Describe(keys);
}

// What a real edit control shows: every braced character is typed by the
// key that types it on the layout, the parentheses among them (which the
// layout's VkKeyScanW answer misses under this X server).
TEST(SendKeysTextTest, BracedCharactersTypeThemselvesInAnEditControl) {
  FocusWindow window;
  const HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 280, 24,
                                    window.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  auto text = [&] {
    wchar_t buffer[256] = {};
    GetWindowTextW(edit, buffer, 256);
    return std::wstring(buffer);
  };
  const struct {
    const wchar_t* keys;
    const wchar_t* shown;
  } cases[] = {
      {L"50{%} {(}approx.{)}", L"50% (approx.)"},
      {L"{%}{(}{)}{*}{+}{[}{]}{^}{{}{}}{~}{x}{X}{9}", L"%()*+[]^{}~xX9"},
      {L"{( 3}", L"((("},
      {L"a(b)c", L"abc"},  // a group, not parentheses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.keys));
    SetWindowTextW(edit, L"");
    EXPECT_EQ(SendKeys(c.keys), SKERR_NONE);
    WaitFor([&] {
      window.Pump();
      return text() == c.shown;
    });
    EXPECT_EQ(text(), c.shown);
  }
  DestroyWindow(edit);
}

TEST(PressKeyHelperTest, InjectionCallPerPinnedVersion) {
  // keybd_event (scan code 0) where the platform kind is 0, SendInput with
  // the layout's scan code otherwise.
  const struct {
    const wchar_t* version;
    bool sendInput;
  } cases[] = {{L"win95", false}, {L"win98", true}, {L"nt40", true}, {L"win7", true}};
  FocusWindow window;
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.version));
    ProbeResult r = RunProbe({L"presskey"}, c.version);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.values["keys"], "0x41v 0x41^ ");
    EXPECT_EQ(r.values["scan"], c.sendInput ? std::to_string(MapVirtualKeyW('A', MAPVK_VK_TO_VSC)) : "0");
    EXPECT_EQ(r.values["injected"], "1");
    window.Pump();
  }
}

}  // namespace

namespace {

// A desktop without windows has no foreground window, as a locked one: the
// command scan gives up waiting, runs no command and sends no key.
TEST(SendKeysDesktopTest, NoForegroundWindowDoesNotHangTheCaller) {
  HDESK desktop = CreateDesktopW(L"ZephTestEmptyDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(desktop, nullptr);
  int post = -1, menu = -1;
  bool noForeground = false;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    if (SetThreadDesktop(desktop)) {
      noForeground = GetForegroundWindow() == nullptr;
      post = SendKeys(L"{PostCommand 9C4D}");
      menu = SendKeys(L"{Menu 0 1}");
    }
    SetEvent(done);
  });
  const bool returned = WaitForSingleObject(done, 60000) == WAIT_OBJECT_0;
  if (returned) worker.join(); else worker.detach();
  CloseHandle(done);
  CloseDesktop(desktop);
  ASSERT_TRUE(returned);
  EXPECT_TRUE(noForeground);
  EXPECT_EQ(post, SKERR_NONE);
  EXPECT_EQ(menu, SKERR_CANTFINDMENU);
}

}  // namespace
