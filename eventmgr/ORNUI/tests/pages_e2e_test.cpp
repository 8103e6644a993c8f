// The device pages end to end: Velmaris.exe from a copy of the product
// folder with the real settings library over the real driver, each page
// reached by its tab and driven with real input, the effect read at the
// simulated device (ZEPHSIM's writes), in "user.xml" after OK, and put back
// after Cancel. One stage and one program start per group of cases.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "Marker.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;
using ornuitest::CloseLeftWindow;
using ornuitest::OpenPage;
using ornuitest::PageItem;
using ornuitest::Shown;
using ornuitest::UserParam;
using ornuitest::DeviceDescription;
using ornuitest::RecordBytes;

// A description with an empty "Param" element: the user's parameters of a
// device are read only beside the description's own.
std::string WithParams(std::string xml) {
  const size_t device = xml.find("<Device ");
  if (device != std::string::npos) xml.insert(xml.find('>', device) + 1, "<Param/>");
  return xml;
}

// ---------------------------------------------------------------------------
// The battery page over xppbatt.sim's keyboard: a battery with mileage and
// a programmable power level, its warning level stored as 12.
constexpr ULONG kBatteryKeyboard = 0x02000B40;
constexpr unsigned long kBatteryHotKey = 15728710;
constexpr int kKeyboardTab = 2, kKeyboardBattery = 11;
constexpr int kLevelText = 6190, kRemaining = 8108, kUnit = 8107, kSlider = 8049, kIcon = 6106;
constexpr int kBatteryTitle = 6137, kBatteriesHelp = 7024, kLowHeading = 8054, kLowHelp = 7025;

class BatteryPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    // The help viewer, a marker copy, records its command lines and how it
    // was shown.
    starts_ = new ornuitest::MarkerStarts();
    viewer_ = new MarkerRun();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutAs(MarkerRun::Program(), L"TarvHelp.exe") &&
          stage_->PutDescription(L"Keyboard", kBatteryKeyboard, WithParams(ReadFileBytes(TestDir() + L"ornui\\xppbatt.xml"))) &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"" +
                              std::to_string(kBatteryKeyboard) +
                              "\"><Param LowBatPercentLevel=\"12\"/></Device></Devices></Source>\n") &&
          stage_->World().Load("xppbatt.sim") && stage_->World().Ask("plug xppbatt").ok;
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && ornuitest::StartLogged(*run_, kBatteryHotKey);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
    delete viewer_;
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  // A case that failed with the window open leaves none to the next.
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(*stage_, run_->Pid()); }
  // The mileage register and its notification: level, count, unit (2
  // hours, 3 days) and charge bits as the keyboard reports them.
  static void Mileage(const std::string& hex) {
    ASSERT_TRUE(stage_->World().Ask("set xppbatt 0x0D " + hex).ok);
    ASSERT_TRUE(stage_->World().Ask("notification xppbatt 0x0D " + hex).ok);
  }
  // The keyboard's writes of its battery register since the last clear.
  static std::vector<std::string> LevelWrites() {
    std::vector<std::string> writes;
    for (const std::string& line : stage_->World().Ask("writes xppbatt").lines) {
      const size_t at = line.find("hex=");
      if (at != std::string::npos && line.compare(at + 4, 6, "100080") == 0 && line.compare(at + 10, 2, "07") == 0)
        writes.push_back(line.substr(at + 4, 14));
    }
    return writes;
  }
  static LRESULT SliderPos(const SettingsWindow& window) {
    return SendMessageW(PageItem(window, kSlider), TBM_GETPOS, 0, 0);
  }
  static bool FocusSlider(const SettingsWindow& window) { return ornuitest::FocusSlider(window, PageItem(window, kSlider)); }

  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::MarkerStarts* starts_;
  static MarkerRun* viewer_;
  static bool ok_;
};

Stage* BatteryPage::stage_ = nullptr;
velmaris::Run* BatteryPage::run_ = nullptr;
ornuitest::MarkerStarts* BatteryPage::starts_ = nullptr;
MarkerRun* BatteryPage::viewer_ = nullptr;
bool BatteryPage::ok_ = false;

// The page's two help buttons as the user meets them: each on its
// caption's top, a small gap right of the caption's text, in its normal
// picture, and the hover picture under the pointer; a click starts the help
// viewer of the program's folder, maximised, over the page's topic; the
// window's end tells the viewers to close.
TEST_F(BatteryPage, TheHelpButtonsOpenTheirTopics) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
  ASSERT_TRUE(window.WaitPageTitle(L"Keyboard batteries")) << Narrow(window.PageTitle());
  const COLORREF normal = RGB(0x40, 0x80, 0xC0), hover = RGB(0x60, 0xA0, 0xE0);
  const struct {
    int label, help;
    const char* topic;
  } cases[] = {{kBatteryTitle, kBatteriesHelp, "keyboard_batteries_setting_page_a"},
               {kLowHeading, kLowHelp, "keyboard_batteries_setting_page_b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    const HWND help = PageItem(window, c.help), label = PageItem(window, c.label);
    ASSERT_TRUE(help && label && IsWindowVisible(help));
    RECT h, l;
    GetWindowRect(help, &h);
    GetWindowRect(label, &l);
    EXPECT_EQ(h.top, l.top);
    EXPECT_GT(h.left - l.right, 0) << "two blanks";
    EXPECT_LT(h.left - l.right, 16) << "two blanks";
    EXPECT_EQ(h.right - h.left, 16);
    auto centre = [&] { return SettingsWindow::CaptureWindow(help, L"battery_help").At(8, 8); };
    ASSERT_TRUE(window.Activate());
    PlaceCursor(ScreenCentre(window.ShownPage()));
    SettleInput(window.ShownPage());
    EXPECT_TRUE(WaitFor([&] { return centre() == normal; })) << std::hex << centre();
    const size_t before = starts_->Text().size();
    ASSERT_TRUE(SettingsWindow::ClickWindow(help));
    EXPECT_TRUE(WaitFor([&] { return centre() == hover; })) << std::hex << centre();
    const std::string expected = "TarvHelp.exe\" \"" + Narrow(stage_->ProgramDir()) + "Help\\" + c.topic +
                                 ".htm\" \"Tarvello Help\"";
    EXPECT_TRUE(WaitFor([&] { return starts_->Text().find(expected, before) != std::string::npos; }))
        << starts_->Text().substr(before) << " (expected " << expected << ")";
    if (&c == cases) {
      ASSERT_TRUE(viewer_->Wait());
      EXPECT_EQ(viewer_->Get("show"), std::to_string(SW_SHOWMAXIMIZED)) << "maximised";
    }
  }
  window.Capture(L"battery_page_help");
  // The window's end tells the open help viewers to close.
  ornuitest::BroadcastEar viewers(L"_Tarv_Help_Browser_Close_");
  ASSERT_TRUE(viewers.Ok());
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return viewers.Heard() == 1; })) << viewers.Heard();
}

