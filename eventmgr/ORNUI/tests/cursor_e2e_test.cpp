// The pointer page end to end over moumouse behind the mouse filter module
// (PointerStage.h): reached by its tab and driven with real input, the
// device's values read in the mouse filter's requests, the Windows values
// read back from the system and their broadcasts seen by a window of the
// test. One stage and one program start for the suite.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "PointerStage.h"
#include "WindowThread.h"

namespace {

using namespace zephtest;
using ornuitest::Hex32;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;
using ornuitest::Shown;

constexpr int kMouseTab = 1, kPointerPage = 13;
constexpr int kTitle = 6136, kSpeed = 6266, kNone = 6068, kLow = 6189, kMedium = 6069, kHigh = 6071,
              kSmartMove = 6067, kTrails = 6062, kTrailLength = 6186, kScrollAmount = 6179, kScrollLabel = 6061,
              kHighRes = 6078, kAirTitle = 6055, kSurfaceTitle = 6056, kAirSpeed = 6010, kDistinctAir = 6077,
              kRestore = 6126;
constexpr unsigned kPointerSpeed = 3102, kPointerAcceleration = 3111, kWheelResolution = 3116;

// The filter's speed word for a device speed: 4096 stands for 50, in both
// halves.
ULONG SpeedWord(int speed) {
  const ULONG half = static_cast<ULONG>(speed) * 4096 / 50 & 0xFFFF;
  return half << 16 | half;
}
// A Windows value as a program started now reads it.
UINT SystemValue(UINT action) {
  const wchar_t* key = action == SPI_GETWHEELSCROLLLINES ? L"Control Panel\\Desktop" : L"Control Panel\\Mouse";
  const wchar_t* name = action == SPI_GETWHEELSCROLLLINES ? L"WheelScrollLines"
                        : action == SPI_GETMOUSETRAILS    ? L"MouseTrails"
                                                          : L"SnapToDefaultButton";
  return static_cast<UINT>(strtoul(ornuitest::UserSystemValue(key, name).c_str(), nullptr, 10));
}
// A Windows value set by the test as a user's profile holds it.
bool SetSystemValue(UINT action, UINT value) {
  return SystemParametersInfoW(action, value, nullptr, SPIF_UPDATEINIFILE) != FALSE;
}

// A hidden top-level window of the test that sees the broadcasts.
class Broadcasts {
 public:
  Broadcasts() { window_ = thread_.Make(L"OrnuiBroadcastWatch", L"", WS_POPUP, WS_EX_TOOLWINDOW, nullptr); }
  // The setting numbers of the WM_WININICHANGE broadcasts since the last clear.
  std::vector<WPARAM> Seen() {
    std::vector<WPARAM> out;
    for (const WindowThread::Seen& s : thread_.Messages(window_))
      if (s.message == WM_WININICHANGE) out.push_back(s.wParam);
    return out;
  }
  bool WaitSeen(WPARAM setting) {
    return WaitFor([&] {
      for (WPARAM seen : Seen())
        if (seen == setting) return true;
      return false;
    });
  }
  void Clear() { thread_.ClearMessages(); }

