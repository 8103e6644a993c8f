// Keystroke strings as a low-level keyboard hook sees them (key, scan code,
// down or up), with this test's window in front, and the window commands'
// messages at that window.
#include <gtest/gtest.h>

#include <thread>

#include "KeyHook.h"
#include "KeyStrokes.h"
#include "TestSupport.h"

using namespace zephtest;
using datalib::SendKeys;

namespace {

using Keys = std::vector<KeyRecord>;

class KeyStrokesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hook_.Installed());
    ASSERT_EQ(GetForegroundWindow(), window_.Handle());
    hook_.Drain();
  }
  void TearDown() override {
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

TEST_F(KeyStrokesTest, StringsPlayTheirKeys) {
  const WORD braceKey = LOBYTE(VkKeyScanW(L'}'));
  const bool braceNeedsShift = (VkKeyScanW(L'}') & 0x100) != 0;
  struct Case {
    const wchar_t* text;
    Keys keys;
  } cases[] = {
      {L"{ENTER 3}", Tap(VK_RETURN) + Tap(VK_RETURN) + Tap(VK_RETURN)},
      {L"{enter}~", Tap(VK_RETURN) + Tap(VK_RETURN)},
      // The explicit Shift and the layout's Shift toggle one state.
      {L"+A", Tap(VK_SHIFT) + Tap('A') + Tap(VK_SHIFT)},
      {L"{a}", Tap('A')},
      {L"{A 2}", Keys{Down(VK_SHIFT)} + Tap('A') + Tap('A') + Keys{Up(VK_SHIFT)}},
      {L"+(ab)", Keys{Down(VK_SHIFT)} + Tap('A') + Tap('B') + Keys{Up(VK_SHIFT)}},
      {L"^+{TAB}", Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap(VK_TAB) + Keys{Up(VK_SHIFT), Up(VK_CONTROL)}},
      {L"^{PGDN}{DOWN}{UP}{LEFT}{RIGHT}",
       Keys{Down(VK_CONTROL)} + Tap(VK_NEXT) + Keys{Up(VK_CONTROL)} + Tap(VK_DOWN) + Tap(VK_UP) + Tap(VK_LEFT) +
           Tap(VK_RIGHT)},
      {L"*x", Keys{Down(VK_LWIN)} + Tap('X') + Keys{Up(VK_LWIN)}},
      {L"{}}", braceNeedsShift ? Keys{Down(VK_SHIFT)} + Tap(braceKey) + Keys{Up(VK_SHIFT)} : Tap(braceKey)},
      {L"{QUEUESYNC}", {}},
      {L"{BREAK}{SLEEP}{F16}", Tap(VK_CANCEL) + Tap(VK_SLEEP) + Tap(VK_F16)},
      // Characters the layout cannot type append nothing, braced or not.
      {L"a\x4E00{\x4E00}b", Tap('A') + Tap('B')},
      // After the count the next "}" ends the braces.
      {L"{TAB 2x}", Tap(VK_TAB) + Tap(VK_TAB)},
      // Not the whole text, or not one of the three: typed as keys.
      {L"^cx", Keys{Down(VK_CONTROL)} + Tap('C') + Keys{Up(VK_CONTROL)} + Tap('X')},
      {L"^s", Keys{Down(VK_CONTROL)} + Tap('S') + Keys{Up(VK_CONTROL)}},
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

TEST_F(KeyStrokesTest, ErrorsTypeNothing) {
  struct Case {
    std::wstring text;
    int code;
  } cases[] = {
      {L"{ENTER", 1},   {L"a{ENTER 2", 1},          {L"{FOO}", 2},      {L"{ABCDEFGHIJKLMNOP}", 2},
      {L"+(abc", 3},    {L"{ENTER 0}", 4},          {L"{TAB x}", 4},    {std::wstring(6145, L'a'), 5},
      {L"{TAB -1}", 5},
  };
  for (const Case& c : cases) {
    const Keys keys = Sent(c.text.c_str(), c.code);
    EXPECT_TRUE(keys.empty()) << Narrow(c.text.substr(0, 20)) << ": " << Describe(keys);
  }
  // The queue holds exactly 6144 entries.
  EXPECT_EQ(Sent(std::wstring(6144, L'{').c_str(), 1).size(), 0u);
}

TEST_F(KeyStrokesTest, ClipboardShortcutsGoThroughTheSingleKeyInjector) {
  for (const wchar_t* text : {L"^C", L"^c", L"^V", L"^v", L"^X", L"^x"}) {
    const WORD letter = static_cast<WORD>(towupper(text[1]));
    const ULONGLONG start = GetTickCount64();
    const Keys keys = Sent(text);
    EXPECT_GE(GetTickCount64() - start, 4 * 40u - 20) << Narrow(text);  // four pauses (timer granularity)
    EXPECT_EQ(keys, (Keys{Down(VK_CONTROL)} + Tap(letter) + Keys{Up(VK_CONTROL)})) << Narrow(text) << ": "
                                                                                     << Describe(keys);
    // SendInput with scan code 0, not the layout's.
    for (const KeyRecord& k : keys) {
      EXPECT_TRUE(k.injected);
      EXPECT_EQ(k.scan, 0u) << Narrow(text);
    }
  }
}

TEST_F(KeyStrokesTest, HoldBracketsLeaveTheirKeysDown) {
  EXPECT_EQ(Sent(L"[+a]"), (Keys{Down(VK_SHIFT), Down('A')}));
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  // A held modifier is not pressed again, an ordinary key is; hold mode
  // stays on after "[+" until a later "]".
  EXPECT_EQ(Sent(L"[+"), Keys{});
  EXPECT_EQ(Sent(L"a"), (Keys{Down('A')}));
  EXPECT_EQ(Sent(L"]b"), Tap('B'));
  // Held keys are never released by the interpreter: the test does it.
  keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(hook_.Drain(), (Keys{Up('A'), Up(VK_SHIFT)}));
}

// One string at a time: a string sent while another one plays (here from
// the window procedure its {SendMessage} command waits on) is refused with
// 7 and types nothing; afterwards strings play again.
WNDPROC g_focusProc = nullptr;
int g_whilePlaying = -1;
LRESULT CALLBACK WhilePlaying(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 0x123) {
    g_whilePlaying = SendKeys(L"b");
    return 0;
  }
  return CallWindowProcW(g_focusProc, window, message, wParam, lParam);
}

TEST_F(KeyStrokesTest, AStringWhileAnotherPlaysIsRefused) {
  g_focusProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WhilePlaying)));
  int first = -1;
  std::thread other([&] { first = SendKeys(L"{SendMessage 8123 0 0}"); });
  ASSERT_TRUE(WaitFor([&] {
    window_.Pump();
    return g_whilePlaying != -1;
  }));
  other.join();
  SetWindowLongPtrW(window_.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_focusProc));
  EXPECT_EQ(g_whilePlaying, datalib::kSendBusy);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(hook_.Drain(), Keys{});
  EXPECT_EQ(Sent(L"b"), Tap('B'));
}