// The level text is the keyboard's prefix and the manager's status, with
// the 32-pixel icon; a level the keyboard reports refreshes the page and
// the bar; the remaining life in percent, and the unit kept after OK.
TEST_F(BatteryPage, LevelAndUnitFollowTheKeyboard) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
  EXPECT_TRUE(window.WaitPageTitle(L"Keyboard batteries")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == L"Keyboard battery: Fair"; }))
      << Narrow(WindowText(PageItem(window, kLevelText)));
  EXPECT_NE(SendMessageW(PageItem(window, kIcon), STM_GETICON, 0, 0), 0);
  EXPECT_TRUE(Shown(window, kRemaining) && Shown(window, kUnit));
  const LRESULT barIcon = SendMessageW(window.BarControl(kIcon), STM_GETICON, 0, 0);

  Mileage("64 0a 20");
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == L"Keyboard battery: Full"; }))
      << Narrow(WindowText(PageItem(window, kLevelText)));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(window.BarControl(kIcon), STM_GETICON, 0, 0) != barIcon; }))
      << "the bar's icon again";

  ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kUnit), 1));
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kRemaining)) == L"100"; }))
      << Narrow(WindowText(PageItem(window, kRemaining)));
  window.Capture(L"battery_keyboard");
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "UserBatteryMode") == "1"; })) << ReadFileBytes(stage_->UserFile());
}

// The slider from the stored 12: Right stores 15, a drag to 18 stores 15,
// Home 5, End 30; OK writes the level to the keyboard and keeps it.
TEST_F(BatteryPage, TheSliderStoresMultiplesOfFiveAndOkSendsTheLevel) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kSlider); }));
  EXPECT_EQ(SliderPos(window), 12) << ReadFileBytes(stage_->UserFile());
  ASSERT_TRUE(FocusSlider(window));
  PressKey(VK_RIGHT);
  EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 15; })) << SliderPos(window);
  ASSERT_TRUE(window.DragSlider(PageItem(window, kSlider), 18));
  EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 15; })) << SliderPos(window);
  PressKey(VK_HOME);
  EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 5; })) << SliderPos(window);
  PressKey(VK_END);
  EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 30; })) << SliderPos(window);
  ASSERT_TRUE(stage_->World().Ask("writes xppbatt clear").ok);
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return LevelWrites() == std::vector<std::string>{"10008007000006"}; }))
      << ::testing::PrintToString(stage_->World().Ask("writes xppbatt").lines);
  EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "LowBatPercentLevel") == "30"; }))
      << ReadFileBytes(stage_->UserFile());
}

// Cancel puts the last commit's level back and the next OK of another edit
// writes nothing for it; Apply writes its level, which a Cancel after it
// keeps.
TEST_F(BatteryPage, CancelPutsTheCommittedLevelBackAndApplyKeepsItsOwn) {
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
    ASSERT_TRUE(WaitFor([&] { return SliderPos(window) == 30; })) << SliderPos(window);
    ASSERT_TRUE(FocusSlider(window));
    PressKey(VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return SliderPos(window) == 5; })) << SliderPos(window);
    ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
    ASSERT_TRUE(window.WaitGone());
  }
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
    EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 30; })) << SliderPos(window);
    ASSERT_TRUE(stage_->World().Ask("writes xppbatt clear").ok);
    ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kUnit), 0));
    ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
    ASSERT_TRUE(window.WaitGone());
    EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "UserBatteryMode") == "0"; }))
        << ReadFileBytes(stage_->UserFile());
    EXPECT_EQ(UserParam(*stage_, "LowBatPercentLevel"), "30");
    EXPECT_EQ(LevelWrites(), std::vector<std::string>{});
  }
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
    ASSERT_TRUE(WaitFor([&] { return SliderPos(window) == 30; })) << SliderPos(window);
    ASSERT_TRUE(FocusSlider(window));
    PressKey(VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return SliderPos(window) == 5; })) << SliderPos(window);
    ASSERT_TRUE(window.ClickControl(ornuitest::kApply));
    EXPECT_TRUE(WaitFor([&] { return LevelWrites() == std::vector<std::string>{"10008007000001"}; }))
        << ::testing::PrintToString(stage_->World().Ask("writes xppbatt").lines);
    ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
    ASSERT_TRUE(window.WaitGone());
  }
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery));
  EXPECT_TRUE(WaitFor([&] { return SliderPos(window) == 5; })) << SliderPos(window);
  EXPECT_EQ(UserParam(*stage_, "LowBatPercentLevel"), "5");
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
}

// ---------------------------------------------------------------------------
// The display keyboard of xpplcd.sim: its notifications page (18) and
// display preferences (20), the display device below it named "Tablix"
// (its manager sends the alert's sound), a stored buddy list and a stored
// duration of 45 s.
constexpr ULONG kLcdKeyboard = 0x02000B15, kLcdDisplay = 0x04000B14;
constexpr int kNotifications = 18, kPreferences = 20;
constexpr int kEmail = 61140, kIM = 6202, kUseBuddies = 6095, kBuddies = 15009, kRemove = 15013, kModify = 15016,
              kNotifyRestore = 8066, kDuration = 6140, kMessenger = 6141, kMailName = 6112, kAppsHeading = 6109;
constexpr int kBeep = 6100, kTouch = 6095, kPlaySound = 6096, kTestSound = 6173, kBlinkLed = 6094,
              kClipboard = 6089, kCelsius = 6217, kFahrenheit = 6103, kGreetings = 6098,
              kName = 6097, kNever = 6215, kAlways = 6102, kPrefsRestore = 6128, kChange = 6174;

