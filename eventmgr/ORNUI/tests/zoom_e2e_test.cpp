// The keyboard tab's zoom page end to end: Velmaris.exe from a copy of the
// product folder with the real settings library over ZEPHSIM's
// kbdzoom20.sim, described with "AppTier" 2 and its control 0x45 as the
// zoom button (`kbdzoom.xml`), whose default set "Zoom*" holds the zoom
// handler at factor 30 and the plain "Zoom" at its own 50; a keyboard of
// the debugging module with a zoom button and no application tier beside
// it. Driven with real input; one stage and one start for the program,
// which runs with the system's free check (a use of a freed object ends it).
// The zoom button is a hot key as well, so that the hot-key page lists it.
#include <gtest/gtest.h>

#include "GuiApp.h"
#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kZoomKeyboardModel = 0x02001001, kOtherTierModel = 0x2007704;
constexpr unsigned long kZoomButton = 15728709, kOtherHotKey = 15728710;
constexpr int kKeyboardTab = 2, kHotKeyPage = 7, kZoomPage = 23;
constexpr int kKeyList = 6021;
constexpr int kTitle = 8085, kProgramLabel = 8096, kProgramCombo = 8095, kManage = 8097, kCaption = 8104,
              kRestore = 8105, kSpeed = 17013;
// Manage Programs.
constexpr int kProgramList = 6057, kAdd = 8055, kRemove = 8056;

// A button of a keyboard's description on the button trigger.
std::string Button(unsigned long number, const char* type, const char* set) {
  const std::string n = std::to_string(number);
  return "<Button Number=\"" + n + "\" Name=\"Key " + n + "\"><Param Type=\"" + type +
         "\"/><Trigger Class=\"ButtonPress\"><Param Button=\"" + n + "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" +
         set + "\" HandlerSetGroup=\"ZoomGroup\"/></Trigger></Button>";
}

// The debugging module's keyboard: a hot key and a zoom button of the same
// set, no tier.
const std::string kOtherTierDescription =
    "<Devices><Device Model=\"33584900\" Class=\"2\" DisplayName=\"Debug Zoom Keyboard\" BaseDeviceName=\"\" "
    "NumberOfButtons=\"2\"><Buttons>" +
    Button(kOtherHotKey, "Hotkey", "Blank") + Button(kZoomButton, "Zoom", "Zoom*") + "</Buttons></Device></Devices>";

// The factor of the zoom handler in the set "user.xml" keeps for a
// program's override ("" for the default set), -1 without one.
int SavedFactor(const std::string& user, const std::string& program) {
  size_t at = 0;
  if (!program.empty()) {
    at = user.find("<AppOverride App=\"" + program + "\"");
    if (at == std::string::npos) return -1;
  } else {
    at = user.find("HandlerSet=\"Zoom");
    if (at == std::string::npos) return -1;
  }
  const size_t end = user.find(program.empty() ? "<AppOverride" : "</AppOverride>", at);
  const size_t factor = user.find("ZoomFactor=\"", at);
  if (factor == std::string::npos || (end != std::string::npos && factor > end)) return -1;
  return atoi(user.c_str() + factor + 12);
}