 private:
  WindowThread thread_;
  HWND window_ = nullptr;
};

class PointerPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lines_ = SystemValue(SPI_GETWHEELSCROLLLINES);
    trails_ = SystemValue(SPI_GETMOUSETRAILS);
    snap_ = SystemValue(SPI_GETSNAPTODEFBUTTON);
    broadcasts_ = new Broadcasts();
    stage_ = new ornuitest::PointerStage("", 0, true);
  }
  static void TearDownTestSuite() {
    delete stage_;
    delete broadcasts_;
    SetSystemValue(SPI_SETWHEELSCROLLLINES, lines_);
    SetSystemValue(SPI_SETMOUSETRAILS, trails_);
    SetSystemValue(SPI_SETSNAPTODEFBUTTON, snap_);
  }
  void SetUp() override { ASSERT_TRUE(stage_->ok()); }
  void TearDown() override { stage_->CloseLeftWindow(); }

  // The window open on the pointer page.
  static ::testing::AssertionResult Open(SettingsWindow& window) {
    if (auto opened = ornuitest::OpenPage(window, kMouseTab, kPointerPage); !opened) return opened;
    if (!WaitFor([&] { return PageItem(window, kTitle) && WindowText(PageItem(window, kTitle)) == L"Pointer Settings"; }))
      return ::testing::AssertionFailure() << "not the pointer page";
    return ::testing::AssertionSuccess();
  }
  static LRESULT Pos(const SettingsWindow& window, int id) { return SendMessageW(PageItem(window, id), TBM_GETPOS, 0, 0); }
  static bool Checked(const SettingsWindow& window, int id) {
    return SendMessageW(PageItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static ::testing::AssertionResult Click(const SettingsWindow& window, int id) {
    return SettingsWindow::ClickWindow(PageItem(window, id));
  }
  // The combo's entry whose item value is this.
  static int EntryOf(const SettingsWindow& window, int value) {
    return ornuitest::ComboEntryOf(PageItem(window, kScrollAmount), value);
  }
  static std::string LastSet(unsigned parameter) { return stage_->LastSet(parameter); }
  static std::string Log() { return stage_->Log(); }

  static ornuitest::PointerStage* stage_;
  static Broadcasts* broadcasts_;
  static UINT lines_, trails_, snap_;
};

ornuitest::PointerStage* PointerPage::stage_ = nullptr;
Broadcasts* PointerPage::broadcasts_ = nullptr;
UINT PointerPage::lines_ = 0, PointerPage::trails_ = 0, PointerPage::snap_ = 0;

constexpr int kSpeeds[] = {9, 13, 18, 25, 35, 50, 71, 100, 119, 141, 168};

// The device's speed shows at its position; each key on the speed slider
// sends its table speed and each acceleration button its level; OK keeps them in "user.xml".
// moumouse is no air mouse: the surface title, no air controls.
TEST_F(PointerPage, SpeedAndAccelerationReachTheFilterAndOkKeepsThem) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  EXPECT_TRUE(Shown(window, kSurfaceTitle));
  EXPECT_FALSE(Shown(window, kAirTitle));
  EXPECT_FALSE(Shown(window, kAirSpeed));
  EXPECT_FALSE(Shown(window, kDistinctAir));
  EXPECT_TRUE(Shown(window, kScrollAmount));
  EXPECT_TRUE(Shown(window, kHighRes));
  EXPECT_EQ(SendMessageW(PageItem(window, kSpeed), TBM_GETRANGEMAX, 0, 0), 10);
  window.Capture(L"pointer_page");
  // The filter's speed at start, 50, shows at its position.
  EXPECT_EQ(Pos(window, kSpeed), 5);
  // The air-cursor handler is handed the device's distinct air cursor, on
  // by default.
  EXPECT_TRUE(WaitFor([] { return stage_->Recorded().find(" AirCursor ") != std::string::npos; }))
      << stage_->Recorded();
  for (const std::string& line : velmaris::Lines(stage_->Recorded()))
    if (line.find(" AirCursor ") != std::string::npos) {
      EXPECT_EQ(line.substr(line.size() - 2), " 1") << line;
    }

  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
  PressKey(VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(kSpeeds[0])); })) << Log();
  for (int p = 1; p <= 10; ++p) {
    PressKey(VK_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(kSpeeds[p])); }))
        << "position " << p << " " << Log();
  }
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  ASSERT_TRUE(WaitFor([&] { return Pos(window, kSpeed) == 8 && LastSet(kPointerSpeed) == Hex32(SpeedWord(119)); }))
      << Log();

  const struct {
    int id;
    ULONG level;
  } buttons[] = {{kHigh, 3}, {kNone, 0}, {kMedium, 2}, {kLow, 1}, {kHigh, 3}};
  for (const auto& b : buttons) {
    ASSERT_TRUE(Click(window, b.id));
    EXPECT_TRUE(WaitFor([&] { return LastSet(kPointerAcceleration) == Hex32(b.level) && Checked(window, b.id); }))
        << b.id << " " << Log();
  }
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    return ornuitest::UserParam(stage_->Stage(), "SpeedX") == "119" &&
           ornuitest::UserParam(stage_->Stage(), "ACCELERATION") == "3";
  })) << ReadFileBytes(stage_->Stage().UserFile());
}

