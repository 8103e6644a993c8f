// TarvMacroEditor.exe over an installation in a temporary folder, under
// Xvfb: its starts, its rows read across the process, the recording of keys,
// buttons and wheel turns sent with SendInput while a test window is in
// front, the file it saves and the notice it posts, hotkeys, edits and its
// look.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "FileHolder.h"
#include "RealInput.h"
#include "RemoteList.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WindowPixels.h"

using namespace zephtest;

namespace {

constexpr wchar_t kTitle[] = L"Macro Editor";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr char kMacroM[] = "<macros>\r\n<macro name=\"M\" guid=\"{AAAAAAAA-0000-0000-0000-000000000001}\" singlekeystroke=\"0\"/>\r\n</macros>\r\n";

// Control identifiers of the dialog.
enum {
  kMacroList = 1003, kEventList = 1004, kRecordMouse = 1006, kRecordDelay = 1007, kMinimize = 1011, kHotkeyBox = 1012, kHotkeys = 1015,
  kSingle = 1017, kMultiple = 1018, kRecord = 3, kSave = 1009, kNew = 127, kDelete = 5, kExit = 2, kHelp = 57670
};

// A window of the test in front: input goes to it, and it counts the
// editor's "REFRESH_MACRO" notices. Hidden, it only counts them: the notice
// goes to every top-level window.
class FrontWindow {
 public:
  explicit FrontWindow(bool shown = true) {
    static const UINT refresh = RegisterWindowMessageW(L"REFRESH_MACRO");
    refresh_ = refresh;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == RegisterWindowMessageW(L"REFRESH_MACRO") && wp == 0 && lp == 0)
        ++reinterpret_cast<FrontWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA))->notices;
      return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"EditorTestFront";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(shown ? WS_EX_TOPMOST : 0, L"EditorTestFront", L"front",
                              WS_POPUP | (shown ? WS_VISIBLE : 0), 600, 600, 200, 150, nullptr, nullptr, wc.hInstance,
                              nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~FrontWindow() { DestroyWindow(window_); }
  HWND Get() const { return window_; }
  // In front with its focus, so that raw input reaches the listener.
  bool Raise() {
    return PumpUntil([&] {
      if (GetForegroundWindow() == window_ && ForegroundHasFocus()) return true;
      SetForegroundWindow(window_);
      SetFocus(window_);
      return false;
    });
  }
  int notices = 0;

 private:
  HWND window_ = nullptr;
  UINT refresh_ = 0;
};

class EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempDir;
    ini_ = new RegValueGuard(HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue);
    ASSERT_TRUE(ini_->SetString(root_->Path() + L"settings.ini"));
    // No window manager runs here: Wine waits two seconds at each hide of a
    // managed window, and a managed dialog hidden and minimised for a
    // recording stays mapped on a request nobody answers (it was seen
    // restored and in front again). Unmanaged, hide and minimise are Wine's
    // alone.
    unmanaged_ = new ManagedWindows(L"TarvMacroEditor.exe", false);
    ASSERT_TRUE(unmanaged_->Ok());
  }
  static void TearDownTestSuite() {
    delete unmanaged_;
    delete ini_;
    delete root_;
  }
  void SetUp() override {
    for (const wchar_t* dir : {L"Macros", L"Xml"}) CreateDirectoryW((Root() + dir).c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(Root() + L"settings.ini",
                               Narrow(L"[Paths]\r\nXmlFilePath=" + Root() + L"Xml\\\r\nMacrosFilePath=" + Root() +
                                      L"Macros\\\r\n")));
    ASSERT_TRUE(CopyFileW((ProductDir() + L"editor_strings.xml").c_str(), (Root() + L"Xml\\editor_strings.xml").c_str(),
                          FALSE));
    ASSERT_TRUE(WriteFileBytes(MacroFile(), kMacroM));
  }
  void TearDown() override {
    for (auto& editor : editors_) Close(*editor);
    editors_.clear();
    DeleteFileW(MacroFile().c_str());
  }

  static std::wstring Root() { return root_->Path(); }
  static std::wstring MacroFile() { return Root() + L"Macros\\Macros.xml"; }
  static std::wstring Program() { return ProductDir() + L"TarvMacroEditor.exe"; }

  // A start with the command line after the program's name.
  ChildProcess& Start(const std::wstring& arguments = L"") {
    editors_.push_back(std::make_unique<ChildProcess>());
    std::wstring line = L"\"" + Program() + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    EXPECT_TRUE(editors_.back()->Start(Program(), line));
    return *editors_.back();
  }
  // The editor's dialog, once it shows.
  HWND Dialog(const ChildProcess& editor) {
    HWND dialog = nullptr;
    WaitFor([&] {
      dialog = FindProcessWindow(editor.Pid(), kTitle, kDialogClass);
      return dialog != nullptr;
    });
    return dialog;
  }
  // A started editor and its dialog, with the front window raised again.
  HWND Open(ChildProcess*& editor) {
    editor = &Start();
    HWND dialog = Dialog(*editor);
    // Its lists are filled once the dialog answers.
    DWORD_PTR ignored;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kLongWaitMs, &ignored);
    return dialog;
  }
  static void Close(ChildProcess& editor) {
    if (WaitForSingleObject(editor.Handle(), 0) == WAIT_OBJECT_0) return;
    if (HWND dialog = FindProcessWindow(editor.Pid(), kTitle, kDialogClass)) PostMessageW(dialog, WM_CLOSE, 0, 0);
    if (!editor.Wait(kLongWaitMs)) editor.Kill();
  }
  static LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kLongWaitMs, &result);
    return static_cast<LRESULT>(result);
  }
  // A user's click on the dialog's control; the caller waits for its effect.
  static void Click(HWND dialog, int id) { ASSERT_TRUE(ClickDlgItem(dialog, id)); }
  // The click and then the wait for what it does.
  static void Click(HWND dialog, int id, const std::function<bool()>& done) {
    Click(dialog, id);
    ASSERT_TRUE(WaitFor(done)) << "control " << id;
  }
  static bool RecordText(HWND dialog, const wchar_t* text) { return WindowText(GetDlgItem(dialog, kRecord)) == text; }
  // Stop for a recording that a real click would become part of (mouse
  // recording on) or that a user stops by its hotkey (the dialog minimised):
  // the command the button's click sends.
  static void StopRecording(HWND dialog) {
    Send(dialog, WM_COMMAND, MAKEWPARAM(kRecord, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, kRecord)));
  }
  static bool Checked(HWND dialog, int id) { return Send(GetDlgItem(dialog, id), BM_GETCHECK) == BST_CHECKED; }

  static TempDir* root_;
  static RegValueGuard* ini_;
  static ManagedWindows* unmanaged_;
  std::vector<std::unique_ptr<ChildProcess>> editors_;
};

