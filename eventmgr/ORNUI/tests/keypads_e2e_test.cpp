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
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;
using ornuitest::Shown;

constexpr ULONG kAirMouse = 0x01000D77, kNavKeyboard = 0x02000D75, kPlainNavKeyboard = 0x02000D76, kDiscMouse = 0x01000D71,
                kDiscKeyboard = 0x02000D72, kPadMouse = 0x01000D73, kPadKeyboard = 0x02000D74;
constexpr unsigned long kNavWheel = 0xF00050, kPlainNavWheel = 0xF00060;
constexpr int kMouseTab = 1, kKeyboardTab = 2, kNavPage = 9, kTouchPadPage = 28, kTouchPadScrollPage = 26,
              kPointerPage = 13;
constexpr int kScrollAmount = 6118, kScrollSpeed = 6162, kScrollSpeedLabel = 6217, kCruiseSpeed = 6166,
              kCruiseLabel = 6167, kNavRestore = 6124;
constexpr int kPadTitle = 8162, kPadText = 8137, kConfigure = 8165, kPadRestore = 8138;

std::string Button(unsigned long number, const char* name, const char* set, const char* type = nullptr) {
  return "<Button Number=\"" + std::to_string(number) + "\" Name=\"" + name + "\">" +
         (type ? std::string("<Param Type=\"") + type + "\"/>" : std::string()) +
         "<Trigger Class=\"ButtonPress\"><Param Button=\"" + std::to_string(number) +
         "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + set + "\"/></Trigger></Button>";
}
std::string Description(ULONG model, int deviceClass, const char* name, const std::string& params,
                        const std::string& buttons = "") {
  size_t count = 0;
  for (size_t at = buttons.find("<Button "); at != std::string::npos; at = buttons.find("<Button ", at + 1)) ++count;
  return "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"" + std::to_string(deviceClass) +
         "\" DisplayName=\"" + name + "\" BaseDeviceName=\"\" NumberOfButtons=\"" + std::to_string(count) +
         "\"><Param " + params + "/><Buttons>" + buttons + "</Buttons></Device></Devices>";
}

// The wheel lines as a program started now reads them (this process keeps
// its own copy of the value, read once): the user's profile.
UINT WheelLines() {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WheelScrollLines", RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS)
    return 0;
  return static_cast<UINT>(wcstoul(text, nullptr, 10));
}

