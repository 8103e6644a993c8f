// The main frame in-process over the real driver layer (ZEPHMNPR with the
// debugging module in a test install) and the data library's test
// installation: its window, bars, splitter and pages, the idle update of the
// bars' controls, and the services that pages and dialogs call. One frame
// serves the program, made once as the main window.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BatteryStatus.h"
#include "DriverStage.h"
#include "FrameStage.h"
#include "FileVersionInfo.h"
#include "GearConsoleApp.h"
#include "MainFrame.h"
#include "DesktopKit.h"
#include "DialogCloser.h"
#include "Dialogs.h"
#include "PathMonger.h"
#include "QdFunctions.h"
#include "Marker.h"
#include "Pages.h"
#include "PointingDeviceUI.h"
#include "Settings.h"
#include "TestSupport.h"
#include "Updater.h"
#include "WindowPixels.h"
#include "resource.h"

namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace gearconsole;

using gctest::Broadcasts;
using gctest::TextOf;
void Pump() { gctest::Pump(); }
using Program = gctest::FrameStage;
// AddGlobalTestEnvironment gives back the pointer it is passed and gtest takes ownership, so
// nothing here deletes the stage. The registration runs while namespace statics are initialised,
// before any test can use the stage.
Program* const g_program = static_cast<Program*>(::testing::AddGlobalTestEnvironment(new Program));

// The pointer is read from the stage again at each call, so a test that keeps the reference must
// not outlive the frame. The last test of the program closes the window; a test that ran after it
// would have no frame to work on.
CMainFrame& Frame() { return *g_program->frame; }

// A page of the tests' own that counts its reloads.
class CountingPage : public CPageBaseFormView {
  // The runtime class lets the splitter make the page itself: AddView gets only
  // RUNTIME_CLASS(CountingPage), so the class must be creatable by name with a constructor that
  // takes nothing.
  DECLARE_DYNCREATE(CountingPage)
 public:
  CountingPage() : CPageBaseFormView(IDD_OVERVIEW) {}
  // Counts and loads nothing; the base version is not called, so a reload is seen only through
  // this number.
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
  // Each bar is found by its child id. A missing one ends the test, because the measurements below
  // would be made on a null window.
  for (int bar : {0xE800, 0xE801}) {
    HWND child = GetDlgItem(window, bar);
    ASSERT_NE(child, nullptr) << bar;
    EXPECT_TRUE(IsWindowVisible(child)) << bar;
  }
  // The bars at the edges, the splitter between them.
  RECT client, top, bottom, split;
  GetClientRect(window, &client);
  // GetWindowRect answers in screen coordinates for the bars and the splitter alike, so their
  // edges can be compared without mapping. The splitter has to begin where the top bar ends and
  // end where the bottom bar begins, with no gap or overlap.
  GetWindowRect(GetDlgItem(window, 0xE800), &top);
  GetWindowRect(GetDlgItem(window, 0xE801), &bottom);
  HWND splitter = GetDlgItem(window, AFX_IDW_PANE_FIRST);
  ASSERT_NE(splitter, nullptr);
  GetWindowRect(splitter, &split);
  EXPECT_EQ(split.top, top.bottom);
  EXPECT_EQ(split.bottom, bottom.top);
  RECT left;
  // The splitter is the frame's child with the id AFX_IDW_PANE_FIRST, and its own pane at row 0,
  // column 0 has the same id. The two lookups differ only in the parent they search.
  GetWindowRect(GetDlgItem(splitter, AFX_IDW_PANE_FIRST), &left);
  EXPECT_EQ(left.right - left.left, 250);
  // The structure starts at zero and the message is sent straight to the window, so 500 and 730
  // can only be what its handler wrote.
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 500);
  EXPECT_EQ(limits.ptMinTrackSize.y, 730);
}

TEST(Frame, PagesAreViewsNumberedFromOne) {
  // Added in their order, the battery page before the landing page.
  const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
  // A page kind and a view id are different numbers. The ids run in the order of adding, so kind 8
  // has id 8, but kind 10 was added ninth and has id 9, and kind 9, the landing page, came last
  // and has id 10. GetPageViewId must be used wherever the splitter wants an id.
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
  // The frame is shared by the tests, so the landing page is asked for first instead of being
  // taken for granted. The same three buttons are then read on it and on a device page.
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
  EXPECT_EQ(TextOf(apply), L"Save");  // "IDS_SAVE", not the template
  // Names are exact; an unknown one changes nothing but the landing flag.
  Frame().ShowPageByName(L"");
  // With the wrong case the name matches no page: the view stays the landing page and the current
  // name stays empty, yet IsLandingPageShown turns false. The flag therefore tells what was asked
  // for last, not which view is in the pane.
  Frame().ShowPageByName(L"overview");
  EXPECT_FALSE(Frame().IsLandingPageShown());
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(9));
  EXPECT_EQ(Frame().GetCurrentPageName(), L"");
}

TEST(Frame, TheProfileVaultMarksTheLandingPageForReload) {
  CPageBaseFormView* landing = Frame().GetPageView(9);
  // Cleared first, so that the mark seen after the vault was shown can only come from showing the
  // vault.
  landing->SetModified(false);
  Frame().ShowPageKind(8);
  EXPECT_TRUE(landing->IsModified());
  Frame().ShowPageKind(9);
  EXPECT_FALSE(landing->IsModified());  // reloaded when shown
}

TEST(Frame, TheSplitterKeepsItsViews) {
  TarvSplitter& splitter = Frame().Splitter();
  // A known page is put in the right pane before anything is added, so that there is a view to be
  // hidden and later shown again.
  Frame().ShowPageKind(1);
  CWnd* overview = splitter.GetView(1);
  const HWND overviewWindow = overview->GetSafeHwnd();
  // The ten pages made with the frame hold ids 1 to 10, so the next view gets 11. Adding it also
  // shows it in row 0, column 1 and hides the view that was there. The number holds only while no
  // other test adds a view to the shared splitter.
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
  // A splitter finds the window of a pane by its child id, so the view shown must carry the id of
  // row 0, column 1. If ShowView did not hand that id over, the layout would go on sizing the
  // hidden view.
  EXPECT_EQ(GetDlgItem(splitter.GetSafeHwnd(), splitter.IdFromRowCol(0, 1)), overviewWindow);
  // A page with unapplied changes reloads when shown again.
  page->SetModified(true);
  // Making and first showing the page may already have loaded it, so only the difference is
  // tested. The first ShowView adds one load and clears the modified mark; the second finds
  // nothing marked and adds none.
  const int before = page->loads;
  splitter.ShowView(id);
  EXPECT_EQ(page->loads, before + 1);
  EXPECT_FALSE(page->IsModified());
  splitter.ShowView(id);
  EXPECT_EQ(page->loads, before + 1);
  // Both start at -1, which is no valid position, so that a call that wrote nothing could not pass
  // for row 0.
  int row = -1, column = -1;
  splitter.GetViewPane(id, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(splitter.HideView(0, 0), -1);  // the left pane was never added
  EXPECT_EQ(splitter.GetView(99), nullptr);
  // An id that was never given out leaves the pane as it is: the current view is still the one
  // shown before.
  splitter.ShowView(99);
  EXPECT_EQ(splitter.GetCurrentViewId(), id);
  // Puts the landing page back for the tests that follow. The counting page stays in the splitter,
  // hidden.
  Frame().ShowPageKind(9);
}

TEST(Frame, TheSplitterBarIsDark) {
  HWND splitter = Frame().Splitter().GetSafeHwnd();
  // RDW_UPDATENOW paints before the call returns, so the pixels read below are the splitter's own
  // and not what was on the screen earlier.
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
  // MFC sends this message when its loop is idle. Sent by hand, it makes the update happen now.
  // Its wParam of TRUE asks for controls without a command handler to be disabled, which is what
  // this test looks at.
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
  // The file is replaced as a whole and then loaded, so only the attributes given here count as
  // stored options. An empty string gives an options element without attributes. The file stays on
  // disk until the calling test deletes it.
  datatest::WriteBytes(datalib::GetUserDevicesFolder() + L"\\Options.xml",
                       "<?xml version=\"1.0\"?><settings><options " + attributes + "/></settings>");
  Frame().LoadOptions();
}

TEST(Services, OptionsAndTheirDefaults) {
  UseOptions("");
  EXPECT_TRUE(Frame().Options().empty());
  std::wstring value;
  // An option that is absent gets its built-in default, and the read also stores it: the map was
  // empty a moment ago and now holds "1". Code that walks through the options can therefore see
  // more names than the file had.
  Frame().GetOption(L"EnableMessages", value);
  EXPECT_EQ(value, L"1");
  EXPECT_EQ(Frame().Options().at(L"EnableMessages"), L"1");
  value.clear();
  Frame().GetOption(L"ShowLowBatteryOSD", value);
  EXPECT_EQ(value, L"0");
  // This option has no default, so GetOption leaves the caller's variable alone. Callers must set
  // the value they want to fall back on before they ask.
  value = L"kept";
  Frame().GetOption(L"ShowTrayIcon", value);
  EXPECT_EQ(value, L"kept");
  Frame().SetOptionBool(L"ShowTrayIcon", true);  // not in the file: not stored
  EXPECT_EQ(Frame().Options().count(L"ShowTrayIcon"), 0u);
  // The copy taken at load is separate from the live map: the default stored above did not get
  // into it. Comparing the two tells what has changed since the load.
  EXPECT_TRUE(Frame().OptionsAtStart().empty());

  UseOptions("ShowTrayIcon=\"0\" Two=\"2\" Zero=\"0\" Minus=\"-1\" Word=\"abc\" Empty=\"\"");
  // Now the name is in the file, so the same call stores "1", while the copy from the load keeps
  // "0".
  Frame().SetOptionBool(L"ShowTrayIcon", true);
  EXPECT_EQ(Frame().Options().at(L"ShowTrayIcon"), L"1");
  EXPECT_EQ(Frame().OptionsAtStart().at(L"ShowTrayIcon"), L"0");
  const struct {
    const wchar_t* name;
    bool before, after;
  } bools[] = {{L"Two", false, true},   {L"Zero", true, false},  {L"Minus", true, false},
               {L"Word", true, false},  {L"Empty", true, true},  {L"Empty", false, false}};
  // Each row starts from the opposite of what is expected, so an untouched variable would show.
  // "2" gives true; "0", "-1" and "abc" give false. The empty text has two rows because it changes
  // nothing: true stays true and false stays false.
  for (const auto& c : bools) {
    bool value = c.before;
    Frame().GetOptionBool(c.name, value);
    EXPECT_EQ(value, c.after) << c.name;
  }
  // Without this, a later LoadOptions would read this test's options.
  DeleteFileW((datalib::GetUserDevicesFolder() + L"\\Options.xml").c_str());
}

TEST(Services, TextsNamesAndColours) {
  EXPECT_EQ(Frame().GetOkText(), L"OK");
  EXPECT_EQ(Frame().GetSaveAndCloseText(), L"Save and Close");
  EXPECT_EQ(Frame().GetRootText(), L"My Devices");
  EXPECT_EQ(Frame().GetMoreInfoText(), L"(more info)");
  std::wstring text = L"untouched";
  // A missing key is told only by the return value, so callers have to test it before they use the
  // text.
  EXPECT_FALSE(Frame().GetString(L"IDS_NO_SUCH_KEY", text));
  EXPECT_EQ(CMainFrame::FormatColor(RGB(64, 128, 255)), L"RGB(64, 128, 255)");
  const wchar_t* classes[] = {L"PointingDevice", L"Keyboard", L"Receiver", L"Display", L"Audio", L""};
  // Index 5 is one past the last class and gives an empty name, not a failure.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Frame().GetDeviceClassName(i), classes[i]);
  CWnd* panel = &Frame().BottomPanel();
  EXPECT_EQ(Frame().GetControlByName(L"IDC_OK", panel)->GetSafeHwnd(), GetDlgItem(panel->GetSafeHwnd(), IDC_OK));
  // The control's name is matched by exact case, and a null parent gives null as well, so callers
  // can pass on a panel they failed to find.
  EXPECT_EQ(Frame().GetControlByName(L"idc_ok", panel), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDC_NONE", panel), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDC_OK", nullptr), nullptr);
  EXPECT_EQ(Frame().GetControlByName(L"IDOK", panel), nullptr);  // the name is known, the child is not
  EXPECT_TRUE(Frame().GetProfileNames().empty());
  EXPECT_EQ(Frame().GetCurrentProfile(), nullptr);
}