TempDir* EditorTest::root_ = nullptr;
RegValueGuard* EditorTest::ini_ = nullptr;
ManagedWindows* EditorTest::unmanaged_ = nullptr;

// Key presses with their scan codes.
void Key(WORD vk, WORD scan, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

std::vector<std::wstring> Rows(const RemoteList& list) { return list.Texts(); }

// A window for a failure's message: handle, class, process and title.
std::string Who(HWND w) {
  if (!w) return "none";
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char out[256];
  snprintf(out, sizeof out, "%p %s pid %lu '%s'", static_cast<void*>(w), Narrow(cls).c_str(),
           static_cast<unsigned long>(pid), Narrow(WindowText(w)).c_str());
  return out;
}

// What a wait for rows met: the rows, the pointer, and who has the
// foreground and its focus (Wine drops raw input while that thread has none).
std::string Scene(const RemoteList& list) {
  std::string s = "rows:";
  for (const auto& r : list.Texts()) s += " [" + Narrow(r) + "]";
  POINT c{};
  GetCursorPos(&c);
  s += "\npointer " + std::to_string(c.x) + "," + std::to_string(c.y) + " over " + Who(WindowFromPoint(c));
  HWND front = GetForegroundWindow();
  s += "\nforeground " + Who(front);
  GUITHREADINFO info = {sizeof info};
  if (front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info))
    s += "\nfocus " + Who(info.hwndFocus) + ", capture " + Who(info.hwndCapture);
  return s;
}

// The exit code of a start, pumping meanwhile: a start that brings the
// editor forward attaches its input to this thread's.
std::optional<DWORD> Ended(ChildProcess& editor) {
  PumpUntil([&] { return WaitForSingleObject(editor.Handle(), 0) == WAIT_OBJECT_0; });
  return editor.Wait(0);
}

TEST_F(EditorTest, StartsOnceAndEndsOnRequest) {
  ChildProcess* first = nullptr;
  HWND dialog = Open(first);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(WindowText(dialog), kTitle);
  RemoteList macros(GetDlgItem(dialog, kMacroList), first->Pid());
  EXPECT_EQ(Rows(macros), std::vector<std::wstring>{L"M"});
  // A second start, also with a blank after the switch, brings the running
  // editor forward (restored when minimised) and ends with 0.
  FrontWindow front;
  ASSERT_TRUE(front.Raise());
  EXPECT_EQ(Ended(Start()), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  ShowWindow(dialog, SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(dialog) != FALSE; }));
  EXPECT_EQ(Ended(Start(L"/q ")), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(dialog); }));
  // "/q" closes it unsaved: exit code 2, the file as it was.
  RemoteList rows(GetDlgItem(dialog, kMacroList), first->Pid());
  Click(dialog, kNew, [&] { return rows.Count() == 2; });
  EXPECT_EQ(Ended(Start(L"/q")), std::optional<DWORD>(0));
  EXPECT_EQ(Ended(*first), std::optional<DWORD>(2));
  EXPECT_EQ(ReadFileBytes(MacroFile()), kMacroM);
}

