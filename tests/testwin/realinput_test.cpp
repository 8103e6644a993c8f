// The shared real input on a window of the test's own: a click reaches the
// control at its place once, a covered control is not clicked, typed text
// and chords arrive as keys of the layout, a Ctrl held through a click on
// another program's window and a capital's Shift reach it though that
// program takes in the X server's keymap meanwhile, and a file dialog of
// the system is given a file name.
#include <gtest/gtest.h>
#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

#include "DesktopKit.h"
#include "GuiApp.h"
#include "KeyHook.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowThread.h"

namespace {

using namespace zephtest;

constexpr int kButton = 101, kEdit = 102;
std::vector<WPARAM> g_commands;
std::mutex g_lock;

std::vector<WPARAM> Commands() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_commands;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_commands.push_back(wParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Has the thread of the window under the pointer at `at` take in the X
// server's keymap: the pointer is moved a step aside and back from this
// thread (Wine grabs the pointer for each move, and the X server tells the
// window of its return, the keymap with it); then waits until the key held
// is released under it, or a while (a thread held still takes nothing: the
// while then passes). A thread that still had its window's map or a
// crossing to take when the input came does the same.
void KeymapTaken(POINT at, WORD held) {
  SetCursorPos(at.x + 1, at.y);
  SetCursorPos(at.x, at.y);
  // Pumping: the other thread's own pointer events come through a mouse hook too.
  PumpUntil([held] { return (GetAsyncKeyState(held) & 0x8000) == 0; }, 1500);
}

// Low-level hooks that have the keymap taken once armed: before the primary
// button's press, with a Ctrl held for it; before the press of the armed
// key, with a Shift held for it.
std::atomic<bool> g_keymapArmed{false};
std::atomic<DWORD> g_keymapBeforeKey{0};

LRESULT CALLBACK KeymapBeforePress(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == WM_LBUTTONDOWN && g_keymapArmed.exchange(false))
    KeymapTaken(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt, VK_CONTROL);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK KeymapBeforeKey(int code, WPARAM wParam, LPARAM lParam) {
  DWORD armed = g_keymapBeforeKey;
  if (code == HC_ACTION && wParam == WM_KEYDOWN && armed &&
      reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode == armed &&
      g_keymapBeforeKey.compare_exchange_strong(armed, 0)) {
    POINT at{};
    GetCursorPos(&at);
    KeymapTaken(at, VK_SHIFT);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Waits, pumping with the key translation of a program's message loop.
bool TypedUntil(const std::function<bool()>& condition) {
  return WaitFor([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return condition();
  });
}

// A top-level window in front with a button and an edit control.
class RealInput : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_commands.clear();
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ZephRealInputForm";
    RegisterClassW(&wc);
    form_ = CreateWindowExW(0, wc.lpszClassName, L"Real input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 400, 200,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(form_, nullptr);
    button_ = CreateWindowExW(0, L"BUTTON", L"Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 30, form_,
                              reinterpret_cast<HMENU>(kButton), wc.hInstance, nullptr);
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 70, 300, 24,
                            form_, reinterpret_cast<HMENU>(kEdit), wc.hInstance, nullptr);
    SetForegroundWindow(form_);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form_; }));
  }
  void TearDown() override {
    if (form_) DestroyWindow(form_);
    PumpMessages();
    ExpectNoModifierDown();
  }

  HWND form_ = nullptr, button_ = nullptr, edit_ = nullptr;
};

TEST_F(RealInput, AClickReachesTheControlAtItsPlaceOnceAndMovesThePointerThere) {
  ASSERT_TRUE(ClickDlgItem(form_, kButton));
  ASSERT_TRUE(PumpUntil([] { return !Commands().empty(); }));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(kButton, BN_CLICKED)});
  POINT at{};
  GetCursorPos(&at);
  const POINT centre = ScreenCentre(button_);
  EXPECT_EQ(at.x, centre.x);
  EXPECT_EQ(at.y, centre.y);
  EXPECT_EQ(GetCapture(), nullptr);  // released again
}

