// The settings library's units compiled into the test: the transparent
// bitmap drawing's pixels, the colour texts, the orientation picture's
// climb, the list's selection and the tab strips' layout and selection;
// and every text the library reads, in the product's text files.
#include <gtest/gtest.h>

#include <windows.h>

#include "AfxGdi.h"
#include "ChildView.h"
#include "DeviceBattery.h"
#include "Dib.h"
#include "GameSlider.h"
#include "AdvancedGame.h"
#include "Module.h"
#include "MouseCursor.h"
#include "MouseOrientation.h"
#include "SelectionBar.h"
#include "SmallControls.h"
#include "TabCtrls.h"
#include "TestSupport.h"
#include "NewFeature.h"
#include "OrnXML.h"
#include "ToolsInfo.h"
#include "TransparentBitmap.h"

namespace {

using namespace ornui;

// A bitmap of one colour.
HBITMAP Solid(int width, int height, COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// A target to draw into and read back.
struct Target {
  Target(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc.Attach(CreateCompatibleDC(screen));
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc.GetSafeHdc(), bitmap);
  }
  ~Target() {
    SelectObject(dc.GetSafeHdc(), old);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) { return GetPixel(dc.GetSafeHdc(), x, y) & 0xFFFFFF; }
  CDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

constexpr COLORREF kKey = 0xFFDF00;

TEST(TransparentBitmap, LayersKeepWhatLiesBeneathWhereTheKeyColourIs) {
  CTransparentBitmap drawing;
  drawing.SetBorder(0, 2);
  drawing.SetRects({0, 0, 100, 50});
  const RECT image = drawing.GetImageRect();
  EXPECT_EQ(image.left, 2);
  EXPECT_EQ(image.top, 2);
  EXPECT_EQ(image.right, 98);
  EXPECT_EQ(image.bottom, 48);

  drawing.SetBorder(0, 0);
  drawing.SetRects({0, 0, 100, 50});
  drawing.SetColorKey(kKey);
  drawing.SetBackgroundColor(RGB(10, 20, 30));
  CBitmap key, red;
  key.Attach(Solid(8, 8, kKey));
  red.Attach(Solid(2, 2, RGB(200, 0, 0)));
  Target target(100, 50);
  ASSERT_TRUE(drawing.BeginDraw(&target.dc));
  drawing.SetImageRect(0, 0, 100, 50);
  drawing.DrawBitmap(&key);  // all key colour: nothing changes
  drawing.SetImageRect(10, 10, 20, 10);
  drawing.DrawBitmap(&red);  // 2 x 2 scaled to 20 x 10
  drawing.Flush();
  drawing.EndDraw();
  EXPECT_EQ(target.At(5, 5), RGB(10, 20, 30));
  EXPECT_EQ(target.At(50, 40), RGB(10, 20, 30));
  EXPECT_EQ(target.At(10, 10), RGB(200, 0, 0));
  EXPECT_EQ(target.At(29, 19), RGB(200, 0, 0));
  EXPECT_EQ(target.At(30, 20), RGB(10, 20, 30));
}

TEST(TransparentBitmap, ABorderFramesTheClientArea) {
  for (int width : {0, 1}) {
    SCOPED_TRACE(width);
    CTransparentBitmap drawing;
    drawing.SetBorder(0, width);
    drawing.SetRects({0, 0, 40, 30});
    drawing.SetBackgroundColor(RGB(255, 255, 255));
    Target target(40, 30);
    ASSERT_TRUE(drawing.BeginDraw(&target.dc));
    drawing.Flush();
    drawing.EndDraw();
    const COLORREF edge = width ? RGB(0, 0, 0) : RGB(255, 255, 255);
    EXPECT_EQ(target.At(0, 0), edge);
    EXPECT_EQ(target.At(39, 15), edge);
    EXPECT_EQ(target.At(20, 29), edge);
    EXPECT_EQ(target.At(20, 15), RGB(255, 255, 255));
  }
}

TEST(SelectionBar, ColourTexts) {
  struct Case {
    const wchar_t* text;
    bool parsed;
    COLORREF colour;
  } cases[] = {
      {L"(300,-5,12)", true, RGB(255, 0, 12)},
      {L"(1,2)", true, RGB(1, 2, 0)},
      {L"x (7, 8, 9) y", true, RGB(7, 8, 9)},
      {L"(,5,6)", true, RGB(0, 0, 0)},
      {L"1,2,3", false, RGB(9, 9, 9)},
      {L"(1,2,3", false, RGB(9, 9, 9)},
  };
  for (const Case& c : cases) {
    COLORREF colour = RGB(9, 9, 9);
    EXPECT_EQ(ParseColourText(c.text, colour), c.parsed) << c.text;
    EXPECT_EQ(colour, c.colour) << c.text;
  }
}

// A parent window for the controls.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), L"units", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr));
  }
  void TearDown() override { parent_.DestroyWindow(); }
  CWnd parent_;
};

