// GearConsole.exe as a user meets it: the real VelmarisII.exe running over a
// ZEPHSIM world with its fresh Lensa09 gaming mouse (whose model's
// "DeviceDescription.xml" is taken out of the test installation), the settings program
// staged beside it and opened from its tray icon with a double click; every
// button pressed and key typed with real input. One world, one VelmarisII
// and one settings program for the whole program; the last case closes it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "LensaWorld.h"
#include "ProgramStage.h"
#include "ProgramWindows.h"
#include "Settings.h"
#include "TrayOnScreen.h"
#include "VelmarisRun.h"
#include "WindowPixels.h"

namespace vmtest {
namespace {

constexpr wchar_t kClass[] = L"GearConsMainWndClass";
constexpr wchar_t kXmlBox[] = L"Error Loading XML";
// VelmarisII's tray icon: its two colours.
constexpr COLORREF kIconDark = RGB(20, 30, 90), kIconLight = RGB(255, 200, 40);
// The frame's controls: the navigation bar's Back and Home, the bottom
// panel's buttons, the left pane's profile box, the new-profile dialog.
constexpr int kBack = 1005, kHome = 1007, kApply = 1128, kOk = 1129, kCancel = 10010, kProfileBox = 1009;
constexpr int kProfileName = 1132, kPointerSpeedLink = 1002;

// The first window among the descendants of `top` whose identifier is `id`
// and whose parent also holds `sibling`: a bar by the controls it carries.
HWND BarHolding(HWND top, int id, int sibling) {
  struct Find {
    int id, sibling;
    HWND found;
  } find{id, sibling, nullptr};
  EnumChildWindows(
      top,
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        if (GetDlgCtrlID(w) == f->id && GetDlgItem(GetParent(w), f->sibling)) f->found = GetParent(w);
        return f->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// A visible top-level window of the process of this class.
HWND VisibleOfClass(DWORD pid, const wchar_t* className) {
  for (HWND w : TopLevelWindows(pid)) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (wcscmp(cls, className) == 0) return w;
  }
  return nullptr;
}

RECT InParent(HWND control) {
  RECT r = WindowRect(control);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
                         [](LensaProgram& staged) {
                           DeleteFileW((staged.ModelFolder() + L"DeviceDescription.xml").c_str());
                           KeepTrayIcon();
                         },
                         [](Stage& stage) { ASSERT_TRUE(PutGearConsole(stage)); }));
    // Opened as a user does: a double click on the event manager's icon.
    ASSERT_TRUE(ClickTrayIcon({kIconDark, kIconLight}, {.twice = true}));
    HWND any = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (any = FindWindowW(kClass, nullptr)) != nullptr; })) << "no settings window";
    GetWindowThreadProcessId(any, &pid);
    ASSERT_TRUE(AnswerXmlBoxesUntil([&] { return (window = VisibleOfClass(pid, kClass)) != nullptr; }));
    panel = BarHolding(window, kApply, kOk);
    bar = BarHolding(window, kHome, kBack);
    ASSERT_TRUE(panel && bar);
    // The mouse's page, as a shortcut to it opens it: a second start hands
    // the device and the page to the open window.
    wchar_t args[96];
    swprintf(args, 96, L" /device:%llx /profile:General /page:101", static_cast<unsigned long long>(vm.duid));
    const std::wstring program = vm.program.stage->ProgramDir() + L"GearConsole.exe";
    ChildProcess second;
    ASSERT_TRUE(second.Start(program, L"\"" + program + L"\"" + args));
    ASSERT_TRUE(AnswerXmlBoxesUntil([&] { return IsWindowVisible(GetDlgItem(panel, kApply)) != FALSE; }));
    EXPECT_EQ(second.Wait(kLongWaitMs), std::optional<DWORD>(0));
  }
  // Answers every "Error Loading XML" box of the program with a click on
  // its OK until the condition holds; false when time is up first.
  bool AnswerXmlBoxesUntil(const std::function<bool()>& condition) {
    for (;;) {
      HWND box = nullptr;
      if (!WaitFor([&] { return (box = FindProcessWindow(pid, kXmlBox, L"#32770")) != nullptr || condition(); }))
        return false;
      if (!box) return true;
      ++xmlBoxes;
      if (!ClickDlgItem(box, IDOK)) return false;
      if (!WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); })) return false;
    }
  }
  void TearDown() override {
    if (pid) KillProcessById(pid);
    vm.Stop();
  }

  LensaProgram vm;
  DWORD pid = 0;
  HWND window = nullptr, panel = nullptr, bar = nullptr;
  int xmlBoxes = 0;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

class Console : public ::testing::Test {
 protected:
  HWND Item(int id) const { return GetDlgItem(g_world->panel, id); }
  bool XmlBoxShown() const { return FindProcessWindow(g_world->pid, kXmlBox, L"#32770") != nullptr; }
  // The left pane's link to a page of the mouse, then Home, then Back to
  // that page: from the landing page to the mouse's page as a user goes.
  void ThroughTheLandingPage() {
    HWND pane = BarHolding(g_world->window, kPointerSpeedLink, kProfileBox);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(ClickDlgItem(pane, kPointerSpeedLink));
    ASSERT_TRUE(ClickDlgItem(g_world->bar, kHome));
    ASSERT_TRUE(WaitFor([&] { return XmlBoxShown() || !IsWindowVisible(Item(kApply)); }));
    EXPECT_FALSE(XmlBoxShown());
    ASSERT_TRUE(ClickDlgItem(g_world->bar, kBack));
    ASSERT_TRUE(WaitFor([&] { return XmlBoxShown() || IsWindowVisible(Item(kApply)); }));
    EXPECT_FALSE(XmlBoxShown());
  }
};

