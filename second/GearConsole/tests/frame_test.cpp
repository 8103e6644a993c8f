// The main frame in-process over the real driver layer (ZEPHMNPR with the
// debugging module in a test install) and the data library's test
// installation: its window, bars, splitter and pages, the idle update of the
// bars' controls, and the services that pages and dialogs call. One frame
// serves the program, made once as the main window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "DriverStage.h"
#include "GearConsoleApp.h"
#include "MainFrame.h"
#include "DialogCloser.h"
#include "Marker.h"
#include "Pages.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WindowPixels.h"
#include "resource.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace gearconsole;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class Program : public ::testing::Environment {
 public:
  void SetUp() override {
    stage.SetUp();
    frame = new CMainFrame;
    AfxSetMainWnd(frame);
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME)) << stage.install->Trace();
    window = frame->GetSafeHwnd();
    frame->SetWindowPos(nullptr, 0, 0, 800, 740, SWP_NOZORDER | SWP_SHOWWINDOW);
    frame->UpdateWindow();
    ASSERT_TRUE(stage.main.Attach()) << stage.install->Trace();
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);  // the frame goes with its window
    AfxSetMainWnd(nullptr);
    stage.TearDown();
  }
  gctest::DriverStage stage;
  CMainFrame* frame = nullptr;
  HWND window = nullptr;
};
Program* const g_program = static_cast<Program*>(::testing::AddGlobalTestEnvironment(new Program));

CMainFrame& Frame() { return *g_program->frame; }

// A page of the tests' own that counts its reloads.
class CountingPage : public CPageBaseFormView {
  DECLARE_DYNCREATE(CountingPage)
 public:
  CountingPage() : CPageBaseFormView(IDD_OVERVIEW) {}
  void LoadSettings() override { ++loads; }
  int loads = 0;
};
IMPLEMENT_DYNCREATE(CountingPage, CPageBaseFormView)

TEST(Frame, TheWindowItsBarsAndItsLeftColumn) {
  HWND window = Frame().GetSafeHwnd();
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, L"GearConsMainWndClass");
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(TextOf(window), L"Tarvello Velmaris Settings");
  for (int bar : {0xE800, 0xE801}) {
    HWND child = GetDlgItem(window, bar);
    ASSERT_NE(child, nullptr) << bar;
    EXPECT_TRUE(IsWindowVisible(child)) << bar;
  }
  // The bars at the edges, the splitter between them.
  RECT client, top, bottom, split;
  GetClientRect(window, &client);
  GetWindowRect(GetDlgItem(window, 0xE800), &top);
  GetWindowRect(GetDlgItem(window, 0xE801), &bottom);
  HWND splitter = GetDlgItem(window, AFX_IDW_PANE_FIRST);
  ASSERT_NE(splitter, nullptr);
  GetWindowRect(splitter, &split);
  EXPECT_EQ(split.top, top.bottom);
  EXPECT_EQ(split.bottom, bottom.top);
  RECT left;
  GetWindowRect(GetDlgItem(splitter, AFX_IDW_PANE_FIRST), &left);
  EXPECT_EQ(left.right - left.left, 250);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 500);
  EXPECT_EQ(limits.ptMinTrackSize.y, 730);
}

TEST(Frame, PagesAreViewsNumberedFromOne) {
  // Added in their order, the battery page before the landing page.
  const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame().GetPageViewId(kinds[i]), i + 1) << kinds[i];
  EXPECT_TRUE(Frame().GetPageView(1)->IsKindOf(RUNTIME_CLASS(CTarvOverview)));
  EXPECT_TRUE(Frame().GetPageView(9)->IsKindOf(RUNTIME_CLASS(CTarvLandingPage)));
  // Creation showed the landing page by its empty name.
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(9));
  EXPECT_TRUE(Frame().IsLandingPageShown());
  // Pages get their layout from the string table.
  EXPECT_EQ(TextOf(Frame().GetPageView(9)->GetSafeHwnd()), L"Select a Tarvello Device");
}