class ZoomE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutDescription(L"Keyboard", kZoomKeyboardModel,
                                 ornuitest::Replaced(ReadFileBytes(TestDir() + L"ornui\\kbdzoom.xml"),
                                                     "<Param Type=\"Zoom\"/>", "<Param Type=\"Hotkey|Zoom\"/>")) &&
          stage_->PutDescription(L"Keyboard", kOtherTierModel, kOtherTierDescription) &&
          stage_->AddHandlerSets("<HandlerSet Name=\"Zoom*\" HelpString=\"Zoom\"><Handler Class=\"zoom\"><Param "
                                 "ZoomFactor=\"30\"/></Handler></HandlerSet>"
                                 "<HandlerSet Name=\"Zoom\" HelpString=\"Zoom\"><Handler Class=\"zoom\"/></HandlerSet>") &&
          stage_->AddHandlerSetGroups("<HandlerSetGroup Name=\"ZoomGroup\" HandlerSetNames=\"Zoom*,Zoom,Blank\"/>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") &&
          stage_->World().Load("kbdzoom20.sim") && stage_->World().Ask("plug kbdzoom20").ok;
    run_ = new velmaris::Run(*stage_);
    debug_ = new ornuitest::DebugDevices();
    ok_ = ok_ && ornuitest::StartLogged(*run_, kZoomButton);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete debug_;
    delete stage_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { ornuitest::CloseLeftWindow(run_->Pid()); }

  // The window on the zoom page, once the page shows its panel.
  static SettingsWindow ShowZoomPage(HWND* page) {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    *page = nullptr;
    if (auto opened = ornuitest::OpenPage(window, kKeyboardTab, kZoomPage); !opened) {
      std::cout << "zoom page: " << opened.message() << std::endl;
      return window;
    }
    const bool shown = WaitFor([&] {
      HWND shown = window.ShownPage();
      return shown && GetDlgItem(shown, kTitle) && SettingsWindow::VisibleDescendant(shown, kSpeed) &&
             (*page = shown) != nullptr;
    });
    if (!shown) {
      HWND at = window.ShownPage();
      std::cout << "zoom page shown " << at << " title " << (at ? GetDlgItem(at, kTitle) : nullptr) << " caption "
                << (at ? Narrow(WindowText(GetDlgItem(at, kCaption))) : "") << std::endl;
      window.Capture(L"zoom_page_missing");
    }
    return window;
  }
  // The zoom panel's speed slider shown on the page, once it is at that
  // position: each set's panel is made afresh when it is shown.
  static HWND WaitSpeed(HWND page, int position) {
    HWND slider = nullptr;
    const bool there = WaitFor([&] {
      slider = SettingsWindow::VisibleDescendant(page, kSpeed);
      return slider && SendMessageW(slider, TBM_GETPOS, 0, 0) == position;
    });
    return there ? slider : nullptr;
  }
  static int SpeedShown(HWND page) {
    HWND slider = SettingsWindow::VisibleDescendant(page, kSpeed);
    return slider ? static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)) : -1;
  }
  // The speed slider moved to its end by its End key, as a user does.
  static ::testing::AssertionResult SpeedToEnd(const SettingsWindow& window, HWND page) {
    HWND slider = SettingsWindow::VisibleDescendant(page, kSpeed);
    if (!slider || !ornuitest::FocusSlider(window, slider)) return ::testing::AssertionFailure() << "no slider focus";
    PressKey(VK_END);
    if (!WaitFor([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == 100; }))
      return ::testing::AssertionFailure() << "the slider is at " << SendMessageW(slider, TBM_GETPOS, 0, 0);
    return ::testing::AssertionSuccess();
  }
  static HWND WaitTopLevel(const std::wstring& title) {
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND w : TopLevelWindows(run_->Pid(), true))
        if (WindowText(w) == title && IsWindowVisible(w)) found = w;
      return found != nullptr;
    });
    return found;
  }
  static LRESULT Rows(HWND list) { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); }
  // A program chosen in Manage Programs as a user does: Add, its path typed
  // into the open-file dialog's file-name box, then Enter.
  static ::testing::AssertionResult AddProgram(HWND dialog, const std::wstring& path) {
    return ornuitest::AddThroughOpenFile(run_->Pid(), dialog, kAdd, path);
  }
  static HWND OpenManagePrograms(HWND page) {
    if (!ClickControl(GetDlgItem(page, kManage))) return nullptr;
    HWND dialog = WaitTopLevel(L"Manage Programs");
    if (dialog) WaitFor([&] { return GetForegroundWindow() == dialog; });
    return dialog;
  }
  static std::string User() { return ReadFileBytes(stage_->UserFile()); }

  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::DebugDevices* debug_;
  static bool ok_;
  static std::wstring program_;
};

Stage* ZoomE2e::stage_ = nullptr;
velmaris::Run* ZoomE2e::run_ = nullptr;
ornuitest::DebugDevices* ZoomE2e::debug_ = nullptr;
bool ZoomE2e::ok_ = false;
std::wstring ZoomE2e::program_;