class RunProcess : public ::testing::Test {
 protected:
  // Child processes inherit the variable, so it is removed after each test, also after one that
  // stopped at a failed ASSERT. Otherwise the marker of a later test would end at once with the
  // old code.
  void TearDown() override { SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", nullptr); }
};

TEST_F(RunProcess, TheExitCodeOfAProgramBesideThisOne) {
  MarkerRun marker;
  SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"7");
  // The limit of 0 means no limit: the call returns when the program ends and hands on its exit
  // code, here the 7 that the marker took from the environment. The third argument, false, is what
  // starts it hidden.
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"--one two", false, 0), 7);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("zephmarker.exe\" --one two"), std::string::npos) << marker.Get("cmdline");
  EXPECT_EQ(marker.Get("show"), "0");  // hidden
  // A program that cannot be started gives 0, the same number as an exit code of 0. A caller that
  // has to tell the two apart needs another sign that the program ran.
  EXPECT_EQ(Frame().RunProcessAndWait(L"nosuchprogram.exe", L"", false, 0), 0);
}

TEST_F(RunProcess, ATimeOutLeavesTheProgramRunning) {
  MarkerRun marker;
  // 259 is STILL_ACTIVE, the code Windows reports for a process that has not ended. After 200 ms
  // the wait gives up and passes that code on.
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"", true, 200), 259);
  ASSERT_TRUE(marker.Wait());
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, marker.Pid());
  ASSERT_NE(process, nullptr);
  // A process handle becomes signalled when the process ends, so a time-out after 0 ms proves that
  // it still runs. The test then has to end it, since the frame leaves it alone.
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(process, 0);
  CloseHandle(process);
}

TEST_F(RunProcess, TheFrameAnswersWhileItWaits) {
  MarkerRun marker;
  HWND window = Frame().GetSafeHwnd();
  bool answered = false;
  // The second thread does two things in order: it asks the frame's window for its caption while
  // RunProcessAndWait is waiting, then ends the marker. A message sent from another thread is
  // answered only if the waiting thread handles messages, so a plain blocking wait would let the
  // question run into its time limit.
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
  // The wait has no limit here and ends only because the other thread terminates the marker, whose
  // exit code is then the 5 given to TerminateProcess.
  EXPECT_EQ(Frame().RunProcessAndWait(L"zephmarker.exe", L"", false, 0), 5);
  other.join();
  // Written by the other thread and read after join, so no lock is needed.
  EXPECT_TRUE(answered);
}

TEST(Services, ShellOpenGivesTheForegroundBack) {
  HWND window = Frame().GetSafeHwnd();
  // The window must be in front before the call, or there would be no foreground to give back.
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
  // A device of ~0 means that none was given, and flag tells whether the argument came with a
  // switch character. Keys match in any case. Numbers end at the first character that does not
  // fit, so " -7x" gives -7. In "Xbutton_no:7" the key is found at index 1, but the value is cut
  // after the key's own 10 characters, which leaves ":7".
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
      {L"Profile:Gaming", true, false, ~0ull, L"Gaming", 0, L""},
      {L"page:103", true, false, ~0ull, L"", 103, L""},
      {L"page:abc", true, false, ~0ull, L"", 0, L""},
      {L"page: -7x", true, false, ~0ull, L"", -7, L""},
      {L"button_no:3", true, false, ~0ull, L"", 0, L"3"},
      {L"Xbutton_no:7", true, false, ~0ull, L"", 0, L":7"},  // the key anywhere; the value after its length
  };
  for (const auto& c : cases) {
    // A new object for each row: ParseParam only adds to what is there, so a shared one would
    // carry the shutdown flag of the first row through all the others.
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
  // 1500 characters are more than the block holds. The text field of the profile keeps 1023 and
  // that of the button 7, so each has room for its terminating null (1024 and 8).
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
  // The block is written in place: the pointer taken before the second write is used to read it.
  gearconsole::WriteHandOver(info);
  EXPECT_EQ(block->buttonText[0], L'\0');
  EXPECT_EQ(std::wstring(block->profileName), L"short");
  // "short" takes indexes 0 to 4 and its null index 5. Index 6 held a 'p' from the first write, so
  // a zero here shows that the field was cleared and not just cut by a null.
  EXPECT_EQ(block->profileName[6], L'\0');  // the rest of the field cleared
}

TEST(Navigation, WithoutADevice) {
  // The rest of the test is about a window without any device, so one left over from another test
  // ends it here.
  ASSERT_EQ(Frame().DeviceList().GetDeviceCount(), 0);
  HWND pane = Frame().LeftPane()->GetSafeHwnd();
  ASSERT_TRUE(ClickDlgItem(pane, IDC_VELMARIS_OPTIONS));
  // The click reaches the frame through its message queue, so the test has to pump until the page
  // has changed. The page is recognised by its caption.
  ASSERT_TRUE(PumpUntil([&] {
    CWnd* view = Frame().Splitter().GetView(Frame().Splitter().GetCurrentViewId());
    return view && TextOf(view->GetSafeHwnd()) == L"Velmaris Options";
  }));
  std::wstring path;
  // The breadcrumb's segments are read in order: first the overflow chevron "...", then names and
  // arrows in turn. An arrow has no text and shows up as "[]", and each name begins with a space.
  for (const PathSegment& s : Frame().NavigationBar().Breadcrumb().Segments()) path += L"[" + s.text + L"]";
  EXPECT_EQ(path, L"[...][ My Devices][][ Velmaris Options]");
  EXPECT_EQ(Frame().History().GetCurrent(), L"<1007> My Devices, <1000>, Velmaris Options");
  // The left pane shows only the options button.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane, IDC_PROFILE_COMBO)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane, IDC_OVERVIEW)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(pane, IDC_VELMARIS_OPTIONS)));
  // A profile handed over without any mouse: nothing is shown.
  CGearConsCmdLineInfo info;
  info.profileName = L"gaming";
  info.page = 104;
  gearconsole::WriteHandOver(info);
  // Page 104 and a profile are asked for, but without a mouse there is nothing to open them for:
  // the answer is 0 and the options page stays.
  EXPECT_EQ(Frame().ApplyCommandLine(), 0);
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(kProgramOptionsPage));
  // The block outlives the call that wrote it. Emptying it keeps this profile and page from being
  // applied by a later test.
  gearconsole::WriteHandOver(CGearConsCmdLineInfo());
  // The profile box without profiles: only the create-new entry, selected.
  TarvLeftPane* left = Frame().LeftPane();
  left->FillProfileCombo(L"");
  EXPECT_EQ(SendMessageW(left->ProfileBox(), CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(left->EntryText(0), L"Create New Profile...");
  EXPECT_EQ(SendMessageW(left->ProfileBox(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Frame().GetProfileCount(), 0);
  SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, IDC_HOME, 0);
  EXPECT_TRUE(Frame().IsLandingPageShown());
}

// ---------------------------------------------------------------------------
// Devices in the window and the ways between its pages.

// Answers the thread's dialogs and message boxes in turn as a user would:
// each step may type a profile name first; every box's caption and texts
// are kept.
class DialogScript {
 public:
  struct Step {
    int button;
    std::wstring name;  // typed into the new-profile edit when not empty
  };
  // The worker starts in the constructor and uses the object through its pointer, so a script must
  // not be copied or moved while it runs. It has to exist before the call that opens the dialog,
  // because that call returns only after the dialog was answered.
  DialogScript(DWORD thread, std::vector<Step> steps) : steps_(std::move(steps)) {
    worker_ = std::thread([this, thread] {
      for (const Step& step : steps_) {
        HWND dialog = nullptr;
        if (!WaitFor([&] {
              dialog = nullptr;
              EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(w, cls, 64);
                // Windows gives both dialogs and message boxes the class #32770. A dialog that has
                // another modal box over it is disabled, so asking for an enabled one finds the
                // box on top, the one a user could click.
                if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && IsWindowEnabled(w)) {
                  *reinterpret_cast<HWND*>(p) = w;
                  return FALSE;
                }
                return TRUE;
              }, reinterpret_cast<LPARAM>(&dialog));
              return dialog != nullptr;
            }))
          return;
        // What is kept is the caption, a bar, then the texts of the static controls joined without
        // a separator, as in "Tarvello Velmaris|A profile of this name exists already."
        std::wstring seen = TextOf(dialog) + L"|";
        EnumChildWindows(dialog, [](HWND c, LPARAM p) -> BOOL {
          wchar_t cls[32] = {};
          GetClassNameW(c, cls, 32);
          if (_wcsicmp(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(p) += TextOf(c);
          return TRUE;
        }, reinterpret_cast<LPARAM>(&seen));
        seen_.push_back(seen);
        if (!step.name.empty()) {
          if (!ClickDlgItem(dialog, IDC_PROFILE_NAME)) return;
          // End followed by Shift+Home selects the whole text, so the typed name replaces what the
          // edit already held. The wait after it makes sure that the last key has arrived before
          // the button is clicked.
          PressKey(VK_END);
          PressChord({VK_SHIFT, VK_HOME});
          TypeText(step.name);
          if (!WaitFor([&] { return TextOf(GetDlgItem(dialog, IDC_PROFILE_NAME)) == step.name; })) return;
        }
        // A step that cannot be done ends the script. The boxes after it are then not recorded, so
        // the tests check how many were seen before they read one.
        if (!ClickDlgItem(dialog, step.button)) return;
        // The next step must not find the same dialog on its way out, so the worker waits until it
        // is gone or hidden.
        WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
      }
    });
  }
  ~DialogScript() { Join(); }
  // May be called more than once, and the destructor calls it too. Call it only after the modal
  // call has returned: the thread that owns the dialogs would otherwise stand still while the
  // worker waits for one.
  const std::vector<std::wstring>& Join() {
    if (worker_.joinable()) worker_.join();
    return seen_;
  }

 private:
  std::vector<Step> steps_;
  std::vector<std::wstring> seen_;
  // The texts are written by the worker without a lock and become readable by other threads once
  // Join has returned.
  std::thread worker_;
};

// The model number in hexadecimal, without its prefix, is also the name of the device's folder:
// the tests below look for profiles under PointingDevice\1000086.
constexpr ULONG kOlderModel = 0x1000086;

class WithMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    // The answer is registered before the mouse is plugged, so that whatever is read while it
    // arrives already finds it.
    ASSERT_EQ(debug().Answer(QD_INVALID_DUID_VALUE, QD_GET_REGISTER, QD_SUCCESS, std::vector<BYTE>(64, 0xFF), 64),
              QD_SUCCESS);
    mouse = Plug(PluggedModel(), PluggedName(), PluggedCaps());
    // An arrival reaches the device list through the frame's messages, so the wait has to pump.
    // Without that the list would stay empty until the time ran out.
    ASSERT_TRUE(WaitFor([&] {
      Pump();
      return Frame().DeviceList().GetDevice(mouse) != nullptr;
    })) << "no arrival";
    device = Frame().DeviceList().GetDevice(mouse);
    name = device->GetDisplayName();
    // The root is shown last, so each test begins on the landing page whatever the one before left
    // open.
    Frame().ShowRoot();
  }
  void TearDown() override {
    // The order matters: the devices go first, then their removal is waited for, then the driver's
    // answers are cleared and the device files deleted. The files must not be taken away while the
    // frame still has the device.
    for (QD_DUID duid : plugged) debug().Remove(duid);
    WaitFor([] {
      Pump();
      return Frame().DeviceList().GetDeviceCount() == 0;
    });
    debug().Exchange(DBG_CMD_CLEAR_ANSWERS, &cleared);
    zephtest::RemoveTree(datalib::GetUserDevicesFolder() + L"PointingDevice\\");
  }
  static DebugModule& debug() { return g_program->debug; }
  // The mouse each test starts with.
  virtual ULONG PluggedModel() const { return kOlderModel; }
  virtual std::string PluggedName() const { return "Nav_mouse"; }
  virtual std::string PluggedCaps() const { return ""; }
  // Each mouse is noted in plugged, which TearDown uses to remove it. A test that plugs one in
  // another way has to add it to the list itself.
  QD_DUID Plug(ULONG model, const std::string& persistent, const std::string& caps = "") {
    const QD_DUID duid = debug().Plug(gctest::Device(QD_DEVICETYPE_MOUSE, model, persistent, caps));
    plugged.push_back(duid);
    return duid;
  }
  // Also takes the mouse off the list, so that TearDown does not remove it a second time.
  void Unplug(QD_DUID duid) {
    debug().Remove(duid);
    plugged.erase(std::remove(plugged.begin(), plugged.end(), duid), plugged.end());
  }
  static std::wstring ShownPage() {
    CWnd* view = Frame().Splitter().GetView(Frame().Splitter().GetCurrentViewId());
    return view ? TextOf(view->GetSafeHwnd()) : L"";
  }
  // The button of a bar clicked; the page it leads to shown.
  static void ClickTo(HWND bar, int id, const std::wstring& page) {
    // An ASSERT in a helper ends only the helper; the calling test goes on after the failure has
    // been recorded.
    ASSERT_TRUE(ClickDlgItem(bar, id));
    ASSERT_TRUE(PumpUntil([&] { return ShownPage() == page; })) << Narrow(ShownPage());
  }
  // The chevron is left out, so the result does not depend on whether the path fits its window.
  static std::wstring Breadcrumb() {
    std::wstring path;
    for (const PathSegment& s : Frame().NavigationBar().Breadcrumb().Segments())
      if (s.kind != PathSegment::kOverflow) path += L"[" + s.text + L"]";
    return path;
  }
  static std::vector<std::wstring> ProfileBox() {
    std::vector<std::wstring> entries;
    TarvLeftPane* pane = Frame().LeftPane();
    const int count = static_cast<int>(SendMessageW(pane->ProfileBox(), CB_GETCOUNT, 0, 0));
    // The entries are read through the pane, in the order of the box's indexes, so the separator
    // and the create-new line are in the list too.
    for (int i = 0; i < count; ++i) entries.push_back(pane->EntryText(i));
    return entries;
  }
  static std::wstring SelectedEntry() {
    TarvLeftPane* pane = Frame().LeftPane();
    return pane->EntryText(static_cast<int>(SendMessageW(pane->ProfileBox(), CB_GETCURSEL, 0, 0)));
  }
  void Open(const std::wstring& profile = L"General", const std::wstring& page = L"Overview") {
    Frame().NavigateTo(name, profile, page, true);
  }

  QD_DUID mouse = 0;
  // Taken from the frame's device list and not owned here. It must not be used once the mouse has
  // been unplugged.
  IDeviceUI* device = nullptr;
  std::wstring name;
  std::vector<QD_DUID> plugged;
  tDbgReply cleared;
};