TEST_F(EditorTest, WithoutItsSettingsItEndsAtOnceAndABrokenFileIsReplaced) {
  // No strings file: exit code 0 and no window.
  const std::wstring strings = Root() + L"Xml\\editor_strings.xml";
  ASSERT_TRUE(MoveFileW(strings.c_str(), (strings + L".away").c_str()));
  ChildProcess& bare = Start();
  EXPECT_EQ(Ended(bare), std::optional<DWORD>(0));
  EXPECT_EQ(FindProcessWindow(bare.Pid(), kTitle, kDialogClass), nullptr);
  ASSERT_TRUE(MoveFileW((strings + L".away").c_str(), strings.c_str()));
  // No "IniLocation": the same.
  {
    RegValueGuard none(HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue);
    ASSERT_TRUE(none.Delete());
    EXPECT_EQ(Ended(Start()), std::optional<DWORD>(0));
  }
  // A broken macro file is replaced by the default one; no "tmp.xml" stays.
  ASSERT_TRUE(WriteFileBytes(MacroFile(), "<macros><macro name=\"M\""));
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList macros(GetDlgItem(dialog, kMacroList), editor->Pid());
  EXPECT_EQ(Rows(macros), std::vector<std::wstring>{L"New Macro"});
  EXPECT_TRUE(std::regex_match(ReadFileBytes(MacroFile()),
                               std::regex("<macros>\r\n<macro name=\"New Macro\" guid=\"\\{[0-9A-F-]{36}\\}\" "
                                          "singlekeystroke=\"0\"/>\r\n</macros>\r\n")))
      << ReadFileBytes(MacroFile());
  EXPECT_EQ(GetFileAttributesW((Root() + L"Macros\\tmp.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(EditorTest, RecordsKeysButtonsAndWheelTurnsAndSavesThem) {
  // The pointer waits where the front window will be, away from the dialog:
  // a program whose window appears under the pointer may apply that place
  // late, after the pointer has moved on.
  PlaceCursor({650, 650});
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  // The macro is of multiple keystrokes; mouse events are recorded too.
  EXPECT_TRUE(Checked(dialog, kMultiple));
  Click(dialog, kRecordMouse, [&] { return Checked(dialog, kRecordMouse); });
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Stop Recording"); });
  FrontWindow front;
  ASSERT_TRUE(front.Raise());
  const auto waitRows = [&](int n) {
    const bool ok = WaitFor([&] { return events.Count() >= n; });
    if (!ok) ADD_FAILURE() << Scene(events);
    return ok;
  };

  Key('A', 30, 0);
  Key('A', 30, KEYEVENTF_KEYUP);
  ASSERT_TRUE(waitRows(2));
  // Held: three key-downs give one row.
  Key('A', 30, 0);
  Key('A', 30, 0);
  Key('A', 30, 0);
  Key('A', 30, KEYEVENTF_KEYUP);
  ASSERT_TRUE(waitRows(4));
  Key(VK_CONTROL, 29, KEYEVENTF_EXTENDEDKEY);
  Key(VK_CONTROL, 29, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
  ASSERT_TRUE(waitRows(6));
  // The buttons go down on the front window: on another one a press
  // activates that window, and Wine drops raw input, the release's too,
  // until its thread has set the focus.
  MoveCursor({650, 650});
  MouseButtons(MOUSEEVENTF_LEFTDOWN);
  MouseButtons(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(waitRows(8));
  // Two buttons in one report and a move give nothing; the wheel row comes
  // right after the left button's.
  MouseButtons(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN);
  MouseButtons(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTUP);
  MoveCursor({700, 680});
  Wheel(-120);
  ASSERT_TRUE(waitRows(9));
  // A media key by its scan code.
  Key(VK_MEDIA_PLAY_PAUSE, 0x22, KEYEVENTF_EXTENDEDKEY);
  Key(VK_MEDIA_PLAY_PAUSE, 0x22, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
  ASSERT_TRUE(waitRows(11));

  StopRecording(dialog);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kRecord)), L"Start Recording");
  const std::vector<std::wstring> rows = Rows(events);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0], L"A");
  EXPECT_EQ(rows[1], L"A");
  EXPECT_EQ(rows[6], L"Left Button Down");
  EXPECT_EQ(rows[7], L"Left Button Up");
  EXPECT_EQ(rows[8], L"Wheel Backward");
  EXPECT_EQ(rows[9], L"0X22");
  const int images[] = {0, 1, 0, 1, 0, 1, 2, 3, 4, 0, 1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(events.Image(i), images[i]) << i;

  Click(dialog, kSave);
  EXPECT_TRUE(PumpUntil([&] { return front.notices == 1; }));
  const std::string saved = ReadFileBytes(MacroFile());
  EXPECT_EQ(saved,
            "<macros>\r\n<macro name=\"M\" guid=\"{AAAAAAAA-0000-0000-0000-000000000001}\" singlekeystroke=\"0\">\r\n"
            "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n"
            "<event type=\"keyup\" makecode=\"30\" vkey=\"65\" flags=\"1\"/>\r\n"
            "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n"
            "<event type=\"keyup\" makecode=\"30\" vkey=\"65\" flags=\"1\"/>\r\n"
            "<event type=\"keydown\" makecode=\"29\" vkey=\"17\" flags=\"2\"/>\r\n"
            "<event type=\"keyup\" makecode=\"29\" vkey=\"17\" flags=\"3\"/>\r\n"
            "<event type=\"mousedown\" mousebutton=\"1\"/>\r\n"
            "<event type=\"mouseup\" mousebutton=\"2\"/>\r\n"
            "<event type=\"mousewheel\" delta=\"-120\"/>\r\n"
            "<event type=\"keydown\" makecode=\"34\" vkey=\"179\" flags=\"2\"/>\r\n"
            "<event type=\"keyup\" makecode=\"34\" vkey=\"179\" flags=\"3\"/>\r\n"
            "</macro>\r\n</macros>\r\n");
  // A save that cannot write (its folder gone) still posts the notice.
  const std::wstring folder = Root() + L"Macros";
  ASSERT_TRUE(MoveFileW(folder.c_str(), (folder + L".away").c_str()));
  Click(dialog, kSave);
  EXPECT_TRUE(PumpUntil([&] { return front.notices == 2; }));
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(MoveFileW((folder + L".away").c_str(), folder.c_str()));
}

TEST_F(EditorTest, TheHotkeyIsTheFirstFreeOfAltF1ToAltF10) {
  FrontWindow front;
  ASSERT_TRUE(RegisterHotKey(front.Get(), 1, MOD_ALT, VK_F1));
  {
    ChildProcess* editor = nullptr;
    HWND dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Send(GetDlgItem(dialog, kHotkeys), CB_GETCURSEL), 1);
    EXPECT_TRUE(Checked(dialog, kHotkeyBox));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kHotkeys)));
    Close(*editor);
  }
  for (int f = 1; f < 10; ++f) ASSERT_TRUE(RegisterHotKey(front.Get(), 1 + f, MOD_ALT, VK_F1 + f));
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kHotkeys)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kHotkeyBox)));
  EXPECT_EQ(Send(GetDlgItem(dialog, kHotkeys), CB_GETCOUNT), 12);
  for (int f = 0; f < 10; ++f) UnregisterHotKey(front.Get(), 1 + f);
}

}  // namespace