TEST_F(RealInput, ACoveredControlIsNotClickedAndTheFailureSaysWhatCoversIt) {
  const POINT centre = ScreenCentre(button_);
  // Not a static control: that lets the pointer through to what is below.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"ZephRealInputForm", L"cover", WS_POPUP | WS_VISIBLE,
                               centre.x - 20, centre.y - 20, 40, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  ClickHow briefly;
  briefly.waitMs = 500;  // it never gets there: how long to look only
  const auto result = ClickControl(button_, briefly);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("\"cover\""), std::string::npos) << result.message();
  DestroyWindow(cover);
  ASSERT_TRUE(ClickControl(button_));
  ASSERT_TRUE(PumpUntil([] { return !Commands().empty(); }));
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(RealInput, TypedTextAndChordsArriveAsTheLayoutsKeys) {
  ASSERT_TRUE(ClickControl(edit_));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit_; }));
  TypeText(L"Abc d!");
  EXPECT_TRUE(TypedUntil([&] { return WindowText(edit_) == L"Abc d!"; })) << Narrow(WindowText(edit_));
  // Shift+Home selects the line; what is typed next replaces it, a
  // character beyond the layout among it.
  PressChord({VK_SHIFT, VK_HOME});
  TypeText(L"x\u00e9");
  EXPECT_TRUE(TypedUntil([&] { return WindowText(edit_) == L"x\u00e9"; })) << Narrow(WindowText(edit_));
}

TEST_F(RealInput, AStaticControlOfAnotherThreadOverTheButtonLetsTheClickThrough) {
  // WindowFromPoint asks no window of another thread whether it lets the
  // pointer through, as a static control without SS_NOTIFY does.
  WindowThread other;
  HWND form = nullptr, button = nullptr;
  other.Run([&] {
    form = CreateWindowExW(0, L"ZephRealInputForm", L"Other thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 250, 400, 300,
                           150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    button = CreateWindowExW(0, L"BUTTON", L"Under", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 120, 40, form,
                             reinterpret_cast<HMENU>(kButton), nullptr, nullptr);
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 80, form, nullptr, nullptr,
                                 nullptr);
    SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(form);
  });
  ASSERT_NE(button, nullptr);
  wchar_t cls[32] = {};
  GetClassNameW(WindowFromPoint(ScreenCentre(button)), cls, 32);
  ASSERT_STREQ(cls, L"Static") << "the label covers the button";
  ASSERT_TRUE(ClickControl(button));
  EXPECT_TRUE(PumpUntil([] { return !Commands().empty(); }));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(kButton, BN_CLICKED)});
}

TEST_F(RealInput, AKeyHeldThroughAClickOnAnotherProgramReachesItEvenIfItTakesTheKeymapMeanwhile) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ZephHeldClick", L"--rect", L"250,420,300,150"}));
  ASSERT_TRUE(app.Activate());
  WindowThread hooks;
  HHOOK hook = nullptr;
  hooks.Run([&] { hook = SetWindowsHookExW(WH_MOUSE_LL, KeymapBeforePress, GetModuleHandleW(nullptr), 0); });
  ASSERT_NE(hook, nullptr);
  g_keymapArmed = true;
  const auto clicked = ClickControl(app.Window(), {.held = {VK_CONTROL}});
  hooks.Run([&] { UnhookWindowsHookEx(hook); });
  ASSERT_TRUE(clicked);
  EXPECT_FALSE(g_keymapArmed) << "the hook never saw the press";
  // (Input comes after what is posted: no settling by WM_NULL here.)
  ASSERT_TRUE(WaitFor([&] { return !app.Messages(WM_LBUTTONUP).empty(); }));
  const std::vector<AppMessage> presses = app.Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_NE(presses[0].wParam & MK_CONTROL, 0u) << "a plain click: the Ctrl was released under it";
}

// The window typed into is the test's own or another program's edit box;
// its thread takes the keymap between a capital's Shift and its letter.
TEST_F(RealInput, ACapitalTypedKeepsItsShiftEvenIfTheWindowsThreadTakesTheKeymapBetween) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ZephTypedCapital", L"--rect", L"250,420,300,150",
                                            L"--child", L"EDIT", L"--rect", L"10,10,260,24", L"--focus"}));
  WindowThread hooks;
  HHOOK hook = nullptr;
  hooks.Run([&] { hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeymapBeforeKey, GetModuleHandleW(nullptr), 0); });
  ASSERT_NE(hook, nullptr);
  for (HWND edit : {edit_, app.Window(1)}) {
    const bool own = edit == edit_;
    SCOPED_TRACE(own ? "the test's own edit box" : "another program's edit box");
    if (own) {
      SetForegroundWindow(form_);
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form_; }));
    } else {
      ASSERT_TRUE(app.Activate());
    }
    ASSERT_TRUE(ClickControl(edit));
    ASSERT_TRUE(PumpUntil([&] {
      GUITHREADINFO thread = {sizeof(thread)};
      return GetGUIThreadInfo(GetWindowThreadProcessId(edit, nullptr), &thread) && thread.hwndFocus == edit;
    }));
    g_keymapBeforeKey = 'B';
    TypeText(L"aBc");
    EXPECT_EQ(g_keymapBeforeKey, 0u) << "the hook never saw the B";
    g_keymapBeforeKey = 0;
    EXPECT_TRUE(TypedUntil([&] { return WindowText(edit) == L"aBc"; })) << Narrow(WindowText(edit));
  }
  hooks.Run([&] { UnhookWindowsHookEx(hook); });
}