std::string LcdKeyboardDescription() {
  return "<Devices><Device Model=\"" + std::to_string(kLcdKeyboard) +
         "\" Class=\"2\" DisplayName=\"Sim Display Keyboard\" NumberOfButtons=\"1\"><Param ShowNotificationUI=\"1\" "
         "ShowAlertUI=\"1\"/><Buttons><Button Number=\"15728710\" Name=\"Hot key\"><Param Type=\"Hotkey\"/>"
         "<Trigger Class=\"ButtonPress\"><Param Button=\"15728710\" EventType=\"33554432\"/>"
         "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\"/></Trigger></Button></Buttons></Device></Devices>";
}

std::string LcdDisplayDescription() {
  return "<Devices><Device Model=\"" + std::to_string(kLcdDisplay) +
         "\" Class=\"4\" DisplayName=\"Tablix\"><Param/></Device></Devices>";
}

class DisplayPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    mail_ = new RegValueGuard(HKEY_CURRENT_USER, L"Software\\Clients\\Mail", L"");
    // The programs the pages start, marker copies, record their command lines.
    starts_ = new ornuitest::MarkerStarts();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() && mail_->SetString(L"Sim Mail") &&
          WriteFileBytes(stage_->ProgramDir() + L"strings.xml",
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Strings><String Id=\"LCD_COUNTRY_ID\">1</String>"
                         "</Strings>\n") &&
          stage_->PutDescription(L"Keyboard", kLcdKeyboard, LcdKeyboardDescription()) &&
          stage_->PutDescription(L"Display", kLcdDisplay, LcdDisplayDescription()) &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"" +
                              std::to_string(kLcdDisplay) +
                              "\"><Param BuddyList=\"bob|ann|carl|\" UseBuddyList=\"1\" NotificationDuration=\"45000\"/>"
                              "</Device></Devices></Source>\n") &&
          stage_->World().Load("xpplcd.sim") && stage_->World().Ask("plug xpplcd").ok;
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && ornuitest::StartLogged(*run_, kBatteryHotKey);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
    delete mail_;
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(*stage_, run_->Pid()); }
  static bool Checked(const SettingsWindow& window, int id) {
    return SendMessageW(PageItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static bool Click(const SettingsWindow& window, int id) {
    return window.Activate() && SettingsWindow::ClickWindow(PageItem(window, id));
  }
  static std::vector<std::wstring> Buddies(const SettingsWindow& window) {
    std::vector<std::wstring> names;
    HWND list = PageItem(window, kBuddies);
    for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
      wchar_t text[64] = {};
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      names.push_back(text);
    }
    return names;
  }
  static LRESULT BuddySelection(const SettingsWindow& window) {
    return SendMessageW(PageItem(window, kBuddies), LB_GETCURSEL, 0, 0);
  }
  // The display's writes (not reads) of one register since the last clear,
  // in hex.
  static std::vector<std::string> Writes(const std::string& reg) {
    std::vector<std::string> writes;
    for (const std::string& line : stage_->World().Ask("writes xpplcd").lines)
      if (const size_t at = line.find("hex=100280"); at != std::string::npos && line.compare(at + 10, 2, reg) == 0)
        writes.push_back(line.substr(at + 4));
    return writes;
  }

  static Stage* stage_;
  static RegValueGuard* mail_;
  static ornuitest::MarkerStarts* starts_;
  static velmaris::Run* run_;
  static bool ok_;
};

ornuitest::MarkerStarts* DisplayPages::starts_ = nullptr;
Stage* DisplayPages::stage_ = nullptr;
RegValueGuard* DisplayPages::mail_ = nullptr;
velmaris::Run* DisplayPages::run_ = nullptr;
bool DisplayPages::ok_ = false;

// The keyboard's notifications page: no duration or default applications
// on this tab; the stored buddies sorted; both boxes and Remove reach the
// display at once, OK keeps them, Cancel puts them back; Restore Defaults.
TEST_F(DisplayPages, NotificationsOnTheKeyboardTab) {
  {
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kNotifications));
    EXPECT_TRUE(window.WaitPageTitle(L"Keyboard Notification Settings")) << Narrow(window.PageTitle());
    EXPECT_FALSE(Shown(window, kDuration));
    EXPECT_FALSE(Shown(window, kMessenger) || Shown(window, kAppsHeading) || Shown(window, kMailName));
    EXPECT_EQ(WindowText(PageItem(window, kMailName)), L"Sim Mail");
    EXPECT_TRUE(Checked(window, kEmail) && Checked(window, kIM) && Checked(window, kUseBuddies));
    EXPECT_EQ(Buddies(window), (std::vector<std::wstring>{L"ann", L"bob", L"carl"}));
    EXPECT_FALSE(IsWindowEnabled(PageItem(window, kRemove))) << "no name chosen";
    window.Capture(L"notifications_keyboard");

    // The first of three removed: the new first is chosen.
    ASSERT_TRUE(window.Activate());
    ASSERT_TRUE(SettingsWindow::ClickListItem(PageItem(window, kBuddies), 0));
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(PageItem(window, kRemove)) != FALSE; }));
    ASSERT_TRUE(Click(window, kRemove));
    EXPECT_TRUE(WaitFor([&] { return Buddies(window) == std::vector<std::wstring>{L"bob", L"carl"}; }));
    EXPECT_EQ(BuddySelection(window), 0);
    // The last of two: the one before it.
    ASSERT_TRUE(SettingsWindow::ClickListItem(PageItem(window, kBuddies), 1));
    ASSERT_TRUE(Click(window, kRemove));
    EXPECT_TRUE(WaitFor([&] { return Buddies(window) == std::vector<std::wstring>{L"bob"}; }));
    EXPECT_EQ(BuddySelection(window), 0);
    ASSERT_TRUE(Click(window, kEmail));
    EXPECT_TRUE(WaitFor([&] { return !Checked(window, kEmail); }));
    ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
    ASSERT_TRUE(window.WaitGone());
    EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "BuddyList") == "bob|"; })) << ReadFileBytes(stage_->UserFile());
    EXPECT_EQ(UserParam(*stage_, "EnableEmailNotification"), "0");
    EXPECT_EQ(UserParam(*stage_, "NotificationDuration"), "20000") << "45 s is none of the durations";
  }
  {
    // Cancel puts the IM box back; Restore Defaults, then OK.
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kNotifications));
    ASSERT_TRUE(WaitFor([&] { return Checked(window, kIM); }));
    ASSERT_TRUE(Click(window, kIM));
    ASSERT_TRUE(WaitFor([&] { return !Checked(window, kIM); }));
    ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
    ASSERT_TRUE(window.WaitGone());
  }
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kNotifications));
  EXPECT_TRUE(WaitFor([&] { return Checked(window, kIM) && !Checked(window, kEmail); }));
  ASSERT_TRUE(Click(window, kNotifyRestore));
  EXPECT_TRUE(WaitFor([&] { return Checked(window, kEmail) && Checked(window, kIM) && !Checked(window, kUseBuddies); }));
  EXPECT_FALSE(IsWindowEnabled(PageItem(window, kBuddies))) << "the buddy controls go with the filter";
  EXPECT_EQ(Buddies(window), std::vector<std::wstring>{L"bob"}) << "the list stays";
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "EnableEmailNotification") == "1"; }))
      << ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(UserParam(*stage_, "UseBuddyList"), "0");
  EXPECT_EQ(UserParam(*stage_, "NotificationDuration"), "60000");
}