TEST(Frame, CommandButtonsFollowThePage) {
  HWND panel = Frame().BottomPanel().GetSafeHwnd();
  HWND ok = GetDlgItem(panel, IDC_OK), apply = GetDlgItem(panel, IDC_APPLY), cancel = GetDlgItem(panel, IDC_CANCEL);
  Frame().ShowPageByName(L"");
  EXPECT_TRUE(Frame().IsLandingPageShown());
  EXPECT_EQ(TextOf(ok), L"OK");
  EXPECT_FALSE(IsWindowVisible(apply));
  EXPECT_EQ(TextOf(cancel), L"Cancel");
  Frame().ShowPageByName(L"Overview");
  EXPECT_FALSE(Frame().IsLandingPageShown());
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(1));
  EXPECT_EQ(TextOf(ok), L"Save and Close");
  EXPECT_TRUE(IsWindowVisible(apply));
  EXPECT_TRUE(IsWindowEnabled(apply));
  EXPECT_EQ(TextOf(apply), L"Apply");
  // Names are exact; an unknown one changes nothing but the landing flag.
  Frame().ShowPageByName(L"");
  Frame().ShowPageByName(L"overview");
  EXPECT_FALSE(Frame().IsLandingPageShown());
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(9));
  EXPECT_EQ(Frame().GetCurrentPageName(), L"");
}

TEST(Frame, TheProfileVaultMarksTheLandingPageForReload) {
  CPageBaseFormView* landing = Frame().GetPageView(9);
  landing->SetModified(false);
  Frame().ShowPageKind(8);
  EXPECT_TRUE(landing->IsModified());
  Frame().ShowPageKind(9);
  EXPECT_FALSE(landing->IsModified());  // reloaded when shown
}

TEST(Frame, TheSplitterKeepsItsViews) {
  TarvSplitter& splitter = Frame().Splitter();
  Frame().ShowPageKind(1);
  CWnd* overview = splitter.GetView(1);
  const HWND overviewWindow = overview->GetSafeHwnd();
  const int id = splitter.AddView(0, 1, RUNTIME_CLASS(CountingPage), nullptr);
  EXPECT_EQ(id, 11);
  auto* page = static_cast<CountingPage*>(splitter.GetView(id));
  EXPECT_TRUE(IsWindowVisible(page->GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(overviewWindow));
  splitter.ShowView(1);  // back, nothing made
  EXPECT_EQ(splitter.GetView(1), overview);
  EXPECT_EQ(overview->GetSafeHwnd(), overviewWindow);
  EXPECT_TRUE(IsWindowVisible(overviewWindow));
  EXPECT_FALSE(IsWindowVisible(page->GetSafeHwnd()));
  EXPECT_EQ(GetDlgItem(splitter.GetSafeHwnd(), splitter.IdFromRowCol(0, 1)), overviewWindow);
  // A page with unapplied changes reloads when shown again.
  page->SetModified(true);
  const int before = page->loads;
  splitter.ShowView(id);
  EXPECT_EQ(page->loads, before + 1);
  EXPECT_FALSE(page->IsModified());
  splitter.ShowView(id);
  EXPECT_EQ(page->loads, before + 1);
  int row = -1, column = -1;
  splitter.GetViewPane(id, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(splitter.HideView(0, 0), -1);  // the left pane was never added
  EXPECT_EQ(splitter.GetView(99), nullptr);
  splitter.ShowView(99);
  EXPECT_EQ(splitter.GetCurrentViewId(), id);
  Frame().ShowPageKind(9);
}

TEST(Frame, TheSplitterBarIsDark) {
  HWND splitter = Frame().Splitter().GetSafeHwnd();
  RedrawWindow(splitter, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Pump();
  HDC dc = GetDC(splitter);
  // Border of 1, the left column of 250, then the 2-pixel bar.
  EXPECT_EQ(GetPixel(dc, 251, 40) & 0xFFFFFF, 0x191919u);
  EXPECT_EQ(GetPixel(dc, 252, 40) & 0xFFFFFF, 0x191919u);
  ReleaseDC(splitter, dc);
  WindowPixels(Frame().GetSafeHwnd()).Save(TestDir() + L"gearconsole_frame.ppm");  // to look at
}

TEST(Frame, IdleUpdateDisablesBarControlsWithoutAHandler) {
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  HWND top = GetDlgItem(Frame().GetSafeHwnd(), 0xE800);
  HWND bottom = GetDlgItem(Frame().GetSafeHwnd(), 0xE801);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(top, IDC_BACK)));  // its handler comes with the navigation
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(top, IDC_BREADCRUMB)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bottom, IDC_OK)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bottom, IDC_CANCEL)));
}

