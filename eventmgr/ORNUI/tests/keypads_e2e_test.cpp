// The keyboard tab's key navigation and touch-pad pages end to end:
// Velmaris.exe from a copy of the product folder with the real settings
// library, over keyboards and pointing devices of the debugging module
// (their descriptions below; a keyboard of a touch disc or click pad has
// that pointing device as its parent). Real input; the effect read in the
// Windows wheel lines, "user.xml" and the pages the window goes to. One
// stage and one program start for the program.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::DescriptionButton;
using ornuitest::DeviceDescription;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;
using ornuitest::Shown;

constexpr ULONG kNavKeyboard = 0x02000D75, kPlainNavKeyboard = 0x02000D76, kDiscMouse = 0x01000D71,
                kDiscKeyboard = 0x02000D72, kPadMouse = 0x01000D73, kPadKeyboard = 0x02000D74;
constexpr unsigned long kNavWheel = 0xF00050, kPlainNavWheel = 0xF00060;
constexpr int kMouseTab = 1, kKeyboardTab = 2, kNavPage = 9, kTouchPadPage = 28, kTouchPadScrollPage = 26,
              kPointerPage = 13;
constexpr int kScrollAmount = 6118, kScrollSpeed = 6162, kScrollSpeedLabel = 6217, kCruiseSpeed = 6166,
              kCruiseLabel = 6167, kNavRestore = 6124;
constexpr int kPadTitle = 8162, kPadText = 8137, kConfigure = 8165, kPadRestore = 8138;

// The wheel lines as a program started now reads them.
UINT WheelLines() {
  return static_cast<UINT>(
      strtoul(ornuitest::UserSystemValue(L"Control Panel\\Desktop", L"WheelScrollLines").c_str(), nullptr, 10));
}

