// A keyboard's navigation wheel ("kNav", "NavigationWheel") made by name in
// the host: the wheel trigger switched, zoom and scroll steps and back and
// forward at guiapp copies under the cursor, the scroll-lines panel over the
// system's setting and its registry value, the acceleration panel over the
// fake keyboard.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "TestSupport.h"

namespace {

using zephhost::FakeButton;
using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using zephtest::GuiApp;

const char kSettingsTexts[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Texts>
  <String Id="IDS_SCROLLINGSIZE">Scroll lines</String>
  <String Id="IDS_SCROLLLINE">line</String>
  <String Id="IDS_SCROLLLINES">lines</String>
  <String Id="IDS_SCROLLLINE_SCREEN">One screen</String>
  <String Id="IDS_SCROLLLINE_NONE">No scrolling</String>
</Texts>
)";

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

UINT WheelLines() {
  UINT lines = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return lines;
}

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    host_.AddDevice(keyboard_);
    host_.AddDevice(pointing_);
    const std::wstring path = temp_.Path() + L"strings.xml";
    std::ofstream(path.c_str(), std::ios::binary) << kSettingsTexts;
    ASSERT_TRUE(settings_.SetCustomizationFile(path.c_str(), nullptr));
    ASSERT_TRUE(texts_.SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
    savedLines_ = WheelLines();
  }
  void TearDown() override {
    for (orn::IHandler* handler : handlers_) handler->Release();
    if (parent_.GetSafeHwnd()) parent_.DestroyWindow();
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, savedLines_, nullptr, SPIF_SENDCHANGE);
    keyboard_->Release();
    pointing_->Release();
  }
  orn::IHandler* Make(const wchar_t* name, const wchar_t* action = nullptr) {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(name));
    if (!handler) {
      ADD_FAILURE() << "no handler " << zephtest::Narrow(name);
      return nullptr;
    }
    handlers_.push_back(handler);
    handler->SetContext(&host_, nullptr);
    if (action) {
      EXPECT_EQ(handler->SetParam(L"ActionName", action), 1);
    }
    return handler;
  }
  CWnd* Parent() {
    if (!parent_.GetSafeHwnd()) {
      EXPECT_TRUE(parent_.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr));
      parent_.ShowWindow(SW_SHOWNOACTIVATE);
    }
    return &parent_;
  }
  static void PointAt(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  FakeKeyboardDevice* keyboard_ = new FakeKeyboardDevice(0x72);
  FakePointingDevice* pointing_ = new FakePointingDevice(0x71);
  FakeTrigger onKeyboard_{keyboard_};
  std::vector<orn::IHandler*> handlers_;
  ornxml::CXMLParser settings_, texts_;
  CWnd parent_;
  UINT savedLines_ = 3;
};

TEST_F(NavigationTest, KNavSwitchesTheWheelTriggerOffAndOnAgain) {
  orn::IHandler* knav = Make(L"kNav", L"KNAV");
  CStdStr<wchar_t> cls;
  knav->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"kNav\"  ");
  FakeButton wheel;
  FakeTrigger wheelTrigger(keyboard_);
  wheel.SetTrigger(&wheelTrigger);
  EXPECT_EQ(knav->Go(L"", &onKeyboard_), 1) << "no wheel button yet";
  EXPECT_FALSE(wheelTrigger.disabled);
  keyboard_->knavWheel = &wheel;
  EXPECT_EQ(knav->Go(L"", &onKeyboard_), 1);
  EXPECT_TRUE(wheelTrigger.disabled);
  EXPECT_EQ(knav->Go(L"", &onKeyboard_), 1);
  EXPECT_FALSE(wheelTrigger.disabled) << "back as it was";
  FakeTrigger onMouse(pointing_);
  EXPECT_EQ(knav->Go(L"", &onMouse), 1);
  EXPECT_FALSE(wheelTrigger.disabled) << "a mouse has no navigation wheel";
}

