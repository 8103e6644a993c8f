// Per-program button tasks end to end: Velmaris.exe from a copy of the
// product folder with the real settings library over ZEPHSIM's
// velmouse20.sim (its description given "AppTier" 2), driven with real
// input. The advanced page turns per-program settings on, its dialog adds
// a program through the open-file dialog and gives the mouse's control a
// task for it; a press then runs that task while the program is in front
// and the button's own elsewhere. One stage and one start for the program.
#include <gtest/gtest.h>

#include <algorithm>

#include "GuiApp.h"
#include "Notepad.h"
#include "PageDriving.h"
#include "RemoteList.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr int kButtonsPage = 12, kAdvancedPage = 35, kButtonsTitle = 8212, kAdvancedTitle = 8169, kButtonList = 6017, kAppSpecific = 6059, kConfigure = 8162;
constexpr int kDeviceName = 8208, kAppList = 8206, kAdd = 6230, kRemove = 6231, kNoAppTask = 6038, kMarkerNote = 8201,
              kPageRestore = 8199;
constexpr const auto& kChoices = ornuitest::kMouseChoices;
constexpr wchar_t kDialogTitle[] = L"Application-Specific Button Settings";
constexpr int kNoOverride = 8217;
// Mice of the debugging module with buttons 1, 2 and 3, per-program
// settings on: one of application tier 1, one of tier 2.
constexpr ULONG kTierOneMouse = 0x1007740, kThreeButtonMouse = 0x1007741;

HWND Choice(HWND page, const std::wstring& caption) {
  for (int id : kChoices) {
    HWND choice = GetDlgItem(page, id);
    if (choice && IsWindowVisible(choice) && WindowText(choice) == caption) return choice;
  }
  return nullptr;
}

using ornuitest::Replaced;

// The dialog as a user sees it, from its pixels: the application list's
// rounded frame three pixels outside it, the override's mark (the icon's
// green) in the first button row's "O" column, the task's panel inside
// the dialog, the program column as wide as its row's text.
void ExpectDialogLaidOut(HWND dialog, DWORD pid) {
  const WindowPixels shot = SettingsWindow::CaptureWindow(dialog, L"appspecific_dialog");
  HWND apps = GetDlgItem(dialog, kAppList), rows = GetDlgItem(dialog, kButtonList);
  const RECT list = ornuitest::PlaceIn(dialog, apps);
  EXPECT_NE(shot.At(list.left - 3, (list.top + list.bottom) / 2), RGB(255, 255, 255)) << "no frame round the list";
  const RemoteList appRows(apps, pid);
  EXPECT_GE(ListView_GetColumnWidth(apps, 0), appRows.StringWidth(appRows.Text(0)));

  RECT row = RemoteList(rows, pid).ItemRect(0);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&row), 2);
  const RECT buttons = ornuitest::PlaceIn(dialog, rows);
  int markAt = row.left;
  for (int column = 0; column < 3; ++column) markAt += ListView_GetColumnWidth(rows, column);
  bool green = false;
  for (int y = row.top; y < row.bottom; ++y)
    for (int x = markAt; x < std::min<int>(buttons.right, markAt + 24); ++x) {
      const COLORREF c = shot.At(x, y);
      green = green || (GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40);
    }
  EXPECT_TRUE(green) << "no override mark in the O column at " << markAt << " (list ends at " << buttons.right << ")";

  RECT client{};
  GetClientRect(dialog, &client);
  HWND box = SettingsWindow::VisibleDescendant(dialog, 15037);
  ASSERT_TRUE(box);
  const RECT panel = ornuitest::PlaceIn(dialog, GetParent(box));
  EXPECT_LE(panel.right, client.right) << "the keystroke panel passes the right edge";
  EXPECT_GE(panel.left, buttons.left);
}

class AppsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    std::string description = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
    description = Replaced(description, "BaseDeviceName=\"Mouse\"", "BaseDeviceName=\"Mouse\" AppTier=\"2\"");
    description = Replaced(description, "<Param GamingType=\"0\"/>",
                           "<Param GamingType=\"0\" AppSpecific=\"0\" DefaultAppSpecific=\"0\"/>");
    std::string buttons;
    for (const auto& [number, name] : {std::pair{1, "Left"}, std::pair{2, "Right"}, std::pair{3, "Middle"}})
      buttons += Replaced(ornuitest::DescriptionButton(number, name, "Blank"), "HandlerSet=\"Blank\"",
                          "HandlerSet=\"Blank\" HandlerSetGroup=\"MouseButtonGroup\"");
    const auto debugMouse = [&](ULONG model, const char* tier) {
      return Replaced(ornuitest::DeviceDescription(model, 1, "Debug Mouse", "GamingType=\"0\" AppSpecific=\"1\"", buttons),
                      "BaseDeviceName=\"\"", std::string("BaseDeviceName=\"\" AppTier=\"") + tier + "\"");
    };
    ok_ = ornuitest::StageControlMouse(*stage_, description) &&
          stage_->PutDescription(L"PointingDevice", kTierOneMouse, debugMouse(kTierOneMouse, "1")) &&
          stage_->PutDescription(L"PointingDevice", kThreeButtonMouse, debugMouse(kThreeButtonMouse, "2"));
    run_ = new velmaris::Run(*stage_);
    debug_ = new ornuitest::DebugDevices();
    ok_ = ok_ && ornuitest::StartLogged(*run_);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete debug_;
    delete stage_;
  }
  // A mouse of the debugging module alone on the mouse tab.
  static QD_DUID PlugDebugMouse(ULONG model) {
    stage_->World().Ask("unplug velmouse20");
    return debug_->Plug(QD_DEVICETYPE_MOUSE, model, QD_EVENT_MOUSE_BUTTON, 0);
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(*stage_, run_->Pid()); }
  static void Press() { EXPECT_TRUE(ornuitest::PressControl(*stage_)); }
  // The shown page after a click on its tab, known by its title's control.
  static HWND OpenPage(SettingsWindow& window, int key, int title) {
    std::optional<ornuitest::Tab> tab;
    if (!WaitFor([&] { return (tab = window.PageTab(key)).has_value(); })) return nullptr;
    if (!window.ClickTab(*tab)) return nullptr;
    HWND page = nullptr;
    WaitFor([&] { return (page = window.ShownPage()) && GetDlgItem(page, title) && IsWindowVisible(page); });
    return page;
  }
  static HWND WaitTopLevel(const std::wstring& title) { return ornuitest::WaitTopLevel(run_->Pid(), title); }
  // The dialog opened by "Configure" of the advanced page, its box checked
  // first when it is not; null when it does not come to the front.
  static HWND ConfigureDialog(SettingsWindow& window) {
    HWND page = window.Frame() && window.WaitViewShown() ? OpenPage(window, kAdvancedPage, kAdvancedTitle) : nullptr;
    if (!page) return nullptr;
    HWND check = GetDlgItem(page, kAppSpecific), configure = GetDlgItem(page, kConfigure);
    if (SendMessageW(check, BM_GETCHECK, 0, 0) != BST_CHECKED && !ClickControl(check)) return nullptr;
    if (!WaitFor([&] { return IsWindowVisible(configure) && IsWindowEnabled(configure); }) || !ClickControl(configure))
      return nullptr;
    HWND dialog = WaitTopLevel(kDialogTitle);
    return dialog && WaitFor([&] { return GetForegroundWindow() == dialog; }) ? dialog : nullptr;
  }
  static ::testing::AssertionResult AddProgram(HWND dialog, const std::wstring& path) {
    return ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, path);
  }

  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::DebugDevices* debug_;
  static bool ok_;
};

ornuitest::DebugDevices* AppsE2e::debug_ = nullptr;
Stage* AppsE2e::stage_ = nullptr;
velmaris::Run* AppsE2e::run_ = nullptr;
bool AppsE2e::ok_ = false;

// The main road: the default gets a keystroke on the buttons page, the
// advanced page turns per-program settings on, its dialog adds a program and
// gives it a keystroke of its own; after OK a press types the program's key
// into it and the default key into notepad, and "user.xml" holds both.
TEST_F(AppsE2e, AProgramsOwnTaskRunsWhileItIsInFrontAndTheDefaultElsewhere) {
  const std::wstring program = GuiApp::Copy(L"zephguiapp.exe");
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  HWND buttons = OpenPage(window, kButtonsPage, kButtonsTitle);
  ASSERT_TRUE(buttons);
  HWND list = GetDlgItem(buttons, kButtonList);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  ASSERT_TRUE(window.GiveKeystroke(buttons, Choice(buttons, L"Keystroke"), 'W', L"W"));

  HWND page = OpenPage(window, kAdvancedPage, kAdvancedTitle);
  ASSERT_TRUE(page);
  HWND check = GetDlgItem(page, kAppSpecific), configure = GetDlgItem(page, kConfigure);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(IsWindowVisible(configure));
  EXPECT_FALSE(IsWindowEnabled(configure));
  ASSERT_TRUE(ClickControl(check));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(configure) != FALSE; }));
  window.Capture(L"advanced_page");

  ASSERT_TRUE(ClickControl(configure));
  HWND dialog = WaitTopLevel(kDialogTitle);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kDeviceName)), L"Simulated Control Mouse");
  HWND apps = GetDlgItem(dialog, kAppList), rows = GetDlgItem(dialog, kButtonList);
  EXPECT_EQ(SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));

  ASSERT_TRUE(AddProgram(dialog, program));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  const std::vector<std::wstring> texts = ornuitest::ListRows(run_->Pid(), apps);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"(zephguiapp.exe)"), std::wstring::npos) << Narrow(texts[0]);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  // No override yet: "No Application Specific Task" is checked.
  HWND noTask = GetDlgItem(dialog, kNoAppTask);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(noTask, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  HWND keystroke = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (keystroke = Choice(dialog, L"Keystroke")) != nullptr; }));
  SettingsWindow inDialog(run_->Pid());
  // The dialog takes the focus back once the open-file dialog has gone: a
  // click before would lose its focus to that.
  ASSERT_TRUE(WaitFor([&] {
    HWND focus = inDialog.Focus();
    return GetForegroundWindow() == dialog && focus && IsChild(dialog, focus);
  }));
  ASSERT_TRUE(inDialog.GiveKeystroke(dialog, keystroke, 'Q', L"Q"));
  EXPECT_EQ(SendMessageW(noTask, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ExpectDialogLaidOut(dialog, run_->Pid());
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("zephguiapp.exe") != std::string::npos && user.find("VirtualKey=\"81\"") != std::string::npos &&
           user.find("VirtualKey=\"87\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  Press();
  EXPECT_TRUE(WaitFor([&] {
    for (const AppMessage& m : app.Messages(WM_KEYDOWN))
      if (m.wParam == 'Q') return true;
    return false;
  }));
  ASSERT_TRUE(notepad.Activate());
  Press();
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "w"; })) << notepad.Text();
  notepad.Close();
}