TEST_F(Console, TheMissingDescriptionIsToldOnceAndTheMouseGoesByItsModel) {
  EXPECT_EQ(g_world->xmlBoxes, 1);
  // Through pages and back: no box comes again.
  ThroughTheLandingPage();
}

// From the landing page back to the mouse's page: Apply comes back at the
// right edge, Cancel and OK close up to it, each as wide as its caption.
TEST_F(Console, TheBottomPanelIsLaidOutAgainOnTheMousesPage) {
  ThroughTheLandingPage();
  RECT client = {};
  GetClientRect(g_world->panel, &client);
  const RECT apply = InParent(Item(kApply)), cancel = InParent(Item(kCancel)), ok = InParent(Item(kOk));
  EXPECT_EQ(apply.right, client.right - 10);
  EXPECT_EQ(cancel.right, apply.left - 10);
  EXPECT_EQ(ok.right, cancel.left - 10);
  // The captions at the buttons' own font (Arial, 14 pixels) fit whole.
  HFONT font = CreateFontW(14, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           PROOF_QUALITY, FF_SWISS | DEFAULT_PITCH, L"Arial");
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  for (int id : {kApply, kCancel, kOk}) {
    const std::wstring caption = WindowText(Item(id));
    SCOPED_TRACE(Narrow(caption));
    SIZE extent = {};
    GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &extent);
    const RECT r = InParent(Item(id));
    EXPECT_GE(r.right - r.left, extent.cx + 8);
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  EXPECT_EQ(WindowText(Item(kOk)), L"Save and Close");
  // To look at: the whole window on the mouse's page.
  RedrawWindow(g_world->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == g_world->window || SetForegroundWindow(g_world->window); }));
  SaveLook(g_world->window, L"gearconsole_mouse_page");
}

// A new profile that cannot be written (a folder stands where its file
// goes): Apply says so and the window stays; a close asked for by another
// program while that box is open waits for the box, and the program ends
// cleanly. Last: it ends the program.
TEST_F(Console, AFailedWriteIsToldAndACloseDuringTheBoxEndsCleanly) {
  const std::wstring models = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\";
  WIN32_FIND_DATAW found = {};
  HANDLE search = FindFirstFileW((models + L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << Narrow(models);
  std::wstring profiles;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.')
      profiles = models + found.cFileName + L"\\profiles\\";
  } while (profiles.empty() && FindNextFileW(search, &found));
  FindClose(search);
  ASSERT_FALSE(profiles.empty());
  ASSERT_TRUE(CreateDirectoryW((profiles + L"Blocked.xml").c_str(), nullptr));
  // The profile box's last entry creates a profile.
  HWND box = GetDlgItem(BarHolding(g_world->window, kProfileBox, kProfileBox), kProfileBox);
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickControl(box));
  HWND list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (list = VisibleOfClass(g_world->pid, L"ComboLBox")) != nullptr; }))
      << "the list did not drop";
  // Scrolled to its end with the wheel, and its last entry clicked.
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(count, 0);
  ASSERT_GT(height, 0);
  RECT inside = {};
  GetClientRect(list, &inside);
  const int rows = inside.bottom / height;
  MoveCursor(ScreenCentre(list));
  ASSERT_TRUE(WaitFor([&] {
    if (static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)) + rows >= count) return true;
    Wheel(-WHEEL_DELTA);
    return false;
  }));
  const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  ASSERT_TRUE(ClickControl(list, {.at = POINT{inside.right / 2, (count - 1 - top) * height + height / 2}}));
  HWND dialog = WaitForWindow(g_world->pid, L"Create New Profile", L"#32770");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ClickDlgItem(dialog, kProfileName));
  TypeText(L"Blocked");
  ASSERT_TRUE(ClickDlgItem(dialog, IDOK));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(ClickDlgItem(g_world->panel, kApply));
  HWND told = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (told = VisibleOfClass(g_world->pid, L"#32770")) != nullptr; }));
  wchar_t text[512] = {};
  GetDlgItemTextW(told, 0xFFFF, text, 512);
  EXPECT_NE(std::wstring(text).find(L"\"Blocked\""), std::wstring::npos) << Narrow(text);
  EXPECT_TRUE(IsWindowVisible(g_world->window));
  // The event manager's exit closes the settings window with WM_CLOSE.
  PostMessageW(g_world->window, WM_CLOSE, 0, 0);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, g_world->pid);
  ASSERT_TRUE(process);
  EXPECT_EQ(WaitForSingleObject(process, kLongWaitMs), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  g_world->pid = 0;
  RemoveDirectoryW((profiles + L"Blocked.xml").c_str());
}

}  // namespace
}  // namespace vmtest