// Tier 2 shows the program controls over the default set's panel. Manage
// Programs adds a program (the same path again, in other case, selects its
// row); OK makes the combo follow. Choosing the program gives it a set of
// its own named as the default set; its slider changes that set alone; the
// all-programs entry shows the default again and the override stays, in
// "user.xml" after OK with the program under "Apps".
TEST_F(ZoomE2e, AProgramsOwnSetTakesThePanelsChangeAndTheDefaultKeepsItsOwn) {
  program_ = GuiApp::Copy(L"zephguiapp.exe");
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  for (int id : {kProgramLabel, kProgramCombo, kManage}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
  HWND combo = GetDlgItem(page, kProgramCombo);
  EXPECT_EQ(ornuitest::ComboEntries(combo), std::vector<std::wstring>{L"All programs"});
  EXPECT_EQ(SpeedShown(page), 30);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, kCaption)));
  EXPECT_EQ(WindowText(GetDlgItem(page, kCaption)), L"Zoom");

  HWND dialog = OpenManagePrograms(page);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, kProgramList);
  EXPECT_EQ(Rows(list), 0);
  ASSERT_TRUE(AddProgram(dialog, program_));
  ASSERT_TRUE(WaitFor([&] { return Rows(list) == 1; }));
  std::wstring upper = program_;
  for (wchar_t& c : upper) c = towupper(c);
  ASSERT_TRUE(AddProgram(dialog, upper));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 0; }));
  EXPECT_EQ(Rows(list), 1);
  const std::vector<std::wstring> rows = ornuitest::ListRows(run_->Pid(), list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find(L"(zephguiapp.exe)"), std::wstring::npos) << Narrow(rows[0]);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(combo, CB_GETCOUNT, 0, 0) == 2; }));
  const std::vector<std::wstring> entries = ornuitest::ComboEntries(combo);
  EXPECT_EQ(entries.at(0), L"All other programs");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SpeedShown(page), 30);

  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  ASSERT_TRUE(WaitSpeed(page, 30)) << "a new set named as the default set";
  ASSERT_TRUE(SpeedToEnd(window, page));
  ASSERT_TRUE(window.ChooseComboItem(combo, 0));
  EXPECT_TRUE(WaitSpeed(page, 30)) << SpeedShown(page);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  EXPECT_TRUE(WaitSpeed(page, 100)) << SpeedShown(page);
  window.Capture(L"zoom_page");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return SavedFactor(User(), "zephguiapp.exe") == 100; })) << User();
  const std::string user = User();
  EXPECT_NE(user.find("<AppOverride App=\"zephguiapp.exe\" HandlerSet=\"Zoom*\""), std::string::npos) << user;
  EXPECT_EQ(SavedFactor(user, ""), 30) << user;
  EXPECT_NE(user.find("zephguiapp.exe</App>"), std::string::npos) << user;
}

// Cancel puts back what OK kept: the override's change is undone, the
// override itself stays.
TEST_F(ZoomE2e, CancelKeepsTheOverrideAsOkLeftIt) {
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  HWND combo = GetDlgItem(page, kProgramCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  ASSERT_TRUE(WaitSpeed(page, 100)) << SpeedShown(page);
  HWND slider = SettingsWindow::VisibleDescendant(page, kSpeed);
  ASSERT_TRUE(ornuitest::FocusSlider(window, slider));
  PressKey(VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == 1; }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  combo = GetDlgItem(page, kProgramCombo);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  EXPECT_TRUE(WaitSpeed(page, 100)) << SpeedShown(page);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return SavedFactor(User(), "zephguiapp.exe") == 100; })) << User();
}

// A program of the same file name in another folder is the listed program,
// as the event manager keys programs: Manage Programs selects its row
// rather than listing it twice, and OK keeps the program and its override.
TEST_F(ZoomE2e, ASameNamedProgramElsewhereIsTheListedOne) {
  TempDir folder;
  const std::wstring elsewhere = folder.Path() + L"zephguiapp.exe";
  ASSERT_TRUE(CopyFileW(program_.c_str(), elsewhere.c_str(), FALSE));
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  HWND combo = GetDlgItem(page, kProgramCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  HWND dialog = OpenManagePrograms(page);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, kProgramList);
  ASSERT_EQ(Rows(list), 1);
  ASSERT_TRUE(AddProgram(dialog, elsewhere));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 0; }));
  EXPECT_EQ(Rows(list), 1);
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  EXPECT_TRUE(WaitSpeed(page, 100)) << SpeedShown(page);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return SavedFactor(User(), "zephguiapp.exe") == 100; })) << User();
  EXPECT_EQ(Occurrences(User(), "zephguiapp.exe</App>"), 1u) << User();
}