class KeyboardPads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines_, 0);
    // The system's value before the program starts: 10 lines.
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 10, nullptr, SPIF_UPDATEINIFILE);
    program_ = new ornuitest::DebugProgram();
    stage_ = &program_->stage;
    run_ = &program_->run;
    devices_ = &program_->devices;
    const std::string speedButtons = DescriptionButton(0xF00051, "Scroll left", "HorzScrollLeftSet") +
                                     DescriptionButton(0xF00052, "Scroll right", "HorzScrollRightSet") +
                                     DescriptionButton(0xF00053, "Cruise up", "CruiseUp") +
                                     DescriptionButton(0xF00054, "Cruise down", "CruiseDown");
    ok_ = program_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->AddHandlerSets(
              "<HandlerSet Name=\"HorzScrollLeftSet\" HelpString=\"Scroll left\"><Handler Class=\"HorizontalScroll\">"
              "<Param ElapseTime=\"1\"/></Handler></HandlerSet>"
              "<HandlerSet Name=\"HorzScrollRightSet\" HelpString=\"Scroll right\"><Handler "
              "Class=\"HorizontalScroll\"><Param ElapseTime=\"1\"/></Handler></HandlerSet>"
              "<HandlerSet Name=\"CruiseUp\" HelpString=\"Cruise up\"><Handler Class=\"Cruise\"/></HandlerSet>"
              "<HandlerSet Name=\"CruiseDown\" HelpString=\"Cruise down\"><Handler "
              "Class=\"Cruise\"/></HandlerSet>") &&
          stage_->PutDescription(L"Keyboard", kNavKeyboard,
                                 DeviceDescription(kNavKeyboard, 2, "Navigation Keyboard", "ShowkNavUI=\"1\"",
                                             DescriptionButton(kNavWheel, "kNav wheel", "Blank", "KNAVWHEEL") + speedButtons)) &&
          stage_->PutDescription(L"Keyboard", kPlainNavKeyboard,
                                 DeviceDescription(kPlainNavKeyboard, 2, "Plain Navigation Keyboard", "ShowkNavUI=\"1\"",
                                             DescriptionButton(kPlainNavWheel, "kNav wheel", "Blank", "KNAVWHEEL"))) &&
          stage_->PutDescription(L"PointingDevice", kDiscMouse,
                                 DeviceDescription(kDiscMouse, 1, "Touch Disc", "TouchPadMice=\"1\" ShowMouseCursorPage=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kDiscKeyboard,
                                 DeviceDescription(kDiscKeyboard, 2, "Touch Disc Keyboard", "ShowkNavUI=\"0\"")) &&
          stage_->PutDescription(L"PointingDevice", kPadMouse,
                                 DeviceDescription(kPadMouse, 1, "Click Pad", "ShowMouseCursorPage=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kPadKeyboard,
                                 DeviceDescription(kPadKeyboard, 2, "Click Pad Keyboard", "ShowkNavUI=\"0\"")) &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    ok_ = ok_ && program_->Start();
    const QD_DUID disc = devices_->Plug(QD_DEVICETYPE_MOUSE, kDiscMouse, QD_EVENT_MOUSE_BUTTON, 0);
    const QD_DUID pad = devices_->Plug(QD_DEVICETYPE_MOUSE, kPadMouse, QD_EVENT_MOUSE_BUTTON, 0);
    ok_ = ok_ && disc != QD_INVALID_DUID_VALUE && pad != QD_INVALID_DUID_VALUE &&
          devices_->Plug(QD_DEVICETYPE_KEYBOARD, kNavKeyboard, QD_EVENT_KEYBOARD_KEY, kNavWheel) != QD_INVALID_DUID_VALUE &&
          devices_->Plug(QD_DEVICETYPE_KEYBOARD, kPlainNavKeyboard, QD_EVENT_KEYBOARD_KEY, kPlainNavWheel) !=
              QD_INVALID_DUID_VALUE &&
          devices_->Plug(QD_DEVICETYPE_KEYBOARD, kDiscKeyboard, QD_EVENT_KEYBOARD_KEY, 0, "", disc) !=
              QD_INVALID_DUID_VALUE &&
          devices_->Plug(QD_DEVICETYPE_KEYBOARD, kPadKeyboard, QD_EVENT_KEYBOARD_KEY, 0, "", pad) !=
              QD_INVALID_DUID_VALUE;
  }
  static void TearDownTestSuite() {
    delete program_;
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines_, nullptr, SPIF_UPDATEINIFILE);
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { ornuitest::CloseLeftWindow(run_->Pid()); }

  // The window on the keyboard tab with that keyboard chosen and the page
  // of that key shown (it waits for the title when one is given).
  static ::testing::AssertionResult Open(SettingsWindow& window, const wchar_t* keyboard, int page) {
    window = ornuitest::ShowThrough(*stage_, run_->Pid());
    if (!window.Frame() || !window.WaitViewShown()) return ::testing::AssertionFailure() << "no window";
    std::optional<ornuitest::Tab> tab;
    if (!WaitFor([&] { return (tab = window.DeviceTab(kKeyboardTab)).has_value(); }))
      return ::testing::AssertionFailure() << "no keyboard tab";
    if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
    if (auto chosen = ornuitest::ChooseDevice(window, keyboard); !chosen) return chosen;
    if (!page) return ::testing::AssertionSuccess();
    if (!WaitFor([&] { return (tab = window.PageTab(page)).has_value(); }))
      return ::testing::AssertionFailure() << "no page tab " << page << " in "
                                           << ::testing::PrintToString(window.PageKeys());
    if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
    if (!WaitFor([&] { return window.ShownPage() != nullptr; })) return ::testing::AssertionFailure() << "no page";
    return ::testing::AssertionSuccess();
  }
  static int EntryOf(const SettingsWindow& window, int value) {
    return ornuitest::ComboEntryOf(PageItem(window, kScrollAmount), value);
  }
  static LRESULT Pos(const SettingsWindow& window, int id) { return SendMessageW(PageItem(window, id), TBM_GETPOS, 0, 0); }
  static LRESULT Selected(const SettingsWindow& window) {
    return SendMessageW(PageItem(window, kScrollAmount), CB_GETCURSEL, 0, 0);
  }

  static ornuitest::DebugProgram* program_;
  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::DebugDevices* devices_;
  static bool ok_;
  static UINT lines_;
};

ornuitest::DebugProgram* KeyboardPads::program_ = nullptr;
Stage* KeyboardPads::stage_ = nullptr;
velmaris::Run* KeyboardPads::run_ = nullptr;
ornuitest::DebugDevices* KeyboardPads::devices_ = nullptr;
bool KeyboardPads::ok_ = false;
UINT KeyboardPads::lines_ = 0;