TEST_F(WithMouse, FollowingAPathShowsTheDeviceProfileAndPage) {
  EXPECT_EQ(ShownPage(), L"Select a Tarvello Device");
  EXPECT_EQ(Breadcrumb(), L"[ My Devices]");
  Open(L"gaming", L"Pointer Speed");
  EXPECT_EQ(Frame().GetCurrentDevice(), device);
  // The name is kept as it was asked for, "gaming", while the profile that was found has its own
  // spelling, "Gaming". Comparisons of profile names therefore have to ignore case.
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"gaming");
  EXPECT_EQ(Frame().GetCurrentProfile()->GetName(), L"Gaming");
  EXPECT_EQ(ShownPage(), L"Pointer Speed");
  EXPECT_EQ(Breadcrumb(), L"[ My Devices][][ " + name + L"][][ gaming][][ Pointer Speed]");
  // Every profile of the map was loaded; only the one shown is modified, by
  // the pointer page writing its settings back in their normal form.
  EXPECT_EQ(Frame().GetProfileNames(), (std::vector<std::wstring>{L"Gaming", L"General", L"Productivity"}));
  for (const CProfileEntryXml& p : device->profiles)
    EXPECT_EQ(p.modified, p.GetName() == L"Gaming") << Narrow(p.GetName());
  // The profile box: sorted names, separator, create-new; "gaming" selects "Gaming".
  EXPECT_EQ(ProfileBox(), (std::vector<std::wstring>{L"Gaming", L"General", L"Productivity", L"----------",
                                                     L"Create New Profile..."}));
  EXPECT_EQ(SelectedEntry(), L"Gaming");
  // Three profiles, though the box has five lines: the separator and the create-new entry are not
  // counted.
  EXPECT_EQ(Frame().GetProfileCount(), 3);
  EXPECT_TRUE(Frame().IsInProfileCombo(L"GENERAL"));
  // One profile with this name is no duplicate, although the box contains it; the two questions
  // are not the same.
  EXPECT_FALSE(Frame().IsProfileNameDuplicate(L"General"));
  // A profile that does not exist falls back to "General".
  Open(L"No Such Profile", L"Overview");
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"General");
  EXPECT_EQ(ShownPage(), L"Overview");
  EXPECT_EQ(Breadcrumb(), L"[ My Devices][][ " + name + L"][][ General][][ Overview]");
  EXPECT_EQ(SelectedEntry(), L"General");
}

TEST_F(WithMouse, BackNextHomeAndTheBrowserKeys) {
  HWND window = Frame().GetSafeHwnd();
  Frame().History().Clear();
  // The history is empty, so the root becomes its first entry, the overview the second and the
  // pointer page the third, which makes the 3 tested below.
  Frame().ShowRoot();
  Open(L"General", L"Overview");
  HWND pane = Frame().LeftPane()->GetSafeHwnd(), bar = Frame().NavigationBar().GetSafeHwnd();
  ClickTo(pane, IDC_POINTER_SPEED, L"Pointer Speed");
  ASSERT_EQ(Frame().History().Entries().size(), 3u);
  ClickTo(bar, IDC_BACK, L"Overview");
  EXPECT_EQ(Frame().History().Entries().size(), 3u);  // not recorded again
  // The command of WM_APPCOMMAND is in the high word of lParam. The same word can carry bits for
  // the kind of input, as FAPPCOMMAND_KEY does in the next message, so the frame has to mask them
  // off before it compares.
  SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), MAKELPARAM(0, APPCOMMAND_BROWSER_BACKWARD));
  EXPECT_EQ(ShownPage(), L"Select a Tarvello Device");
  EXPECT_TRUE(Frame().IsLandingPageShown());
  EXPECT_EQ(SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(0, APPCOMMAND_BROWSER_FORWARD | FAPPCOMMAND_KEY)),
            TRUE);
  EXPECT_EQ(ShownPage(), L"Overview");
  // Going back makes Next possible, but its button is enabled only by an idle update. The click
  // below would otherwise land on a disabled button.
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  ClickTo(bar, IDC_NEXT, L"Pointer Speed");
  // The bar's buttons follow the history.
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_BACK)));
  // The third of three entries is shown again, so there is something behind it and nothing ahead.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, IDC_NEXT)));
  SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), MAKELPARAM(0, APPCOMMAND_BROWSER_HOME));
  EXPECT_EQ(ShownPage(), L"Select a Tarvello Device");
  EXPECT_EQ(Breadcrumb(), L"[ My Devices]");
  // Volume is not ours: the default procedure answers it.
  const size_t entries = Frame().History().Entries().size();
  SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), MAKELPARAM(0, APPCOMMAND_VOLUME_UP));
  EXPECT_EQ(Frame().History().Entries().size(), entries);
  EXPECT_EQ(ShownPage(), L"Select a Tarvello Device");
}

TEST_F(WithMouse, MenusOfTheBreadcrumb) {
  Open(L"General", L"Profile Vault");
  // On the vault page the path leaves out the profile, since that page belongs to the device: the
  // segments go from the device's name straight to the page.
  SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, IDC_PROFILE_VAULT, 0);
  EXPECT_EQ(ShownPage(), L"Profile Vault");
  EXPECT_EQ(Breadcrumb(), L"[ My Devices][][ " + name + L"][][ Profile Vault]");
  CMenu pages, profiles, devices;
  for (CMenu* menu : {&pages, &profiles, &devices}) ASSERT_TRUE(menu->CreatePopupMenu());
  // The number picks the level of the path: 3000 the pages, 2000 the profiles, 1000 the devices.
  // The ids of the page items are not in rising order, so the table follows the menu from top to
  // bottom.
  Frame().FillPathMenu(3000, &pages);
  ASSERT_EQ(pages.GetMenuItemCount(), 5);  // no battery
  const UINT commands[] = {1001, 1003, 1000, 1002, 1004};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pages.GetMenuItemID(i), commands[i]) << i;
  EXPECT_EQ(pages.GetMenuString(1), CString(L"Profile Basics"));
  Frame().FillPathMenu(2000, &profiles);
  ASSERT_EQ(profiles.GetMenuItemCount(), 3);
  // Profile commands count up from 33000 in the sorted order of the names, so the first one is
  // "Gaming". Sending 33000 further down chooses it.
  EXPECT_EQ(profiles.GetMenuItemID(0), 33000u);
  Frame().FillPathMenu(1000, &devices);
  ASSERT_EQ(devices.GetMenuItemCount(), 1);
  EXPECT_EQ(devices.GetMenuString(0), CString(name.c_str()));
  // A level that does not exist adds nothing: the menu still has its one device.
  Frame().FillPathMenu(4000, &devices);
  EXPECT_EQ(devices.GetMenuItemCount(), 1);
  // A profile chosen on the vault page leads to that profile's overview.
  SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, 33000, 0);
  EXPECT_EQ(ShownPage(), L"Overview");
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Gaming");
  // The device menu of a mouse that needs association asks first.
  auto* pointing = dynamic_cast<IPointingDeviceUI*>(device);
  // Set by hand, so that the question comes up without a device that really needs it.
  pointing->needsAssociation = true;
  Broadcasts broadcasts;
  {
    DialogScript script(GetCurrentThreadId(), {{IDNO, L""}});
    // 32000 is the first device of the menu. SendMessage returns only when the question has been
    // answered, which is why the answer comes from the script's own thread.
    SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, 32000, 0);
    ASSERT_EQ(script.Join().size(), 1u);
    EXPECT_EQ(script.Join()[0], L"Tarvello Velmaris|This device must be associated with this computer first.");
  }
  broadcasts.Settle();
  // After No, nothing is broadcast and the flag stays, so the next choice of the device asks
  // again.
  EXPECT_EQ(broadcasts.Count(Messages().associateDevice), 0u);
  EXPECT_TRUE(pointing->needsAssociation);
  {
    DialogScript script(GetCurrentThreadId(), {{IDYES, L""}});
    SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, 32000, 0);
    EXPECT_EQ(script.Join().size(), 1u);
  }
  // Yes cleared the flag, so this third command shows no box and sends nothing. The count of 1
  // covers both of the last two commands.
  SendMessageW(Frame().GetSafeHwnd(), WM_COMMAND, 32000, 0);  // asks no more
  broadcasts.Settle();
  ASSERT_EQ(broadcasts.Count(Messages().associateDevice), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().associateDevice)->wParam, static_cast<WPARAM>(mouse));
  EXPECT_FALSE(pointing->needsAssociation);
}

TEST_F(WithMouse, TheProfileBoxChoosesAndTheSeparatorGoesBack) {
  Open(L"General", L"Pointer Speed");
  TarvLeftPane* pane = Frame().LeftPane();
  // The entry is found in any case, as "productivity" shows. The separator below cannot be chosen:
  // the box returns to the entry that was current, and the profile does not change.
  pane->SelectProfileEntry(L"productivity", true);
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Productivity");
  EXPECT_EQ(ShownPage(), L"Pointer Speed");  // the page stays
  pane->SelectProfileEntry(L"----------", true);
  EXPECT_EQ(SelectedEntry(), L"Productivity");
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Productivity");
}

TEST_F(WithMouse, TheOnlyMouseUnpluggedClosesTheBoxAndEmptiesTheHistory) {
  Open(L"General", L"Overview");
  ASSERT_GT(Frame().History().Entries().size(), 1u);
  HWND window = Frame().GetSafeHwnd();
  // The box is on the screen when the mouse goes: the removal closes it.
  std::thread unplug([&] {
    HWND box = nullptr;
    WaitFor([&] {
      box = FindWindowW(L"#32770", L"Tarvello Velmaris");
      return box != nullptr;
    });
    debug().Remove(mouse);
  });
  // A message box runs its own loop on this thread, and the removal of the mouse is handled in it.
  // Nobody clicks the box, so the call returns only because the frame closes it. An answer of 0
  // would mean that the box had never been shown.
  const int answer = MessageBoxW(window, L"pending", L"Tarvello Velmaris", MB_OKCANCEL);
  unplug.join();
  // The mouse has already been removed by the thread, so TearDown must not do it again. The list
  // is changed here, after join, and not in the thread.
  plugged.clear();
  EXPECT_NE(answer, 0);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Frame().DeviceList().GetDeviceCount() == 0;
  }));
  EXPECT_EQ(Frame().GetCurrentDevice(), nullptr);
  EXPECT_EQ(Frame().History().Entries().size(), 1u);  // the root shown again
  EXPECT_EQ(ShownPage(), L"Select a Tarvello Device");
}