// Cancel sends the speed the window was opened with (the one OK kept).
TEST_F(PointerPage, CancelSendsTheOldSpeedBack) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
  PressKey(VK_HOME);
  ASSERT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(9)); })) << Log();
  stage_->Clear();
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(119)); })) << Log();
}

// Opening the window on the pointer page and cancelling writes no Windows
// value: the page shows the values as they are, and no broadcast goes out
// either while the tabs are built or at Cancel.
TEST_F(PointerPage, OpeningAndCancellingWritesNoWindowsValue) {
  const UINT lines = SystemValue(SPI_GETWHEELSCROLLLINES), trails = SystemValue(SPI_GETMOUSETRAILS),
             snap = SystemValue(SPI_GETSNAPTODEFBUTTON);
  broadcasts_->Clear();
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  HWND combo = PageItem(window, kScrollAmount);
  EXPECT_TRUE(WaitFor([&] {
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return at >= 0 && static_cast<UINT>(SendMessageW(combo, CB_GETITEMDATA, at, 0)) == lines;
  })) << lines;
  EXPECT_EQ(Checked(window, kTrails), trails > 1);
  EXPECT_EQ(Checked(window, kSmartMove), snap != 0);
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(broadcasts_->Seen().empty()) << ::testing::PrintToString(broadcasts_->Seen());
  EXPECT_EQ(SystemValue(SPI_GETWHEELSCROLLLINES), lines);
  EXPECT_EQ(SystemValue(SPI_GETMOUSETRAILS), trails);
  EXPECT_EQ(SystemValue(SPI_GETSNAPTODEFBUTTON), snap);
}