TEST_F(Controls, TheSkyClimbsToTheTopAndRewinds) {
  CSkyStatic sky;
  ASSERT_TRUE(sky.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 48, 150), &parent_));
  sky.ResetAnimation();
  EXPECT_EQ(sky.GetDistance(), 100);
  EXPECT_EQ(sky.MovingLayer().top, 100);
  EXPECT_FALSE(sky.StepUp(30));
  EXPECT_TRUE(sky.IsHighlighted());
  EXPECT_FALSE(sky.StepUp(30));
  EXPECT_FALSE(sky.StepUp(30));
  EXPECT_EQ(sky.MovingLayer().top, 10);
  EXPECT_TRUE(sky.StepUp(30)) << "the last step ends exactly at the top";
  EXPECT_EQ(sky.MovingLayer().top, 0);
  EXPECT_FALSE(sky.IsHighlighted());
  EXPECT_TRUE(sky.StepUp(30));
  sky.StepUp(0);
  sky.ResetAnimation();
  sky.StepUp(40);
  const int lower = sky.Rewind();
  EXPECT_EQ(lower, 100);
  EXPECT_GE(sky.MovingLayer().top, 100);
  EXPECT_LE(sky.MovingLayer().top, 102);
  sky.DestroyWindow();
}

TEST_F(Controls, TheListKeepsOneSelection) {
  CQEListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 200), &parent_, 100));
  list.InsertColumn(0, L"Name");
  EXPECT_TRUE(list.SelectItem(0)) << "no items: nothing happens";
  for (int i = 0; i < 3; ++i) list.InsertItem(i, L"item");
  list.SelectItem(1);
  EXPECT_EQ(list.GetCurrentItem(), 1);
  EXPECT_EQ(list.GetSelectedCount(), 1);
  list.SelectItem(3);
  EXPECT_EQ(list.GetSelectedCount(), 0) << "past the end clears the selection";
  EXPECT_EQ(list.GetFocusedItem(), -1);
  list.DestroyWindow();
}