TEST_F(KeyStrokesTest, WindowCommandsMessageTheForegroundWindow) {
  window_.Clear();
  EXPECT_TRUE(Sent(L"{PostCommand 9C41}").empty());
  ASSERT_TRUE(window_.WaitForMessage(WM_COMMAND));
  auto commands = window_.Messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 0x9C41u);
  EXPECT_EQ(commands[0].lParam, 0);
  window_.Clear();

  EXPECT_TRUE(Sent(L"abc{SendCommand 2A}{PostMessage 401 12 FFFFFFFF}{SendMessage 402 7 8}").empty());
  window_.Pump();
  commands = window_.Messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 0x2Au);
  auto posted = window_.Messages(0x401);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, 0x12u);
  EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(0xFFFFFFFFu));
  auto sent = window_.Messages(0x402);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].wParam, 7u);
  EXPECT_EQ(sent[0].lParam, 8);

  window_.Clear();
  EXPECT_TRUE(Sent(L"{Menu 0 2}", 8).empty());
  window_.Pump();
  EXPECT_TRUE(window_.Messages(WM_INITMENU).empty());
  EXPECT_TRUE(window_.Messages(WM_COMMAND).empty());
}

TEST(KeyStrokesMenuTest, MenuCommandPicksTheItem) {
  HMENU bar = CreateMenu();
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, 201, L"Cut");
  AppendMenuW(edit, MF_STRING, 202, L"Copy");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"Edit");
  FocusWindow window(bar);
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  window.Clear();
  EXPECT_EQ(SendKeys(L"{Menu 1 1}"), 0);
  ASSERT_TRUE(window.WaitForMessage(WM_COMMAND));
  std::vector<WindowMessage> seen;
  for (const WindowMessage& m : window.All())
    if (m.message == WM_INITMENU || m.message == WM_MENUSELECT || m.message == WM_INITMENUPOPUP ||
        m.message == WM_COMMAND)
      seen.push_back(m);
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } expected[] = {
      {WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0},
      {WM_MENUSELECT, MAKEWPARAM(1, 0x8090), reinterpret_cast<LPARAM>(bar)},
      {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1},
      {WM_MENUSELECT, MAKEWPARAM(202, 0x8080), reinterpret_cast<LPARAM>(edit)},
      {WM_MENUSELECT, 0xFFFF0000, 0},
      {WM_COMMAND, 202, 0},
  };
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].message, expected[i].message) << i;
    EXPECT_EQ(seen[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(seen[i].lParam, expected[i].lParam) << i;
  }
  window.Clear();
  EXPECT_EQ(SendKeys(L"{Menu 5 0}"), 8);
  EXPECT_EQ(SendKeys(L"{Menu 1 9}"), 8);
  window.Pump();
  EXPECT_TRUE(window.Messages(WM_COMMAND).empty());
}