TEST_F(WithMouse, ANonCurrentMouseTakesItsEntriesWithIt) {
  // A different model, because NavigateTo finds a device by its display name and two equal names
  // could not be told apart. If both models read the same name, the test is skipped.
  const QD_DUID second = Plug(0x100009D, "Nav_second");
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Frame().DeviceList().GetDevice(second) != nullptr;
  }));
  IDeviceUI* other = Frame().DeviceList().GetDevice(second);
  const std::wstring otherName = other->GetDisplayName();
  Frame().History().Clear();
  if (otherName == name) GTEST_SKIP() << "both models read the same display name";
  Frame().NavigateTo(otherName, L"General", L"Overview", true);
  Frame().NavigateTo(otherName, L"Gaming", L"Overview", true);
  Open(L"General", L"Overview");
  ASSERT_EQ(Frame().History().Entries().size(), 3u);
  Unplug(second);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Frame().DeviceList().GetDevice(second) == nullptr;
  }));
  // Of the three entries the two of the removed mouse are dropped and the one of the current mouse
  // remains. Neither the current device nor its page changes.
  EXPECT_EQ(Frame().History().Entries().size(), 1u);
  EXPECT_EQ(Frame().GetCurrentDevice(), device);
  EXPECT_EQ(ShownPage(), L"Overview");
}

TEST_F(WithMouse, StatusEventsAndTheMessagesFromTheEventManager) {
  Open(L"General", L"Overview");
  Broadcasts broadcasts;
  auto* pointing = dynamic_cast<IPointingDeviceUI*>(device);
  pointing->needsAssociation = true;
  HWND window = Frame().GetSafeHwnd();
  // The event's kind is in wParam and the device in lParam. No mouse has this number, so the frame
  // must ignore the event. Without this check an event of one mouse could associate another.
  PostMessageW(window, kDeviceStatusMessage, 3, static_cast<LPARAM>(0x4242));  // another mouse
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().associateDevice), 0u);
  EXPECT_TRUE(pointing->needsAssociation);
  PostMessageW(window, kDeviceStatusMessage, 3, static_cast<LPARAM>(mouse));
  broadcasts.Settle();
  ASSERT_EQ(broadcasts.Count(Messages().associateDevice), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().associateDevice)->wParam, static_cast<WPARAM>(mouse));
  EXPECT_FALSE(pointing->needsAssociation);
  // The burn warning, then none once its box turned warnings off.
  Frame().SetOption(L"EnableMessages", L"1");
  {
    DialogScript script(GetCurrentThreadId(), {{IDOK, L""}});
    SendMessageW(window, Messages().burnWarning, 0, 0);
    ASSERT_EQ(script.Join().size(), 1u);
    EXPECT_NE(script.Join()[0].find(L"out of range"), std::wstring::npos) << Narrow(script.Join()[0]);
  }
  Frame().SetOption(L"EnableMessages", L"0");
  EXPECT_EQ(SendMessageW(window, Messages().burnWarning, 0, 0), 1);  // nothing shown: it returns at once
  Frame().SetOption(L"EnableMessages", L"1");
}

TEST_F(WithMouse, ProfileCommands) {
  Open(L"General", L"Overview");
  // A new profile: an existing name in another case is refused, then one is taken.
  {
    // Three boxes in turn: the dialog with "gaming", the refusal, which has no edit and so gets no
    // name, and the dialog again with "Racing". The command opens the dialog anew after a refusal
    // and gives 1 once a profile was made.
    DialogScript script(GetCurrentThreadId(), {{IDOK, L"gaming"}, {IDOK, L""}, {IDOK, L"Racing"}});
    EXPECT_EQ(Frame().CreateNewProfileFromCombo(nullptr), 1);
    const auto& seen = script.Join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], L"Tarvello Velmaris|A profile of this name exists already.");
  }
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Racing");
  CProfileEntryXml* racing = Frame().GetCurrentProfile();
  ASSERT_NE(racing, nullptr);
  EXPECT_TRUE(racing->modified);
  // A new profile is in none of the device's slots, which the index -1 says.
  EXPECT_EQ(racing->GetSlotIndex(), -1);
  // Copies take the next free name.
  CProfileEntryXml copy;
  Frame().DuplicateProfile(L"Gaming", copy);
  Frame().DuplicateProfile(L"Gaming", copy);
  Frame().DuplicateProfile(L"Gaming", copy);
  const std::vector<std::wstring> names = Frame().GetProfileNames();
  for (const wchar_t* n : {L"Copy of Gaming", L"Copy (2) of Gaming", L"Copy (3) of Gaming"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << Narrow(n);
  // The copy made last is the current profile, and its description follows its own name, not that
  // of the original.
  EXPECT_EQ(Frame().GetCurrentProfile()->GetDescription(), L"Copy (3) of Gaming");
  // A copy name over 60 characters adds nothing.
  {
    CProfileEntryXml longOne;
    // 55 characters are allowed, but "Copy of " adds 8 and makes 63, which is over the limit of
    // 60. The copy is refused after a box, and the number of profiles stays the same.
    longOne.SetName(std::wstring(55, L'L'));
    Frame().AddImportedProfile(longOne);
    const size_t before = Frame().GetProfileNames().size();
    DialogScript script(GetCurrentThreadId(), {{IDOK, L""}});
    Frame().DuplicateProfile(std::wstring(55, L'L'), copy);
    ASSERT_EQ(script.Join().size(), 1u);
    EXPECT_EQ(script.Join()[0], L"Tarvello Velmaris|A profile name has at most 60 characters.");
    EXPECT_EQ(Frame().GetProfileNames().size(), before);
  }
  // Up to 30 profiles: the 31st asks for nothing.
  for (int i = static_cast<int>(Frame().GetProfileNames().size()); i < 30; ++i) {
    CProfileEntryXml more;
    more.SetName(L"More " + std::to_wstring(i));
    Frame().AddImportedProfile(more);
  }
  ASSERT_EQ(Frame().GetProfileCount(), 30);
  {
    DialogScript script(GetCurrentThreadId(), {{IDOK, L""}});
    EXPECT_EQ(Frame().CreateNewProfileFromCombo(nullptr), 0);
    ASSERT_EQ(script.Join().size(), 1u);
    EXPECT_EQ(script.Join()[0], L"Tarvello Velmaris|No more than 30 profiles can be loaded.");
  }
  // A deleted name comes back with a new profile of that name.
  Frame().DeleteProfile(L"Racing");
  // A deleted profile is noted by name so that Apply can remove its file. When a profile of that
  // name is added again, in any case, the note has to go, or Apply would delete the new profile's
  // file.
  EXPECT_EQ(device->deletedProfiles.size(), 1u);
  CProfileEntryXml again;
  again.SetName(L"racing");
  Frame().AddImportedProfile(again);
  EXPECT_TRUE(device->deletedProfiles.empty());
}

// The new-profile dialog that cannot be made (its owner is gone) ends the
// command instead of being opened again and again.
TEST_F(WithMouse, ANewProfileDialogThatCannotOpenEndsTheCommand) {
  Open(L"General", L"Overview");
  HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gone);
  CWnd owner;
  // Attach only ties the handle to the object and does not subclass the window, so the CWnd keeps
  // the handle after the window is destroyed. That makes an owner that looks set but is gone.
  owner.Attach(gone);
  DestroyWindow(gone);
  ASSERT_FALSE(IsWindow(owner.GetSafeHwnd()));
  CProfileEntryXml profile;
  EXPECT_EQ(Frame().CreateNewProfile(profile, &owner), 0);
  // The destructor would otherwise try to destroy a window that no longer exists.
  owner.Detach();
  EXPECT_EQ(SelectedEntry(), L"General");
}

// Buttons swapped elsewhere while the window is open: the frame's state
// follows the setting (the button page's box follows it too: the pages'
// test), so Cancel still puts back the state the frame started with.
TEST_F(WithMouse, ButtonsSwappedElsewhereAreStillPutBackByCancel) {
  Open(L"General", L"Overview");
  ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
  // The change and the notice the system sends of it (Wine's settings
  // broadcast does not carry this one).
  SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, 1, nullptr, 0);
  SendMessageW(Frame().GetSafeHwnd(), WM_SETTINGCHANGE, SPI_SETMOUSEBUTTONSWAP, reinterpret_cast<LPARAM>(L""));
  ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
  Frame().RevertLiveSettings();
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
  // Run whatever the checks above gave, since the swap is a setting of the whole session and would
  // otherwise stay on after a failure.
  SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, 0, nullptr, 0);
}

TEST_F(WithMouse, ApplyWritesWhatChangedAndCancelPutsTheSettingsBack) {
  Open(L"General", L"Overview");
  const std::wstring profiles =
      datalib::GetUserDevicesFolder() + L"PointingDevice\\1000086\\" + std::wstring(device->QuerySerialNumber()) + L"\\profiles\\";
  Broadcasts broadcasts;
  // With no profile marked as modified, Apply writes nothing and so does not tell the other
  // programs to read the profiles again.
  Frame().OnApply();  // nothing changed
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 0u);
  // Productivity renamed to Zeta and, the earlier record, Gaming to
  // Productivity: both new files stay, the old Gaming goes.
  CProfileEntryXml* gaming = device->FindProfile(L"Gaming");
  CProfileEntryXml* productivity = device->FindProfile(L"Productivity");
  ASSERT_TRUE(gaming && productivity);
  // Both are elements of the same list, so the lower address is the earlier record and is written
  // first. The case needs that order: Gaming is saved as Productivity.xml before the old
  // Productivity becomes Zeta, and removing the old file by name at that point would delete what
  // was just written.
  ASSERT_LT(gaming, productivity);
  gaming->SetName(L"Productivity");
  gaming->modified = true;
  productivity->SetName(L"Zeta");
  productivity->modified = true;
  Frame().OnApply();
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  EXPECT_TRUE(datalib::FileExists(profiles + L"Productivity.xml"));
  EXPECT_TRUE(datalib::FileExists(profiles + L"Zeta.xml"));
  EXPECT_FALSE(datalib::FileExists(profiles + L"Gaming.xml"));
  for (const CProfileEntryXml& p : device->profiles) {
    EXPECT_FALSE(p.modified) << Narrow(p.GetName());
    // storedName is the name the profile has on disk. It follows the name only after a successful
    // write, and until then it tells Apply which old file a rename leaves behind.
    EXPECT_EQ(std::wstring(p.storedName), p.GetName());
  }
  // A rename whose write fails loses nothing: the old file and entry stay
  // until a write under the new name has succeeded.
  CProfileEntryXml* zeta = device->FindProfile(L"Zeta");
  ASSERT_NE(zeta, nullptr);
  // A question mark is not allowed in a Windows file name, so the write has to fail.
  zeta->SetName(L"Ze?ta");
  zeta->modified = true;
  {
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_FALSE(Frame().OnApply());
    EXPECT_TRUE(closer.Join());
  }
  EXPECT_TRUE(datalib::FileExists(profiles + L"Zeta.xml"));
  datalib::ProfileMap map;
  // The map is read from disk again, so it shows what was stored and not what the frame has in
  // memory.
  ASSERT_TRUE(device->GetDataServices()->LoadProfileMap(map));
  EXPECT_EQ(map.count(L"Zeta"), 1u);
  // Looked up again under the new name: the record in memory keeps the rename even though it could
  // not be written.
  zeta = device->FindProfile(L"Ze?ta");
  ASSERT_NE(zeta, nullptr);
  EXPECT_TRUE(zeta->modified);
  EXPECT_EQ(std::wstring(zeta->storedName), L"Zeta");
  zeta->SetName(L"Omega");
  // Only the name was changed here. The record is still marked as modified from the failed Apply,
  // which is enough for it to be written and for the old Zeta.xml to be removed.
  EXPECT_TRUE(Frame().OnApply());
  EXPECT_FALSE(datalib::FileExists(profiles + L"Zeta.xml"));
  EXPECT_TRUE(datalib::FileExists(profiles + L"Omega.xml"));
  // The device's own settings held open by another program: the box, kept
  // modified, and the next Apply writes them.
  const std::wstring independent = profiles + L"..\\" + device->independent.GetName() + L".xml";
  ASSERT_TRUE(datalib::FileExists(independent));
  device->independent.modified = true;
  {
    // A share mode of 0 keeps every other open of the file out until this handle is closed, so
    // Apply cannot write it. The handle is closed before the second try.
    HANDLE held = CreateFileW(independent.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_FALSE(Frame().OnApply());
    EXPECT_TRUE(closer.Join());
    CloseHandle(held);
  }
  EXPECT_TRUE(device->independent.modified);
  EXPECT_TRUE(Frame().OnApply());
  EXPECT_FALSE(device->independent.modified);
  // Cancel puts the remembered speed back.
  auto* pointing = dynamic_cast<IPointingDeviceUI*>(device);
  int x = 0, y = 0;
  pointing->GetMouseSpeed(x, y);
  pointing->SetMouseSpeed(x + 3, y + 3);
  Frame().RevertLiveSettings();
  int nowX = 0, nowY = 0;
  pointing->GetMouseSpeed(nowX, nowY);
  // The driver is not told to answer the speed in this fixture, so there may be no remembered
  // value. In that case only the swapped buttons are checked.
  if (pointing->initialSpeedRead) {
    EXPECT_EQ(nowX, pointing->initialSpeedX);
    EXPECT_EQ(nowY, pointing->initialSpeedY);
  }
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
}