TEST(TabStrips, LayoutAndSelectionAcrossInsertsAndRemovals) {
  s_deviceTabAnchor = 669;
  EXPECT_EQ(CHorizontalTabControl::TabRect(3), CRect(669 - 369, 8, 669 - 369 + 121, 35));
  EXPECT_EQ(CVerticalTabControl::TabRect(4), CRect(11, 267, 53, 312));

  CHorizontalTabControl strip(nullptr);
  auto* tools = new CDeviceTab(&strip, kToolsTab, nullptr, -1);
  auto* mouse = new CDeviceTab(&strip, kMouseTab, nullptr, -1);
  strip.SelectTab(1);
  auto* keyboard = new CDeviceTab(&strip, kKeyboardTab, nullptr, 1);
  EXPECT_EQ(strip.GetCurSel(), 2) << "inserted before the selected tab: the same tab stays selected";
  EXPECT_EQ(strip.GetCurrentTab(), mouse);
  strip.RemoveTab(mouse);
  EXPECT_EQ(strip.GetCurrentTab(), keyboard) << "the tab before the removed one";
  (void)tools;

  CVerticalTabControl& pages = *keyboard->m_pageTabs;
  auto pageTab = [&](int key) {
    auto* tab = new CDeviceVerticalTab(&pages);
    tab->m_key = key;
    return tab;
  };
  pages.AddPageTab(pageTab(7));
  pages.SelectPageTab(0);
  pages.RemovePageTabAt(0);
  EXPECT_EQ(pages.GetCount(), 0);
  EXPECT_EQ(pages.GetCurSel(), 0);
  EXPECT_TRUE(pages.InsertPageTab(pageTab(8), 0));
  EXPECT_EQ(pages.GetCurSel(), 0);
  EXPECT_FALSE(pages.InsertPageTab(nullptr, 0));
  CDeviceVerticalTab* late = pageTab(9);
  EXPECT_FALSE(pages.InsertPageTab(late, 3)) << "beyond the end";
  delete late;
  pages.AddPageTab(pageTab(23));
  pages.AddPageTab(pageTab(23));
  keyboard->RemovePageTabs(23);
  EXPECT_EQ(pages.GetCount(), 1) << "both tabs of the key go";
}

// The low-battery level a stored one shows: 26 to 30, above 30 and
// negative show 30, below 5 shows 5, the rest as stored.
TEST(BatteryPage, StoredLevelsShowClamped) {
  const struct {
    LONG stored, shown;
  } cases[] = {{27, 30}, {26, 30}, {30, 30}, {31, 30}, {-1, 30}, {25, 25}, {12, 12}, {5, 5}, {4, 5}, {0, 5}};
  for (const auto& c : cases) EXPECT_EQ(ornui::CDeviceBatterySettings::ClampLevel(c.stored), c.shown) << c.stored;
}

// A device speed shows at the first slider position whose midpoint to the
// next (in integer division) reaches it: a speed exactly between two shows
// at the lower.
TEST(PointerPage, SpeedsShowAtTheirTablePositions) {
  const struct {
    int speed, position;
  } cases[] = {{8, 0}, {11, 0}, {12, 1}, {15, 1}, {16, 2}, {25, 3}, {50, 5}, {60, 5}, {61, 6},
               {154, 9}, {155, 10}, {168, 10}, {169, 10}};
  for (const auto& c : cases) EXPECT_EQ(ornui::CMouseCursorSettings::SpeedPosition(c.speed), c.position) << c.speed;
  for (int p = 0; p <= 10; ++p)
    EXPECT_EQ(ornui::CMouseCursorSettings::SpeedPosition(ornui::CMouseCursorSettings::SpeedAt(p)), p);
}