namespace {

constexpr COLORREF kBackground = RGB(127, 29, 33);
constexpr WPARAM kHotkeyId = 106;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHot = RGB(255, 100, 0);

// A control's rectangle in its dialog's client coordinates.
RECT InDialog(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int CountIn(const WindowPixels& shot, const RECT& r, const std::function<bool(COLORREF)>& match) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += match(shot.At(x, y)) ? 1 : 0;
  return n;
}

void SaveForLooking(const WindowPixels& shot, const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"ZEPH_SHOT_DIR", folder, MAX_PATH)) shot.Save(std::wstring(folder) + L"\\" + name);
}

HWND CaptureOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndCapture;
}

}  // namespace

TEST_F(EditorTest, TheDialogsLook) {
  // The pointer away from the dialog: an earlier case's click leaves it on a
  // button, which would then show itself hot.
  const RECT screen = ScreenArea();
  PlaceCursor({screen.right - 5, screen.bottom - 5});
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    if (GetForegroundWindow() == dialog) return true;
    SetForegroundWindow(dialog);
    return false;
  }));
  // Each button's icon region and caption once painted; the screen is read
  // again until they are there, as on a loaded machine the X server can
  // show the controls later than the dialog painted them.
  const auto iconOf = [&](int id) {
    const RECT button = InDialog(dialog, id);
    return RECT{button.left + 3, button.top + 2, button.left + 19, button.bottom - 2};
  };
  const int buttons[] = {kRecord, kSave, kExit, kNew, kDelete, kHelp};
  std::optional<WindowPixels> taken;
  WaitFor([&] {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Send(dialog, WM_NULL);
    taken.emplace(dialog, WindowPixels::FromScreen{});
    for (int id : buttons)
      if (CountIn(*taken, iconOf(id), [](COLORREF c) { return c != kBackground && c != kWhite; }) <= 12 ||
          CountIn(*taken, InDialog(dialog, id), [](COLORREF c) { return c == kWhite; }) <= 10)
        return false;
    return true;
  }, 10000);
  const WindowPixels& shot = *taken;
  SaveForLooking(shot, L"editor.ppm");
  // The dialog's own colour around the controls, white labels on it.
  RECT client;
  GetClientRect(dialog, &client);
  const RECT options = {InDialog(dialog, kEventList).right + 2, 0, client.right, InDialog(dialog, kHelp).top};
  const int area = (options.right - options.left) * (options.bottom - options.top);
  EXPECT_GT(CountIn(shot, options, [](COLORREF c) { return c == kBackground; }), area / 2);
  for (int label : {1010, 1013, 1005, 1017}) {
    EXPECT_GT(CountIn(shot, InDialog(dialog, label), [](COLORREF c) { return c == kWhite; }), 10) << label;
    EXPECT_GT(CountIn(shot, InDialog(dialog, label), [](COLORREF c) { return c == kBackground; }), 10) << label;
  }
  // Each of the six buttons shows its icon at its left and its white caption
  // on the dialog's colour.
  for (int id : buttons) {
    const RECT button = InDialog(dialog, id);
    const RECT icon = iconOf(id);
    EXPECT_GT(CountIn(shot, icon, [](COLORREF c) { return c != kBackground && c != kWhite; }), 12) << id;
    EXPECT_GT(CountIn(shot, button, [](COLORREF c) { return c == kWhite; }), 10) << id;
    EXPECT_EQ(CountIn(shot, button, [](COLORREF c) { return c == kHot; }), 0) << id;
  }
  // The mouse over Save: it takes the capture and its caption turns orange;
  // moved away, it lets go and turns white again.
  HWND save = GetDlgItem(dialog, kSave);
  const auto hotIn = [&](const WindowPixels& shot, int id) {
    return CountIn(shot, InDialog(dialog, id), [](COLORREF c) { return c == kHot; });
  };
  // The screen once it shows what is expected, or after 10 s: as above, the
  // X server can show a repaint later.
  const auto shownWhen = [&](const std::function<bool(const WindowPixels&)>& expected) {
    std::optional<WindowPixels> shot;
    WaitFor([&] {
      Send(save, WM_NULL);
      shot.emplace(dialog, WindowPixels::FromScreen{});
      return expected(*shot);
    }, 10000);
    return std::move(*shot);
  };
  PostMessageW(save, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  ASSERT_TRUE(WaitFor([&] { return CaptureOf(save) == save; }));
  UpdateWindow(save);
  const WindowPixels hovered = shownWhen([&](const WindowPixels& shot) { return hotIn(shot, kSave) > 10; });
  SaveForLooking(hovered, L"editor_hover.ppm");
  EXPECT_GT(hotIn(hovered, kSave), 10);
  EXPECT_EQ(hotIn(hovered, kExit), 0);
  PostMessageW(save, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-200), static_cast<WORD>(-200)));
  EXPECT_TRUE(WaitFor([&] { return CaptureOf(save) == nullptr; }));
  EXPECT_EQ(hotIn(shownWhen([&](const WindowPixels& shot) { return hotIn(shot, kSave) == 0; }), kSave), 0);
}