// The dialog over the program the event manager now knows: its row reads
// its name alone and its button the override's mark; the same path in
// other case selects that row; "No Application Specific Task" takes the
// override away (checked, the mark gone, the default's panel disabled);
// removing the last program empties the list, disables the button list and
// "Remove..." and hides the choices; Cancel brings the program back with
// its override. The page's Restore Defaults takes "DefaultAppSpecific".
TEST_F(AppsE2e, TheDialogOverAKnownProgram) {
  const std::wstring program = GuiApp::Copy(L"zephguiapp.exe");
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  HWND page = OpenPage(window, kAdvancedPage, kAdvancedTitle);
  ASSERT_TRUE(page);
  HWND check = GetDlgItem(page, kAppSpecific), configure = GetDlgItem(page, kConfigure);
  ASSERT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  auto open = [&] {
    HWND dialog = nullptr;
    if (ClickControl(configure)) dialog = WaitTopLevel(kDialogTitle);
    if (dialog) WaitFor([&] { return GetForegroundWindow() == dialog; });
    return dialog;
  };
  HWND dialog = open();
  ASSERT_TRUE(dialog);
  HWND apps = GetDlgItem(dialog, kAppList), rows = GetDlgItem(dialog, kButtonList);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  EXPECT_EQ(ornuitest::ListRows(run_->Pid(), apps), std::vector<std::wstring>{L"Zeph test GUI application"});
  const RemoteList buttons(rows, run_->Pid());
  EXPECT_GE(buttons.Image(0, 3), 0) << "the override's mark";
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kMarkerNote)));

  std::wstring upper = program;
  for (wchar_t& c : upper) c = towupper(c);
  ASSERT_TRUE(AddProgram(dialog, upper));
  EXPECT_EQ(SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(apps, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));

  HWND noTask = GetDlgItem(dialog, kNoAppTask);
  ASSERT_TRUE(SettingsWindow::ClickWindow(noTask));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(noTask, BM_GETCHECK, 0, 0) == BST_CHECKED && buttons.Image(0, 3) < 0; }))
      << buttons.Image(0, 3);
  HWND box = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (box = SettingsWindow::VisibleDescendant(dialog, 15037)) && !IsWindowEnabled(box); }))
      << "the default's panel, disabled";

  ASSERT_TRUE(SettingsWindow::ClickListRow(apps, 0));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0) == 0; }));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(rows) && !IsWindowEnabled(GetDlgItem(dialog, kRemove)); }));
  for (int id : kChoices) EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
  EXPECT_FALSE(IsWindowVisible(noTask));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));

  dialog = open();
  ASSERT_TRUE(dialog);
  apps = GetDlgItem(dialog, kAppList);
  rows = GetDlgItem(dialog, kButtonList);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0) == 1; })) << "back after Cancel";
  EXPECT_TRUE(WaitFor([&] { return RemoteList(rows, run_->Pid()).Image(0, 3) >= 0; })) << "with its override";
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));

  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window.Frame(); }));
  ASSERT_TRUE(ClickControl(GetDlgItem(page, kPageRestore)));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(check, BM_GETCHECK, 0, 0) == BST_UNCHECKED && !IsWindowEnabled(configure); }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// Programs added in the dialog sort by their rows' texts: the name from the