// Each scroll amount reaches the system with its broadcast, one screen as
// all bits set and "none" as 0; trails on: length 2 of 2 to 8, a longer
// one from the slider; off: 1 of 1 to 7; Smart Move; each with its
// broadcast. Cancel puts back every value the window found.
TEST_F(PointerPage, WindowsValuesAreWrittenAndCancelRestoresThem) {
  const UINT lines = SystemValue(SPI_GETWHEELSCROLLLINES), trails = SystemValue(SPI_GETMOUSETRAILS),
             snap = SystemValue(SPI_GETSNAPTODEFBUTTON);
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  HWND combo = PageItem(window, kScrollAmount);
  ASSERT_TRUE(IsWindowEnabled(combo));
  const struct {
    int value;
    UINT system;
  } amounts[] = {{6, 6}, {1, 1}, {-1, WHEEL_PAGESCROLL}, {0, 0}, {3, 3}, {6, 6}};
  for (const auto& c : amounts) {
    const int entry = EntryOf(window, c.value);
    ASSERT_GE(entry, 0) << c.value;
    broadcasts_->Clear();
    ASSERT_TRUE(window.ChooseComboItem(combo, entry)) << c.value;
    EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETWHEELSCROLLLINES)) << c.value;
    EXPECT_TRUE(WaitFor([&] { return SystemValue(SPI_GETWHEELSCROLLLINES) == c.system; }))
        << c.value << " gives " << SystemValue(SPI_GETWHEELSCROLLLINES);
  }

  ASSERT_TRUE(Shown(window, kTrails));
  HWND length = PageItem(window, kTrailLength);
  if (Checked(window, kTrails)) {
    ASSERT_TRUE(Click(window, kTrails));
  }
  ASSERT_TRUE(WaitFor([&] { return !Checked(window, kTrails) && SystemValue(SPI_GETMOUSETRAILS) == 1; }));
  EXPECT_FALSE(IsWindowEnabled(length));
  broadcasts_->Clear();
  ASSERT_TRUE(Click(window, kTrails));
  EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETMOUSETRAILS));
  EXPECT_TRUE(WaitFor([&] { return SystemValue(SPI_GETMOUSETRAILS) == 2; })) << SystemValue(SPI_GETMOUSETRAILS);
  EXPECT_TRUE(IsWindowEnabled(length));
  EXPECT_EQ(SendMessageW(length, TBM_GETRANGEMIN, 0, 0), 2);
  EXPECT_EQ(SendMessageW(length, TBM_GETRANGEMAX, 0, 0), 8);
  EXPECT_EQ(Pos(window, kTrailLength), 2);
  ASSERT_TRUE(ornuitest::FocusSlider(window, length));
  PressKey(VK_RIGHT);
  EXPECT_TRUE(WaitFor([&] { return SystemValue(SPI_GETMOUSETRAILS) == 3; })) << SystemValue(SPI_GETMOUSETRAILS);
  window.Capture(L"pointer_page_trails");
  broadcasts_->Clear();
  ASSERT_TRUE(Click(window, kTrails));
  EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETMOUSETRAILS));
  EXPECT_TRUE(WaitFor([&] { return SystemValue(SPI_GETMOUSETRAILS) == 1; })) << SystemValue(SPI_GETMOUSETRAILS);
  EXPECT_EQ(SendMessageW(length, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(length, TBM_GETRANGEMAX, 0, 0), 7);
  EXPECT_EQ(Pos(window, kTrailLength), 1);
  EXPECT_FALSE(IsWindowEnabled(length));

  for (int i = 0; i < 2; ++i) {
    const bool on = !Checked(window, kSmartMove);
    broadcasts_->Clear();
    ASSERT_TRUE(Click(window, kSmartMove));
    EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETSNAPTODEFBUTTON));
    EXPECT_TRUE(WaitFor([&] { return SystemValue(SPI_GETSNAPTODEFBUTTON) == (on ? 1u : 0u); }));
  }
  ASSERT_TRUE(Click(window, kSmartMove));

  broadcasts_->Clear();
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETWHEELSCROLLLINES));
  EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETMOUSETRAILS));
  EXPECT_TRUE(broadcasts_->WaitSeen(SPI_SETSNAPTODEFBUTTON));
  EXPECT_TRUE(WaitFor([&] {
    return SystemValue(SPI_GETWHEELSCROLLLINES) == lines && SystemValue(SPI_GETMOUSETRAILS) == trails &&
           SystemValue(SPI_GETSNAPTODEFBUTTON) == snap;
  })) << SystemValue(SPI_GETWHEELSCROLLLINES) << " " << SystemValue(SPI_GETMOUSETRAILS) << " "
      << SystemValue(SPI_GETSNAPTODEFBUTTON);
}