namespace {

// Ends a label edit of the editor with a key sent to its edit control.
void EndEdit(HWND list, const wchar_t* text, WPARAM key) {
  HWND edit = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0))) != nullptr; }));
  if (text) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  PostMessageW(edit, WM_KEYDOWN, key, 1);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETEDITCONTROL, 0, 0) == 0; }));
}

}  // namespace

TEST_F(EditorTest, DelayEditsRenamesAndNewMacros) {
  ASSERT_TRUE(WriteFileBytes(MacroFile(),
                             "<macros>\r\n<macro name=\"M\" guid=\"{A}\" singlekeystroke=\"0\">\r\n"
                             "<event type=\"delay\" delay=\"500\"/>\r\n"
                             "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n</macro>\r\n"
                             "<macro name=\"Other\" guid=\"{B}\" singlekeystroke=\"0\"/>\r\n</macros>\r\n"));
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList macros(GetDlgItem(dialog, kMacroList), editor->Pid());
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  macros.Select(0);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 2; }));
  EXPECT_EQ(events.Text(0), L"500 ms");
  // Delay edits: the cap, a letter, an empty text and Escape.
  const struct {
    const wchar_t* typed;
    WPARAM key;
    const wchar_t* shown;
  } edits[] = {{L"40000", VK_RETURN, L"32500 ms"}, {L"12a", VK_RETURN, L"32500 ms"}, {L"", VK_RETURN, L"32500 ms"},
               {L"77", VK_ESCAPE, L"32500 ms"},    {L"0", VK_RETURN, L"0 ms"}};
  for (const auto& edit : edits) {
    events.Select(0);
    Send(dialog, WM_COMMAND, 105);
    EndEdit(GetDlgItem(dialog, kEventList), edit.typed, edit.key);
    EXPECT_EQ(events.Text(0), edit.shown) << Narrow(edit.typed);
  }
  // A key row is never edited.
  events.Select(1);
  Send(dialog, WM_COMMAND, 105);
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kEventList), LVM_GETEDITCONTROL, 0, 0), 0);
  // Renames: another macro's name restores the old one; case counts.
  const struct {
    const wchar_t* typed;
    WPARAM key;
    const wchar_t* shown;
  } renames[] = {{L"Other", VK_RETURN, L"M"}, {L"", VK_RETURN, L"M"}, {L"Gone", VK_ESCAPE, L"M"}, {L"other", VK_RETURN, L"other"}};
  for (const auto& rename : renames) {
    macros.Select(0);
    Send(dialog, WM_COMMAND, 109);
    EndEdit(GetDlgItem(dialog, kMacroList), rename.typed, rename.key);
    EXPECT_EQ(macros.Text(0), rename.shown) << Narrow(rename.typed);
  }
  // New: the strings file's name, then numbered.
  for (int i = 0; i < 3; ++i) {
    Click(dialog, kNew);
    EndEdit(GetDlgItem(dialog, kMacroList), nullptr, VK_ESCAPE);
  }
  EXPECT_EQ(Rows(macros),
            (std::vector<std::wstring>{L"other", L"Other", L"New Macro", L"New Macro 1", L"New Macro 2"}));
  // Save while another program reads the file without letting it be
  // replaced: the file stays whole as it was, the editor tells no failure
  // and still gives its notice; once the reader has gone, Save lands.
  const std::string unsaved = ReadFileBytes(MacroFile());
  FrontWindow listener(false);
  {
    FileHolder reader;
    ASSERT_TRUE(reader.Hold(MacroFile(), kReaderSharing));
    Click(dialog, kSave);
    ASSERT_TRUE(PumpUntil([&] { return listener.notices == 1; }));
  }
  EXPECT_EQ(ReadFileBytes(MacroFile()), unsaved);
  Click(dialog, kSave);
  ASSERT_TRUE(PumpUntil([&] { return listener.notices == 2; }));
  EXPECT_TRUE(std::regex_match(
      ReadFileBytes(MacroFile()),
      std::regex("<macros>\r\n<macro name=\"other\" guid=\"\\{A\\}\" singlekeystroke=\"0\">\r\n"
                 "<event type=\"delay\" delay=\"0\"/>\r\n<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n"
                 "</macro>\r\n<macro name=\"Other\" guid=\"\\{B\\}\" singlekeystroke=\"0\"/>\r\n"
                 "(<macro name=\"New Macro( [12])?\" guid=\"\\{[0-9A-F-]{36}\\}\" singlekeystroke=\"0\"/>\r\n){3}</macros>\r\n")))
      << ReadFileBytes(MacroFile());
  // Every macro deleted, New writes the default file at once.
  while (macros.Count() > 0) {
    macros.Select(0);
    const int before = macros.Count();
    Click(dialog, kDelete, [&] { return macros.Count() == before - 1; });
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(events.Count(), 0);
  Click(dialog, kNew);
  EndEdit(GetDlgItem(dialog, kMacroList), nullptr, VK_ESCAPE);
  EXPECT_TRUE(std::regex_match(ReadFileBytes(MacroFile()),
                               std::regex("<macros>\r\n<macro name=\"New Macro\" guid=\"\\{[0-9A-F-]{36}\\}\" "
                                          "singlekeystroke=\"0\"/>\r\n</macros>\r\n")))
      << ReadFileBytes(MacroFile());
}

