// The wheel page and its application-specific wheel settings end to end:
// Velmaris.exe from a copy of the product folder with the real settings
// library over ZEPHSIM's velmouse20.sim, whose control 0x45 is described as
// the wheel-shifting button. Its default set holds first a recorder of the
// test plug-in (its log shows each Go with its argument), then the
// product's "Shiftwell", whose panel the pages show. xppbatt.sim's
// keyboard is a second device with an override of the same program. Driven
// with real input; one stage and one start for the program.
#include <gtest/gtest.h>

#include "GuiApp.h"
#include "HubTestRequests.h"
#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr int kWheelPage = 22, kTitle = 8083, kCaption = 8099, kAnchor = 8094, kAppSpecific = 8202, kConfigure = 8204,
              kPageRestore = 8101;
constexpr int kDeviceName = 8208, kPrograms = 8207, kAdd = 6230, kRemove = 6231;
// The wheel-mode panel's free-spin choice.
constexpr int kFreeSpin = 17032;
constexpr wchar_t kDialogTitle[] = L"Application-Specific Wheel Settings";
const wchar_t kMouse[] = L"1001001";
constexpr ULONG kKeyboardModel = 0x02000B40;

const char kSets[] = "<HandlerSet Name=\"WheelShift\"><Handler Class=\"Recorder\"/><Handler Class=\"Shiftwell\"/></HandlerSet>";

using ornuitest::Replaced;

// The control mouse with its control as the wheel-shifting button.
std::string MouseDescription() {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  xml = Replaced(xml, "<Param GamingType=\"0\"/>",
                 "<Param GamingType=\"0\" shiftwellmode=\"0\" KeenwheelAppSpecific=\"1\" DefaultKeenwheelAppSpecific=\"0\"/>");
  xml = Replaced(xml, "<Button Number=\"15728709\" Name=\"Control 45\">",
                 "<Button Number=\"15728709\" Name=\"Control 45\"><Param Type=\"SHIFTWELL\" ShiftwellCapable=\"1\"/>");
  return Replaced(xml, "HandlerSet=\"Blank\"", "HandlerSet=\"WheelShift\"");
}

// "user.xml" at the start: the program listed, with an override on the
// mouse's control and on the keyboard's hot key.
std::string UserFile(const std::wstring& program) {
  // The file holds a path's backslashes doubled.
  std::wstring text;
  for (wchar_t c : program) text += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, towlower(c));
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions/><Apps><App>" + Narrow(text) +
         "</App></Apps><Devices><Device Model=\"16781313\"><Buttons><Button Number=\"15728709\"><Trigger>"
         "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"WheelShift\"><AppOverride App=\"zephguiapp.exe\" "
         "HandlerSet=\"WheelShift\"/></TriggerState></Trigger></Button></Buttons></Device>"
         "<Device Model=\"33557312\"><Buttons><Button Number=\"15728710\"><Trigger>"
         "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\"><AppOverride App=\"zephguiapp.exe\" "
         "HandlerSet=\"Blank\"/></TriggerState></Trigger></Button></Buttons></Device></Devices></Source>\n";
}

// The wheel-mode panel a window shows: its child holding the choices.
HWND WheelPanel(HWND parent) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgItem(child, kFreeSpin) && IsWindowVisible(child)) return child;
  return nullptr;
}

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