// A mouse whose pointer speed and acceleration the driver answers.
class WithAnsweringMouse : public WithMouse {
 protected:
  void SetUp() override {
    // The bytes are little-endian 32-bit numbers: 12, 7, 9 for the speed and 8, 2 for the
    // acceleration. The first equals the length of the answer in bytes; the others are the values
    // that the test expects to be read at load.
    const std::vector<BYTE> speed = {12, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}, acceleration = {8, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_EQ(debug().Answer(QD_INVALID_DUID_VALUE, QD_GET_MOUSE_SPEED, QD_SUCCESS, speed, 12), QD_SUCCESS);
    ASSERT_EQ(debug().Answer(QD_INVALID_DUID_VALUE, QD_GET_MOUSE_ACCELERATION, QD_SUCCESS, acceleration, 8),
              QD_SUCCESS);
    // The base plugs the mouse, so it has to come after the answers: the speed and the
    // acceleration are read while the device loads.
    WithMouse::SetUp();
  }
};

// Cancel sends back every live setting read at load: the speed, the
// acceleration, the driver type, and the swapped buttons.
TEST_F(WithAnsweringMouse, CancelPutsBackEveryLiveSetting) {
  Open(L"General", L"Pointer Speed");
  auto* pointing = dynamic_cast<CPointingDeviceUI*>(device);
  ASSERT_NE(pointing, nullptr);
  ASSERT_TRUE(pointing->initialSpeedRead);
  ASSERT_TRUE(pointing->initialAccelerationRead);
  ASSERT_TRUE(pointing->initialDriverTypeRead);
  EXPECT_EQ(pointing->initialSpeedX, 7);
  EXPECT_EQ(pointing->initialSpeedY, 9);
  EXPECT_EQ(pointing->initialAcceleration, 2);
  // What the pages would change at once.
  pointing->SetMouseSpeed(15, 15);
  pointing->SetAcceleration(0);
  pointing->SetUseOSDrivers(!pointing->initialUseOSDrivers);
  ASSERT_NE(pointing->UsesOSDrivers(), pointing->initialUseOSDrivers);
  Frame().SetSwapButtons(1);
  ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
  Frame().RevertLiveSettings();
  const auto speeds = debug().ControlRecords(mouse, QD_SET_MOUSE_SPEED);
  ASSERT_FALSE(speeds.empty());
  // Only the last record counts, since the change above was sent to the driver too. It must hold
  // the values read at load: the length 12, then 7 and 9.
  EXPECT_EQ(speeds.back(), (std::vector<ULONG>{12, 7, 9}));
  const auto accelerations = debug().ControlRecords(mouse, QD_SET_MOUSE_ACCELERATION);
  ASSERT_FALSE(accelerations.empty());
  EXPECT_EQ(accelerations.back(), (std::vector<ULONG>{8, 2}));
  EXPECT_EQ(pointing->UsesOSDrivers(), pointing->initialUseOSDrivers);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
}

TEST_F(WithMouse, ASecondStartsCommandLine) {
  // A device of 0 stands for the mouse of this test, whose number is known only at run time. The
  // button text counts from one and the selection from zero, so "3" selects 2; "0" gives 0. A
  // button leads to the button page whatever page was asked for, as the rows with 104 and 101
  // show.
  const struct {
    uint64_t device;
    const wchar_t* profile;
    int page;
    const wchar_t* button;
    LRESULT answer;
    const wchar_t* shown;
    const wchar_t* currentProfile;
    int selectedButton;
  } cases[] = {
      {0, L"gaming", 104, L"", 1, L"Pointer Speed", L"gaming", 0},
      {0, L"general", 104, L"3", 1, L"Button Assignments", L"general", 2},
      {0, L"general", 101, L"0", 1, L"Button Assignments", L"general", 0},
      {0, L"", 105, L"", 1, L"Select a Tarvello Device", L"General", 0},  // a device alone: nothing navigates
      {~0ull, L"productivity", 999, L"", 1, L"Overview", L"productivity", 0},  // the first mouse; any page the overview
  };
  for (const auto& c : cases) {
    // Starting each row from the root, with the selection cleared, keeps the result of one row
    // from passing for that of the next.
    Frame().ShowRoot();
    device->selectedButton = 0;
    CGearConsCmdLineInfo info;
    info.deviceId = c.device == 0 ? mouse : c.device;
    info.profileName = c.profile;
    info.page = c.page;
    info.buttonText = c.button;
    gearconsole::WriteHandOver(info);
    EXPECT_EQ(SendMessageW(Frame().GetSafeHwnd(), kActivateRequestMessage, 0, 0), c.answer);
    EXPECT_EQ(ShownPage(), c.shown) << Narrow(c.profile) << " " << c.page;
    EXPECT_EQ(Frame().GetCurrentDevice(), device) << Narrow(c.profile) << " " << c.page;
    EXPECT_TRUE(SameTextNoCase(Frame().GetCurrentProfileName(), c.currentProfile)) << Narrow(c.profile);
    EXPECT_EQ(device->selectedButton, c.selectedButton) << Narrow(c.button);
  }
  // Applying does not empty the block: the last row is still in it and is applied again. Only
  // after it was overwritten with an empty one is the answer 0.
  EXPECT_EQ(Frame().ApplyCommandLine(), 1);
  gearconsole::WriteHandOver(CGearConsCmdLineInfo());
  EXPECT_EQ(Frame().ApplyCommandLine(), 0);
}

TEST_F(WithMouse, ApplyReconcilesTheMapOptionsAndTheTrayIcon) {
  const std::wstring options = datalib::GetUserDevicesFolder() + L"\\Options.xml";
  datatest::WriteBytes(options, "<?xml version=\"1.0\"?><settings><options ShowTrayIcon=\"1\" Other=\"x\"/></settings>");
  Frame().LoadOptions();
  Open(L"General", L"Overview");
  datalib::CDataServices* services = device->GetDataServices();
  const std::wstring profiles = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000086\\" +
                                std::wstring(device->QuerySerialNumber()) + L"\\profiles\\";
  Broadcasts broadcasts;
  // "Gaming" deleted, and "Productivity" renamed to it: the name stays listed.
  Frame().DeleteProfile(L"Gaming");
  CProfileEntryXml* productivity = device->FindProfile(L"Productivity");
  ASSERT_NE(productivity, nullptr);
  productivity->SetName(L"Gaming");
  productivity->modified = true;
  // A record that cannot be written stays modified for the next Apply.
  CProfileEntryXml bad;
  // The question mark makes the file name invalid, so this one record fails while the others are
  // written.
  bad.SetName(L"Bad?Name");
  Frame().AddImportedProfile(bad);
  Frame().SetOptionBool(L"EnableMessages", false);
  {
    // ... and the user is told, whatever "EnableMessages" says.
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_FALSE(Frame().OnApply());
    ASSERT_TRUE(closer.Join());
    EXPECT_NE(closer.Text().find(L"\"Bad?Name\""), std::wstring::npos) << Narrow(closer.Text());
  }
  broadcasts.Settle();
  // One failed record does not hold back the notice: the profiles that were written still have to
  // be read again by others.
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  ASSERT_EQ(broadcasts.Count(Messages().showTrayIcon), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().showTrayIcon)->wParam, 1u);
  datalib::ProfileMap map;
  ASSERT_TRUE(services->LoadProfileMap(map));
  ASSERT_EQ(map.count(L"Gaming"), 1u);
  EXPECT_TRUE(map.at(L"Gaming").listed);
  EXPECT_EQ(map.count(L"Productivity"), 0u);
  EXPECT_TRUE(datalib::FileExists(profiles + L"Gaming.xml"));
  EXPECT_TRUE(device->deletedProfiles.empty());
  EXPECT_TRUE(device->FindProfile(L"Bad?Name")->modified);
  // Options.xml gained the options and kept the others; the tray icon is
  // posted again on an Apply that writes nothing.
  datalib::OptionsXml read;
  read.ReadOptionsXml();
  EXPECT_EQ(read.Options(), (datalib::StringMap{{L"EnableMessages", L"0"}, {L"Other", L"x"}, {L"ShowTrayIcon", L"1"}}));
  // The record that cannot be written is removed, so that the next Apply can succeed.
  Frame().DeleteProfile(L"Bad?Name");
  Frame().SetOption(L"ShowTrayIcon", L"0");
  EXPECT_TRUE(Frame().OnApply());
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  ASSERT_EQ(broadcasts.Count(Messages().showTrayIcon), 2u);
  EXPECT_EQ(broadcasts.Last(Messages().showTrayIcon)->wParam, 0u);
  // After a successful Apply the current options become the new starting point, so the same change
  // is not taken for a new one later.
  EXPECT_EQ(Frame().OptionsAtStart(), Frame().Options());
  // The file is deleted and the options are loaded again, so the shared frame does not keep this
  // test's values.
  DeleteFileW(options.c_str());
  Frame().LoadOptions();
}


// ---------------------------------------------------------------------------
// The window's look and its hands: the bars, the breadcrumb and the left pane.

COLORREF At(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
  ReleaseDC(window, dc);
  return c;
}