// The lists' context menus, opened with the secondary button on a row as a
// user does: the macro list's Delete removes the row clicked; the event
// list's Delete removes the event clicked.
TEST_F(EditorTest, TheListsContextMenusActOnTheRowClicked) {
  ASSERT_TRUE(WriteFileBytes(MacroFile(),
                             "<macros>\r\n<macro name=\"M\" guid=\"{A}\" singlekeystroke=\"0\">\r\n"
                             "<event type=\"delay\" delay=\"500\"/>\r\n"
                             "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n</macro>\r\n"
                             "<macro name=\"Other\" guid=\"{B}\" singlekeystroke=\"0\"/>\r\n</macros>\r\n"));
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList macros(GetDlgItem(dialog, kMacroList), editor->Pid());
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  // A right click on the row, then the menu's last entry (Delete).
  const auto deleteVia = [&](HWND list, const RemoteList& rows, int row) {
    const RECT r = rows.ItemRect(row);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(list, &at);
    if (!ClickControl(list, {.at = at, .right = true})) return ::testing::AssertionFailure() << "no right click";
    HWND menu = nullptr;
    if (!WaitFor([&] {
          for (HWND w : TopLevelWindows(editor->Pid())) {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (wcscmp(cls, L"#32768") == 0) menu = w;
          }
          return menu != nullptr;
        }))
      return ::testing::AssertionFailure() << "no menu";
    RECT m = {};
    GetClientRect(menu, &m);
    return ClickControl(menu, {.at = POINT{m.right / 2, m.bottom - 8}});
  };
  ASSERT_TRUE(deleteVia(GetDlgItem(dialog, kMacroList), macros, 1));
  ASSERT_TRUE(WaitFor([&] { return macros.Count() == 1; }));
  EXPECT_EQ(macros.Text(0), L"M");
  macros.Select(0);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 2; }));
  ASSERT_TRUE(deleteVia(GetDlgItem(dialog, kEventList), events, 0));
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 1; }));
  EXPECT_NE(events.Text(0), L"500 ms");
}