class WheelE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program_ = new ornuitest::PluginProgram();
    logs_ = &program_->logs;
    stage_ = &program_->stage;
    run_ = &program_->run;
    ok_ = program_->ok() && stage_->AddHandlerSets(kSets) && ornuitest::StageControlMouse(*stage_, MouseDescription()) &&
          stage_->PutDescription(L"Keyboard", kKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\xppbatt.xml")) &&
          stage_->PutUserFile(UserFile(GuiApp::Copy(L"zephguiapp.exe"))) && stage_->World().Load("xppbatt.sim") &&
          stage_->World().Ask("plug xppbatt").ok && program_->Start();
  }
  static void TearDownTestSuite() { delete program_; }
  void SetUp() override { ASSERT_TRUE(ok_); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(*stage_, run_->Pid()); }
  static HWND OpenWheelPage(SettingsWindow& window) {
    if (const auto opened = ornuitest::OpenPage(window, 1, kWheelPage); !opened) {
      ADD_FAILURE() << opened.message();
      return nullptr;
    }
    HWND page = nullptr;
    WaitFor([&] { return (page = window.ShownPage()) && GetDlgItem(page, kTitle) && IsWindowVisible(page); });
    return page;
  }
  // The window opened on the wheel page, and its dialog over it once its
  // list holds that many rows.
  static HWND OpenDialog(SettingsWindow& window, LRESULT rows) {
    window = Show();
    HWND page = OpenWheelPage(window);
    HWND configure = page ? GetDlgItem(page, kConfigure) : nullptr;
    if (!configure || !WaitFor([&] { return IsWindowEnabled(configure) && IsWindowVisible(configure); })) {
      ADD_FAILURE() << "no Configure to click";
      return nullptr;
    }
    if (const auto clicked = ClickControl(configure); !clicked) {
      ADD_FAILURE() << clicked.message();
      return nullptr;
    }
    HWND dialog = ornuitest::WaitTopLevel(run_->Pid(), kDialogTitle);
    HWND list = dialog ? GetDlgItem(dialog, kPrograms) : nullptr;
    if (!list || !WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == rows; })) {
      ADD_FAILURE() << "no dialog with " << rows << " rows: "
                    << (list ? SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : -1);
      return nullptr;
    }
    return dialog;
  }
  // The device parameter's text as the event manager holds it.
  static std::wstring Param(const std::wstring& name) {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kHubTestQuery, std::wstring(L"param|") + kMouse + L"|" + name, answer);
    return answer.rfind(L"1\n", 0) == 0 ? answer.substr(2) : L"(" + answer + L")";
  }
  // The buttons page opened by its tab, once it lists the button.
  static HWND OpenButtonsPage(SettingsWindow& window, HWND* list) {
    constexpr int kButtonsPage = 12, kButtonList = 6017;
    if (const auto opened = ornuitest::OpenPage(window, 1, kButtonsPage); !opened) {
      ADD_FAILURE() << opened.message();
      return nullptr;
    }
    HWND page = nullptr;
    WaitFor([&] {
      return (page = window.ShownPage()) && (*list = GetDlgItem(page, kButtonList)) &&
             SendMessageW(*list, LVM_GETITEMCOUNT, 0, 0) > 0;
    });
    return *list ? page : nullptr;
  }
  // The button's row clicked and its "Keystroke" choice clicked: the choice.
  static HWND ChooseKeystroke(HWND page, HWND list) {
    ClickHow row;
    row.at = POINT{30, 8};
    HWND keystroke = nullptr;
    if (!ClickControl(list, row) || !WaitFor([&] {
          return (keystroke = ornuitest::ShownWithCaption(page, ornuitest::kMouseChoices, L"Keystroke")) != nullptr;
        }) ||
        !ClickControl(keystroke))
      return nullptr;
    return keystroke;
  }
  // The window closed with its OK or Cancel, the library gone with it.
  static ::testing::AssertionResult Close(SettingsWindow& window, int button) {
    if (!window.ClickControl(button)) return ::testing::AssertionFailure() << "no click on " << button;
    if (!window.WaitGone()) return ::testing::AssertionFailure() << "the window stays";
    if (!WaitFor([&] { return !window.LibraryLoaded(); })) return ::testing::AssertionFailure() << "the library stays";
    return ::testing::AssertionSuccess();
  }
  static size_t Occurs(const std::string& text, const std::string& what) { return Occurrences(text, what); }

  static ornuitest::PluginProgram* program_;
  static FakeLogs* logs_;
  static Stage* stage_;
  static velmaris::Run* run_;
  static bool ok_;
};

FakeLogs* WheelE2e::logs_ = nullptr;
Stage* WheelE2e::stage_ = nullptr;
ornuitest::PluginProgram* WheelE2e::program_ = nullptr;
velmaris::Run* WheelE2e::run_ = nullptr;
bool WheelE2e::ok_ = false;