// Restore Defaults reloads the default set under its name without the "*"
// and resets the overrides: the program's set of 100 goes, and choosing the
// program makes a new one named as the description's default set.
TEST_F(ZoomE2e, RestoreDefaultsReloadsTheDefaultSetAndResetsTheOverrides) {
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  HWND combo = GetDlgItem(page, kProgramCombo);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  ASSERT_TRUE(WaitSpeed(page, 100)) << SpeedShown(page);
  ASSERT_TRUE(ClickControl(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0; }));
  EXPECT_TRUE(WaitSpeed(page, 50)) << SpeedShown(page);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2) << "the program stays listed";
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  EXPECT_TRUE(WaitSpeed(page, 30)) << SpeedShown(page);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = User();
    return user.find("<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Zoom\">") != std::string::npos &&
           SavedFactor(user, "") == 50 && SavedFactor(user, "zephguiapp.exe") == 30;
  })) << User();
}

// A keyboard whose tier is not 2 gets no program controls and always the
// default set, though a program has a set of its own.
TEST_F(ZoomE2e, AnotherTierShowsTheDefaultSetWithoutProgramControls) {
  const QD_DUID other = debug_->Plug(QD_DEVICETYPE_KEYBOARD, kOtherTierModel, QD_EVENT_KEYBOARD_KEY, kOtherHotKey);
  ASSERT_NE(other, QD_INVALID_DUID_VALUE);
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  ASSERT_TRUE(ornuitest::ChooseDevice(window, L"Debug Zoom Keyboard"));
  for (int id : {kProgramLabel, kProgramCombo, kManage})
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(GetDlgItem(page, id)); })) << id;
  EXPECT_TRUE(WaitSpeed(page, 30)) << SpeedShown(page);
  ASSERT_TRUE(ornuitest::ChooseDevice(window, L"Simulated Zoom Keyboard"));
  for (int id : {kProgramLabel, kProgramCombo, kManage})
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; })) << id;
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_EQ(debug_->Module().Remove(other), QD_SUCCESS);
}

// Removing the last program in Manage Programs leaves an empty list; OK
// gives an empty result: the combo has the all-programs entry alone, and
// the event manager no program ("user.xml" after OK).
TEST_F(ZoomE2e, RemovingTheLastProgramLeavesTheAllProgramsEntryAlone) {
  HWND page = nullptr;
  SettingsWindow window = ShowZoomPage(&page);
  ASSERT_TRUE(page);
  HWND combo = GetDlgItem(page, kProgramCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  HWND dialog = OpenManagePrograms(page);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, kProgramList);
  ASSERT_EQ(Rows(list), 1);
  ASSERT_TRUE(SettingsWindow::ClickListRow(list, 0));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, kRemove)));
  ASSERT_TRUE(WaitFor([&] { return Rows(list) == 0; }));
  ASSERT_TRUE(ClickControl(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return ornuitest::ComboEntries(combo) == std::vector<std::wstring>{L"All programs"}; }));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(WaitSpeed(page, 50)) << "the default set, shown when its program went";
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return User().find("<AppOverride") == std::string::npos; })) << User();
  EXPECT_EQ(User().find("zephguiapp.exe"), std::string::npos) << User();
}

// The zoom page's Restore Defaults makes the zoom button's set anew and
// frees the one the hot-key page's row holds: the row takes the new set
// when the page shows again, and choosing the row shows its task.
TEST_F(ZoomE2e, TheHotKeyPageTakesTheSetTheZoomPageMadeAnew) {
  SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
  ASSERT_TRUE(ornuitest::OpenPage(window, kKeyboardTab, kHotKeyPage));
  HWND keys = ornuitest::PageItem(window, kKeyList);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(WaitFor([&] { return Rows(keys) == 2; }));
  ASSERT_TRUE(ornuitest::OpenPage(window, kKeyboardTab, kZoomPage));
  HWND page = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (page = window.ShownPage()) && GetDlgItem(page, kRestore); }));
  ASSERT_TRUE(ClickControl(GetDlgItem(page, kRestore)));
  ASSERT_TRUE(WaitSpeed(page, 50)) << SpeedShown(page);
  ASSERT_TRUE(ornuitest::OpenPage(window, kKeyboardTab, kHotKeyPage));
  keys = ornuitest::PageItem(window, kKeyList);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(SettingsWindow::ClickListRow(keys, 1));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(keys, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return SettingsWindow::VisibleDescendant(window.ShownPage(), kSpeed) != nullptr; }))
      << "the zoom task's panel";
  EXPECT_EQ(ornuitest::ListText(keys, 1, 1), L"Zoom");
  ASSERT_TRUE(run_->Running()) << "the program ended";
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