namespace {

// The editor's message box over its dialog, answered with the button.
bool Answer(DWORD pid, HWND dialog, int button) {
  HWND box = nullptr;
  if (!WaitFor([&] {
        for (HWND w : TopLevelWindows(pid))
          if (w != dialog && WindowText(w) == kTitle) box = w;
        return box != nullptr;
      }))
    return false;
  return ClickDlgItem(box, button) && WaitFor([&] { return !IsWindow(box); });
}

void Press(WORD vk, WORD scan) {
  Key(vk, scan, 0);
  Key(vk, scan, KEYEVENTF_KEYUP);
}

}  // namespace

TEST_F(EditorTest, TheHotkeyStartsAndStopsARecording) {
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(Send(GetDlgItem(dialog, kHotkeys), CB_GETCURSEL), 0);
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  FrontWindow front;
  ASSERT_TRUE(front.Raise());
  // Alt+F1 sent as keys starts a recording and stops it again.
  Key(VK_MENU, 56, 0);
  Key(VK_F1, 59, 0);
  Key(VK_F1, 59, KEYEVENTF_KEYUP);
  Key(VK_MENU, 56, KEYEVENTF_KEYUP);
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kRecord)) == L"Stop Recording"; }));
  Key(VK_MENU, 56, 0);
  Key(VK_F1, 59, 0);
  Key(VK_F1, 59, KEYEVENTF_KEYUP);
  Key(VK_MENU, 56, KEYEVENTF_KEYUP);
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kRecord)) == L"Start Recording"; }));
  // Which of those keys the listener saw before the hotkey came is a race:
  // the rows below go into a macro of their own, and the hotkey is posted.
  Click(dialog, kNew);
  EndEdit(GetDlgItem(dialog, kMacroList), nullptr, VK_ESCAPE);
  ASSERT_EQ(events.Count(), 0);
  // A start by the hotkey drops the next two reports.
  PostMessageW(dialog, WM_HOTKEY, kHotkeyId, MAKELPARAM(MOD_ALT, VK_F1));
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kRecord)) == L"Stop Recording"; }));
  // The keys go to the front window: were the dialog in front (an
  // activation it handled late), the start has just disabled its focused
  // list, and Wine drops raw input while the foreground thread has no focus.
  ASSERT_TRUE(front.Raise());
  Press('X', 45);
  Press('B', 48);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 2; })) << Scene(events);
  // A stop by it removes the focused row, its own key-down's.
  Key(VK_MENU, 56, 0);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 3; }));
  PostMessageW(dialog, WM_HOTKEY, kHotkeyId, MAKELPARAM(MOD_ALT, VK_F1));
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kRecord)) == L"Start Recording"; }));
  Key(VK_MENU, 56, KEYEVENTF_KEYUP);
  EXPECT_EQ(Rows(events), (std::vector<std::wstring>{L"B", L"B"}));
  // The next recording, started by the button, drops nothing; Space does
  // not press the focused Stop button and Escape does not close the dialog.
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Stop Recording"); });
  ASSERT_TRUE(PumpUntil([&] {
    if (GetForegroundWindow() == dialog) return true;
    SetForegroundWindow(dialog);
    return false;
  }));
  Send(GetDlgItem(dialog, kRecord), WM_SETFOCUS);
  PostMessageW(GetDlgItem(dialog, kRecord), WM_KEYDOWN, VK_SPACE, 0x00390001);
  PostMessageW(GetDlgItem(dialog, kRecord), WM_KEYUP, VK_SPACE, 0xC0390001);
  PostMessageW(GetDlgItem(dialog, kRecord), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  ASSERT_TRUE(front.Raise());
  Press('C', 46);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 4; }));
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kRecord)), L"Stop Recording");
  EXPECT_TRUE(IsWindowVisible(dialog));
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Start Recording"); });
  EXPECT_EQ(Rows(events), (std::vector<std::wstring>{L"B", L"B", L"C", L"C"}));
}