// Wine's open-file dialog of the test's own on a thread of its own, over a
// folder with a file whose path needs the Shift key; the file chosen, once
// the dialog has ended. With shiftReleased, the dialog's thread loses each
// Shift as it takes it, as Wine's does when it handles a focus event of the
// X server in the middle of typed keys (it takes the modifiers' state from
// the X server then, which knows nothing of SendInput's keys).
class FileDialog {
 public:
  explicit FileDialog(bool shiftReleased) {
    CreateDirectoryW(folder_.c_str(), nullptr);
    WriteFileBytes(File(), "MZ");
    owner_ = thread_.Make(L"ZephFileDialogOwner", L"owner", WS_POPUP, 0, nullptr);
    thread_.Post([this, shiftReleased] {
      HHOOK hook = shiftReleased ? SetWindowsHookExW(WH_GETMESSAGE, ReleaseShift, nullptr, GetCurrentThreadId())
                                 : nullptr;
      OPENFILENAMEW ofn = {sizeof(ofn)};
      ofn.hwndOwner = owner_;
      ofn.lpstrFile = chosen_;
      ofn.nMaxFile = MAX_PATH;
      ofn.lpstrFilter = L"Executable Files (*.exe)\0*.exe\0";
      ofn.lpstrInitialDir = dir_.Path().c_str();
      ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
      result_ = GetOpenFileNameW(&ofn) ? 1 : 0;
      if (hook) UnhookWindowsHookEx(hook);
    });
  }
  // The dialog's modal loop would drop the work the thread's end runs.
  ~FileDialog() {
    if (result_ >= 0) return;
    CloseOwnedDialogs(owner_);
    PumpUntil([&] { return result_ >= 0; });
  }
  HWND Owner() const { return owner_; }
  std::wstring File() const { return folder_ + L"PICK_ME.EXE"; }
  HWND Dialog() {
    PumpUntil([&] {
      for (HWND w : TopLevelWindows(GetCurrentProcessId()))
        if (FileNameBox(w)) dialog_ = w;
      return dialog_ != nullptr;
    });
    return dialog_;
  }
  // True once the dialog has ended with a file chosen, false once without.
  bool Chosen() {
    EXPECT_TRUE(PumpUntil([&] { return result_ >= 0; }));
    return result_ == 1;
  }
  std::wstring ChosenFile() const { return chosen_; }

 private:
  static LRESULT CALLBACK ReleaseShift(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_KEYDOWN && msg->wParam == VK_SHIFT) {
      BYTE keys[256] = {};
      GetKeyboardState(keys);
      keys[VK_SHIFT] = keys[VK_LSHIFT] = keys[VK_RSHIFT] = 0;
      SetKeyboardState(keys);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  TempDir dir_;
  const std::wstring folder_ = dir_.Path() + L"Upper_CASE\\";
  wchar_t chosen_[MAX_PATH] = {};
  std::atomic<int> result_{-1};
  HWND dialog_ = nullptr, owner_ = nullptr;
  WindowThread thread_;
};

TEST_F(RealInput, AFileDialogIsGivenItsFileNameWhateverBecomesOfTheShiftKey) {
  for (bool shiftReleased : {false, true}) {
    SCOPED_TRACE(shiftReleased ? "the Shift released as it is taken" : "the Shift kept");
    FileDialog open(shiftReleased);
    HWND dialog = open.Dialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(GiveFileName(dialog, open.File()));
    ASSERT_TRUE(open.Chosen());
    EXPECT_EQ(open.ChosenFile(), open.File());
  }
}

// A dialog that stays after Enter says why: what its box holds and the box
// it shows; CloseOwnedDialogs of its owner then clears the box and the
// dialog, the box first.
TEST_F(RealInput, AFileDialogThatStaysSaysWhatItsBoxHoldsAndWhatItShows) {
  FileDialog open(false);
  HWND dialog = open.Dialog();
  ASSERT_TRUE(dialog);
  const std::wstring missing = open.File() + L"X";
  const auto given = GiveFileName(dialog, missing);
  ASSERT_FALSE(given);
  const std::string message = given.message();
  EXPECT_NE(message.find("its file-name box holds \"" + Narrow(missing) + "\""), std::string::npos) << message;
  EXPECT_NE(message.find("saying \"File does not exist\""), std::string::npos) << message;
  ASSERT_EQ(OwnedWindows(open.Owner()).size(), 2u);
  ASSERT_TRUE(CloseOwnedDialogs(open.Owner()));
  EXPECT_TRUE(OwnedWindows(open.Owner()).empty());
  EXPECT_FALSE(open.Chosen());
}

}  // namespace