// The page shows the wheel-shifting button's panels under its caption at
// its anchor; the check box writes the device's flag; Restore Defaults puts
// the wheel mode back and runs the button's handler once with the window
// in front ("hwnd,pid").
TEST_F(WheelE2e, ThePageShowsTheButtonsPanelsAndRestoreDefaultsRunsItsHandler) {
  SettingsWindow window = Show();
  HWND page = OpenWheelPage(window);
  ASSERT_TRUE(page);
  EXPECT_EQ(WindowText(GetDlgItem(page, kTitle)), L"Precision wheel settings");
  HWND panel = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (panel = WheelPanel(page)) != nullptr; }));
  HWND caption = GetDlgItem(page, kCaption);
  EXPECT_TRUE(IsWindowVisible(caption));
  EXPECT_EQ(WindowText(caption), L"Wheel mode");
  const RECT at = ScreenRect(GetDlgItem(page, kAnchor)), shown = ScreenRect(panel);
  EXPECT_EQ(shown.left, at.left);
  EXPECT_GT(shown.top, at.top);
  EXPECT_LE(ScreenRect(caption).bottom, shown.top);
  window.Capture(L"wheel_page");

  EXPECT_EQ(Param(L"shiftwellmode"), L"0");
  const std::string before = logs_->Recorded();
  ASSERT_TRUE(ClickControl(GetDlgItem(page, kPageRestore)));
  const HWND front = GetForegroundWindow();
  const std::string go = "Go " + std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(front))) + "," +
                         std::to_string(run_->Pid());
  EXPECT_EQ(front, window.Frame());
  EXPECT_TRUE(WaitFor([&] { return Occurs(logs_->Recorded(), go) > Occurs(before, go); })) << logs_->Recorded();
  EXPECT_EQ(Occurs(logs_->Recorded(), go), Occurs(before, go) + 1);
  EXPECT_EQ(Param(L"shiftwellmode"), L"1");
  EXPECT_TRUE(WaitFor([&] { return WheelPanel(page) != nullptr; }));

  // The box goes back to the device's default (off) and turns per-program
  // wheel settings on again; OK keeps that.
  HWND check = GetDlgItem(page, kAppSpecific), configure = GetDlgItem(page, kConfigure);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(configure));
  ASSERT_TRUE(ClickControl(check));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(configure) != FALSE; }));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return ornuitest::UserParam(*stage_, "KeenwheelAppSpecific") == "1"; }))
      << ReadFileBytes(stage_->UserFile());
}

// The buttons page gives the wheel-shifting button another task while the
// wheel page, shown before, still holds the set it showed: back on the
// wheel page that set is gone (its memory filled), and the page shows the
// button's new set, which has no wheel panel. Cancel puts the set back.
TEST_F(WheelE2e, AnotherTaskOnTheButtonsPageLeavesTheWheelPageWhole) {
  SettingsWindow window = Show();
  HWND page = OpenWheelPage(window);
  ASSERT_TRUE(page);
  ASSERT_TRUE(WaitFor([&] { return WheelPanel(page) != nullptr; }));

  HWND list = nullptr, buttons = OpenButtonsPage(window, &list);
  ASSERT_TRUE(buttons);
  const HWND keystroke = ChooseKeystroke(buttons, list);
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(keystroke, BM_GETCHECK, 0, 0) == BST_CHECKED; }));

  page = OpenWheelPage(window);
  ASSERT_TRUE(page);
  EXPECT_TRUE(run_->Running());
  EXPECT_FALSE(WheelPanel(page));
  ASSERT_TRUE(Close(window, ornuitest::kCancel));

  window = Show();
  page = OpenWheelPage(window);
  ASSERT_TRUE(page);
  EXPECT_TRUE(WaitFor([&] { return WheelPanel(page) != nullptr; }));
  ASSERT_TRUE(Close(window, ornuitest::kCancel));
}