// "Manage Buddy" from Add and Modify, typed into as a user does: OK is
// enabled only while the name holds more than blanks (from the first
// look, also for the name Modify puts in); the name comes back trimmed of
// its end blanks; Cancel changes nothing.
TEST_F(DisplayPages, TheBuddyDialogTakesANameWithMoreThanBlanks) {
  constexpr int kAdd = 15012, kBuddyName = 8047;
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kNotifications));
  ASSERT_TRUE(window.WaitPageTitle(L"Keyboard Notification Settings"));
  if (!Checked(window, kUseBuddies)) {
    ASSERT_TRUE(Click(window, kUseBuddies));
  }
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(PageItem(window, kAdd)) != FALSE; }));
  const std::vector<std::wstring> before = Buddies(window);
  // The dialog's edit box once the dialog is in front with it focused (a
  // click on it), and whether its OK is enabled.
  auto open = [&](int button) -> HWND {
    if (!Click(window, button)) return nullptr;
    HWND dialog = ornuitest::WaitTopLevel(run_->Pid(), L"Manage Buddy");
    if (!dialog || !WaitFor([&] { return GetForegroundWindow() == dialog; })) return nullptr;
    return zephtest::ClickDlgItem(dialog, kBuddyName) ? dialog : nullptr;
  };
  auto okEnabled = [](HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; };
  // A dialog a failed step left open goes, so that the window can be closed.
  HWND dialog = nullptr;
  struct Closer {
    HWND& dialog;
    ~Closer() {
      if (dialog && IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  } closer{dialog};

  dialog = open(kAdd);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kBuddyName)), L"");
  EXPECT_FALSE(okEnabled(dialog)) << "an empty name";
  TypeText(L"   ");
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kBuddyName)) == L"   "; }));
  EXPECT_FALSE(okEnabled(dialog)) << "blanks only";
  TypeText(L"pal  ");
  EXPECT_TRUE(WaitFor([&] { return okEnabled(dialog); }));
  ASSERT_TRUE(zephtest::ClickDlgItem(dialog, IDOK));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  std::vector<std::wstring> added = before;
  added.push_back(L"pal");
  EXPECT_TRUE(WaitFor([&] {
    std::vector<std::wstring> names = Buddies(window);
    std::sort(names.begin(), names.end());
    std::sort(added.begin(), added.end());
    return names == added;
  })) << ::testing::PrintToString(Buddies(window));

  // Modify the new name: OK enabled from the start; blanked, it is
  // disabled; Cancel keeps the list.
  const int row = static_cast<int>(SendMessageW(PageItem(window, kBuddies), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(L"pal")));
  ASSERT_GE(row, 0);
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(SettingsWindow::ClickListItem(PageItem(window, kBuddies), row));
  dialog = open(kModify);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, kBuddyName)), L"pal");
  EXPECT_TRUE(okEnabled(dialog)) << "the name Modify put in";
  PressKey(VK_END);
  for (int i = 0; i < 3; ++i) PressKey(VK_BACK);
  TypeText(L" ");
  ASSERT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(dialog, kBuddyName)) == L" "; }));
  EXPECT_FALSE(okEnabled(dialog));
  ASSERT_TRUE(zephtest::ClickDlgItem(dialog, IDCANCEL));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(SendMessageW(PageItem(window, kBuddies), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(L"pal")),
            row);
  EXPECT_EQ(Buddies(window).size(), before.size() + 1);

  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return ("|" + UserParam(*stage_, "BuddyList")).find("|pal|") != std::string::npos; }))
      << ReadFileBytes(stage_->UserFile());
}

// The keyboard's display preferences: no LED choice on this tab; the
// temperature format and "Test Sound" reach the display; the name is
// sent once on focus loss, at most 16 characters, and cleared at once by
// unchecking; Restore Defaults takes the installation's country; Apply
// keeps, Cancel after it keeps Apply's.
TEST_F(DisplayPages, PreferencesOnTheKeyboardTab) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kPreferences));
  EXPECT_TRUE(window.WaitPageTitle(L"LCD Keyboard Display Settings")) << Narrow(window.PageTitle());
  EXPECT_FALSE(Shown(window, kBlinkLed));
  // Nothing stored: the installation's country (its "LCD_COUNTRY_ID" is 1)
  // gives Fahrenheit.
  EXPECT_TRUE(Checked(window, kFahrenheit) && !Checked(window, kCelsius));
  window.Capture(L"preferences_keyboard");
  // Celsius, then Fahrenheit: the display's temperature unit (register
  // 0x30, its last byte).
  ASSERT_TRUE(stage_->World().Ask("writes xpplcd clear").ok);
  ASSERT_TRUE(Click(window, kCelsius));
  EXPECT_TRUE(WaitFor([&] { return !Writes("30").empty() && Writes("30").back().substr(12) == "00"; }))
      << ::testing::PrintToString(Writes("30"));
  ASSERT_TRUE(stage_->World().Ask("writes xpplcd clear").ok);
  ASSERT_TRUE(Click(window, kFahrenheit));
  EXPECT_TRUE(WaitFor([&] { return !Writes("30").empty() && Writes("30").back().substr(12) == "01"; }))
      << ::testing::PrintToString(Writes("30"));
  ASSERT_TRUE(Click(window, kCelsius));
  ASSERT_TRUE(WaitFor([&] { return Checked(window, kCelsius); }));
  // The alert's test sound: the buzzer register 0x50.
  ASSERT_TRUE(stage_->World().Ask("writes xpplcd clear").ok);
  ASSERT_TRUE(Click(window, kTestSound));
  EXPECT_TRUE(WaitFor([&] { return Writes("50") == std::vector<std::string>{"10028050020000"}; }))
      << ::testing::PrintToString(Writes("50"));
  // Restore Defaults: the country's Fahrenheit again.
  ASSERT_TRUE(Click(window, kPrefsRestore));
  EXPECT_TRUE(WaitFor([&] { return Checked(window, kFahrenheit) && !Checked(window, kCelsius); }));

  ASSERT_TRUE(Click(window, kGreetings));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(PageItem(window, kName)) != FALSE; }));
  ASSERT_TRUE(Click(window, kName));
  TypeText(L"Abcdefghijklmnopqrs");
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kName)) == L"Abcdefghijklmnop"; }))
      << Narrow(WindowText(PageItem(window, kName)));
  ASSERT_TRUE(Click(window, kClipboard));
  ASSERT_TRUE(window.ClickControl(ornuitest::kApply));
  EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "GreetingsName") == "Abcdefghijklmnop"; }))
      << ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(UserParam(*stage_, "UseCelcius"), "0");
  ASSERT_TRUE(Click(window, kGreetings));
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kName)).empty(); }));
  ASSERT_TRUE(window.ClickControl(ornuitest::kApply));
  EXPECT_TRUE(WaitFor([&] { return UserParam(*stage_, "GreetingsName").empty(); })) << ReadFileBytes(stage_->UserFile());
  ASSERT_TRUE(Click(window, kPlaySound));
  ASSERT_TRUE(WaitFor([&] { return !Checked(window, kPlaySound) && !IsWindowEnabled(PageItem(window, kTestSound)); }));
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());

  window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kPreferences));
  EXPECT_TRUE(WaitFor([&] { return Checked(window, kPlaySound) && Checked(window, kFahrenheit); }));
  EXPECT_FALSE(Checked(window, kGreetings));
  EXPECT_EQ(UserParam(*stage_, "AlertPlaySound"), "1");
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
}