void PaintAll() {
  // Pending messages go first because they may still move or change a window. Then everything is
  // painted at once, children included, and the second pass handles what the painting has posted.
  Pump();
  RedrawWindow(Frame().GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
}

RECT ChildRect(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // A null source window means screen coordinates. Passing the rectangle as two points maps both
  // corners in one call.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Pixels of the colour inside the rectangle of the window.
int CountIn(HWND window, const RECT& rect, COLORREF colour) {
  return zephtest::WindowPixels(window).Count(colour, rect).first;
}

HWND NavBar() { return Frame().NavigationBar().GetSafeHwnd(); }
// The header tile (8 by 60 pixels, its blue 0x38 plus the row) stretched
// to a bar `height` pixels high: row y shows one of the tile's rows there.
bool ShowsTileRow(COLORREF colour, int y, int height) {
  // Several tile rows may fall on one row of the bar, so a range is accepted. For y = 2 in a bar
  // 80 high, first is 120 / 80 = 1 and last is 179 / 80 = 2, so blue may be 0x39 or 0x3A. At a
  // height of 60 both are 2 and only 0x3A fits.
  const int first = y * 60 / height, last = ((y + 1) * 60 - 1) / height;
  return GetRValue(colour) == 0x30 && GetGValue(colour) == 0x30 && GetBValue(colour) >= 0x38 + first &&
         GetBValue(colour) <= 0x38 + last;
}
HWND Panel() { return Frame().BottomPanel().GetSafeHwnd(); }
HWND Pane() { return Frame().LeftPane()->GetSafeHwnd(); }
CPathMonger& Crumb() { return Frame().NavigationBar().Breadcrumb(); }
// The tests move the pointer here so that no segment or button is drawn in its hover state while
// pixels are read.
const POINT kAway{1010, 760};  // outside every window of the test

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A click on the breadcrumb's segment (menus it opens run their loop inside).
void ClickSegment(int index) {
  const POINT at = Centre(Crumb().Segments()[static_cast<size_t>(index)].rect);
  // Posted and then pumped: if the segment opens a menu, Pump comes back only after the menu has
  // closed. A MenuWatch has to be running before the call, or nothing would close it.
  PostMessageW(Crumb().GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  PostMessageW(Crumb().GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  Pump();
}

// Watches for the thread's popup menu from a second thread: reads its items
// through the menu's handle, then chooses one (by keys) or dismisses it.
class MenuWatch {
 public:
  // choose: the item's position, or -1 to dismiss it.
  explicit MenuWatch(int choose, std::function<void()> whileOpen = {}) {
    // The thread starts inside the constructor, but the public results declared below are
    // initialised before that. They are filled without a lock, so read them only after Join.
    worker_ = std::thread([this, choose, whileOpen] {
      HWND menu = nullptr;
      if (!WaitFor([&] {
            // Windows gives popup menus the class #32768. The search is by class alone, so only
            // one menu may be open while a watch runs.
            menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
          }))
        return;
      // The menu window answers this message with its menu handle, through which the items can be
      // read from this thread by position.
      auto handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
      for (int i = 0; i < GetMenuItemCount(handle); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(handle, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items_.push_back({GetMenuItemID(handle, i), text});
      }
      seen_ = true;
      // With an action given, choose is not used: the watch runs the action and then waits to see
      // whether the menu goes away by itself. The Escape is only there so that a menu that stayed
      // open does not block the test.
      if (whileOpen) {
        whileOpen();
        // Closed by what happened, or not: then closed here, and noted.
        closedByItself_ = WaitFor([&] { return !IsWindowVisible(menu); }, 20000);
        if (!closedByItself_) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return;
      }
      if (choose < 0) {
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return;
      }
      // An opened menu has no item selected, so the first Down goes to item 0. Choosing item 0
      // takes one Down, item 2 takes three, and then Enter.
      for (int i = 0; i <= choose; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
  }
  ~MenuWatch() { Join(); }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }
  struct Item {
    UINT id;
    std::wstring text;
  };
  std::vector<Item> items_;
  bool seen_ = false, closedByItself_ = false;

 private:
  std::thread worker_;
};

std::vector<std::pair<UINT, std::wstring>> MenuOf(int level) {
  CMenu menu;
  menu.CreatePopupMenu();
  // Filled by the same function of the frame that the breadcrumb's menus are compared with, so the
  // tests need no list of their own.
  Frame().FillPathMenu(level, &menu);
  std::vector<std::pair<UINT, std::wstring>> items;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    items.emplace_back(menu.GetMenuItemID(i), std::wstring(menu.GetMenuString(i)));
  return items;
}

std::vector<std::pair<UINT, std::wstring>> ItemsOf(const MenuWatch& watch) {
  std::vector<std::pair<UINT, std::wstring>> items;
  for (const auto& item : watch.items_) items.emplace_back(item.id, item.text);
  return items;
}

TEST(Breadcrumb, TheSegmentFrameOfEachStep) {
  // A press outranks the hover: the row with press 2 and hover 3 has the colours of press 2 alone.
  // For the hover, levels 1 to 4 go from a pale to a strong frame.
  const struct {
    unsigned press, hover;
    COLORREF upper, lower, frame;
  } kSteps[] = {{1, 0, 0xE8E8E8, 0xDDDDDD, 0x000000}, {2, 0, 0xE1E1E1, 0xE1E1E1, 0x000000},
                {2, 3, 0xE1E1E1, 0xE1E1E1, 0x000000}, {0, 1, 0xFEFFFA, 0xFEFAEA, 0xF5EACE},
                {0, 2, 0xFEFDF4, 0xFDF4D6, 0xEDD69C}, {0, 3, 0xFEFBEE, 0xFDEEC2, 0xE4C26A},
                {0, 4, 0xFEF9E8, 0xFCE8AE, 0xDBAE38}};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen and not the memory DC, which starts out with a one-colour-bit bitmap
  // and would give a canvas without the colours tested here.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 40, 24);
  HGDIOBJ old = SelectObject(dc, canvas);
  for (const auto& step : kSteps) {
    const RECT rect{0, 1, 40, 23};  // inner 2..38 x 3..21: cut at 9 + 2 = 11
    DrawPathSegmentFrame(dc, rect, step.press, step.hover);
    EXPECT_EQ(GetPixel(dc, 0, 1), step.frame) << step.press << "/" << step.hover;
    // The right and bottom edges of a rectangle lie outside it, so (39, 22) is its last pixel and
    // belongs to the frame.
    EXPECT_EQ(GetPixel(dc, 39, 22), step.frame) << step.press << "/" << step.hover;
    EXPECT_EQ(GetPixel(dc, 20, 10), step.upper) << step.press << "/" << step.hover;
    EXPECT_EQ(GetPixel(dc, 20, 11), step.lower) << step.press << "/" << step.hover;
  }
  // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(WithMouse, TheBreadcrumbFitsOrGivesWayAndSendsHome) {
  SetCursorPos(kAway.x, kAway.y);
  Open(L"General", L"Overview");
  const auto& segments = Crumb().Segments();
  // The eight are the chevron, the root, an arrow, the device, an arrow, the profile, an arrow and
  // the page, with indexes 0 to 7. The reference stays valid through the resizes below and shows
  // the new positions after each of them.
  ASSERT_EQ(segments.size(), 8u);
  // A path that fits starts 18 pixels in, one segment after the other.
  EXPECT_FALSE(Crumb().OverflowShown());
  EXPECT_EQ(segments[1].rect.left, 18);
  for (size_t i = 2; i < segments.size(); ++i) EXPECT_EQ(segments[i].rect.left, segments[i - 1].rect.right) << i;
  EXPECT_EQ(segments[2].rect.right - segments[2].rect.left, 18);  // an arrow
  // The bar gives it its width less 280.
  RECT bar, crumb;
  GetClientRect(NavBar(), &bar);
  crumb = ChildRect(NavBar(), Crumb().GetSafeHwnd());
  EXPECT_EQ(crumb.left, 201);
  EXPECT_EQ(crumb.right - crumb.left, bar.right - 280);
  // A narrow breadcrumb: the chevron, then the trailing segments.
  Crumb().MoveWindow(crumb.left, crumb.top, 160, crumb.bottom - crumb.top, TRUE);
  EXPECT_TRUE(Crumb().OverflowShown());
  EXPECT_TRUE(segments[0].visible);
  // When room runs out the front of the path is dropped, never its end: the page at index 7 stays
  // visible and the first visible segment moves up, starting 18 pixels in behind the chevron.
  EXPECT_EQ(Crumb().LastVisible(), 7u);
  EXPECT_GT(Crumb().FirstVisible(), 1u);
  EXPECT_EQ(segments[Crumb().FirstVisible()].rect.left, 18);
  // Too narrow for even the last one: it still shows.
  Crumb().MoveWindow(crumb.left, crumb.top, 40, crumb.bottom - crumb.top, TRUE);
  EXPECT_EQ(Crumb().FirstVisible(), 7u);
  EXPECT_EQ(Crumb().LastVisible(), 7u);
  // The chevron sends Home.
  Crumb().MoveWindow(crumb.left, crumb.top, 160, crumb.bottom - crumb.top, TRUE);
  ClickSegment(0);
  EXPECT_TRUE(Frame().IsLandingPageShown());
  // So does the root text; an empty path leaves background and edge only.
  Open(L"General", L"Overview");
  // MoveWindow above changed the breadcrumb behind the bar's back. The size messages make the
  // frame and then the bar lay out their children, which restores the full width.
  SendMessageW(Frame().GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, 0);  // the bar lays the breadcrumb out again
  SendMessageW(NavBar(), WM_SIZE, SIZE_RESTORED, 0);
  ASSERT_FALSE(Crumb().OverflowShown());
  ClickSegment(1);
  EXPECT_TRUE(Frame().IsLandingPageShown());
  Crumb().SetPath(L"");
  PaintAll();
  RECT inner;
  GetClientRect(Crumb().GetSafeHwnd(), &inner);
  // The sunken edge is two pixels wide. Inside it each pixel must have the background colour, so a
  // leftover of a segment or an arrow would be counted as missing.
  InflateRect(&inner, -2, -2);
  EXPECT_EQ(CountIn(Crumb().GetSafeHwnd(), inner, 0xFAFAFA), (inner.right - inner.left) * (inner.bottom - inner.top));
  EXPECT_NE(At(Crumb().GetSafeHwnd(), 0, 0), 0xFAFAFAu);  // the sunken edge
  Frame().ShowRoot();
}

TEST_F(WithMouse, TheHoverFrameStepsUpUnderTheMouseAndDown) {
  Open(L"General", L"Overview");
  PaintAll();
  const RECT root = Crumb().Segments()[1].rect;
  POINT at = Centre(root);
  POINT screen = at;
  ClientToScreen(Crumb().GetSafeHwnd(), &screen);
  // Both are needed: the message starts the hover, and the real pointer has to be over the segment
  // too, since moving it away without a message is what ends the hover further down.
  SetCursorPos(screen.x, screen.y);
  PostMessageW(Crumb().GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  std::vector<unsigned> steps;
  const auto record = [&] {
    const unsigned level = Crumb().Segments()[1].hoverLevel;
    // Only changes are noted, so the list shows whether a level was skipped on the way from 1 to
    // 4.
    if (steps.empty() || steps.back() != level) steps.push_back(level);
    return level == 4;
  };
  // Looked at after each message: on a loaded machine one pass of the
  // queue can hold two of the hover timer's ticks.
  ASSERT_TRUE(WaitFor([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (record()) return true;
    }
    return record();
  }));
  EXPECT_EQ(steps, (std::vector<unsigned>{1, 2, 3, 4}));
  PaintAll();
  // This is the frame colour that level 4 has in the table of the segment frames. After the way
  // down, the same pixel shows the background again.
  EXPECT_EQ(At(Crumb().GetSafeHwnd(), root.left, root.top), 0xDBAE38u);
  SetCursorPos(kAway.x, kAway.y);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Crumb().Segments()[1].hoverLevel == 0;
  }));
  PaintAll();
  EXPECT_EQ(At(Crumb().GetSafeHwnd(), root.left, root.top), 0xFAFAFAu);
}

TEST_F(WithMouse, TheBreadcrumbsMenusAreTheFramesAndChoosingOneNavigates) {
  SetCursorPos(kAway.x, kAway.y);
  Open(L"General", L"Overview");
  // The profile level's name opens the menu of its arrow (segment 4).
  ASSERT_EQ(Crumb().Segments()[5].text, L" General");
  {
    MenuWatch watch(0);  // the first profile: "Gaming"
    ClickSegment(5);
    watch.Join();
    ASSERT_TRUE(watch.seen_);
    EXPECT_EQ(ItemsOf(watch), MenuOf(2000));
  }
  // The choice reaches the frame as a command after the menu has closed, so the test pumps until
  // the profile changes.
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Frame().GetCurrentProfileName() == L"Gaming";
  }));
  EXPECT_EQ(Crumb().OpenMenuIndex(), -1);
  // The device arrow's menu: the devices.
  {
    // Dismissed without a choice: the items must be those of the device level, and the profile
    // chosen above must still be current afterwards.
    MenuWatch watch(-1);
    ClickSegment(2);
    watch.Join();
    EXPECT_EQ(ItemsOf(watch), MenuOf(1000));
    ASSERT_EQ(watch.items_.size(), 1u);
    EXPECT_EQ(watch.items_[0].text, name);
  }
  Pump();
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"Gaming");
}

TEST_F(WithMouse, AMousePluggedWhileTheDeviceMenuIsOpenClosesIt) {
  SetCursorPos(kAway.x, kAway.y);
  Open(L"General", L"Overview");
  // A user clicking the breadcrumb has the window in front: the key that
  // closes the menu goes to the foreground's focus.
  HWND window = Frame().GetSafeHwnd();
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return GetForegroundWindow() == window && zephtest::ForegroundHasFocus();
  }));
  QD_DUID second = 0;
  // The fixture's own Plug is not used because it would change the list of mice from the watcher's
  // thread. The number is stored here and added to the list after Join, so that TearDown still
  // removes the mouse.
  MenuWatch watch(-1, [&] { second = debug().Plug(gctest::Device(QD_DEVICETYPE_MOUSE, kOlderModel, "Nav_second")); });
  ClickSegment(2);
  watch.Join();
  if (second) plugged.push_back(second);
  ASSERT_TRUE(watch.seen_);
  EXPECT_TRUE(watch.closedByItself_) << "the arrival did not close the device menu";
  EXPECT_EQ(Crumb().OpenMenuIndex(), -1);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return Frame().DeviceList().GetDeviceCount() == 2;
  }));
}