class KeyboardPads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines_, 0);
    // The system's value before the program starts: 10 lines.
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 10, nullptr, SPIF_UPDATEINIFILE);
    font_ = new ornuitest::ArialStandIn();
    logs_ = new FakeLogs();
    stage_ = new Stage({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    const std::string speedButtons = Button(0xF00051, "Scroll left", "HorzScrollLeftSet") +
                                     Button(0xF00052, "Scroll right", "HorzScrollRightSet") +
                                     Button(0xF00053, "Cruise up", "CruiseUp") +
                                     Button(0xF00054, "Cruise down", "CruiseDown");
    ok_ = font_->ok && stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->AddHandlerSets(
              "<HandlerSet Name=\"HorzScrollLeftSet\" HelpString=\"Scroll left\"><Handler Class=\"HorizontalScroll\">"
              "<Param ElapseTime=\"1\"/></Handler></HandlerSet>"
              "<HandlerSet Name=\"HorzScrollRightSet\" HelpString=\"Scroll right\"><Handler "
              "Class=\"HorizontalScroll\"><Param ElapseTime=\"1\"/></Handler></HandlerSet>"
              "<HandlerSet Name=\"CruiseUp\" HelpString=\"Cruise up\"><Handler Class=\"Cruise\"/></HandlerSet>"
              "<HandlerSet Name=\"CruiseDown\" HelpString=\"Cruise down\"><Handler "
              "Class=\"Cruise\"/></HandlerSet>") &&
          stage_->PutDescription(L"Keyboard", kNavKeyboard,
                                 Description(kNavKeyboard, 2, "Navigation Keyboard", "ShowkNavUI=\"1\"",
                                             Button(kNavWheel, "kNav wheel", "Blank", "KNAVWHEEL") + speedButtons)) &&
          stage_->PutDescription(L"Keyboard", kPlainNavKeyboard,
                                 Description(kPlainNavKeyboard, 2, "Plain Navigation Keyboard", "ShowkNavUI=\"1\"",
                                             Button(kPlainNavWheel, "kNav wheel", "Blank", "KNAVWHEEL"))) &&
          stage_->PutDescription(L"PointingDevice", kDiscMouse,
                                 Description(kDiscMouse, 1, "Touch Disc", "TouchPadMice=\"1\" ShowMouseCursorPage=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kDiscKeyboard,
                                 Description(kDiscKeyboard, 2, "Touch Disc Keyboard", "ShowkNavUI=\"0\"")) &&
          stage_->PutDescription(L"PointingDevice", kPadMouse,
                                 Description(kPadMouse, 1, "Click Pad", "ShowMouseCursorPage=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kPadKeyboard,
                                 Description(kPadKeyboard, 2, "Click Pad Keyboard", "ShowkNavUI=\"0\"")) &&
          stage_->PutDescription(L"PointingDevice", kAirMouse,
                                 "<Devices><Macros><Macro>hubtest_plugin</Macro></Macros>" +
                                     Description(kAirMouse, 1, "Air Mouse", "VesmiraMice=\"1\" ShowMouseCursorPage=\"1\"")
                                         .substr(9)) &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    run_ = new velmaris::Run(*stage_);
    DeleteFileW(VelmarisLog().c_str());
    ok_ = ok_ && run_->Start(L"/log") && run_->WaitForWindow();
    devices_ = new ornuitest::DebugDevices();
    const QD_DUID disc = devices_->Plug(QD_DEVICETYPE_MOUSE, kDiscMouse, QD_EVENT_MOUSE_BUTTON, 0);
    const QD_DUID pad = devices_->Plug(QD_DEVICETYPE_MOUSE, kPadMouse, QD_EVENT_MOUSE_BUTTON, 0);
    ok_ = ok_ && devices_->Plug(QD_DEVICETYPE_MOUSE, kAirMouse, QD_EVENT_MOUSE_BUTTON, 0) != QD_INVALID_DUID_VALUE;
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
    delete run_;
    delete devices_;
    delete stage_;
    delete font_;
    delete logs_;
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

  static ornuitest::ArialStandIn* font_;
  static FakeLogs* logs_;
  static Stage* stage_;
  static velmaris::Run* run_;
  static ornuitest::DebugDevices* devices_;
  static bool ok_;
  static UINT lines_;
};

ornuitest::ArialStandIn* KeyboardPads::font_ = nullptr;
FakeLogs* KeyboardPads::logs_ = nullptr;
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

// The recording air-cursor handler's calls, in order: the object, the
// device it was handed, the flag, and whether the object was released.
struct AloftCall {
  std::string object, device, flag;
  bool released = false;
};
std::vector<AloftCall> AloftCalls(const std::string& log) {
  std::vector<AloftCall> out;
  for (const std::string& line : velmaris::Lines(log)) {
    const size_t space = line.find(' ');
    if (line.rfind("HandlerAloft#", 0) != 0 || space == std::string::npos) continue;
    const std::string object = line.substr(0, space), rest = line.substr(space + 1);
    if (rest.rfind("AirCursor ", 0) == 0) {
      const size_t flag = rest.rfind(' ');
      out.push_back({object, rest.substr(10, flag - 10), rest.substr(flag + 1)});
    } else if (rest == "Release") {
      for (AloftCall& call : out)
        if (call.object == object) call.released = true;
    }
  }
  return out;
}

// An air mouse on the pointer page: the air title and controls shown, its
// stored air acceleration 4 checks "Low", and "Distinct air cursor" hands
// the flag for this device to the recording plug-in's air-cursor handler
// at once, which is then released. The air speed and acceleration are the
// device's air pair: kept by OK, and outside air mode never sent.
TEST_F(KeyboardPads, AirMouseShowsItsAirSettings) {
  SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
  ASSERT_TRUE(ornuitest::OpenPage(window, kMouseTab, kPointerPage));
  ASSERT_TRUE(ornuitest::ChooseDevice(window, L"Air Mouse"));
  ASSERT_TRUE(WaitFor([&] { return Shown(window, 6055); }));
  EXPECT_FALSE(Shown(window, 6056));
  for (int id : {6058, 7003, 6057, 6185, 6070, 6010, 6183, 8184, 8185, 8186, 8187, 6077}) EXPECT_TRUE(Shown(window, id)) << id;
  EXPECT_EQ(SendMessageW(PageItem(window, 8185), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(PageItem(window, 6077), BM_GETCHECK, 0, 0), BST_CHECKED);
  window.Capture(L"pointer_page_air");
  const std::vector<AloftCall> before = AloftCalls(logs_->Recorded());
  ASSERT_FALSE(before.empty()) << logs_->Recorded();
  const AloftCall shown = before.back();
  EXPECT_EQ(shown.flag, "1");
  EXPECT_TRUE(shown.released);
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, 6077)));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<AloftCall> calls = AloftCalls(logs_->Recorded());
    return calls.size() > before.size() && calls.back().device == shown.device && calls.back().flag == "0" &&
           calls.back().released;
  })) << logs_->Recorded();

  ASSERT_TRUE(ornuitest::FocusSlider(window, PageItem(window, 6010)));
  PressKey(VK_HOME);
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitFor([&] { return Pos(window, 6010) == 2; }));
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, 8187)));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(PageItem(window, 8187), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] {
    return ornuitest::UserParam(*stage_, kAirMouse, "AirSpeedX") == "18" &&
           ornuitest::UserParam(*stage_, kAirMouse, "AIRACCELERATION") == "6" &&
           ornuitest::UserParam(*stage_, kAirMouse, "DistinctAirCursor") == "0";
  })) << ReadFileBytes(stage_->UserFile());
  // The pointer pair is untouched.
  EXPECT_EQ(ornuitest::UserParam(*stage_, kAirMouse, "ACCELERATION"), "1");
}

}  // namespace