// "Change" opens the regional settings: the system folder's "control" with
// "intl.cpl", a marker copy standing in for it there. Wine starts its own
// control.exe for an image of the system folder whatever the file holds,
// so the copy is made the native choice of the loader for this prefix.
TEST_F(DisplayPages, ChangeOpensTheRegionalSettings) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring control = std::wstring(system) + L"\\control.exe", kept = control + L".kept";
  ASSERT_TRUE(MoveFileExW(control.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING));
  struct Restore {
    std::wstring control, kept;
    ~Restore() { MoveFileExW(kept.c_str(), control.c_str(), MOVEFILE_REPLACE_EXISTING); }
  } restore{control, kept};
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), control.c_str(), FALSE));
  RegValueGuard native(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"control.exe");
  ASSERT_TRUE(native.SetString(L"native"));

  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kPreferences));
  ASSERT_TRUE(Click(window, kChange));
  // The folder's case is the shell's: compared without it.
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string expected = lower("\"" + Narrow(std::wstring(system)) + "\\control\" intl.cpl\n");
  EXPECT_TRUE(WaitFor([&] { return lower(starts_->Text()).find(expected) != std::string::npos; }))
      << starts_->Text() << " (expected " << expected << ")";
  EXPECT_TRUE(WaitFor([] { return ProcessesNamed(L"control.exe").empty(); }));
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// ---------------------------------------------------------------------------
// Devices of the debugging module, for the states ZEPHSIM cannot set: a
// keyboard and a mouse whose battery reports mileage without a programmable
// power level (their remaining time the driver's nominal mileage for the
// charge, as no battery log exists), each state set at the driver before the
// page is opened; a keyboard on the Bluetooth bus and a secure keyboard
// answering its secured state and channel; devices with a display below
// them: the media keypad (remote view, with a battery), a mouse on the
// Bluetooth bus with
// notifications and a keyboard whose display is a "PellamKeyboard". The Bluetooth service's stand-in
// is found through "Path"; marker copies stand in for the two wizards; the
// connection text is customised with a "%n" and a second "%s".
constexpr ULONG kMileageKeyboard = 0x02000D90, kMileageMouse = 0x01000D91, kBluetoothKeyboard = 0x02000D92,
                kSecureKeyboard = 0x02000D93, kMediaKeypad = 0x02000028, kKeypadDisplay = 0x04000D94,
                kDisplayMouse = 0x01000D95, kMouseDisplay = 0x04000D96, kPellamKeyboard = 0x02000D97,
                kPellamDisplay = 0x04000D98;
constexpr int kKeypadTab = 200, kKeypadBattery = 6, kKeypadNotifications = 19, kKeypadPreferences = 3,
              kMouseNotifications = 17;
constexpr int kMouseTab = 1, kMouseBattery = 15, kKeyboardConnect = 10, kMouseConnect = 14;
constexpr int kHintHeading = 8056, kHint = 8057, kMinLabel = 8051, kMaxLabel = 8052, kSliderHeading = 8050;
constexpr int kConnectTitle = 6111, kChannel = 6216, kPlainText = 6110, kPlainConnect = 6109, kSecureIcon = 6163,
              kSecureText = 6218, kSecureDescription = 6113, kSecureConnect = 6115;
// Enhanced reporting with mileage; no programmable power level.
constexpr char kMileageCaps[] = "\\BAT#0x81000001";
constexpr char kConnectText[] = "Connect your %s again %n, or the %s.";

class DebugPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    starts_ = new ornuitest::MarkerStarts();
    bluetooth_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth", L"Path");
    seen_ = new RegValueGuard(HKEY_CURRENT_USER, L"Software\\Tarvello\\Info", L"VM5Devices");
    program_ = new ornuitest::DebugProgram();
    ornuitest::DebugProgram& p = *program_;
    const std::wstring testbin = TestDir().substr(0, TestDir().size() - 1);
    ok_ = p.ok() && p.stage.PutRealSettingsLibrary() && bluetooth_->SetString(testbin) && seen_->Delete() &&
          p.stage.PutAs(MarkerRun::Program(), L"BtPairWiz.exe") &&
          p.stage.PutAs(MarkerRun::Program(), L"RfPairWiz.exe") &&
          ornuitest::SetStagedText(p.stage, L"IDS_DEVICE_CONNECT_DESC", kConnectText) &&
          p.stage.PutDescription(L"Keyboard", kMileageKeyboard,
                                 DeviceDescription(kMileageKeyboard, 2, "Mileage Keyboard", "")) &&
          p.stage.PutDescription(L"PointingDevice", kMileageMouse,
                                 DeviceDescription(kMileageMouse, 1, "Mileage Mouse", "")) &&
          p.stage.PutDescription(L"Keyboard", kBluetoothKeyboard,
                                 DeviceDescription(kBluetoothKeyboard, 2, "Bluetooth Keyboard",
                                                   "BluetoothEnabled=\"1\"")) &&
          p.stage.PutDescription(L"Keyboard", kSecureKeyboard,
                                 DeviceDescription(kSecureKeyboard, 2, "Secure Keyboard", "")) &&
          p.stage.PutDescription(L"Keyboard", kMediaKeypad,
                                 DeviceDescription(kMediaKeypad, 2, "Media Keypad",
                                                   "ViewUIType=\"Remote\" ShowAlertUI=\"1\" ShowNotificationUI=\"1\"")) &&
          p.stage.PutDescription(L"PointingDevice", kDisplayMouse,
                                 DeviceDescription(kDisplayMouse, 1, "Display Mouse",
                                                   "ShowNotificationUI=\"1\" BluetoothEnabled=\"1\"")) &&
          p.stage.PutDescription(L"Keyboard", kPellamKeyboard,
                                 DeviceDescription(kPellamKeyboard, 2, "Pellam Keyboard", "ShowAlertUI=\"1\"")) &&
          p.stage.PutDescription(L"Display", kKeypadDisplay, DeviceDescription(kKeypadDisplay, 4, "Keypad Display", "")) &&
          p.stage.PutDescription(L"Display", kMouseDisplay, DeviceDescription(kMouseDisplay, 4, "Mouse Display", "")) &&
          p.stage.PutDescription(L"Display", kPellamDisplay,
                                 DeviceDescription(kPellamDisplay, 4, "Panel Display", "PellamKeyboard=\"1\"")) &&
          p.stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"" +
                              std::to_string(kMileageKeyboard) +
                              "\"><Param UserBatteryMode=\"0\"/></Device></Devices></Source>\n") &&
          p.Start();
    keyboard_ = p.devices.Plug(QD_DEVICETYPE_KEYBOARD, kMileageKeyboard, QD_EVENT_KEYBOARD_STATUS, 0, kMileageCaps);
    mouse_ = p.devices.Plug(QD_DEVICETYPE_MOUSE, kMileageMouse, QD_EVENT_MOUSE_BUTTON, 0, kMileageCaps);
    const QD_DUID bluetooth = p.devices.Plug(QD_DEVICETYPE_KEYBOARD, kBluetoothKeyboard, QD_EVENT_KEYBOARD_STATUS, 0,
                                             "", QD_INVALID_DUID_VALUE, {}, {}, QD_BLUETOOTH);
    secure_ = p.devices.Plug(QD_DEVICETYPE_KEYBOARD, kSecureKeyboard, QD_EVENT_KEYBOARD_STATUS, 0, "\\SECL#1\\CH#1",
                             QD_INVALID_DUID_VALUE, {QD_GET_KBD_SECURED_STATE, QD_GET_CHANNEL_STATUS},
                             {{QD_GET_KBD_SECURED_STATE, RecordBytes({12, 0, 1})},
                              {QD_GET_CHANNEL_STATUS, RecordBytes({8, 1})}});
    // Each device with a display below it, plugged after it.
    auto withDisplay = [&](ULONG type, ULONG model, ULONG event, const char* caps, ULONG display, ULONG bus = QD_USB) {
      const QD_DUID parent = p.devices.Plug(type, model, event, 0, caps, QD_INVALID_DUID_VALUE, {}, {}, bus);
      return parent != QD_INVALID_DUID_VALUE &&
             p.devices.Plug(QD_DEVICETYPE_DISPLAY, display, QD_EVENT_DISPLAY_STATUS, 0, "", parent) !=
                 QD_INVALID_DUID_VALUE;
    };
    ok_ = ok_ && withDisplay(QD_DEVICETYPE_KEYBOARD, kMediaKeypad, QD_EVENT_KEYBOARD_STATUS, kMileageCaps, kKeypadDisplay) &&
          withDisplay(QD_DEVICETYPE_MOUSE, kDisplayMouse, QD_EVENT_MOUSE_BUTTON, "", kMouseDisplay, QD_BLUETOOTH) &&
          withDisplay(QD_DEVICETYPE_KEYBOARD, kPellamKeyboard, QD_EVENT_KEYBOARD_STATUS, "", kPellamDisplay);
    ok_ = ok_ && keyboard_ != QD_INVALID_DUID_VALUE && mouse_ != QD_INVALID_DUID_VALUE &&
          bluetooth != QD_INVALID_DUID_VALUE && secure_ != QD_INVALID_DUID_VALUE &&
          SetBattery(mouse_, 1, 100, 100, 0) &&
          ornuitest::DebugDevices::WaitTakenIn({kMileageKeyboard, kMileageMouse, kBluetoothKeyboard, kSecureKeyboard,
                                                kMediaKeypad, kKeypadDisplay, kDisplayMouse, kMouseDisplay,
                                                kPellamKeyboard, kPellamDisplay});
  }
  static void TearDownTestSuite() {
    delete program_;
    delete seen_;
    delete bluetooth_;
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(program_->run.Pid()); }

  static SettingsWindow Show() { return ornuitest::ShowThrough(program_->stage, program_->run.Pid()); }
  static bool SetBattery(QD_DUID duid, ULONG state, ULONG level, ULONG range, ULONG nominal) {
    return program_->devices.SetBattery(duid, state, level, range, nominal);
  }
  static bool Click(const SettingsWindow& window, int id) {
    return window.Activate() && SettingsWindow::ClickWindow(PageItem(window, id));
  }
  static bool Checked(const SettingsWindow& window, int id) {
    return SendMessageW(PageItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  // The marker copies the page started have ended.
  static bool WizardsGone() {
    return WaitFor([] { return ProcessesNamed(L"BtPairWiz.exe").empty() && ProcessesNamed(L"RfPairWiz.exe").empty(); });
  }

  static ornuitest::MarkerStarts* starts_;
  static RegValueGuard* bluetooth_;
  static RegValueGuard* seen_;
  static ornuitest::DebugProgram* program_;
  static QD_DUID keyboard_, mouse_, secure_;
  static bool ok_;
};

ornuitest::MarkerStarts* DebugPages::starts_ = nullptr;
RegValueGuard* DebugPages::bluetooth_ = nullptr;
RegValueGuard* DebugPages::seen_ = nullptr;
ornuitest::DebugProgram* DebugPages::program_ = nullptr;
QD_DUID DebugPages::keyboard_ = QD_INVALID_DUID_VALUE;
QD_DUID DebugPages::mouse_ = QD_INVALID_DUID_VALUE;
QD_DUID DebugPages::secure_ = QD_INVALID_DUID_VALUE;
bool DebugPages::ok_ = false;

// The keyboard's remaining life in days from the seconds the driver gives
// (half the charge of a nominal mileage), the group hidden at 0 s and in
// the charge states, whose level text is the status alone (4) or the
// charging hint (6); no slider without a programmable power level.
TEST_F(DebugPages, BatteryStatesAndRemainingLife) {
  const struct {
    const char* what;
    ULONG state, nominal;
    const wchar_t* level;
    const wchar_t* remaining;  // null: the group hidden
    bool hint;
  } cases[] = {
      {"172800 s", 1, 345600, L"Keyboard battery: Fair", L" 2", false},
      {"43200 s", 1, 86400, L"Keyboard battery: Fair", L"0.5", false},
      {"86400 s", 1, 172800, L"Keyboard battery: Fair", L"1.0", false},
      {"0 s", 1, 0, L"Keyboard battery: Fair", nullptr, false},
      {"charge error", 4, 172800, L"Charging error", nullptr, false},
      {"charging", 6, 172800, L"Keyboard battery: Charging", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetBattery(keyboard_, c.state, 50, 100, c.nominal));
    SettingsWindow window = Show();
    ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery, L"Mileage Keyboard"));
    EXPECT_TRUE(window.WaitPageTitle(L"Keyboard batteries")) << Narrow(window.PageTitle());
    EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == c.level; }))
        << Narrow(WindowText(PageItem(window, kLevelText)));
    if (c.remaining) {
      EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kRemaining)) == c.remaining; }))
          << Narrow(WindowText(PageItem(window, kRemaining)));
      EXPECT_TRUE(Shown(window, kRemaining) && Shown(window, kUnit));
    } else {
      EXPECT_FALSE(Shown(window, kRemaining) || Shown(window, kUnit)) << Narrow(WindowText(PageItem(window, kRemaining)));
    }
    EXPECT_EQ(Shown(window, kHintHeading) && Shown(window, kHint), c.hint);
    EXPECT_FALSE(Shown(window, kSlider) || Shown(window, kMinLabel) || Shown(window, kMaxLabel) ||
                 Shown(window, kSliderHeading));
    if (c.state == 6) window.Capture(L"battery_keyboard_charging");
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  }
}