TEST_F(EditorTest, SingleKeystrokeMacrosAskBeforeTheirEventsGo) {
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  // An empty macro changes its type without a question; delay is off then.
  Click(dialog, kRecordDelay, [&] { return Checked(dialog, kRecordDelay); });
  Click(dialog, kSingle, [&] { return Checked(dialog, kSingle); });
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRecordDelay)));
  EXPECT_FALSE(Checked(dialog, kRecordDelay));
  Click(dialog, kRecordMouse, [&] { return Checked(dialog, kRecordMouse); });
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Stop Recording"); });
  FrontWindow front;
  ASSERT_TRUE(front.Raise());
  // No delay rows and no wheel rows.
  Wheel(120);
  Press('D', 32);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 2; }));
  StopRecording(dialog);
  EXPECT_EQ(Rows(events), (std::vector<std::wstring>{L"D", L"D"}));
  // Recording again over them asks; No keeps everything as it was.
  Click(dialog, kRecord);
  ASSERT_TRUE(Answer(editor->Pid(), dialog, IDNO));
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kRecord)), L"Start Recording");
  EXPECT_EQ(events.Count(), 2);
  // The type change asks too; No undoes the click.
  Click(dialog, kMultiple);
  ASSERT_TRUE(Answer(editor->Pid(), dialog, IDNO));
  EXPECT_TRUE(WaitFor([&] { return Checked(dialog, kSingle); }));
  EXPECT_FALSE(Checked(dialog, kMultiple));
  EXPECT_EQ(events.Count(), 2);
  // Yes clears the events.
  Click(dialog, kRecord);
  ASSERT_TRUE(Answer(editor->Pid(), dialog, IDYES));
  ASSERT_TRUE(WaitFor([&] { return RecordText(dialog, L"Stop Recording"); }));
  EXPECT_EQ(events.Count(), 0);
  StopRecording(dialog);
}

TEST_F(EditorTest, WithRecordDelayPausesAndEventsAlternate) {
  ChildProcess* editor = nullptr;
  HWND dialog = Open(editor);
  ASSERT_NE(dialog, nullptr);
  RemoteList events(GetDlgItem(dialog, kEventList), editor->Pid());
  Click(dialog, kRecordDelay, [&] { return Checked(dialog, kRecordDelay); });
  // Minimised while recording, shown again at the stop.
  Click(dialog, kMinimize, [&] { return Checked(dialog, kMinimize); });
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Stop Recording"); });
  EXPECT_TRUE(IsIconic(dialog));
  FrontWindow front;
  ASSERT_TRUE(front.Raise());
  Press('E', 18);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 4; }));
  StopRecording(dialog);
  EXPECT_FALSE(IsIconic(dialog));
  EXPECT_TRUE(IsWindowVisible(dialog));
  Click(dialog, kMinimize, [&] { return !Checked(dialog, kMinimize); });
  const std::vector<std::wstring> rows = Rows(events);
  const std::wregex pause(L"[0-9]+ ms");
  for (int i : {0, 2}) {
    EXPECT_TRUE(std::regex_match(rows[i], pause)) << Narrow(rows[i]);
    EXPECT_EQ(events.Image(i), 5);
  }
  EXPECT_EQ(rows[1], L"E");
  EXPECT_EQ(rows[3], L"E");
  // Recording before a row inserts there; a delay goes in after the
  // selected row as "500 ms".
  events.Select(1);
  Send(dialog, WM_COMMAND, 102);
  EXPECT_EQ(events.Text(2), L"500 ms");
  EXPECT_EQ(events.Count(), 5);
  events.Select(0);
  Send(dialog, WM_COMMAND, 100);
  ASSERT_EQ(WindowText(GetDlgItem(dialog, kRecord)), L"Stop Recording");
  ASSERT_TRUE(front.Raise());
  Key('F', 33, 0);
  ASSERT_TRUE(WaitFor([&] { return events.Count() == 7; }));
  Click(dialog, kRecord, [&] { return RecordText(dialog, L"Start Recording"); });
  EXPECT_TRUE(std::regex_match(events.Text(0), pause));
  EXPECT_EQ(events.Text(1), L"F");
  EXPECT_TRUE(std::regex_match(events.Text(2), pause));
  EXPECT_EQ(events.Text(3), L"E");
  Key('F', 33, KEYEVENTF_KEYUP);
  Click(dialog, kSave);
  ASSERT_TRUE(PumpUntil([&] { return front.notices == 1; }));
  const std::string saved = ReadFileBytes(MacroFile());
  EXPECT_TRUE(std::regex_match(
      saved, std::regex("<macros>\r\n<macro name=\"M\" guid=\"\\{AAAAAAAA-0000-0000-0000-000000000001\\}\" "
                        "singlekeystroke=\"0\">\r\n<event type=\"delay\" delay=\"[0-9]+\"/>\r\n"
                        "<event type=\"keydown\" makecode=\"33\" vkey=\"70\" flags=\"0\"/>\r\n"
                        "<event type=\"delay\" delay=\"[0-9]+\"/>\r\n"
                        "<event type=\"keydown\" makecode=\"18\" vkey=\"69\" flags=\"0\"/>\r\n"
                        "<event type=\"delay\" delay=\"500\"/>\r\n<event type=\"delay\" delay=\"[0-9]+\"/>\r\n"
                        "<event type=\"keyup\" makecode=\"18\" vkey=\"69\" flags=\"1\"/>\r\n</macro>\r\n</macros>\r\n")))
      << saved;
}