// The wheel page's Restore Defaults gives the wheel-shifting button its
// default set back in place of the task the buttons page gave it, and the
// new set may take the old one's memory: back on the buttons page the row
// and the choices show the set the button runs now.
TEST_F(WheelE2e, TheButtonsPageShowsTheSetTheWheelPageRestored) {
  constexpr int kTaskColumn = 1;
  SettingsWindow window = Show();
  HWND list = nullptr, buttons = OpenButtonsPage(window, &list);
  ASSERT_TRUE(buttons);
  const std::wstring task = ornuitest::ListText(list, 0, kTaskColumn);
  const HWND keystroke = ChooseKeystroke(buttons, list);
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(WaitFor([&] { return ornuitest::ListText(list, 0, kTaskColumn) == L"Keystroke"; }))
      << Narrow(ornuitest::ListText(list, 0, kTaskColumn));

  HWND page = OpenWheelPage(window);
  ASSERT_TRUE(page);
  ASSERT_TRUE(ClickControl(GetDlgItem(page, kPageRestore)));
  ASSERT_TRUE(WaitFor([&] { return WheelPanel(page) != nullptr; }));

  HWND again = nullptr;
  ASSERT_EQ(OpenButtonsPage(window, &again), buttons);
  EXPECT_TRUE(WaitFor([&] { return ornuitest::ListText(list, 0, kTaskColumn) == task; }))
      << Narrow(ornuitest::ListText(list, 0, kTaskColumn)) << " for " << Narrow(task);
  EXPECT_NE(SendMessageW(keystroke, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(Close(window, ornuitest::kCancel));
}

// A program removed in the dialog leaves the list with its overrides on
// every device: Cancel brings the program back with the mouse's and the
// keyboard's overrides; OK drops them all.
TEST_F(WheelE2e, CancelAfterARemovalBringsBackEveryDevicesOverrides) {
  const std::string before = ReadFileBytes(stage_->UserFile());
  ASSERT_EQ(Occurs(before, "AppOverride App=\"zephguiapp.exe\""), 2u) << before;
  SettingsWindow window(run_->Pid());
  HWND dialog = OpenDialog(window, 1);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, kPrograms);
  EXPECT_EQ(ornuitest::ListRows(run_->Pid(), list), std::vector<std::wstring>({L"Zeph test GUI application"}));
  ASSERT_TRUE(WaitFor([&] { return WheelPanel(dialog) != nullptr; }));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0; }));
  EXPECT_FALSE(WheelPanel(dialog));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  // OK has saved before the window went.
  const std::string user = ReadFileBytes(stage_->UserFile());
  EXPECT_NE(user.find("zephguiapp.exe</App>"), std::string::npos) << user;
  EXPECT_EQ(Occurs(user, "AppOverride App=\"zephguiapp.exe\""), 2u) << user;

  dialog = OpenDialog(window, 1);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  list = GetDlgItem(dialog, kPrograms);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0; }));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string now = ReadFileBytes(stage_->UserFile());
    return now.find("zephguiapp.exe") == std::string::npos && now.find("AppOverride") == std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