// ---------------------------------------------------------------------------
// Services.
void UseOptions(const std::string& attributes) {
  datatest::WriteBytes(datalib::GetUserDevicesFolder() + L"\\Options.xml",
                       "<?xml version=\"1.0\"?><settings><options " + attributes + "/></settings>");
  Frame().LoadOptions();
}

TEST(Services, OptionsAndTheirDefaults) {
  UseOptions("");
  EXPECT_TRUE(Frame().Options().empty());
  std::wstring value;
  Frame().GetOption(L"EnableMessages", value);
  EXPECT_EQ(value, L"1");
  EXPECT_EQ(Frame().Options().at(L"EnableMessages"), L"1");
  value.clear();
  Frame().GetOption(L"ShowLowBatteryOSD", value);
  EXPECT_EQ(value, L"0");
  value = L"kept";
  Frame().GetOption(L"ShowTrayIcon", value);
  EXPECT_EQ(value, L"kept");
  Frame().SetOptionBool(L"ShowTrayIcon", true);  // not in the file: not stored
  EXPECT_EQ(Frame().Options().count(L"ShowTrayIcon"), 0u);
  EXPECT_TRUE(Frame().OptionsAtStart().empty());

  UseOptions("ShowTrayIcon=\"0\" Two=\"2\" Zero=\"0\" Minus=\"-1\" Word=\"abc\" Empty=\"\"");
  Frame().SetOptionBool(L"ShowTrayIcon", true);
  EXPECT_EQ(Frame().Options().at(L"ShowTrayIcon"), L"1");
  EXPECT_EQ(Frame().OptionsAtStart().at(L"ShowTrayIcon"), L"0");
  const struct {
    const wchar_t* name;
    bool before, after;
  } bools[] = {{L"Two", false, true},   {L"Zero", true, false},  {L"Minus", true, false},
               {L"Word", true, false},  {L"Empty", true, true},  {L"Empty", false, false}};
  for (const auto& c : bools) {
    bool value = c.before;
    Frame().GetOptionBool(c.name, value);
    EXPECT_EQ(value, c.after) << c.name;
  }
  DeleteFileW((datalib::GetUserDevicesFolder() + L"\\Options.xml").c_str());
}

TEST(Services, TextsNamesAndColours) {
  EXPECT_EQ(Frame().GetOkText(), L"OK");
  EXPECT_EQ(Frame().GetSaveAndCloseText(), L"Save and Close");
  EXPECT_EQ(Frame().GetRootText(), L"My Devices");
  EXPECT_EQ(Frame().GetMoreInfoText(), L"(more info)");
  std::wstring text = L"untouched";
  EXPECT_FALSE(Frame().GetString(L"IDS_NO_SUCH_KEY", text));
  EXPECT_EQ(CMainFrame::FormatColor(RGB(64, 128, 255)), L"RGB(64, 128, 255)");
  const wchar_t* classes[] = {L"PointingDevice", L"Keyboard", L"Receiver", L"Display", L"Audio", L""};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Frame().GetDeviceClassName(i), classes[i]);
  CWnd* panel = &Frame().BottomPanel();
  EXPECT_EQ(Frame().GetControlByName(L"IDC_OK", panel)->GetSafeHwnd(), GetDlgItem(panel->GetSafeHwnd(), IDC_OK));
  EXPECT_EQ(Frame().GetControlByName(L"idc_ok", panel), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDC_NONE", panel), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDC_OK", nullptr), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDOK", panel), nullptr);  // the name is known, the child is not
  EXPECT_TRUE(Frame().GetProfileNames().empty());
  EXPECT_EQ(Frame().GetCurrentProfile(), nullptr);
}

class RunProcess : public ::testing::Test {
 protected:
  void TearDown() override { SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", nullptr); }
};

TEST_F(RunProcess, TheExitCodeOfAProgramBesideThisOne) {
  MarkerRun marker;
  SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"7");
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"--one two", false, 0), 7);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("zephmarker.exe\" --one two"), std::string::npos) << marker.Get("cmdline");
  EXPECT_EQ(marker.Get("show"), "0");  // hidden
  EXPECT_EQ(Frame().RunProcessAndWait(L"nosuchprogram.exe", L"", false, 0), 0);
}