// A stroke's angle, counter-clockwise from straight up, from its summed
// screen displacement; the quotients in floating point, so that sums
// (10, 5) give 244 and not the 270 of an integer quotient.
TEST(OrientationPage, StrokeAngles) {
  const struct {
    int x, y, angle;
  } cases[] = {{0, -5, 0},   {0, 7, 180},    {-3, 0, 90},   {4, 0, 270},  {10, 10, 225}, {10, 5, 244},
               {5, 10, 207}, {-10, -10, 45}, {-10, 10, 135}, {10, -10, 315}, {-10, -5, 64}, {-5, 10, 153}};
  for (const auto& c : cases)
    EXPECT_EQ(ornui::CMouseOrientationSettings::StrokeAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
}

// The driver's version as the information page shows it, and the PS/2
// configuration program's arguments for the drivers offered.
TEST(ToolsInfoPage, DriverVersionAndPs2Arguments) {
  const struct {
    const wchar_t* version;
    const wchar_t* shown;
  } versions[] = {{L"6.20.00", L"6.20"}, {L"6.00.50", L"6.00.50"}, {L"5.20.00  ", L"5.20"}, {L"5.00.12", L"5.00.12"},
                  {L"6.00", L"6"},       {L"", L""},               {L".00.00", L".00.00"}};
  for (const auto& c : versions)
    EXPECT_EQ(ornui::CToolsInfoSettings::ShownDriverVersion(c.version), CStdStr<wchar_t>(c.shown)) << (&c - versions);
  EXPECT_EQ(ornui::CToolsInfoSettings::Ps2Arguments(true, true), CStdStr<wchar_t>(L"-PS2MOU:ON -PS2KBD:ON"));
  EXPECT_EQ(ornui::CToolsInfoSettings::Ps2Arguments(false, true), CStdStr<wchar_t>(L"-PS2KBD:ON"));
  EXPECT_EQ(ornui::CToolsInfoSettings::Ps2Arguments(true, false), CStdStr<wchar_t>(L"-PS2MOU:ON "));
  EXPECT_EQ(ornui::CToolsInfoSettings::Ps2Arguments(false, false), CStdStr<wchar_t>(L""));
}

// The dial's thumb on a track whose top is 191, 5 pixels a step, range 0 to
// 24: the positions under points (none below the top's step, none past the
// maximum), a value below the range at the bottom, one above it over the
// track.
TEST(GameSlider, PositionsFromPointsAndValues) {
  CGameSliderCtl dial;
  dial.SetRange(0, 24);
  dial.SetTrackRect({150, 191, 190, 331});
  dial.SetStepPixels(5);
  const struct {
    int y, position;
  } cases[] = {{191, 0}, {195, 0}, {196, 1}, {400, 24}, {187, 0}, {185, -1}, {331, 24}, {240, 9}};
  for (const auto& c : cases) EXPECT_EQ(dial.ValueFromPoint({160, c.y}), c.position) << c.y;
  EXPECT_EQ(dial.GetStepCount(), 25);
  EXPECT_EQ(dial.SetValue(-1), 24);
  EXPECT_EQ(dial.GetThumbPoint().y, 191 + 5 * 24);
  EXPECT_EQ(dial.GetThumbPoint().x, 150);
  EXPECT_EQ(dial.SetValue(26), -2);
  EXPECT_EQ(dial.GetThumbPoint().y, 181);
  EXPECT_EQ(dial.SetPosition(7), 7);
  EXPECT_EQ(dial.GetValue(), 17);
  dial.SetStepPixels(0);
  EXPECT_EQ(dial.ValueFromPoint({160, 300}), 0);
}

// A new thumb picture is drawn where the old one was.
TEST(GameSlider, ANewThumbIsDrawnAtTheSamePoint) {
  TDib::SetImagesDir((zephtest::ProductDir() + L"Images\\").c_str());
  ASSERT_TRUE(cPicture::Initialize());
  {
    CGameSliderCtl dial;
    dial.SetRange(0, 24);
    dial.SetTrackRect({10, 20, 60, 200});
    dial.SetStepPixels(5);
    dial.SetValue(20);
    Target first(100, 220);
    dial.Draw(first.dc.GetSafeHdc());
    EXPECT_EQ(first.At(12, 41), RGB(0xFF, 0xFF, 0x00));
    EXPECT_NE(first.At(12, 46), RGB(0xFF, 0xFF, 0x00));
    dial.SetThumbImage(zephtest::ProductDir() + L"Images\\AdvancedXY\\pointer.png");
    Target second(100, 220);
    dial.Draw(second.dc.GetSafeHdc());
    EXPECT_EQ(second.At(12, 41), RGB(0xFF, 0xE0, 0x40));
    EXPECT_EQ(second.At(58, 41), RGB(0xFF, 0xE0, 0x40));
  }
  cPicture::DeInitialize();
}

// The open-file filter ends in two nulls whatever its text ends with.
TEST(AdvancedGame, TheBrowseFilterEndsInTwoNulls) {
  const struct {
    const wchar_t* text;
    std::vector<wchar_t> filter;
  } cases[] = {
      {L"A|*.exe|", {L'A', 0, L'*', L'.', L'e', L'x', L'e', 0, 0, 0}},
      {L"A|*.exe", {L'A', 0, L'*', L'.', L'e', L'x', L'e', 0, 0}},
      {L"", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(CAdvancedGameBase::BrowseFilter(c.text), c.filter);
}

// The 1800-dpi mapping of the dial's four top steps, both ways; other
// values pass unchanged.
TEST(AdvancedGame, TheTopStepsOfAn1800DpiMouseAreMapped) {
  const int dial[] = {1400, 1450, 1500, 1550, 1600, 1650};
  const int device[] = {1400, 1500, 1600, 1700, 1800, 1650};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(CAdvancedGameDlg::ToDevice1800(dial[i]), device[i]) << dial[i];
    if (i > 0 && i < 5) {
      EXPECT_EQ(CAdvancedGameDlg::FromDevice1800(device[i]), dial[i]) << device[i];
    }
  }
}

// The X/Y window's dial steps by the mouse's top resolution (never more
// than its 33 pictures), the rates offered up to the mouse's highest, and
// the choice a report interval selects.
TEST(AdvancedGameXY, StepsRatesAndTheChosenRate) {
  const int maxima[][2] = {{2000, 33}, {1800, 29}, {400, 1}, {0, 33}, {-5, 33}, {2400, 33}, {6000, 33}};
  for (const auto& m : maxima) EXPECT_EQ(CAdvancedGameXYDlg::StepCountOf(m[0]), m[1]) << m[0];
  EXPECT_EQ(CAdvancedGameXYDlg::RatesUpTo(1000), (std::vector<int>{125, 200, 250, 333, 500, 1000}));
  EXPECT_EQ(CAdvancedGameXYDlg::RatesUpTo(500), (std::vector<int>{125, 200, 250, 333, 500}));
  EXPECT_EQ(CAdvancedGameXYDlg::RatesUpTo(125), (std::vector<int>{125}));
  EXPECT_TRUE(CAdvancedGameXYDlg::RatesUpTo(100).empty());
  const std::vector<int> all = CAdvancedGameXYDlg::RatesUpTo(1000), five = CAdvancedGameXYDlg::RatesUpTo(500);
  const struct {
    const std::vector<int>* rates;
    int interval, choice;
  } cases[] = {{&all, 0, 5},  {&all, 1, 5},  {&five, 0, 4}, {&five, 1, 4}, {&all, 10, 0},
               {&all, 8, 0},  {&all, 4, 2},  {&all, 3, 3},  {&all, 2, 4},  {&five, 2, 4}};
  for (const auto& c : cases) EXPECT_EQ(CAdvancedGameXYDlg::ChoiceOf(*c.rates, c.interval), c.choice) << c.interval;
  EXPECT_EQ(CAdvancedGameXYDlg::ChoiceOf({}, 4), -1);
}

// A feature's texts from the customisation file: by its second code before
// its identifier, then the catch-all; a missing description is empty; the
// list offers a name once, the first entry selected with its description.
TEST_F(Controls, NewFeatureTextsAndTheirList) {
  zephtest::TempDir folder;
  const std::wstring texts = folder.Path() + L"ornui.xml";
  ASSERT_TRUE(zephtest::WriteFileBytes(
      texts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ORNUI>"
             "<String Id=\"FEATURE_0042\">Tilt wheel</String><String Id=\"FEATUREDESC_0042\">Scrolls sideways</String>"
             "<String Id=\"FEATURE_1E22\">Feature by identifier</String>"
             "<String Id=\"FEATURE_3000\">Smart button</String><String Id=\"FEATUREDESC_3000\">Does more</String>"
             "<String Id=\"FEATURE_FFFF\">Unnamed feature</String><String Id=\"FEATUREDESC_FFFF\">Update to see it</String>"
             "</ORNUI>\n"));
  ASSERT_TRUE(ornui::GetXMLParser()->SetCustomizationFile(texts.c_str(), nullptr));
  const struct {
    orn::NewFeature record;
    const wchar_t *name, *description;
  } cases[] = {
      {{0x1E22, 0x0042}, L"Tilt wheel", L"Scrolls sideways"},
      {{0x1E22, 0x0043}, L"Feature by identifier", L""},
      {{0x3000, 0xFFFE}, L"Smart button", L"Does more"},
      {{0x4000, 0x0044}, L"Unnamed feature", L"Update to see it"},
  };
  std::vector<ornui::CNewFeatureData> features;
  for (const auto& c : cases) {
    const ornui::CNewFeatureData data = ornui::LookUpNewFeature(c.record);
    EXPECT_STREQ(static_cast<const wchar_t*>(data.name), c.name) << c.record.FeatureId << " " << c.record.Value;
    EXPECT_STREQ(static_cast<const wchar_t*>(data.description), c.description) << c.record.FeatureId;
    features.push_back(data);
  }
  features.push_back(ornui::LookUpNewFeature({0x5000, 0x0045}));
  ASSERT_TRUE(::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_SORT, 0, 0, 100, 100, parent_.GetSafeHwnd(),
                                reinterpret_cast<HMENU>(200), nullptr, nullptr));
  ASSERT_TRUE(::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 20, parent_.GetSafeHwnd(),
                                reinterpret_cast<HMENU>(201), nullptr, nullptr));
  CListBox list;
  ASSERT_TRUE(list.SubclassDlgItem(200, &parent_));
  ornui::FillFeatureList(list, features, &parent_, 201);
  std::vector<std::wstring> entries;
  for (int i = 0; i < list.GetCount(); ++i) {
    wchar_t text[64] = {};
    ::SendMessageW(list.GetSafeHwnd(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"Feature by identifier", L"Smart button", L"Tilt wheel",
                                                L"Unnamed feature"}))
      << "two unnamed records give one entry";
  wchar_t shown[64] = {};
  ::GetDlgItemTextW(parent_.GetSafeHwnd(), 201, shown, 64);
  EXPECT_STREQ(shown, L"") << "the first entry's description";
  list.SetCurSel(1);
  list.DestroyWindow();
}