// The mouse tab's battery page: its title and prefix.
TEST_F(DebugPages, BatteryOnTheMouseTab) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kMouseTab, kMouseBattery, L"Mileage Mouse"));
  EXPECT_TRUE(window.WaitPageTitle(L"Mouse batteries")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == L"Mouse battery: Full"; }))
      << Narrow(WindowText(PageItem(window, kLevelText)));
  window.Capture(L"battery_mouse");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// "/device:" with a battery mouse's model and "/tab:3" open that mouse's
// battery page.
TEST_F(DebugPages, DeviceAndTabOpenTheMousesBatteryPage) {
  SettingsWindow window = ornuitest::ShowThrough(program_->stage, program_->run.Pid(), L"/show /device:0d91 /tab:3");
  ASSERT_TRUE(window.WaitViewShown());
  EXPECT_TRUE(window.WaitPageTitle(L"Mouse batteries")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == L"Mouse battery: Full"; }))
      << Narrow(WindowText(PageItem(window, kLevelText)));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The bar's remaining life in the user's unit: days from the seconds, then
// the percentage once the page's unit is percent and the battery news
// (0x8D21) comes.
TEST_F(DebugPages, TheBarTellsTheRemainingLifeInDaysOrPercent) {
  ASSERT_TRUE(SetBattery(keyboard_, 1, 50, 100, 345600));
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardBattery, L"Mileage Keyboard"));
  EXPECT_TRUE(WaitFor([&] { return WindowText(window.BarControl(kRemaining)) == L" 2  days"; }))
      << Narrow(WindowText(window.BarControl(kRemaining)));
  EXPECT_TRUE(IsWindowVisible(window.BarControl(kRemaining)));
  ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kUnit), 1));
  PostMessageW(window.Frame(), 0x8D21, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return WindowText(window.BarControl(kRemaining)) == L"50  %"; }))
      << Narrow(WindowText(window.BarControl(kRemaining)));
  window.Capture(L"bar_percent");
  ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kUnit), 0));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The Bluetooth keyboard's plain group: the customised text shown as