TEST_F(NavigationTest, WheelZoomsAndScrollsByTheProgramUnderTheCursor) {
  GuiApp app, media;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"NavPlain", L"--rect", L"40,40,300,200"}));
  ASSERT_TRUE(media.Start(L"medivane.exe", {L"--window", L"NavMedia", L"--rect", L"400,40,300,200"}));
  ASSERT_TRUE(app.Activate());
  PointAt(app.Window());
  app.DrainKeys();

  // Lower case, -2: two notches out.
  orn::IHandler* zoom = Make(L"kNav", L"knavwheel");
  EXPECT_EQ(zoom->Go(L"-2", nullptr), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !app.Messages(WM_MOUSEWHEEL).empty(); }));
  EXPECT_EQ(static_cast<short>(HIWORD(app.Messages(WM_MOUSEWHEEL)[0].wParam)), -240);

  orn::IHandler* scroll = Make(L"kNav", L"KNAVMSCWWHEEL");
  app.DrainKeys();
  EXPECT_EQ(scroll->Go(L"1", nullptr), 1);
  EXPECT_EQ(scroll->Go(L"-1", nullptr), 1);
  EXPECT_EQ(app.DrainKeys(), zephtest::Tap(VK_UP) + zephtest::Tap(VK_DOWN)) << "keys outside the media program";
  EXPECT_EQ(app.Messages(WM_MOUSEWHEEL).size(), 1u);

  ASSERT_TRUE(media.Activate());
  PointAt(media.Window());
  EXPECT_EQ(scroll->Go(L"3", nullptr), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !media.Messages(WM_MOUSEWHEEL).empty(); }));
  EXPECT_EQ(static_cast<short>(HIWORD(media.Messages(WM_MOUSEWHEEL)[0].wParam)), 360);
  EXPECT_TRUE(media.DrainKeys().empty());
}

TEST_F(NavigationTest, BackNowAndForwardOnceShiftHasBeenHeldToTheEnd) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  PointAt(app.Window());
  orn::IHandler* back = Make(L"kNav", L"KNAVBACK");
  EXPECT_EQ(back->Go(nullptr, nullptr), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_XBUTTONUP).size() == 1; }));
  EXPECT_EQ(HIWORD(app.Messages(WM_XBUTTONDOWN)[0].wParam), XBUTTON1);

  // Shift held past the 2.2 s of waiting: forward once when the wait ends.
  zephtest::KeyDown(VK_SHIFT);
  const DWORD start = GetTickCount();
  EXPECT_EQ(back->Go(nullptr, nullptr), 1);
  EXPECT_GE(GetTickCount() - start, 2000u);
  zephtest::KeyUp(VK_SHIFT);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_XBUTTONUP).size() == 2; }));
  const auto downs = app.Messages(WM_XBUTTONDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(HIWORD(downs[1].wParam), XBUTTON2);
}