// The system's 10 lines add their entry, selected; 6 lines reach the
// system, and Cancel leaves them; Restore Defaults selects and writes 3
// lines and puts the horizontal-scroll speed at position 8, which OK keeps
// in the handlers' "ElapseTime"; the keyboard has no pointing parent: no
// touch-pad page.
TEST_F(KeyboardPads, KeyNavigationScrollAmountAndSpeeds) {
  {
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(Open(window, L"Navigation Keyboard", kNavPage));
    EXPECT_TRUE(window.WaitPageTitle(L"kNav Setting")) << Narrow(window.PageTitle());
    EXPECT_EQ(window.PageTab(kTouchPadPage), std::nullopt);
    ASSERT_GE(EntryOf(window, 10), 0);
    EXPECT_EQ(Selected(window), EntryOf(window, 10));
    EXPECT_TRUE(Shown(window, kScrollSpeed));
    EXPECT_TRUE(Shown(window, kScrollSpeedLabel));
    EXPECT_TRUE(Shown(window, kCruiseSpeed));
    EXPECT_TRUE(Shown(window, kCruiseLabel));
    // "ElapseTime" 1 is the fastest horizontal scroll; the cruise handler's
    // own 75 is position 19.
    EXPECT_EQ(Pos(window, kScrollSpeed), 9);
    EXPECT_EQ(Pos(window, kCruiseSpeed), 19);
    window.Capture(L"knav_page");
    ASSERT_TRUE(window.ChooseComboItem(PageItem(window, kScrollAmount), EntryOf(window, 6)));
    EXPECT_TRUE(WaitFor([] { return WheelLines() == 6; })) << WheelLines();
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
    EXPECT_EQ(WheelLines(), 6u);
  }
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Navigation Keyboard", kNavPage));
  EXPECT_EQ(Selected(window), EntryOf(window, 6));
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kNavRestore)));
  EXPECT_TRUE(WaitFor([&] { return Selected(window) == EntryOf(window, 3) && WheelLines() == 3; })) << WheelLines();
  EXPECT_TRUE(WaitFor([&] { return Pos(window, kScrollSpeed) == 8; })) << Pos(window, kScrollSpeed);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] { return ReadFileBytes(stage_->UserFile()).find("ElapseTime=\"5\"") != std::string::npos; }))
      << ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(WheelLines(), 3u);
}

// A keyboard without horizontal-scroll and cruise buttons: the combo alone.
TEST_F(KeyboardPads, KeyNavigationWithoutSpeedButtonsShowsOnlyTheCombo) {
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(Open(window, L"Plain Navigation Keyboard", kNavPage));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, kScrollAmount); }));
  for (int id : {kScrollSpeed, kScrollSpeedLabel, 6164, 6165, kCruiseSpeed, kCruiseLabel, 6168, 6169})
    EXPECT_FALSE(Shown(window, id)) << id;
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A keyboard of a touch disc: the touch-disc texts, the page tab's tip
// reads the title; Configure opens the touch-pad scroll page of the disc.
// Of a click pad: the click-pad texts, and the pointer page. Restore
// Defaults changes nothing.
TEST_F(KeyboardPads, TouchPadPageNamesThePadAndOpensItsPage) {
  const struct {
    const wchar_t* keyboard;
    const wchar_t* title;
    const wchar_t* button;
    const wchar_t* shot;
    int page;
  } cases[] = {{L"Touch Disc Keyboard", L"Touch Disc Settings", L"Configure Touch Disc", L"keyboard_touch_disc",
                kTouchPadScrollPage},
               {L"Click Pad Keyboard", L"Click Pad Settings", L"Configure Click Pad", L"keyboard_click_pad",
                kPointerPage}};
  for (const auto& c : cases) {
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(Open(window, c.keyboard, kTouchPadPage)) << Narrow(c.keyboard);
    EXPECT_TRUE(window.WaitPageTitle(c.title)) << Narrow(window.PageTitle());
    EXPECT_EQ(WindowText(PageItem(window, kConfigure)), c.button);
    const std::wstring text = WindowText(PageItem(window, kPadText));
    EXPECT_TRUE(WaitFor([&] { return window.PageTabTip(kTouchPadPage) == c.title; }))
        << Narrow(c.keyboard) << ": " << Narrow(window.PageTabTip(kTouchPadPage));
    window.Capture(c.shot);
    ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kPadRestore)));
    EXPECT_EQ(WindowText(PageItem(window, kPadTitle)), c.title);
    EXPECT_EQ(WindowText(PageItem(window, kPadText)), text);
    ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kConfigure)));
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<int> keys = window.PageKeys();
      return window.ShownPage() && window.DeviceKeys().size() > 0 &&
             std::find(keys.begin(), keys.end(), c.page) != keys.end() && PageItem(window, kTouchPadPage) == nullptr &&
             (c.page == kPointerPage ? PageItem(window, 6136) : PageItem(window, 8140)) != nullptr;
    })) << Narrow(c.keyboard);
    HWND combo = window.BarControl(6108);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0),
              SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(c.page == kPointerPage ? L"Click Pad" : L"Touch Disc")));
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  }
}

}  // namespace