// written with its first "%s" filled; Connect starts the pairing wizard
// once.
TEST_F(DebugPages, ConnectionOfABluetoothKeyboard) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardConnect, L"Bluetooth Keyboard"));
  EXPECT_TRUE(window.WaitPageTitle(L"Keyboard connection")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] {
    return WindowText(PageItem(window, kPlainText)) == L"Connect your keyboard again %n, or the %s.";
  })) << Narrow(WindowText(PageItem(window, kPlainText)));
  EXPECT_TRUE(Shown(window, kPlainText) && Shown(window, kPlainConnect));
  EXPECT_FALSE(Shown(window, kSecureIcon) || Shown(window, kSecureText) || Shown(window, kSecureConnect) ||
               Shown(window, kChannel));
  window.Capture(L"connect_bluetooth");
  const size_t before = Occurrences(starts_->Text(), "BtPairWiz.exe\"");
  ASSERT_TRUE(Click(window, kPlainConnect));
  EXPECT_TRUE(WaitFor([&] { return Occurrences(starts_->Text(), "BtPairWiz.exe\"") == before + 1; }))
      << starts_->Text();
  ASSERT_TRUE(WizardsGone());
  EXPECT_EQ(Occurrences(starts_->Text(), "BtPairWiz.exe\""), before + 1) << starts_->Text();
  EXPECT_EQ(Occurrences(starts_->Text(), "RfPairWiz.exe\""), 0u) << starts_->Text();
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The secure keyboard: secured on channel 1, then a status notice at the
// driver (0x203) refreshes the page to unsecured on channel 2, and another
// to a channel without a text; Connect asks the program for the radio
// wizard, which starts with the keyboard's handle.
TEST_F(DebugPages, ConnectionOfASecureKeyboard) {
  ornuitest::DebugDevices& devices = program_->devices;
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kKeyboardConnect, L"Secure Keyboard"));
  EXPECT_TRUE(window.WaitPageTitle(L"Keyboard connection")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] {
    return WindowText(PageItem(window, kSecureText)) == L"The radio link of your keyboard is secured.";
  })) << Narrow(WindowText(PageItem(window, kSecureText)));
  EXPECT_TRUE(Shown(window, kChannel) && WindowText(PageItem(window, kChannel)) == L"Keyboard Connected on Channel 1")
      << Narrow(WindowText(PageItem(window, kChannel)));
  EXPECT_TRUE(Shown(window, kSecureIcon) && Shown(window, kSecureDescription) && Shown(window, kSecureConnect));
  EXPECT_FALSE(Shown(window, kPlainText) || Shown(window, kPlainConnect));
  const LRESULT securedIcon = SendMessageW(PageItem(window, kSecureIcon), STM_GETICON, 0, 0);
  EXPECT_NE(securedIcon, 0);
  window.Capture(L"connect_secured");

  auto notice = [&] { return devices.Module().Dispatch(secure_, QD_EVENT_KEYBOARD_STATUS, 0x203, {}).Reply.Status; };
  ASSERT_EQ(devices.Module().Answer(secure_, QD_GET_KBD_SECURED_STATE, QD_SUCCESS, RecordBytes({12, 0, 0}), 12),
            QD_SUCCESS);
  ASSERT_EQ(devices.Module().Answer(secure_, QD_GET_CHANNEL_STATUS, QD_SUCCESS, RecordBytes({8, 2}), 8), QD_SUCCESS);
  ASSERT_EQ(notice(), QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] {
    return WindowText(PageItem(window, kSecureText)) == L"The radio link of your keyboard is not secured." &&
           WindowText(PageItem(window, kChannel)) == L"Keyboard Connected on Channel 2";
  })) << Narrow(WindowText(PageItem(window, kSecureText))) << " / " << Narrow(WindowText(PageItem(window, kChannel)));
  EXPECT_NE(SendMessageW(PageItem(window, kSecureIcon), STM_GETICON, 0, 0), securedIcon) << "the open padlock";
  window.Capture(L"connect_unsecured");
  ASSERT_EQ(devices.Module().Answer(secure_, QD_GET_CHANNEL_STATUS, QD_SUCCESS, RecordBytes({8, 3}), 8), QD_SUCCESS);
  ASSERT_EQ(notice(), QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] { return !Shown(window, kChannel); })) << Narrow(WindowText(PageItem(window, kChannel)));

  char handle[16];
  snprintf(handle, sizeof handle, "%x", static_cast<unsigned>(secure_ & 0xFFFFFFFFu));
  ASSERT_TRUE(Click(window, kSecureConnect));
  EXPECT_TRUE(starts_->Wait(std::string("RfPairWiz.exe\" ") + handle + "\n")) << starts_->Text() << handle;
  ASSERT_TRUE(WizardsGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The media keypad's tab: its battery page's title and prefix, the
// notifications page without the duration, the preferences with the LED
// box.
TEST_F(DebugPages, TheKeypadTabsPages) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeypadTab, kKeypadBattery));
  EXPECT_TRUE(window.WaitPageTitle(L"Keypad batteries")) << Narrow(window.PageTitle());
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLevelText)) == L"Remote battery: Unknown"; }))
      << Narrow(WindowText(PageItem(window, kLevelText)));
  window.Capture(L"battery_keypad");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  window = Show();
  ASSERT_TRUE(OpenPage(window, kKeypadTab, kKeypadNotifications));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kEmail); }));
  EXPECT_FALSE(Shown(window, kDuration));
  EXPECT_TRUE(Shown(window, kMessenger) && Shown(window, kAppsHeading) && Shown(window, kMailName));
  EXPECT_TRUE(Checked(window, kEmail) && Checked(window, kIM)) << "the display's notifications";
  window.Capture(L"notifications_keypad");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  window = Show();
  ASSERT_TRUE(OpenPage(window, kKeypadTab, kKeypadPreferences));
  EXPECT_TRUE(WaitFor([&] { return Shown(window, kBlinkLed); }));
  EXPECT_TRUE(Shown(window, kName) && Shown(window, kNever) && Shown(window, kAlways));
  EXPECT_NE(Checked(window, kNever), Checked(window, kAlways)) << "the display's priority";
  window.Capture(L"preferences_keypad");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The mouse's notifications page: the duration and the default
// applications shown; a duration chosen is kept by OK. A mouse has no
// connection page, also on the Bluetooth bus.
TEST_F(DebugPages, NotificationsOnTheMouseTab) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kMouseTab, kMouseNotifications, L"Display Mouse"));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kEmail); }));
  EXPECT_TRUE(Shown(window, kDuration) && Shown(window, kMessenger) && Shown(window, kAppsHeading) &&
              Shown(window, kMailName));
  window.Capture(L"notifications_mouse");
  EXPECT_EQ(window.PageTab(kMouseConnect), std::nullopt) << ::testing::PrintToString(window.PageKeys());
  const int fiveMinutes = static_cast<int>(SendMessageW(PageItem(window, kDuration), CB_FINDSTRINGEXACT,
                                                        static_cast<WPARAM>(-1),
                                                        reinterpret_cast<LPARAM>(L"for 5 minutes")));
  ASSERT_GE(fiveMinutes, 0);
  ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kDuration), fiveMinutes));
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return UserParam(program_->stage, kMouseDisplay, "NotificationDuration") == "300000"; }))
      << ReadFileBytes(program_->stage.UserFile());
}

// A "PellamKeyboard" display: no name and no priority groups.
TEST_F(DebugPages, PreferencesOfAPellamKeyboard) {
  SettingsWindow window = Show();
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, kPreferences, L"Pellam Keyboard"));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kPlaySound); }));
  EXPECT_FALSE(Shown(window, kName) || Shown(window, kGreetings) || Shown(window, kNever) || Shown(window, kAlways) ||
               Shown(window, kBlinkLed));
  EXPECT_TRUE(Checked(window, kPlaySound)) << "the display's alert sound";
  window.Capture(L"preferences_pellam");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