TEST_F(WithMouse, BackShowsItsDisabledPictureUntilThereIsHistory) {
  Frame().History().Clear();
  Frame().ShowRoot();
  // Showing the root adds an entry, so the history is cleared once more. Then there is nothing to
  // go back to and the button must be disabled.
  Frame().History().Clear();
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  PaintAll();
  HWND back = GetDlgItem(NavBar(), IDC_BACK);
  EXPECT_FALSE(IsWindowEnabled(back));
  EXPECT_EQ(At(back, 3, 3), RGB(0x90, 0x90, 0x90));
  Open(L"General", L"Overview");
  ClickTo(Pane(), IDC_POINTER_SPEED, L"Pointer Speed");
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  PaintAll();
  EXPECT_TRUE(IsWindowEnabled(back));
  // The same pixel of the button tells the pictures apart: grey while disabled, green once there
  // is a page to go back to.
  EXPECT_EQ(At(back, 3, 3), RGB(0x00, 0x80, 0x00));
  // The logo: the default file, at the right edge.
  EXPECT_EQ(Frame().NavigationBar().LogoFile(), L"logo_enu_white.png");
  RECT bar;
  GetClientRect(NavBar(), &bar);
  EXPECT_EQ(Frame().NavigationBar().LogoRect().right, bar.right);
  EXPECT_EQ(At(NavBar(), bar.right - 5, 20), RGB(0xE0, 0x20, 0x20));
}

TEST_F(WithMouse, TheBottomPanelsButtonsCloseUpToTheRight) {
  Open(L"General", L"Overview");
  HWND ok = GetDlgItem(Panel(), IDC_OK), apply = GetDlgItem(Panel(), IDC_APPLY), cancel = GetDlgItem(Panel(), IDC_CANCEL);
  RECT panel;
  GetClientRect(Panel(), &panel);
  // The size has not changed, so Windows sends no message of its own; this one makes the panel
  // place its buttons again.
  SendMessageW(Panel(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(panel.right, panel.bottom));
  const RECT a = ChildRect(Panel(), apply), c = ChildRect(Panel(), cancel), o = ChildRect(Panel(), ok);
  EXPECT_EQ(a.right, panel.right - 10);
  EXPECT_EQ(c.right, a.left - 10);
  EXPECT_EQ(o.right, c.left - 10);
  EXPECT_EQ(a.top, 5);
  // A hidden button leaves no gap.
  ShowWindow(cancel, SW_HIDE);
  SendMessageW(Panel(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(panel.right, panel.bottom));
  // OK moves into the place of the hidden button and keeps the distance of 10 to the one on its
  // right.
  EXPECT_EQ(ChildRect(Panel(), ok).right, a.left - 10);
  ShowWindow(cancel, SW_SHOW);
  SendMessageW(Panel(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(panel.right, panel.bottom));
  // Apply writes what changed, as the frame's Apply does.
  Broadcasts broadcasts;
  Frame().GetCurrentProfile()->modified = true;
  ASSERT_TRUE(ClickControl(apply));
  // The click is handled in the message loop and Apply clears the mark once the profile has been
  // written, so the cleared mark is what the test waits for.
  ASSERT_TRUE(PumpUntil([&] { return !Frame().GetCurrentProfile()->modified; }));
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  EXPECT_FALSE(Frame().GetCurrentProfile()->modified);
  // OK on the landing page opens its selection and leaves the window alone.
  Frame().ShowRoot();
  ASSERT_TRUE(ClickAndHandle(Panel(), IDC_OK));
  EXPECT_TRUE(IsWindowVisible(Frame().GetSafeHwnd()));
}

TEST_F(WithMouse, TheLeftPanesLinksNavigateAndItsTextsFollowThePage) {
  SetCursorPos(kAway.x, kAway.y);
  Open(L"General", L"Overview");
  HWND link = GetDlgItem(Pane(), IDC_POINTER_SPEED);
  ASSERT_TRUE(ClickControl(link, {.at = POINT{3, 3}}));
  ASSERT_TRUE(PumpUntil([&] { return ShownPage() == L"Pointer Speed"; }));
  // The create-new entry opens the new-profile dialog.
  TarvLeftPane* pane = Frame().LeftPane();
  {
    DialogScript script(GetCurrentThreadId(), {{IDCANCEL, L""}});
    pane->SelectProfileEntry(pane->CreateNewText(), true);
    ASSERT_EQ(script.Join().size(), 1u);
    // The first 19 characters are the caption, which has 18, and the bar that the script puts
    // after it. The texts that follow are not part of this test.
    EXPECT_EQ(script.Join()[0].substr(0, 19), L"Create New Profile|");
  }
  // The landing page: the welcome text in place of the device controls; the
  // options link stays.
  Frame().ShowRoot();
  PaintAll();
  EXPECT_FALSE(IsWindowVisible(pane->ProfileBox()));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Pane(), IDC_VELMARIS_OPTIONS)));
  RECT pane_;
  GetClientRect(Pane(), &pane_);
  const RECT heading{20, 15, pane_.right - 20, 55};
  EXPECT_GT(CountIn(Pane(), heading, 0xFFFFFF), 0);
  pane->ShowDeviceControls(false);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Pane(), IDC_VELMARIS_OPTIONS)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Pane(), IDC_OVERVIEW)));
}

TEST(LeftPane, BatteryPicturesByIconClass) {
  const wchar_t* const kFiles[] = {L"battery_low.png",  L"battery_ok.png",     L"battery_good.png",
                                   L"battery_full.png", L"battery_critical_small.png", L"battery_unknown.png",
                                   L"battery_charging.png"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(TarvLeftPane::BatteryPictureFile(i), kFiles[i]) << i;
  // A class outside 0 to 6 gives the picture of an unknown battery, the same as class 5, so a new
  // or wrong value still has a picture to show.
  for (int i : {-1, 7, 9}) EXPECT_STREQ(TarvLeftPane::BatteryPictureFile(i), L"battery_unknown.png") << i;
}

// A gaming mouse on its cable, with a battery.
class WithGamingMouse : public WithMouse {
 protected:
  ULONG PluggedModel() const override { return 0x10000AB; }
  std::string PluggedName() const override { return "SN:1023-AB-CD-EF-01"; }
  std::string PluggedCaps() const override { return "\\BAT#0x85200001"; }
  void TearDown() override {
    WithMouse::TearDown();
    zephtest::RemoveTree(datalib::GetUserDevicesFolder() + L"PointingDevice\\");
  }
};

TEST_F(WithGamingMouse, TheStatusPicturesFollowTheLinkAndTheBattery) {
  Open(L"General", L"Overview");
  TarvLeftPane* pane = Frame().LeftPane();
  ASSERT_TRUE(device->HasBattery());
  HWND battery = GetDlgItem(Pane(), IDC_BATTERY_PICTURE), linkPicture = GetDlgItem(Pane(), IDC_LINK_PICTURE);
  EXPECT_TRUE(IsWindowVisible(battery));
  EXPECT_TRUE(IsWindowVisible(linkPicture));
  BatteryStatus status;
  GetBatteryStatusText(device->GetDeviceId(), status);
  // The expected file is worked out from the status read just now, so the test holds for whatever
  // charge the driver reports.
  EXPECT_EQ(pane->BatteryPictureFileShown(), TarvLeftPane::BatteryPictureFile(status.iconClass));
  // Kind 6: value 5 is a lost link, any other value a connected one.
  const struct {
    WPARAM parameter;
    const wchar_t* file;
  } kLinks[] = {{MAKEWPARAM(6, 5), L"LinkLossDisConnectedIcon.png"},
                {MAKEWPARAM(6, 1), L"LinkLossConnectedIcon.png"},
                {MAKEWPARAM(6, 5), L"LinkLossDisConnectedIcon.png"},
                {MAKEWPARAM(6, 0), L"LinkLossConnectedIcon.png"}};
  // The rows alternate, so each event has to change the picture. A repeated value would pass even
  // if its event had been lost.
  for (const auto& c : kLinks) {
    PostMessageW(Frame().GetSafeHwnd(), kDeviceStatusMessage, c.parameter, static_cast<LPARAM>(mouse));
    ASSERT_TRUE(WaitFor([&] {
      Pump();
      return pane->LinkPictureFile() == c.file;
    })) << Narrow(c.file);
  }
  PaintAll();
  EXPECT_EQ(At(linkPicture, 5, 5), RGB(0x40, 0xFF, 0x40));
  // The wireless identity joins: the corded picture, no link picture, the
  // battery still shown.
  const QD_DUID radio = Plug(0x10000AA, "SN:10AA-AB-CD-EF-01", "\\BAT#0x85200001");
  auto* pointing = dynamic_cast<IPointingDeviceUI*>(device);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return pointing->GetWirelessDuid() == radio;
  }));
  PostMessageW(Pane(), kDeviceStatusMessage, 0, 0);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return pane->LinkPictureFile() == L"LinkLossCordedIcon.png";
  }));
  pane->ShowDeviceControls(true);
  EXPECT_FALSE(IsWindowVisible(linkPicture));
  EXPECT_TRUE(IsWindowVisible(battery));
}

TEST_F(WithGamingMouse, TheWholeWindowWithTheMouseOpened) {
  SetCursorPos(kAway.x, kAway.y);
  Open(L"General", L"Overview");
  // Back and Next get their state from this update. With only the overview opened there is
  // something behind and nothing ahead, so Next shows its grey picture in the check below.
  Frame().SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  PaintAll();
  HWND window = Frame().GetSafeHwnd();
  // One picture of the whole window is used for the pixel checks, so the positions of children are
  // mapped to the frame with ChildRect first.
  zephtest::WindowPixels shot(window);
  shot.Save(TestDir() + L"gearconsole_window.ppm");  // looked at: see the README
  const RECT bar = ChildRect(window, NavBar()), pane = ChildRect(window, Pane()), panel = ChildRect(window, Panel());
  // The top bar: the tile, the three buttons, the breadcrumb, the logo.
  EXPECT_PRED3(ShowsTileRow, shot.At(bar.left + 160, bar.top + 2), 2, bar.bottom - bar.top);
  const COLORREF buttons[3] = {RGB(0x00, 0x80, 0x00), RGB(0x98, 0x98, 0x98), RGB(0x80, 0x00, 0x80)};
  const int ids[3] = {IDC_BACK, IDC_NEXT, IDC_HOME};
  for (int i = 0; i < 3; ++i) {
    const RECT r = ChildRect(window, GetDlgItem(NavBar(), ids[i]));
    EXPECT_EQ(shot.At(r.left + 3, r.top + 3), buttons[i]) << ids[i];
  }
  const RECT crumb = ChildRect(window, Crumb().GetSafeHwnd());
  EXPECT_EQ(shot.At(crumb.left + 4, crumb.top + 4), 0xFAFAFAu);
  EXPECT_EQ(Crumb().Segments().size(), 8u);
  EXPECT_GT(zephtest::WindowPixels(Crumb().GetSafeHwnd()).Count(0x000000, Crumb().Segments()[2].rect).first, 0)
      << "no arrow";
  EXPECT_EQ(shot.At(bar.right - 5, bar.top + 20), RGB(0xE0, 0x20, 0x20));
  // The left pane: the texture, its colour beyond, the name, the profile
  // box, the battery picture and the page links with their icons.
  EXPECT_EQ(shot.At(pane.left + 230, pane.top + 300), RGB(0x7F, 0x1D, 0x21));
  EXPECT_EQ(shot.At(pane.left + 100, pane.top + 600), RGB(0x7F, 0x1D, 0x21));
  const COLORREF texture = shot.At(pane.left + 5, pane.top + 300);
  // The texture has two colours and the test does not fix which of them falls on this pixel.
  EXPECT_TRUE(texture == RGB(0x50, 0x18, 0x18) || texture == RGB(0x58, 0x1C, 0x1C)) << std::hex << texture;
  RECT heading{pane.left + 20, pane.top + 15, pane.right - 20, pane.top + 55};
  EXPECT_GT(shot.Count(0xFFFFFF, heading).first, 0) << "no device name";
  EXPECT_EQ(Frame().LeftPane()->Title(), name);  // the device opened last, not the first one
  const RECT box = ChildRect(window, Frame().LeftPane()->ProfileBox());
  // More black than four full rows of the box: a thin border and the letters alone would not be
  // enough, so the background itself must be black.
  EXPECT_GT(shot.Count(0x000000, box).first, (box.right - box.left) * 4) << "the profile box is not black";
  const RECT batteryRect = ChildRect(window, GetDlgItem(Pane(), IDC_BATTERY_PICTURE));
  const COLORREF batteryColour = shot.At(batteryRect.left + 5, batteryRect.top + 5);
  EXPECT_NE(batteryColour, RGB(0x7F, 0x1D, 0x21));
  const RECT overview = ChildRect(window, GetDlgItem(Pane(), IDC_OVERVIEW));
  EXPECT_EQ(shot.At(overview.left + 4, overview.top + 4), RGB(0xFF, 0xC0, 0x00));
  EXPECT_GT(shot.Count(0xFFFFFF, overview).first, 0) << "no caption";
  // The bottom bar: Save, Cancel and OK at the right, 10 pixels apart.
  const RECT a = ChildRect(window, GetDlgItem(Panel(), IDC_APPLY)), c = ChildRect(window, GetDlgItem(Panel(), IDC_CANCEL)),
             o = ChildRect(window, GetDlgItem(Panel(), IDC_OK));
  EXPECT_EQ(a.right, panel.right - 10);
  EXPECT_EQ(c.right, a.left - 10);
  EXPECT_EQ(o.right, c.left - 10);
  EXPECT_EQ(shot.At(a.left + 2, a.top + 2), RGB(0x20, 0x40, 0x90));
  EXPECT_EQ(shot.At((a.left + a.right) / 2, a.top + 2), RGB(0x28, 0x50, 0xA0));
}