TEST_F(RunProcess, ATimeOutLeavesTheProgramRunning) {
  MarkerRun marker;
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"", true, 200), 259);
  ASSERT_TRUE(marker.Wait());
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, marker.Pid());
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(process, 0);
  CloseHandle(process);
}

TEST_F(RunProcess, TheFrameAnswersWhileItWaits) {
  MarkerRun marker;
  HWND window = Frame().GetSafeHwnd();
  bool answered = false;
  std::thread other([&] {
    if (!marker.Wait()) return;
    wchar_t caption[64] = {};
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(caption), SMTO_NORMAL,
                                   kLongWaitMs, &result) != 0 &&
               std::wstring(caption) == L"Tarvello Velmaris Settings";
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, marker.Pid())) {
      TerminateProcess(process, 5);
      CloseHandle(process);
    }
  });
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"", false, 0), 5);
  other.join();
  EXPECT_TRUE(answered);
}

TEST(Services, ShellOpenGivesTheForegroundBack) {
  HWND window = Frame().GetSafeHwnd();
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));
  {
    // The shell tells the user of the missing file: answered here.
    DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_FALSE(Frame().ShellOpen(L"Z:\\no\\such\\document.nosuchtype", L""));
  }
  EXPECT_EQ(GetForegroundWindow(), window);
}

// ---------------------------------------------------------------------------
// The command line and the hand-over block.
TEST(CommandLine, ParseParam) {
  const struct {
    const wchar_t* param;
    bool flag;
    bool shutdown;
    uint64_t device;
    const wchar_t* profile;
    int page;
    const wchar_t* button;
  } cases[] = {
      {L"shutdown", true, true, ~0ull, L"", 0, L""},
      {L"ShutDown", true, true, ~0ull, L"", 0, L""},
      {L"shutdown", false, false, ~0ull, L"", 0, L""},  // not a switch
      {L"restart", true, false, ~0ull, L"", 0, L""},
      {L"device:1A2B", true, false, 0x1A2B, L"", 0, L""},
      {L"device:0x1a2b", true, false, 0x1A2B, L"", 0, L""},
      {L"device:12g", true, false, ~0ull, L"", 0, L""},
      {L"device:", true, false, 0, L"", 0, L""},
      {L"device:0x", true, false, ~0ull, L"", 0, L""},  // "x" is no digit when the value is this short
      {L"Profile:Gaming", true, false, ~0ull, L"gaming", 0, L""},
      {L"page:103", true, false, ~0ull, L"", 103, L""},
      {L"page:abc", true, false, ~0ull, L"", 0, L""},
      {L"page: -7x", true, false, ~0ull, L"", -7, L""},
      {L"button_no:3", true, false, ~0ull, L"", 0, L"3"},
      {L"Xbutton_no:7", true, false, ~0ull, L"", 0, L":7"},  // the key anywhere; the value after its length
  };
  for (const auto& c : cases) {
    gearconsole::CGearConsCmdLineInfo info;
    info.ParseParam(c.param, c.flag, TRUE);
    EXPECT_EQ(info.shutdown, c.shutdown) << Narrow(c.param);
    EXPECT_EQ(info.deviceId, c.device) << Narrow(c.param);
    EXPECT_EQ(info.profileName, c.profile) << Narrow(c.param);
    EXPECT_EQ(info.page, c.page) << Narrow(c.param);
    EXPECT_EQ(info.buttonText, c.button) << Narrow(c.param);
  }
}

TEST(CommandLine, TheHandOverBlockCutsLongTexts) {
  gearconsole::CGearConsCmdLineInfo info;
  info.deviceId = 0x1234;
  info.page = 105;
  info.buttonText = L"123456789";
  info.profileName = std::wstring(1500, L'p');
  gearconsole::WriteHandOver(info);
  const gearconsole::LaunchHandOver* block = gearconsole::HandOverBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->page, 105);
  EXPECT_EQ(block->deviceId, 0x1234u);
  EXPECT_EQ(std::wstring(block->buttonText), L"1234567");
  EXPECT_EQ(std::wstring(block->profileName), std::wstring(1023, L'p'));
  info.buttonText.clear();
  info.profileName = L"short";
  gearconsole::WriteHandOver(info);
  EXPECT_EQ(block->buttonText[0], L'\0');
  EXPECT_EQ(std::wstring(block->profileName), L"short");
  EXPECT_EQ(block->profileName[6], L'\0');  // the rest of the field cleared
}

}  // namespace