// version information and the bracketed file name, or the bracketed file
// name alone for a file without version information; Cancel takes them
// out of the event manager's list again.
TEST_F(AppsE2e, AddedProgramsSortByTheirTextsAndOneWithoutVersionShowsItsFileName) {
  TempDir folder;
  const std::wstring za = folder.Path() + L"za.exe", zb = folder.Path() + L"zb.exe", plain = folder.Path() + L"plain.exe";
  ASSERT_TRUE(CopyFileW(GuiApp::Copy(L"zephguiapp.exe").c_str(), za.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(GuiApp::Copy(L"zephguiapp.exe").c_str(), zb.c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(plain, "MZ no version information here"));
  SettingsWindow window = Show();
  const HWND dialog = ConfigureDialog(window);
  ASSERT_TRUE(dialog);
  HWND apps = GetDlgItem(dialog, kAppList);
  const std::vector<std::wstring> known = ornuitest::ListRows(run_->Pid(), apps);
  for (const std::wstring& path : {zb, plain, za}) {
    const size_t rows = ornuitest::ListRows(run_->Pid(), apps).size();
    ASSERT_TRUE(AddProgram(dialog, path)) << Narrow(path);
    ASSERT_TRUE(WaitFor([&] { return ornuitest::ListRows(run_->Pid(), apps).size() == rows + 1; })) << Narrow(path);
  }
  std::vector<std::wstring> expected = known;
  for (const wchar_t* row : {L"Zeph test GUI application (zb.exe)", L"(plain.exe)", L"Zeph test GUI application (za.exe)"})
    expected.push_back(row);
  std::sort(expected.begin(), expected.end(),
            [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  EXPECT_EQ(ornuitest::ListRows(run_->Pid(), apps), expected);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return !user.empty() && user.find("za.exe") == std::string::npos && user.find("plain.exe") == std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

// Mice of the debugging module, last as they take the control mouse away:
// one of application tier 1 shows the text for predefined per-program
// settings and no "Configure"; in the dialog of one of tier 2, buttons 1
// and 2 tell that they take no per-program task and offer no choices,
// button 3 offers them.
TEST_F(AppsE2e, ATierOneMouseHasNoConfigureAndButtonsOneAndTwoTakeNoProgramsTask) {
  const QD_DUID tierOne = PlugDebugMouse(kTierOneMouse);
  ASSERT_NE(tierOne, QD_INVALID_DUID_VALUE);
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(window.Frame());
    ASSERT_TRUE(window.WaitViewShown());
    HWND page = OpenPage(window, kAdvancedPage, kAdvancedTitle);
    ASSERT_TRUE(page);
    const std::wstring predefined = Widen(ornuitest::StagedText(*stage_, L"IDS_CHECK_APPSETTINGS_PREDEFINED"));
    ASSERT_FALSE(predefined.empty());
    EXPECT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(page, kAppSpecific)) == predefined; }))
        << Narrow(WindowText(GetDlgItem(page, kAppSpecific)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, kConfigure)));
    window.Capture(L"advanced_page_tier_one");
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  }
  ASSERT_EQ(debug_->Module().Remove(tierOne), QD_SUCCESS);
  ASSERT_NE(PlugDebugMouse(kThreeButtonMouse), QD_INVALID_DUID_VALUE);
  SettingsWindow window = Show();
  const HWND dialog = ConfigureDialog(window);
  ASSERT_TRUE(dialog);
  HWND apps = GetDlgItem(dialog, kAppList), rows = GetDlgItem(dialog, kButtonList);
  if (SendMessageW(apps, LVM_GETITEMCOUNT, 0, 0) == 0) {
    ASSERT_TRUE(AddProgram(dialog, GuiApp::Copy(L"zephguiapp.exe")));
  }
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) == 3; }));
  const auto choicesShown = [&] {
    int shown = 0;
    for (int id : kChoices) shown += IsWindowVisible(GetDlgItem(dialog, id)) ? 1 : 0;
    return shown;
  };
  for (int row : {0, 1, 2}) {
    ASSERT_TRUE(SettingsWindow::ClickListRow(rows, row)) << row;
    const bool taken = row == 2;
    EXPECT_TRUE(WaitFor([&] {
      return (IsWindowVisible(GetDlgItem(dialog, kNoOverride)) != FALSE) == !taken && (choicesShown() > 0) == taken &&
             (IsWindowVisible(GetDlgItem(dialog, kNoAppTask)) != FALSE) == taken;
    })) << "button " << row + 1 << ": 8217 " << IsWindowVisible(GetDlgItem(dialog, kNoOverride)) << ", choices "
        << choicesShown();
    if (row == 0) SettingsWindow::CaptureWindow(dialog, L"appspecific_dialog_button_one");
  }
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