TEST_F(WithMouse, WithCompositionTheBarsAreGlassButTheirPicturesDraw) {
  // Wine has no desktop composition: the tile paths are the ones shown.
  CDwmHelper probe;
  probe.Load();
  EXPECT_FALSE(probe.IsCompositionEnabled());
  Open(L"General", L"Overview");
  // The switch holds for the whole program and not for one window, so it has to be turned off
  // again at the end of the test.
  CDwmHelper::ForceCompositionForTests(true);
  PaintAll();
  RECT bar, panel;
  GetClientRect(NavBar(), &bar);
  GetClientRect(Panel(), &panel);
  // With composition the bars are filled with black, which the desktop then shows as glass. The
  // logo and the button pictures must still have their own colours on top of it.
  EXPECT_EQ(At(NavBar(), 160, 2), 0x000000u);
  EXPECT_EQ(At(NavBar(), bar.right - 5, 20), RGB(0xE0, 0x20, 0x20));  // the logo
  EXPECT_EQ(At(GetDlgItem(NavBar(), IDC_HOME), 3, 3), RGB(0x80, 0x00, 0x80));
  EXPECT_EQ(At(Panel(), 5, 5), 0x000000u);
  // The breadcrumb and the square buttons go through their buffers alike.
  EXPECT_EQ(At(Crumb().GetSafeHwnd(), 4, 4), 0xFAFAFAu);
  EXPECT_EQ(At(GetDlgItem(Panel(), IDC_APPLY), 2, 2), RGB(0x20, 0x40, 0x90));
  CDwmHelper::ForceCompositionForTests(false);
  PaintAll();
  EXPECT_PRED3(ShowsTileRow, At(NavBar(), 160, 2), 2, bar.bottom);
}

// OK ends the program: this runs last, the frame goes with it.
std::atomic<int> g_closeTicks{0};
LRESULT CALLBACK CountCloseTicks(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  // Only messages taken from the queue are counted. A loop may first look at a message and then
  // remove it, and the hook is called both times. It sees the loop of an open dialog as well,
  // which is where the ticks come.
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER &&
      msg->wParam == CTarvBottomPanel::kCloseTimer)
    ++g_closeTicks;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The outside updater: the marker as "ZEZudoz.exe" in the folder that
// "QXInstallLocation" names, the mice in the order they came.
class Updater : public WithMouse {
 protected:
  ULONG PluggedModel() const override { return 0x10000AA; }
  std::string PluggedName() const override { return "SN:0077-AB-CD-EF-02"; }
  void SetUp() override {
    WithMouse::SetUp();
    // The folder's path ends with a backslash, so the name is put right behind it. The value in
    // the registry is written without that last character.
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (folder_.Path() + L"ZEZudoz.exe").c_str(), FALSE));
    ASSERT_TRUE(location_.SetString(folder_.Path().substr(0, folder_.Path().size() - 1)));
    ASSERT_TRUE(config_.SetString(L"C:\\Cfg"));
    ini_ = datalib::GetIniLocation();
    // The language is kept so that TearDown can put it back. If there was none, a null value
    // removes the entry again instead of leaving an empty one.
    wchar_t lang[64] = {};
    GetPrivateProfileStringW(L"General", L"Lang", L"", lang, 64, ini_.c_str());
    lang_ = lang;
    SetLang(L"ENU");
  }
  void TearDown() override {
    SetLang(lang_.empty() ? nullptr : lang_.c_str());
    WithMouse::TearDown();
  }
  void SetLang(const wchar_t* value) { WritePrivateProfileStringW(L"General", L"Lang", value, ini_.c_str()); }
  void PlugAndWait(ULONG model, const std::string& persistent) {
    // Taken before the mouse is plugged, so the wait is for exactly one more device.
    const int before = Frame().DeviceList().GetDeviceCount();
    Plug(model, persistent);
    ASSERT_TRUE(WaitFor([&] {
      Pump();
      return Frame().DeviceList().GetDeviceCount() == before + 1;
    }));
  }
  // The parameters the updater was started with, after its own path.
  static std::string Parameters(const MarkerRun& updater) {
    const std::string line = updater.Get("cmdline");
    const size_t at = line.find("ZEZudoz.exe\" ");
    // The search text has 13 characters: the 11 of the file name, the closing quote and a space.
    // What follows them is the parameters alone. If the text is missing, the whole line is
    // returned and shows up in the failure.
    return at == std::string::npos ? "<no parameters: " + line + ">" : line.substr(at + 13);
  }
  std::string Launch(const wchar_t* request) {
    // Made before the launch, so that the marker's record cannot be missed. The marker is ended as
    // soon as it has been read.
    MarkerRun updater;
    if (!Frame().DeviceList().LaunchUpdater(request, L"2.2")) return "<not started>";
    if (!updater.Wait()) return "<no record>";
    KillProcessById(updater.Pid());
    return Parameters(updater);
  }

  TempDir folder_;
  RegValueGuard location_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation"};
  RegValueGuard config_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXConfigPath"};
  std::wstring ini_, lang_;
};

TEST_F(Updater, TheRequestLanguageModelsAndConfigurationInOrder) {
  PlugAndWait(0x1000093, "Mouse_93");
  // The models are written in decimal in the order of arrival: 0x10000AA is 16777386 and 0x1000093
  // is 16777363. The request comes first and unchanged, then the language in small letters, the
  // models and the configuration file.
  EXPECT_EQ(Launch(L"/configure"),
            "/configure /lang:enu /qs:hit=2.2&hcd1=16777386&hcd2=16777363 /conffile=C:\\Cfg\\QxProduct.VMP.xml");
  SetLang(L"DEU");
  PlugAndWait(0x100009D, "Mouse_9d");
  EXPECT_EQ(Launch(L"/check /version:5.2.0.14"),
            "/check /version:5.2.0.14 /lang:deu /qs:hit=2.2&hcd1=16777386&hcd2=16777363&hcd3=16777373 "
            "/conffile=C:\\Cfg\\QxProduct.VMP.xml");
}

TEST_F(Updater, WithoutDevicesTheProductsAreLeftOut) {
  Unplug(mouse);
  ASSERT_TRUE(WaitFor([] {
    Pump();
    return Frame().DeviceList().GetDeviceCount() == 0;
  }));
  // Without the value the switch for the configuration file is still passed, with nothing after
  // it, while the models' part is missing as a whole.
  ASSERT_TRUE(config_.Delete());
  EXPECT_EQ(Launch(L"/configure"), "/configure /lang:enu /conffile=");
}

TEST_F(Updater, NoFolderOrNoLauncherStartsNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"no value", [&] { ASSERT_TRUE(location_.Delete()); }},
      {"an empty value", [&] { ASSERT_TRUE(location_.SetString(L"")); }},
      {"no launcher in the folder", [&] {
         ASSERT_TRUE(location_.SetString(folder_.Path().substr(0, folder_.Path().size() - 1)));
         ASSERT_TRUE(DeleteFileW((folder_.Path() + L"ZEZudoz.exe").c_str()));
       }},
  };
  // The cases build on each other: the third sets the folder again, which the first two had
  // removed and emptied, before it deletes the launcher. They have to run in this order.
  for (const Case& c : cases) {
    c.arrange();
    MarkerRun updater;
    EXPECT_FALSE(Frame().DeviceList().LaunchUpdater(L"/configure", L"2.2")) << c.name;
    EXPECT_FALSE(updater.Wait(0)) << c.name;
  }
}

TEST(ProgramVersion, TheProductVersionOfTheProgramsOwnResource) {
  // This program carries GearConsole.exe's resources.
  CStdStr<wchar_t> version;
  EXPECT_TRUE(GetProgramVersionString(version));
  EXPECT_EQ(std::wstring(version.c_str()), L"5.2.0.14");
  std::wstring program;
  // The version is read a second time from the program's file, so the two agree only if this test
  // program carries the same resource.
  velmarisii::CFileVersionInfo(TestDir() + L"..\\bin\\GearConsole.exe").GetString(12, program);
  EXPECT_EQ(program, std::wstring(version.c_str()));
}

class TheEnd : public WithMouse {
 protected:
  // The base version is not called because it waits on the frame's device list, and the frame was
  // closed by the test.
  void TearDown() override {
    // The frame is gone: only the devices are put away.
    for (QD_DUID duid : plugged) debug().Remove(duid);
    debug().Exchange(DBG_CMD_CLEAR_ANSWERS, &cleared);
    zephtest::RemoveTree(datalib::GetUserDevicesFolder() + L"PointingDevice\\");
  }
};

TEST_F(TheEnd, OkAppliesHidesAndEndsOnceNoDialogIsOpen) {
  Open(L"General", L"Overview");
  // The delay is the time between two tries to close the window. At 20 ms several tries fit into
  // the short life of the box; the normal 3000 is set again at the end.
  CTarvBottomPanel::SetCloseDelayForTests(20);
  Frame().SetOption(L"EnableMessages", L"1");
  Broadcasts broadcasts;
  Frame().GetCurrentProfile()->modified = true;
  HWND window = Frame().GetSafeHwnd();
  HWND ok = GetDlgItem(Panel(), IDC_OK);
  // Installed for this thread only, which is the one that runs the frame and its dialogs.
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, CountCloseTicks, nullptr, GetCurrentThreadId());
  // The burn warning's box is open when OK comes: the window hides, and the
  // close waits through several ticks until the box is answered.
  bool hiddenAndWaiting = false;
  std::thread user([&] {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindWindowW(L"#32770", L"Tarvello Velmaris Settings")) != nullptr && IsWindowVisible(box); }))
      return;
    // Three ticks show that the close was tried and put off more than once while the box was open.
    // At that moment the window must be hidden but must still exist; then the click on the box
    // lets the close go through.
    hiddenAndWaiting = WaitFor([&] { return g_closeTicks >= 3; }) && !IsWindowVisible(window) && IsWindow(window);
    ClickDlgItem(box, IDOK);
  });
  // Posted first and handled later: the message after it opens the box, and the box's own loop
  // then takes OK from the queue. Sending it would run OK before any box was open, and the wait
  // would not be tested.
  PostMessageW(Panel(), WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  SendMessageW(window, Messages().burnWarning, 0, 0);
  user.join();
  EXPECT_TRUE(hiddenAndWaiting);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return !IsWindow(window);
  })) << "the window did not close";
  UnhookWindowsHookEx(hook);
  broadcasts.Settle();
  // The profile marked above was written once, by OK. The ticks that followed did not apply it
  // again.
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  CTarvBottomPanel::SetCloseDelayForTests(3000);
}
}  // namespace