TEST(KeyNameTest, NamesAndCharacters) {
  const struct {
    const wchar_t* name;
    WORD key;
  } cases[] = {
      {L"enter", VK_RETURN}, {L"PgDn", VK_NEXT}, {L"BKSP", VK_BACK}, {L"F12", VK_F12},
      {L"QUEUESYNC", 0},     {L"FOO", 0},        {L"", 0},           {L"A", static_cast<WORD>(VkKeyScanW(L'A'))},
      {L"\x4E00", 0xFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(datalib::KeyNameToVirtualKey(c.name), c.key) << Narrow(c.name);
  EXPECT_NE(VkKeyScanW(L'A') & 0x100, 0);  // its shift-state bit is kept
}

TEST(KeyStrokesPlatformTest, VersionCodesOfPinnedVersions) {
  const struct {
    const wchar_t* version;
    int code;
  } cases[] = {{L"win95", 0}, {L"win98", 1}, {L"winme", 2}, {L"nt351", 3}, {L"nt40", 4},
               {L"win2k", 5}, {L"winxp", 6}, {L"win2003", 7}, {L"win7", 7}};
  for (const auto& c : cases) {
    RegValueGuard pin(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\datalib_fghelper.exe", L"Version");
    ASSERT_TRUE(pin.SetString(c.version));
    ChildProcess child;
    ASSERT_TRUE(child.Start(TestDir() + L"datalib_fghelper.exe", L"datalib_fghelper.exe platform"));
    EXPECT_EQ(child.Wait(kLongWaitMs), std::optional<DWORD>(c.code)) << Narrow(c.version);
  }
  datalib::CPlatform here;
  EXPECT_NE(here.VersionCode(), 0);
  EXPECT_FALSE(here.Is9x());
  EXPECT_EQ(here.VersionInfo().dwOSVersionInfoSize, sizeof(OSVERSIONINFOW));
}

// A desktop without windows has no foreground window, as a locked one has
// none: the wait for a target ends, no command runs, no key is sent.
TEST(KeyStrokesDesktopTest, NoForegroundWindowDoesNotHangTheCaller) {
  HDESK desktop = CreateDesktopW(L"DataLibEmptyDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(desktop, nullptr);
  int post = -1, menu = -1;
  bool noForeground = false;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    if (SetThreadDesktop(desktop)) {
      noForeground = GetForegroundWindow() == nullptr;
      post = SendKeys(L"{PostCommand 9C41}");
      menu = SendKeys(L"{Menu 0 1}");
    }
    SetEvent(done);
  });
  const bool returned = WaitForSingleObject(done, kLongWaitMs) == WAIT_OBJECT_0;
  if (returned) worker.join(); else worker.detach();
  CloseHandle(done);
  CloseDesktop(desktop);
  ASSERT_TRUE(returned);
  EXPECT_TRUE(noForeground);
  EXPECT_EQ(post, 0);
  EXPECT_EQ(menu, 8);
}

}  // namespace