TEST_F(NavigationTest, ScrollLinesPanelOffersTheSystemsSettingAndWritesIt) {
  host_.settingsParser = &settings_;
  host_.controlsScrolling = true;
  orn::IHandler* knav = Make(L"kNav", L"KNAV");
  EXPECT_EQ(knav->CreateConfigWindow(Parent(), 0, 0), 0) << "\"ShowUIDlg\" is false by default";
  EXPECT_EQ(knav->GetConfigWindow(), nullptr);
  ASSERT_EQ(knav->SetParam(L"ShowUIDlg", L"1"), 1);

  struct Case {
    UINT system;
    std::vector<std::wstring> items;
    int selected;
  };
  const std::vector<std::wstring> fixed = {L"1  line", L"3  lines", L"6  lines", L"One screen", L"No scrolling"};
  std::vector<std::wstring> withTwelve = fixed;
  withTwelve.push_back(L"12  lines");
  for (const Case& c : {Case{6, fixed, 2}, Case{12, withTwelve, 5}, Case{150, fixed, 3}, Case{0, fixed, 4}}) {
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, c.system, nullptr, 0);
    ASSERT_GT(knav->CreateConfigWindow(Parent(), 0, 0), 0);
    const HWND panel = knav->GetConfigWindow()->GetSafeHwnd();
    EXPECT_EQ(TextOf(panel), L"Scroll lines");
    const HWND combo = GetDlgItem(panel, 15106);
    EXPECT_EQ(ComboItems(combo), c.items) << c.system;
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.selected) << c.system;
    EXPECT_EQ(knav->DestroyConfigWindow(), 1);
  }

  // A choice writes the system's setting and its registry value.
  ASSERT_GT(knav->CreateConfigWindow(Parent(), 0, 0), 0);
  EXPECT_EQ(knav->CreateConfigWindow(Parent(), 0, 0), 0) << "made once";
  HWND panel = knav->GetConfigWindow()->GetSafeHwnd();
  HWND combo = GetDlgItem(panel, 15106);
  auto choose = [&](int index) {
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(panel, WM_COMMAND, MAKEWPARAM(15106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  };
  auto registry = [] {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WheelScrollLines", RRF_RT_REG_SZ, nullptr, text,
                 &size);
    return std::wstring(text);
  };
  choose(1);
  EXPECT_EQ(WheelLines(), 3u);
  EXPECT_EQ(registry(), L"3");
  choose(3);
  EXPECT_EQ(WheelLines(), static_cast<UINT>(WHEEL_PAGESCROLL));
  choose(4);
  EXPECT_EQ(WheelLines(), 0u);
  EXPECT_EQ(registry(), L"0");
  knav->DestroyConfigWindow();

  // Another program controls scrolling: the list is disabled and a choice
  // writes nothing.
  host_.controlsScrolling = false;
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 6, nullptr, 0);
  ASSERT_GT(knav->CreateConfigWindow(Parent(), 0, 0), 0);
  panel = knav->GetConfigWindow()->GetSafeHwnd();
  combo = GetDlgItem(panel, 15106);
  EXPECT_FALSE(IsWindowEnabled(combo));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  choose(0);
  EXPECT_EQ(WheelLines(), 6u);
  knav->DestroyConfigWindow();
}

TEST_F(NavigationTest, AccelerationPanelWritesTheKeyboardsSetting) {
  orn::IHandler* wheel = Make(L"NavigationWheel");
  CStdStr<wchar_t> cls;
  wheel->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"NavigationWheel\"  ");
  FakeTrigger onMouse(pointing_);
  EXPECT_EQ(wheel->Go(L"", &onMouse), 0);

  // Opened for a mouse button: "Off", and "On" changes nothing.
  ASSERT_GT(wheel->CreateConfigWindowEx(Parent(), 0, 0, pointing_), 0);
  HWND panel = wheel->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(panel), texts_.LoadStringW(L"IDS_SCROLL_ACCELERATION"));
  EXPECT_EQ(IsDlgButtonChecked(panel, 17004), BST_CHECKED);
  auto click = [&](int id) {
    CheckRadioButton(panel, 17003, 17004, id);
    SendMessageW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
  };
  click(17003);
  EXPECT_TRUE(keyboard_->wheelAccelWrites.empty());
  wheel->DestroyConfigWindow();

  // For the keyboard: its setting shown, each choice written.
  keyboard_->wheelAccel = 1;
  ASSERT_GT(wheel->CreateConfigWindowEx(Parent(), 0, 0, keyboard_), 0);
  panel = wheel->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(IsDlgButtonChecked(panel, 17003), BST_CHECKED);
  click(17004);
  click(17003);
  EXPECT_EQ(keyboard_->wheelAccelWrites, (std::vector<int>{0, 1}));
  wheel->DestroyConfigWindow();
  EXPECT_EQ(wheel->Go(L"", &onKeyboard_), 1);
}

}  // namespace