// Every text the library reads through its own parser stands in the
// product's "ornui.xml", and each it reads through the event manager's in
// "orn.xml": not empty, and not the identifier the parser hands back for
// an unknown one. Texts that only matter when customised (the logo file,
// the beep text, the support group's hiding, the country, the Japanese
// logo, a feature's description, the messengers' download addresses, whose
// emptiness falls back to the web host's pages) may be absent.
TEST(Texts, EveryTextTheLibraryReadsStandsInItsFile) {
  const struct {
    const wchar_t* file;
    std::vector<const wchar_t*> ids;
  } files[] = {
      {L"ornui.xml",
       {
          L"ADVANCEDZOOM_TOOLTIP", L"BRANTOR_SETTINGS", L"COMMUNICATION_MGR_TOOLTIP", L"DEVICE_TOUCHPAD_TOOLTIP",
          L"FEATURE_FFFF", L"IDC_KEYBOARD_LAUNCH_SOLAR_DASHBOARD2", L"IDC_QJ_KEYBOARD_INFO", L"IDC_QJ_MOUSE_INFO",
          L"IDC_QJ_NUMPAD_INFO", L"IDC_QJ_RECEIVER_INFO", L"IDS_ADVANCED_GAMING_BUTTON", L"IDS_AIM_VERSION",
          L"IDS_ALL_FILES", L"IDS_ALL_OTHER_PROGRAMS", L"IDS_ALL_PROGRAMS", L"IDS_APPLY_BUTTON",
          L"IDS_BROWSE_BUTTON", L"IDS_CANCEL_BUTTON", L"IDS_CHECK_APPSETTINGS_NONPREDEFINED",
          L"IDS_CHECK_APPSETTINGS_PREDEFINED", L"IDS_CHECK_SCROLL_SETTINGS", L"IDS_CHECK_WHEEL_SETTINGS",
          L"IDS_CLICKPAD_CONFIGURE", L"IDS_CLICKPAD_SETTINGS", L"IDS_CLICKPAD_SETTINGS_DESC", L"IDS_CONNECT",
          L"IDS_CONNECT_KEYBOARD", L"IDS_CONNECT_MOUSE", L"IDS_CONNECT_REMOTE", L"IDS_DEVICE_CONNECT_DESC",
          L"IDS_DOWNLOAD", L"IDS_EXECUTABLE_FILES", L"IDS_FINECOG_PRECISION_WHEEL", L"IDS_FUTURE_DEVICE_WARNING",
          L"IDS_GAME_BROWSE_FILTER", L"IDS_GAME_BROWSE_TITLE", L"IDS_HEADER_FKEY", L"IDS_HEADER_HOTKEY",
          L"IDS_INSTALLED", L"IDS_KEYBOARD", L"IDS_KEYBOARD_BATTERIES", L"IDS_KEYBOARD_ON_CHANNEL_1",
          L"IDS_KEYBOARD_ON_CHANNEL_2", L"IDS_KEYBOARD_SECURE_CONNECT_DESC", L"IDS_LAUNCH", L"IDS_MANUAL_SHIFT",
          L"IDS_MOUSE", L"IDS_MOUSE_BATTERIES", L"IDS_MUSICLIST_MAX_ERR", L"IDS_NEWFEATURE",
          L"IDS_NEW_FEATURE_POPUPTEXT", L"IDS_NO", L"IDS_NOTIFICATION_FOR_10MIN", L"IDS_NOTIFICATION_FOR_15MIN",
          L"IDS_NOTIFICATION_FOR_1HR", L"IDS_NOTIFICATION_FOR_1MIN", L"IDS_NOTIFICATION_FOR_20SEC",
          L"IDS_NOTIFICATION_FOR_30MIN", L"IDS_NOTIFICATION_FOR_5MIN", L"IDS_NOT_INSTALLED", L"IDS_NO_SOFTWARE_NEEDED",
          L"IDS_OK_BUTTON", L"IDS_ONLINE_HELP_PARAM1", L"IDS_ONLINE_HELP_URL", L"IDS_ORIENT_CANCEL",
          L"IDS_ORIENT_MAINTEXT", L"IDS_ORIENT_MOVEMOUSE", L"IDS_ORIENT_NOMOVEMENT", L"IDS_ORIENT_NOTSTRAIGHT_ERROR",
          L"IDS_ORIENT_SET", L"IDS_ORIENT_STARTPROMPT", L"IDS_OTHER", L"IDS_PADLET_CONFIGURE", L"IDS_PADLET_SETTINGS",
          L"IDS_PADLET_SETTINGS_DESC", L"IDS_PROGRAM", L"IDS_PS2_WARNING_MSG", L"IDS_QJQUENMK_DOWNLOAD",
          L"IDS_REMOTE_BATTERIES", L"IDS_REMOVE_BUTTON", L"IDS_RESTORE_BUTTON", L"IDS_RESTORE_DEFAULT",
          L"IDS_SCROLLLINE", L"IDS_SCROLLLINES", L"IDS_SCROLLLINE_NONE", L"IDS_SCROLLLINE_SCREEN", L"IDS_SCROLL_PANEL",
          L"IDS_SECURE", L"IDS_SECURED", L"IDS_SELECT_DEVICE_BORDER_COLOR", L"IDS_SELECT_DEVICE_BOTTOM_GRADIENT_COLOR",
          L"IDS_SELECT_DEVICE_BUTTON_FONT_SIZE", L"IDS_SELECT_DEVICE_TOP_GRADIENT_COLOR",
          L"IDS_SELECT_DEVICE_USE_GRADIENT", L"IDS_SELECT_FKEY", L"IDS_SELECT_HOTKEY", L"IDS_SELECT_KEYBOARD",
          L"IDS_SELECT_MOUSE", L"IDS_SELECT_REMOTE", L"IDS_SKYPE_VERSION",
          L"IDS_SOLAR_DASHBOARD_DOWNLOAD", L"IDS_TABLIX", L"IDS_TOOLS_SETTINGS", L"IDS_UNSECURED",
          L"IDS_VELMARIS_CAPTION", L"IDS_VELMARIS_SUPPORT_DOWNLOAD", L"IDS_WARNING", L"IDS_YES",
          L"IDS_YIM_VERSION", L"ILLUMINATION_SETTINGS_TOOLTIP", L"KEENWHEEL_QK450_TOOLTIP", L"KEENWHEEL_TOOLTIP",
          L"KEYBOARD_BATTERIES_TOOLTIP", L"KEYBOARD_CONNECTION_TOOLTIP", L"KEYBOARD_FKEYSETTINGS_TOOLTIP",
          L"KEYBOARD_HOTKEYSETTINGS_TOOLTIP", L"KEYBOARD_INACTIVE_KEYS_TOOLTIP", L"KEYBOARD_KNAVSETTINGS_TOOLTIP",
          L"KEYBOARD_MUSICLISTMGMT_TOOLTIP", L"KEYBOARD_NOTIFICATIONS_TOOLTIP", L"KEYBOARD_PREFERENCES_TOOLTIP",
          L"MOUSE_ADVANCED_SETTINGS_TOOLTIP", L"MOUSE_BATTERIES_TOOLTIP", L"MOUSE_BUTTONSETTINGS_TOOLTIP",
          L"MOUSE_CONNECTION_TOOLTIP", L"MOUSE_GAMING_TOOLTIP", L"MOUSE_MOVEMENT_TOOLTIP",
          L"MOUSE_NOTIFICATIONS_TOOLTIP", L"MYKEYBOARD", L"MYKEYBOARD_TOOLTIP", L"MYMOUSE", L"MYMOUSE_TOOLTIP",
          L"MYTABLIX", L"NEW_FEATURE_SETTINGS_TOOLTIP", L"ORIENTATION_TOOLTIP", L"QJ_INFORMATION_TOOLTIP",
          L"SOLAR_DASHBOARD_SETTINGS_TOOLTIP", L"TABLIX_BATTERIES_TOOLTIP", L"TABLIX_CONNECTION_TOOLTIP",
          L"TABLIX_MEDIAPLAYER_TOOLTIP", L"TABLIX_NOTIFICATIONS_TOOLTIP", L"TABLIX_PREFERENCES_TOOLTIP",
          L"TABLIX_TOOLTIP", L"TAB_CAPTION_FONTHEIGHT", L"TOOLS", L"TOOLS_BT_INFO_RESOURCES_TOOLTIP",
          L"TOOLS_INDICATOR_TOOLTIP", L"TOOLS_INFO_RESOURCES_TOOLTIP", L"TOOLS_TOOLTIP",
          L"TOUCHPAD_SCROLLSETTINGS_TOOLTIP", L"WINDOW_CAPTION_FONTHEIGHT",
       }},
      {L"orn.xml",
       {L"IDS_MOUSE_BATTERY_LEVEL_PREFIX", L"IDS_KEYBOARD_BATTERY_LEVEL_PREFIX", L"IDS_REMOTE_BATTERY_LEVEL_PREFIX",
        L"IDS_TABLIX_BATTERY_LEVEL_PREFIX", L"IDS_BATTMILEAGE_REMAIN_PREFIX", L"IDS_BATTMILEAGEIN_DAYS",
        L"IDS_BATTMILEAGEIN_PERCENT"}},
  };
  for (const auto& f : files) {
    ornxml::CXMLParser parser;
    ASSERT_TRUE(parser.SetCustomizationFile((zephtest::ProductDir() + f.file).c_str(), nullptr)) << zephtest::Narrow(f.file);
    for (const wchar_t* id : f.ids) {
      const std::wstring text = parser.LoadStringW(id);
      EXPECT_TRUE(!text.empty() && text != id) << zephtest::Narrow(f.file) << ": " << zephtest::Narrow(id);
    }
  }
}

}  // namespace