// In the dialog a program added through the open-file dialog gets a set of
// its own named as the default set, and its panel's change lands there
// alone ("user.xml" after OK).
TEST_F(WheelE2e, TheDialogGivesAnAddedProgramASetOfItsOwn) {
  const std::wstring program = GuiApp::Copy(L"zephguiapp.exe");
  SettingsWindow window(run_->Pid());
  HWND dialog = OpenDialog(window, 0);
  ASSERT_TRUE(dialog);
  HWND page = window.ShownPage();
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kDeviceName)), L"Simulated Control Mouse");
  HWND list = GetDlgItem(dialog, kPrograms);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));
  EXPECT_FALSE(WheelPanel(dialog));

  ASSERT_TRUE(ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, program));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  const std::vector<std::wstring> rows = ornuitest::ListRows(run_->Pid(), list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find(L"(zephguiapp.exe)"), std::wstring::npos) << Narrow(rows[0]);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));
  // The path once more, in another case: its row is chosen again.
  std::wstring upper = program;
  for (wchar_t& c : upper) c = towupper(c);
  ASSERT_TRUE(ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, upper));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  HWND panel = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (panel = WheelPanel(dialog)) != nullptr; }));
  EXPECT_EQ(ScreenRect(panel).left, ScreenRect(GetDlgItem(dialog, kAnchor)).left);
  HWND freeSpin = GetDlgItem(panel, kFreeSpin);
  EXPECT_EQ(SendMessageW(freeSpin, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_TRUE(ClickControl(freeSpin));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(freeSpin, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  SettingsWindow::CaptureWindow(dialog, L"wheel_dialog");
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  // The page's own panel still shows the default's choice.
  HWND pagePanel = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (pagePanel = WheelPanel(page)) != nullptr; }));
  EXPECT_EQ(SendMessageW(GetDlgItem(pagePanel, kFreeSpin), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  std::string user;
  EXPECT_TRUE(WaitFor([&] {
    user = ReadFileBytes(stage_->UserFile());
    return user.find("<App>") != std::string::npos && user.find("AppOverride") != std::string::npos;
  })) << user;
  EXPECT_NE(user.find("zephguiapp.exe"), std::string::npos) << user;
  EXPECT_NE(user.find("AppOverride App=\"zephguiapp.exe\" HandlerSet=\"WheelShift\""), std::string::npos) << user;
  EXPECT_EQ(Occurs(user, "EnabledShiftwellMode=\"2\""), 1u) << user;
}

// A program is its whole file name in the dialog too: "pad.exe" added
// beside notepad is a program of its own, listed and removed alone.
TEST_F(WheelE2e, PadIsNotNotepad) {
  SettingsWindow window(run_->Pid());
  HWND dialog = OpenDialog(window, 1);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, kPrograms);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  ASSERT_TRUE(ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, std::wstring(windows) + L"\\notepad.exe"));
  ASSERT_TRUE(ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, GuiApp::Copy(L"pad.exe")));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3; }));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  std::string user = ReadFileBytes(stage_->UserFile());
  for (const char* app : {"\\notepad.exe</App>", "\\pad.exe</App>", "\\zephguiapp.exe</App>"})
    EXPECT_EQ(Occurs(user, app), 1u) << app << "\n" << user;
  EXPECT_EQ(Occurs(user, "AppOverride App=\"pad.exe\""), 1u) << user;
  EXPECT_EQ(Occurs(user, "AppOverride App=\"notepad.exe\""), 1u) << user;

  dialog = OpenDialog(window, 3);
  ASSERT_TRUE(dialog);
  list = GetDlgItem(dialog, kPrograms);
  // Both copies read their description: pad's row is the one whose set is
  // still the default's (the other was given free spin).
  const std::vector<std::wstring> rows = ornuitest::ListRows(run_->Pid(), list);
  int pad = -1;
  for (int i = 0; i < static_cast<int>(rows.size()) && pad < 0; ++i) {
    if (rows[i] == L"notepad.exe") continue;
    ASSERT_TRUE(SettingsWindow::ClickListRow(list, i));
    HWND panel = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      return SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == i &&
             (panel = WheelPanel(dialog)) != nullptr;
    }));
    if (SendMessageW(GetDlgItem(panel, kFreeSpin), BM_GETCHECK, 0, 0) == BST_UNCHECKED) pad = i;
  }
  ASSERT_GE(pad, 0) << ::testing::PrintToString(rows);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  user = ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(Occurs(user, "\\notepad.exe</App>"), 1u) << user;
  EXPECT_EQ(Occurs(user, "\\pad.exe</App>"), 0u) << user;
  EXPECT_EQ(Occurs(user, "AppOverride App=\"pad.exe\""), 0u) << user;
  EXPECT_EQ(Occurs(user, "AppOverride App=\"notepad.exe\""), 1u) << user;
}

// The mouse unplugged while the open-file dialog runs: the event manager
// closes it and the dialog; the program list stays as it was.
TEST_F(WheelE2e, UnpluggedWhileTheOpenFileDialogRunsBothClose) {
  SettingsWindow window(run_->Pid());
  HWND dialog = OpenDialog(window, 2);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kAdd)));
  HWND open = ornuitest::WaitTopLevel(run_->Pid(), L"Open");
  ASSERT_TRUE(open);
  ASSERT_TRUE(stage_->World().Ask("unplug velmouse20").ok);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(open) && !IsWindow(dialog); }));
  EXPECT_TRUE(IsWindow(window.Frame()));
  ASSERT_TRUE(Close(window, ornuitest::kOk));
  const std::string user = ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(Occurs(user, "zephguiapp.exe</App>"), 1u) << user;
  EXPECT_EQ(Occurs(user, "notepad.exe</App>"), 1u) << user;
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
}

}  // namespace