// High-resolution scrolling unchecked, then OK, turns the wheel resolution
// off at the filter. Restore Defaults: speed 25 and acceleration 1 with the
// device's own pointer handling, 3 lines without "DefaultLinePerScroll",
// trails and Smart Move off, high-resolution scrolling on, which OK sends.
TEST_F(PointerPage, HighResolutionScrollingAndRestoreDefaults) {
  {
    SettingsWindow window = stage_->Show();
    ASSERT_TRUE(Open(window));
    ASSERT_TRUE(IsWindowEnabled(PageItem(window, kHighRes)));
    if (Checked(window, kHighRes)) {
      ASSERT_TRUE(Click(window, kHighRes));
    }
    ASSERT_TRUE(WaitFor([&] { return !Checked(window, kHighRes); }));
    stage_->Clear();
    ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
    EXPECT_TRUE(WaitFor([&] { return LastSet(kWheelResolution) == Hex32(0); })) << Log();
    EXPECT_EQ(ornuitest::UserParam(stage_->Stage(), "HiResEnabled"), "0") << ReadFileBytes(stage_->Stage().UserFile());
  }
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  EXPECT_FALSE(Checked(window, kHighRes));
  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, kSpeed)));
  PressKey(VK_END);
  ASSERT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(168)); })) << Log();
  if (!Checked(window, kTrails)) {
    ASSERT_TRUE(Click(window, kTrails));
  }
  ASSERT_TRUE(WaitFor([&] { return SystemValue(SPI_GETMOUSETRAILS) == 2; }));
  if (!Checked(window, kSmartMove)) {
    ASSERT_TRUE(Click(window, kSmartMove));
  }
  ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kScrollAmount), EntryOf(window, 6)));
  stage_->Clear();
  ASSERT_TRUE(Click(window, kRestore));
  EXPECT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(25)) && Pos(window, kSpeed) == 3; }))
      << Log();
  EXPECT_TRUE(WaitFor([&] { return LastSet(kPointerAcceleration) == Hex32(1) && Checked(window, kLow); })) << Log();
  EXPECT_TRUE(WaitFor([&] {
    return SystemValue(SPI_GETWHEELSCROLLLINES) == 3 && SystemValue(SPI_GETMOUSETRAILS) == 1 &&
           SystemValue(SPI_GETSNAPTODEFBUTTON) == 0;
  }));
  EXPECT_EQ(SendMessageW(PageItem(window, kScrollAmount), CB_GETCURSEL, 0, 0), EntryOf(window, 3));
  EXPECT_FALSE(Checked(window, kTrails));
  EXPECT_FALSE(Checked(window, kSmartMove));
  EXPECT_TRUE(Checked(window, kHighRes));
  stage_->Clear();
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return LastSet(kWheelResolution) == Hex32(1); })) << Log();
  EXPECT_TRUE(WaitFor([&] {
    return ornuitest::UserParam(stage_->Stage(), "HiResEnabled") == "1" &&
           ornuitest::UserParam(stage_->Stage(), "SpeedX") == "25";
  })) << ReadFileBytes(stage_->Stage().UserFile());
}

// Another program owning the wheel (the machine's scrolling controller, a
// file that exists): the scroll amount and high-resolution scrolling are
// disabled, and Restore Defaults leaves the wheel lines and the device's
// high-resolution setting alone.
TEST_F(PointerPage, AnOutsideScrollingControllerLeavesTheWheelAlone) {
  const std::wstring controller = stage_->Stage().ProgramDir() + L"Velmaris.exe";
  RegValueGuard owner(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Scrolling", L"Controller");
  ASSERT_TRUE(owner.SetString(controller));
  HWND main = stage_->Run().WaitForWindow();
  ASSERT_TRUE(PostMessageW(main, WM_APP + 13, 0, 0));
  const UINT lines = SystemValue(SPI_GETWHEELSCROLLLINES);
  {
    SettingsWindow window = stage_->Show();
    ASSERT_TRUE(Open(window));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(PageItem(window, kScrollAmount)); }));
    EXPECT_FALSE(IsWindowEnabled(PageItem(window, kScrollLabel)));
    EXPECT_FALSE(IsWindowEnabled(PageItem(window, kHighRes)));
    const bool highRes = Checked(window, kHighRes);
    ASSERT_TRUE(Click(window, kRestore));
    EXPECT_TRUE(WaitFor([&] { return LastSet(kPointerSpeed) == Hex32(SpeedWord(25)); })) << Log();
    EXPECT_EQ(SystemValue(SPI_GETWHEELSCROLLLINES), lines);
    EXPECT_EQ(Checked(window, kHighRes), highRes);
    window.Capture(L"pointer_page_outside_controller");
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  }
  ASSERT_TRUE(owner.Delete());
  ASSERT_TRUE(PostMessageW(main, WM_APP + 13, 0, 0));
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(PageItem(window, kScrollAmount)) != FALSE; }));
  EXPECT_TRUE(IsWindowEnabled(PageItem(window, kHighRes)));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
