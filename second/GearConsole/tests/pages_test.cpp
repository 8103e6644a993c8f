// The page base, the button page with its list and the keystroke dialog, the
// landing page with the rename dialog, and the new-profile and import
// dialogs, in the frame in-process over the
// driver layer with the debugging module: a simulated gaming mouse of the
// test installation (model 0x1000093), its profile "Game" on the button
// page; clicks and keys by real input at the controls' places.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DesktopKit.h"
#include "Dialogs.h"
#include "FrameStage.h"
#include "Marker.h"
#include "PageFunctions.h"
#include "PageSteps.h"
#include "Pages.h"
#include "QdFunctions.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WindowPixels.h"
#include "resource.h"

namespace {

using namespace gctest;
using gctest::PumpUntil;

// ---------------------------------------------------------------------------
// The page base's helpers over the current profile and mouse.

TEST_F(OnLensa, TheSpeedStepOfTheProfilesHorizontalSpeed) {
  Open(L"Game", L"Pointer Speed");
  CPageBaseFormView* page = Page(kPointerSpeedPage);
  const struct {
    int speed;
    int level;
  } rows[] = {{11, 0}, {12, 1}, {154, 9}, {155, 10}, {25, 3}};
  for (const auto& r : rows) {
    SetInts({{L"SpeedX", r.speed}});
    EXPECT_EQ(page->GetSpeedLevel(true), r.level) << r.speed;
  }
  SetInts({});
  int x = 0, y = 0;
  page->GetSpeedXY(x, y, true);
  EXPECT_EQ(x, 25);
  EXPECT_EQ(y, 25);
  EXPECT_EQ(page->GetSpeedLevel(true), 3);
  int acceleration = 0;
  page->GetAcceleration(acceleration, true);
  EXPECT_EQ(acceleration, 1);
}

TEST_F(OnLensa, TheProfileColourText) {
  Open(L"Game", L"Overview");
  const struct {
    const wchar_t* text;  // null: no setting
    COLORREF colour;
  } rows[] = {{L"RGB(10, 20, 30)", RGB(10, 20, 30)},
              {L"RGB(300, 20, 30)", RGB(100, 20, 30)},
              {L"", 0},
              {L"ten, twenty", RGB(100, 100, 100)},
              {L"RGB(5)", RGB(5, 100, 100)},
              {nullptr, 0}};
  for (const auto& r : rows) {
    datalib::StringMap texts;
    if (r.text) texts[L"ProfileColor"] = r.text;
    SetTexts(texts);
    EXPECT_EQ(Page(kOverviewPage)->GetCurrentProfileColor(), r.colour) << (r.text ? Narrow(r.text) : "none");
  }
  // Only a profile that has the setting takes a colour.
  CPageBaseFormView* page = Page(kOverviewPage);
  SetTexts({});
  Profile().modified = false;
  page->SetProfileColor(RGB(1, 2, 3));
  std::wstring text;
  EXPECT_FALSE(page->GetProfileString(L"ProfileColor", text));
  EXPECT_FALSE(Profile().modified);
  SetTexts({{L"ProfileColor", L"RGB(1, 2, 3)"}});
  page->SetProfileColor(RGB(1, 2, 3));
  EXPECT_FALSE(Profile().modified) << "the same text";
  page->SetProfileColor(RGB(4, 5, 6));
  EXPECT_TRUE(page->GetProfileString(L"ProfileColor", text));
  EXPECT_EQ(text, L"RGB(4, 5, 6)");
  EXPECT_TRUE(Profile().modified);
}

TEST_F(OnLensa, SettingsMarkTheProfileOnlyWhenTheyChange) {
  Open(L"Game", L"Overview");
  CPageBaseFormView* page = Page(kOverviewPage);
  SetInts({{L"SpeedX", 40}});
  Profile().modified = false;
  page->SetProfileInt(L"SpeedX", 40);
  EXPECT_FALSE(Profile().modified);
  page->SetProfileInt(L"SpeedY", 40);
  EXPECT_TRUE(Profile().modified) << "a new name";
  Profile().modified = false;
  page->SetProfileString(L"Mode", L"a");
  EXPECT_TRUE(Profile().modified);
  Profile().modified = false;
  page->SetProfileString(L"Mode", L"a");
  EXPECT_FALSE(Profile().modified);
  page->SetProfileString(L"Mode", L"A");
  EXPECT_TRUE(Profile().modified) << "texts compare exactly";
  // The device's own settings record takes its own flag.
  device->independent.modified = false;
  CPageBaseFormView::SetProfileIntOf(&device->independent, L"SoftwareTriggeredProfiles", 1);
  EXPECT_TRUE(device->independent.modified);
  int value = 7;
  EXPECT_FALSE(CPageBaseFormView::GetProfileIntOf(nullptr, L"SpeedX", value));
  EXPECT_EQ(value, 7);
  // Comma lists.
  using List = std::vector<std::wstring>;
  EXPECT_EQ(CPageBaseFormView::SplitCommaList(L"400,,800, 1600,"), (List{L"400", L"800", L" 1600"}));
  EXPECT_EQ(CPageBaseFormView::SplitCommaList(L""), List{});
  EXPECT_EQ(CPageBaseFormView::JoinList({L"a", L"b", L"c"}, 2), L"a,b");
  EXPECT_EQ(CPageBaseFormView::JoinList({L"a", L"b"}, 5), L"a,b");
  EXPECT_EQ(CPageBaseFormView::JoinList({L"a"}, 0), L"");
  SetTexts({{L"GameModeResolutionPresetsX", L"400,800"}});
  page->LoadResolutionPresets();
  EXPECT_EQ(page->PresetsX(), (List{L"400", L"800"}));
}

TEST_F(OnLensa, TheApplicationsText) {
  Open(L"Game", L"Overview");
  CPageBaseFormView* page = Page(kOverviewPage);
  CProfileEntryXml* work = device->FindProfile(L"Work");
  CProfileEntryXml* general = device->FindProfile(L"General");
  ASSERT_TRUE(work && general);
  Profile().SetApplications({L"a.exe", L"b.exe"});
  EXPECT_EQ(page->GetCurrentApplicationsText(), L"a.exe, b.exe");
  EXPECT_EQ(page->GetProfileApplicationsText(L"Game"), L"a.exe, b.exe");
  EXPECT_EQ(page->GetProfileApplicationsText(L"None such"), L"");
  Profile().SetApplications({L"a.exe", L"*", L"b.exe"});
  EXPECT_EQ(page->GetCurrentApplicationsText(), L"All other programs") << "a profile with its programs";
  // "General" with the wildcard, the others without programs.
  Profile().SetApplications({});
  EXPECT_EQ(page->GetCurrentApplicationsText(), L"No programs");
  work->SetApplications({});
  general->SetApplications({L"*"});
  EXPECT_EQ(page->GetProfileApplicationsText(L"General"), L"All programs");
  work->SetApplications({L"VmWork.exe"});
  EXPECT_EQ(page->GetProfileApplicationsText(L"General"), L"All other programs");
}

TEST_F(OnLensa, PointerSettingsReachTheMouseAsTheirRecords) {
  Open(L"Game", L"Pointer Speed");
  CPageBaseFormView* page = Page(kPointerSpeedPage);
  for (ULONG function : {QD_SET_MOUSE_SPEED, QD_SET_MOUSE_ACCELERATION, QD_SET_MOUSE_WHEEL_SPEED})
    ASSERT_EQ(Debug().Answer(mouse, function, QD_SUCCESS, {}, 0), QD_SUCCESS);
  // With the program's own driver the settings go to the mouse's module.
  RegValueGuard type{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  int x = 0, y = 0;
  page->GetSpeedXY(x, y, false);
  const size_t speeds = Debug().ControlRecords(mouse, QD_SET_MOUSE_SPEED).size();
  page->SetSpeedXY(30, 31);
  page->SetAcceleration(3);
  page->SetVertScrollSpeed(4);
  const auto speed = Debug().ControlRecords(mouse, QD_SET_MOUSE_SPEED);
  ASSERT_EQ(speed.size(), speeds + 1);
  EXPECT_EQ(speed.back(), (std::vector<ULONG>{12, 30, 31}));
  const auto acceleration = Debug().ControlRecords(mouse, QD_SET_MOUSE_ACCELERATION);
  ASSERT_FALSE(acceleration.empty());
  EXPECT_EQ(acceleration.back(), (std::vector<ULONG>{8, 3}));
  const auto wheel = Debug().ControlCalls(mouse, QD_SET_MOUSE_WHEEL_SPEED);
  ASSERT_FALSE(wheel.empty());
  float values[2] = {};
  memcpy(values, wheel.back().Bytes + 4, sizeof values);
  EXPECT_EQ(values[0], 4.0f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_TRUE(page->GetProfileInt(L"SpeedX", x) && page->GetProfileInt(L"SpeedY", y));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 31);
  EXPECT_TRUE(page->GetProfileInt(L"ACCELERATION", x));
  EXPECT_EQ(x, 3);
  EXPECT_TRUE(page->GetProfileInt(L"VertScrollSpeed", x));
  EXPECT_EQ(x, 4);
  // The driver type is switched only when it differs: the main process
  // writes the user's "DriverType" for every switch.
  auto switched = [&](bool useOs) {
    EXPECT_TRUE(type.Delete());
    page->GetSpeedXY(x, y, useOs);
    HKEY key = nullptr;
    const bool written = RegOpenKeyExW(HKEY_CURRENT_USER, kZephKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                         RegQueryValueExW(key, L"DriverType", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return written;
  };
  EXPECT_FALSE(switched(false)) << "the program's driver already";
  EXPECT_TRUE(switched(true));
  EXPECT_FALSE(switched(true));
  EXPECT_TRUE(switched(false));
}

TEST_F(OnLensa, TheHeaderBandIconAndTitle) {
  Open(L"Game", L"Button Assignments");
  HWND page = Buttons().GetSafeHwnd();
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const WindowPixels pixels(page, WindowPixels::Copied{});
  const COLORREF band = RGB(126, 30, 32);
  EXPECT_EQ(pixels.At(2, 2), band);
  EXPECT_EQ(pixels.At(pixels.Width() - 3, 39), band);
  EXPECT_EQ(pixels.At(2, 40), RGB(255, 255, 255)) << "the band ends at y 40";
  EXPECT_EQ(pixels.At(33, 18), RGB(0xFF, 0x60, 0x60)) << "icon_buttons.png at (30, 15)";
  const auto white = pixels.Count(RGB(255, 255, 255), RECT{56, 12, 300, 36});
  EXPECT_GT(white.first, 20) << "the white title right of the icon";
  pixels.Save(L"gearconsole_pages_header.ppm");
  // An empty title: the band alone.
  const std::wstring title = Buttons().Title();
  Buttons().SetTitle(L"");
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const WindowPixels bare(page, WindowPixels::Copied{});
  EXPECT_EQ(bare.At(33, 18), band);
  EXPECT_EQ(bare.Count(RGB(255, 255, 255), RECT{0, 0, bare.Width(), 40}).first, 0);
  Buttons().SetTitle(title);
}

// The overview of a mouse with a battery in a window of the frame's least
// height (730), where its last section lies below the page; the stage's
// height put back after.
class LowOverview : public BatteryOverview {
 protected:
  void SetUp() override {
    BatteryOverview::SetUp();
    if (HasFatalFailure()) return;
    Frame().SetWindowPos(nullptr, 0, 0, 800, 730, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_EQ(page->Sections().size(), 5u);
    PumpUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); });
  }
  void TearDown() override {
    Frame().SetWindowPos(nullptr, 0, 0, 800, 740, SWP_NOZORDER | SWP_NOMOVE);
    OnLensa::TearDown();
  }
  // A child's top in the page's client area.
  int TopOf(HWND child) const {
    RECT r = WindowRect(child);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r.top;
  }
  int ClientHeight() const {
    RECT client{};
    GetClientRect(window, &client);
    return client.bottom;
  }
  // A wheel turn over an empty place of the page (right of the values, left
  // of the edit buttons), until the page has moved; the new position.
  int Turn(int delta) {
    const int before = GetScrollPos(window, SB_VERT);
    POINT at{440, ClientHeight() / 2};
    ClientToScreen(window, &at);
    MoveCursor(at);
    SettleInput(window);
    Wheel(delta);
    PumpUntil([&] { return GetScrollPos(window, SB_VERT) != before; });
    return GetScrollPos(window, SB_VERT);
  }
  HWND Edit(int id) const { return GetDlgItem(window, id); }
};

// A wheel turn towards the user moves the content, the edit buttons and the
// section headings ten pixels further than the view's own three lines (a
// line a hundredth of the page's height); a turn away brings it back; turns
// bring the battery section into view.
TEST_F(LowOverview, TheWheelMovesTheContentAndItsHeadings) {
  ASSERT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) << "no scroll bar";
  const HWND basics = Edit(IDC_PROFILE_BASICS), battery = Edit(IDC_BATTERY);
  const HWND heading = page->Sections().back()->headingLink->GetSafeHwnd();
  ASSERT_TRUE(basics && battery && heading);
  ASSERT_GT(TopOf(battery) + 24, ClientHeight()) << "the battery section is in view already";
  SCROLLINFO range{sizeof range, SIF_RANGE | SIF_PAGE};
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &range));
  EXPECT_EQ(range.nMax + 1, page->PageHeight()) << "the scroll size is the measured height";
  const int basicsTop = TopOf(basics), headingTop = TopOf(heading);
  const POINT screenBefore = CentreOf(basics);
  const int step = 10 + std::min(3 * (page->PageHeight() / 100), page->PageHeight() / 10);
  ASSERT_EQ(Turn(-WHEEL_DELTA), step);
  const POINT screenAfter = CentreOf(basics);
  EXPECT_EQ(screenAfter.y, screenBefore.y - step) << "the button on the screen";
  EXPECT_EQ(screenAfter.x, screenBefore.x);
  EXPECT_EQ(TopOf(heading), headingTop - step) << "the section heading follows";
  ASSERT_EQ(Turn(WHEEL_DELTA), 0);
  EXPECT_EQ(TopOf(basics), basicsTop);
  // Down to the page's end, where the battery section shows whole.
  const int end = range.nMax + 1 - static_cast<int>(range.nPage);
  for (int turn = 0; turn < 40 && GetScrollPos(window, SB_VERT) < end; ++turn) Turn(-WHEEL_DELTA);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), end);
  EXPECT_LE(TopOf(battery) + 24, ClientHeight());
  EXPECT_GE(TopOf(heading), 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // To look at: the whole window, the page's bar at its end.
  WindowPixels(Frame().GetSafeHwnd(), WindowPixels::FromScreen{}).Save(Beside(L"gearconsole_pages_overview_scrolled.ppm"));
  // The battery's heading is drawn where its window now stands, the text
  // of its entries below it.
  const WindowPixels drawn(window, WindowPixels::Copied{});
  const int at = TopOf(heading);
  EXPECT_LT(drawn.Count(RGB(255, 255, 255), RECT{30, at, 130, at + 16}).first, 100 * 16) << "no heading";
  EXPECT_LT(drawn.Count(RGB(255, 255, 255), RECT{100, at + 24, 192, at + 64}).first, 92 * 40) << "no entries";
}

// A click into the bar below its thumb moves the page by a tenth of its
// height, the controls with it.
TEST_F(LowOverview, TheBarMovesThePage) {
  const HWND basics = Edit(IDC_PROFILE_BASICS);
  const int top = TopOf(basics);
  RECT bar = WindowRect(window);
  const POINT shaft{bar.right - GetSystemMetrics(SM_CXVSCROLL) / 2, bar.bottom - 3 * GetSystemMetrics(SM_CYVSCROLL)};
  ASSERT_EQ(WindowFromPoint(shaft), window);
  Click(shaft);
  ASSERT_TRUE(PumpUntil([&] { return GetScrollPos(window, SB_VERT) != 0; }));
  EXPECT_EQ(GetScrollPos(window, SB_VERT), page->PageHeight() / 10);
  EXPECT_EQ(TopOf(basics), top - page->PageHeight() / 10);
}

TEST_F(OnLensa, MoreInfoStartsTheHelpViewerOnTheLinksFile) {
  Open(L"Game", L"Button Assignments");
  {
    MarkerRun help;
    Buttons().ShowMoreInfo(IDC_BUTTONS_SECTION);
    ASSERT_TRUE(help.Wait()) << "no start";
    const std::string xml = Narrow(datalib::GetPathSetting(L"XmlFilePath"));
    const std::string line = help.Get("cmdline");
    EXPECT_NE(line.find("TarvHelp.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" \"" + xml + "help_buttons.htm\" \"Tarvello Help\""), std::string::npos) << line;
    EXPECT_EQ(help.Get("show"), "3") << "maximised";
  }
  // A control without a file starts nothing.
  MarkerRun none;
  Buttons().ShowMoreInfo(IDC_TASK_COMBO);
  EXPECT_FALSE(none.Wait(2000));
}

// ---------------------------------------------------------------------------
// The button page.

// A resized page lays its section heading out again and repaints only the
// strip of the title's margin at its right edge, not the page. (The page is
// made lower, which needs no bar, without the system's own repaint, which
// Wine gives the whole window, so that what stays to paint is the page's.)
TEST_F(ButtonPage, AResizedPageRepaintsOnlyItsRightEdge) {
  HWND page = Buttons().GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(page, nullptr, FALSE); }));
  const RECT was = WindowRect(page);
  SetWindowPos(page, nullptr, 0, 0, was.right - was.left, was.bottom - was.top - 20,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW);
  RECT client{}, box{};
  GetClientRect(page, &client);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetUpdateRgn(page, region, FALSE);
  GetRgnBox(region, &box);
  DeleteObject(region);
  SetWindowPos(page, nullptr, 0, 0, was.right - was.left, was.bottom - was.top, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(kind, SIMPLEREGION);
  EXPECT_EQ(box.left, client.right - 30);
  EXPECT_EQ(box.right, client.right);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, client.bottom);
}

TEST_F(ButtonPage, TheListShowsTheButtonsWithTheirTasks) {
  ASSERT_EQ(ListView_GetItemCount(list), 8);
  EXPECT_EQ(ItemText(list, 0), L"Left Button");
  EXPECT_EQ(ItemText(list, 3), L"Thumb Front");
  EXPECT_EQ(ItemText(list, 3, 1), L"Type abc");
  EXPECT_EQ(ItemText(list, 7), L"Side Front");
  EXPECT_EQ(ItemText(list, 7, 1), L"Left click");
  // Sorted display texts; the profile switch and tasks without a text are
  // never offered.
  EXPECT_EQ(ComboEntries(), (std::vector<std::wstring>{L"Keystroke", L"Left click", L"Mouse button",
                                                       L"Shared recorder", L"Type abc"}));
  // Row 0 is the device's remembered row: its button has no task.
  EXPECT_EQ(Buttons().SelectedButton(), 0);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(ComboText(), L"");
  // A click selects the row and shows the button's task and description.
  ClickRow(3);
  EXPECT_EQ(device->selectedButton, 3);
  EXPECT_EQ(ComboText(), L"Type abc");
  EXPECT_EQ(TextOf(GetDlgItem(Buttons().GetSafeHwnd(), IDC_TASK_DESCRIPTION)), L"Types the letters a, b and c");
  EXPECT_EQ(Buttons().HandlerDialog(), nullptr);
  EXPECT_FALSE(Profile().modified) << "selecting shows the stored task again";
  // A click below the last row keeps the selection.
  RECT client{};
  GetClientRect(list, &client);
  POINT below{client.right / 2, client.bottom - 3};
  ClientToScreen(list, &below);
  Click(below);
  PumpUntil([&] { return GetCapture() == nullptr; });
  gctest::Pump(true);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 3);
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
}

TEST_F(ButtonPage, ADoubleClickSelectsLikeAClick) {
  const POINT at = RowPoint(list, 5);
  Click(at);
  Click(at);
  ASSERT_TRUE(PumpUntil([&] { return Buttons().SelectedButton() == 5; }));
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
}

TEST_F(ButtonPage, TheLastLeftClickButtonKeepsItsTask) {
  const int side = Row(L"Side Front"), thumb = Row(L"Thumb Back");
  ClickRow(side);
  EXPECT_EQ(ComboText(), L"Left click");
  EXPECT_FALSE(IsWindowEnabled(combo)) << "the only left click";
  ClickRow(thumb);
  EXPECT_TRUE(IsWindowEnabled(combo));
  ChooseTask(L"Left click");
  EXPECT_EQ(Stored(6).Name(), L"LeftClick");
  EXPECT_TRUE(Profile().modified);
  ClickRow(side);
  EXPECT_TRUE(IsWindowEnabled(combo)) << "two left clicks";
  ClickRow(thumb);
  EXPECT_TRUE(IsWindowEnabled(combo));
}

TEST_F(ButtonPage, ATaskChosenAgainGetsItsDefaults) {
  const int thumb = Row(L"Thumb Front");
  ClickRow(thumb);
  ChooseTask(L"Keystroke");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  ASSERT_TRUE(Buttons().HandlerDialog()->SetParam(L"VirtualKey", L"65"));
  EXPECT_EQ(Stored(4).Params().at(L"VirtualKey"), L"65");
  ChooseTask(L"Type abc");
  EXPECT_EQ(Buttons().HandlerDialog(), nullptr);
  ChooseTask(L"Keystroke");
  const datalib::CHandlerXml handler = Stored(4);
  EXPECT_EQ(handler.Name(), L"KeystrokeAssignment");
  EXPECT_EQ(handler.Params(), (datalib::StringMap{{L"SettingsUI", L"1"}}));
  EXPECT_EQ(ItemText(list, thumb, 1), L"Keystroke");
}

TEST_F(ButtonPage, TheSettingsDialogSitsAtItsAnchorAndOnlyWithSettingsUI) {
  const int thumb = Row(L"Thumb Front");
  ClickRow(thumb);
  ChooseTask(L"Keystroke");
  CHandlerDlgBase* dialog = Buttons().HandlerDialog();
  ASSERT_NE(dialog, nullptr);
  RECT anchor{}, placed{};
  GetWindowRect(GetDlgItem(Buttons().GetSafeHwnd(), IDC_TASK_SETTINGS_ANCHOR), &anchor);
  GetWindowRect(dialog->GetSafeHwnd(), &placed);
  EXPECT_EQ(placed.left, anchor.left);
  EXPECT_EQ(placed.top, anchor.top);
  EXPECT_TRUE(IsWindowVisible(dialog->GetSafeHwnd()));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Buttons().GetSafeHwnd(), IDC_TASK_SETTINGS_CAPTION)));
  EXPECT_EQ(GetParent(dialog->GetSafeHwnd()), Buttons().GetSafeHwnd());
  // The stored keystroke without "SettingsUI": no dialog when the button is
  // selected again.
  datalib::CHandlerXml plain = Stored(4);
  plain.SetParams({{L"SettingsUI", L"0"}});
  Buttons().SetButtonHandler(4, plain);
  ClickRow(Row(L"Thumb Back"));
  ClickRow(thumb);
  EXPECT_EQ(ComboText(), L"Keystroke");
  EXPECT_EQ(Buttons().HandlerDialog(), nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Buttons().GetSafeHwnd(), IDC_TASK_SETTINGS_CAPTION)));
}

TEST_F(ButtonPage, EscapeInTheDialogThenATaskChange) {
  ClickRow(Row(L"Thumb Front"));
  ChooseTask(L"Keystroke");
  CHandlerDlgBase* dialog = Buttons().HandlerDialog();
  ASSERT_NE(dialog, nullptr);
  HWND window = dialog->GetSafeHwnd();
  // The dialog's cancel command (Escape in a dialog; the keystroke box
  // takes Escape as a key of its own): its window goes and the page
  // forgets it.
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
  EXPECT_EQ(Buttons().HandlerDialog(), nullptr);
  ChooseTask(L"Type abc");
  ChooseTask(L"Keystroke");
  EXPECT_NE(Buttons().HandlerDialog(), nullptr);
}

TEST_F(ButtonPage, RefreshMacroOnAnotherTaskChangesNothing) {
  ClickRow(Row(L"Thumb Front"));
  ChooseTask(L"Keystroke");
  CHandlerDlgBase* dialog = Buttons().HandlerDialog();
  ASSERT_NE(dialog, nullptr);
  Profile().modified = false;
  gctest::Broadcasts broadcasts;
  PostMessageW(HWND_BROADCAST, Messages().refreshMacro, 0, 0);
  broadcasts.Settle();
  EXPECT_EQ(Buttons().HandlerDialog(), dialog) << "not made again";
  EXPECT_FALSE(Profile().modified);
}

TEST_F(ButtonPage, ARememberedRowBeyondTheListSelectsNone) {
  device->selectedButton = 20;
  Buttons().LoadSettings();
  EXPECT_EQ(ListView_GetSelectedCount(list), 0u);
  EXPECT_EQ(static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)), 0) << "the first entry stays";
  EXPECT_EQ(Buttons().HandlerDialog(), nullptr);
  device->selectedButton = 0;
}

TEST_F(ButtonPage, TheSwapBoxForThePrimaryPair) {
  HWND box = GetDlgItem(Buttons().GetSafeHwnd(), IDC_SWAP_BUTTONS);
  ClickRow(Row(L"Left Button"));
  EXPECT_FALSE(IsWindowVisible(box)) << "no pair";
  datalib::StringMap own;
  device->independent.GetSettings(own);
  const datalib::StringMap kept = own;
  own[L"SwapButtons"] = L"1,9";  // beyond the buttons
  device->independent.SetSettings(own);
  ClickRow(Row(L"Right Button"));
  ClickRow(Row(L"Left Button"));
  EXPECT_FALSE(IsWindowVisible(box));
  own[L"SwapButtons"] = L"1,2";
  device->independent.SetSettings(own);
  ClickRow(Row(L"Right Button"));
  ClickRow(Row(L"Left Button"));
  ASSERT_TRUE(IsWindowVisible(box));
  EXPECT_TRUE(IsWindowEnabled(box));
  ClickRow(Row(L"Middle Button"));
  EXPECT_FALSE(IsWindowVisible(box)) << "not one of the pair";
  ClickRow(Row(L"Right Button"));
  ASSERT_TRUE(IsWindowVisible(box));
  const int before = GetSystemMetrics(SM_SWAPBUTTON);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, before != 0);
  // Clicked with the swap in force the primary button is the right one: the
  // box is clicked by keyboard instead.
  ::SetFocus(box);
  PressKey(VK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return GetSystemMetrics(SM_SWAPBUTTON) != before; }));
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, before == 0);
  // The frame's notice of the system's change keeps the box in step.
  SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, before, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  ASSERT_TRUE(PumpUntil([&] { return (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == (before != 0); }));
  Frame().SetSwapButtons(before == 0);
  EXPECT_NE(GetSystemMetrics(SM_SWAPBUTTON) != 0, before != 0);
  // Cancel puts back the applied state.
  Frame().RevertLiveSettings();
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, before != 0);
  device->independent.SetSettings(kept);
}

// ---------------------------------------------------------------------------
// The keystroke dialog: keys pressed into its box, the four parameters read.

// The system's name of a key by its scan code; modifiers with bit 25 set,
// as the box names them.
std::wstring KeyName(UINT scan, bool modifier = false) {
  wchar_t name[128] = {};
  GetKeyNameTextW(static_cast<LONG>(1 | (scan << 16) | (modifier ? 1u << 25 : 0u)), name, 128);
  return name;
}

class KeystrokeBox : public ButtonPage {
 protected:
  void SetUp() override {
    ButtonPage::SetUp();
    if (HasFatalFailure()) return;
    ClickRow(Row(L"Thumb Front"));
    ChooseTask(L"Keystroke");
    ASSERT_NE(Buttons().HandlerDialog(), nullptr);
    edit = GetDlgItem(Buttons().HandlerDialog()->GetSafeHwnd(), IDC_KEYSTROKE_EDIT);
    Click(CentreOf(edit));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
  }
  void TearDown() override {
    for (WORD vk : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_RMENU}) KeyUp(vk);
    gctest::Pump(true);
    ButtonPage::TearDown();
  }
  struct Stored4 {
    std::wstring display;
    int modifier, key, lParam;
  };
  Stored4 Read() {
    const datalib::StringMap params = Stored(4).Params();
    auto get = [&](const wchar_t* n) {
      const auto it = params.find(n);
      return it == params.end() ? std::wstring(L"-") : it->second;
    };
    return {get(L"DisplayName"), _wtoi(get(L"Modifier").c_str()), _wtoi(get(L"VirtualKey").c_str()),
            _wtoi(get(L"LParam").c_str())};
  }
  // Waits until the box's text is the given one.
  bool Shows(const std::wstring& text) {
    return PumpUntil([&] { return TextOf(edit) == text; });
  }
  bool StoredAs(const std::wstring& display) {
    return PumpUntil([&] { return Read().display == display; });
  }
  HWND edit = nullptr;
};

TEST_F(KeystrokeBox, OneKey) {
  PressKey('X');
  ASSERT_TRUE(StoredAs(L"x")) << Narrow(TextOf(edit));
  const Stored4 s = Read();
  EXPECT_EQ(s.modifier, 0);
  EXPECT_EQ(s.key, 88);
  EXPECT_EQ((s.lParam >> 16) & 0xFF, 0x2D);
  EXPECT_EQ(TextOf(edit), L"x");
  EXPECT_TRUE(Profile().modified);
}

TEST_F(KeystrokeBox, ModifiersAloneAndWithAKey) {
  const struct {
    std::vector<WORD> down;  // pressed in order, released in reverse
    std::wstring display;
    int modifier, key;
  } rows[] = {
      {{VK_CONTROL}, KeyName(29, true) + L"+", 2, 0},
      {{VK_SHIFT, 'A'}, L"A", 1, 'A'},
      {{VK_SPACE}, KeyName(0x39), 0, VK_SPACE},
      {{VK_RETURN}, KeyName(0x1C), 0, VK_RETURN},
      {{VK_CONTROL, VK_MENU, VK_F5}, KeyName(29, true) + L"+" + KeyName(56, true) + L"+" + KeyName(0x3F), 6, VK_F5},
  };
  for (const auto& r : rows) {
    for (WORD vk : r.down) KeyDown(vk);
    for (auto it = r.down.rbegin(); it != r.down.rend(); ++it) KeyUp(*it);
    EXPECT_TRUE(StoredAs(r.display)) << Narrow(r.display) << " shows " << Narrow(TextOf(edit));
    const Stored4 s = Read();
    EXPECT_EQ(s.modifier, r.modifier) << Narrow(r.display);
    EXPECT_EQ(s.key, r.key) << Narrow(r.display);
    if (r.key == 0) {
      EXPECT_EQ(s.lParam, 0);
    }
  }
}

TEST_F(KeystrokeBox, ControlReleasedFirstLeavesTheLetter) {
  KeyDown(VK_CONTROL);
  KeyDown('A');
  EXPECT_TRUE(Shows(KeyName(29, true) + L"+" + KeyName(0x1E))) << Narrow(TextOf(edit));
  KeyUp(VK_CONTROL);
  EXPECT_TRUE(Shows(L"a")) << "the text follows the modifiers held";
  KeyUp('A');
  ASSERT_TRUE(StoredAs(L"a"));
  EXPECT_EQ(Read().modifier, 0);
  EXPECT_EQ(Read().key, 'A');
}

TEST_F(KeystrokeBox, TheWindowsKeysChangeNothing) {
  PressKey('X');
  ASSERT_TRUE(StoredAs(L"x"));
  Profile().modified = false;
  // (The Application key is left out: the box's edit control shows its
  // context menu for it.)
  PressKey(VK_LWIN);
  PressKey(VK_RWIN);
  gctest::Pump(true);
  EXPECT_EQ(TextOf(edit), L"x");
  EXPECT_FALSE(Profile().modified);
  PressKey('Y');  // a key after them shows that they were handled
  ASSERT_TRUE(StoredAs(L"y"));
  EXPECT_EQ(TextOf(edit), L"y");
}

TEST_F(KeystrokeBox, OpeningOnAStoredAssignmentWritesNothing) {
  PressKey('X');
  ASSERT_TRUE(StoredAs(L"x"));
  datalib::CHandlerXml stored = Stored(4);
  datalib::StringMap params = stored.Params();
  params[L"DisplayName"] = L"Shown as stored";
  params[L"Unknown"] = L"kept";
  stored.SetParams(params);
  Buttons().SetButtonHandler(4, stored);
  Profile().modified = false;
  ClickRow(Row(L"Thumb Back"));
  ClickRow(Row(L"Thumb Front"));
  CHandlerDlgBase* dialog = Buttons().HandlerDialog();
  ASSERT_NE(dialog, nullptr);
  edit = GetDlgItem(dialog->GetSafeHwnd(), IDC_KEYSTROKE_EDIT);
  EXPECT_EQ(TextOf(edit), L"Shown as stored");
  EXPECT_FALSE(Profile().modified);
  // A parameter the dialog does not know goes back with every write.
  Click(CentreOf(edit));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
  PressKey('Z');
  ASSERT_TRUE(StoredAs(L"z"));
  EXPECT_EQ(Stored(4).Params().at(L"Unknown"), L"kept");
}

// ---------------------------------------------------------------------------
// The landing page and the rename dialog.

class LandingPage : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    Frame().History().Clear();
    Frame().ShowRoot();
    gctest::Pump(true);
    list = Landing().List().GetSafeHwnd();
    ASSERT_TRUE(PumpUntil([&] { return ListView_GetItemCount(list) == 1; }));
  }
  bool Opened() const { return Frame().GetCurrentDevice() == device; }

  HWND list = nullptr;
};

TEST_F(LandingPage, TheListShowsTheMouse) {
  EXPECT_EQ(ItemText(list, 0), name);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  LVITEMW item{};
  item.mask = LVIF_PARAM | LVIF_IMAGE;
  ListView_GetItem(list, &item);
  EXPECT_EQ(static_cast<QD_DUID>(item.lParam), mouse);
  EXPECT_EQ(item.iImage, 0) << "the generic picture";
  EXPECT_TRUE(IsWindowVisible(list));
}

TEST_F(LandingPage, ASingleClickOpensTheDeviceAfterItsTimer) {
  Click(RowPoint(list, 0));
  ASSERT_TRUE(PumpUntil([&] { return Opened(); }));
  EXPECT_EQ(Frame().GetCurrentProfileName(), L"General");
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(kOverviewPage));
}

TEST_F(LandingPage, ADoubleClickOpensOnce) {
  const size_t before = Frame().History().Entries().size();
  Click(RowPoint(list, 0));
  Click(RowPoint(list, 0));
  ASSERT_TRUE(PumpUntil([&] { return Opened(); }));
  PumpFor(1500);  // the single click's timer would have fired meanwhile
  EXPECT_EQ(Frame().History().Entries().size(), before + 1);
}

TEST_F(LandingPage, LosingTheFocusCancelsThePendingOpen) {
  Click(RowPoint(list, 0));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == list && GetCapture() == nullptr; }));
  HWND other = GetDlgItem(Frame().BottomPanel().GetSafeHwnd(), IDC_CANCEL);
  ::SetFocus(other);
  PumpFor(1500);
  EXPECT_FALSE(Opened());
  EXPECT_TRUE(Frame().IsLandingPageShown());
}

TEST_F(LandingPage, TheAssociationQuestion) {
  gctest::Broadcasts broadcasts;
  pointing->needsAssociation = true;
  const DWORD thread = GetCurrentThreadId();
  auto answer = [&](int button) {
    return std::thread([=] {
      HWND box = nullptr;
      WaitFor([&] { return (box = FindThreadWindow(thread, L"#32770")) != nullptr; });
      if (box) Click(CentreOf(GetDlgItem(box, button)));
    });
  };
  std::thread no = answer(IDNO);
  Landing().OpenSelectedDevice();
  no.join();
  broadcasts.Settle();
  EXPECT_FALSE(Opened());
  EXPECT_TRUE(pointing->needsAssociation);
  EXPECT_EQ(broadcasts.Count(Messages().associateDevice), 0u);
  std::thread yes = answer(IDYES);
  Landing().OpenSelectedDevice();
  yes.join();
  broadcasts.Settle();
  EXPECT_TRUE(Opened());
  EXPECT_FALSE(pointing->needsAssociation);
  ASSERT_EQ(broadcasts.Count(Messages().associateDevice), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().associateDevice)->wParam, static_cast<WPARAM>(mouse));
}

// Over another mouse's overview, the breadcrumb's device menu chooses this
// mouse, which asks to be associated; that other mouse unplugged while the
// question is open leaves it open, and the user's Yes is what counts.
TEST_F(LandingPage, TheDeviceMenusAssociationQuestionOutlivesAnotherMouse) {
  zephtest::e2e::SimDevice sim = gctest::Device(QD_DEVICETYPE_MOUSE, 0x1000086, "Other_pages");
  sim.idText = "H8765_4321_02";
  const QD_DUID other = Debug().Plug(sim);
  ASSERT_TRUE(PumpUntil([&] { return Frame().DeviceList().GetDevice(other) != nullptr; })) << "no arrival";
  const std::wstring otherName = Frame().DeviceList().GetDevice(other)->GetDisplayName();
  ASSERT_NE(otherName, name);
  Frame().NavigateTo(otherName, L"General", L"Overview", true);
  gctest::Pump(true);
  ASSERT_EQ(Frame().GetCurrentDevice(), Frame().DeviceList().GetDevice(other));
  pointing->needsAssociation = true;
  gctest::Broadcasts broadcasts;
  // The device name's segment opens the device menu.
  CPathMonger& crumb = Frame().NavigationBar().Breadcrumb();
  std::wstring path;
  RECT segment{};
  for (const PathSegment& s : crumb.Segments()) {
    path += L"[" + s.text + L"]";
    if (s.text == L" " + otherName) segment = s.rect;
  }
  ASSERT_LT(segment.left, segment.right) << Narrow(path);
  POINT at{(segment.left + segment.right) / 2, (segment.top + segment.bottom) / 2};
  ClientToScreen(crumb.GetSafeHwnd(), &at);
  const DWORD thread = GetCurrentThreadId();
  bool asked = false, keptOpen = false;
  std::atomic<bool> done{false};
  std::thread user([&] {
    Click(at);
    HWND menu = nullptr;
    if (!WaitFor([&] { return (menu = FindMenuWindow()) != nullptr; })) {
      done = true;
      return;
    }
    HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(handle); ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(handle, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      if (name != text) continue;
      RECT item{};
      GetMenuItemRect(nullptr, handle, static_cast<UINT>(i), &item);
      Click({(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    }
    HWND box = nullptr;
    asked = WaitFor([&] { return (box = FindThreadWindow(thread, L"#32770")) != nullptr; });
    if (asked) {
      Debug().Remove(other);
      // The other mouse gone: the frame is back on the landing page, the
      // list down to this mouse.
      WaitFor([&] { return IsWindowVisible(list) && ListView_GetItemCount(list) == 1; });
      keptOpen = IsWindow(box) && IsWindowVisible(box);
      if (keptOpen) Click(CentreOf(GetDlgItem(box, IDYES)));
    }
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  user.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(asked) << "no question";
  EXPECT_TRUE(keptOpen) << "the other mouse's going answered the question";
  broadcasts.Settle();
  EXPECT_TRUE(Opened()) << "Yes opens the mouse";
  EXPECT_FALSE(pointing->needsAssociation);
  ASSERT_EQ(broadcasts.Count(Messages().associateDevice), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().associateDevice)->wParam, static_cast<WPARAM>(mouse));
}

TEST_F(LandingPage, RenameFromTheMenu) {
  // The device's entry in the history, to be renamed there.
  Frame().NavigateTo(name, L"General", L"Overview", true);
  Frame().ShowRoot();
  ASSERT_TRUE(PumpUntil([&] { return Frame().IsLandingPageShown() && ListView_GetItemCount(list) == 1; }));
  const DWORD thread = GetCurrentThreadId();
  std::wstring menuText;
  std::wstring typed = L"My, \"Lensa\"";
  // The menu: its item read and clicked; the dialog: its name typed over,
  // OK clicked.
  std::thread user([&] {
    HWND menu = nullptr;
    if (!WaitFor([&] { return (menu = FindMenuWindow()) != nullptr; })) return;
    HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    wchar_t text[64] = {};
    GetMenuStringW(handle, ID_RENAME_PRODUCT, text, 64, MF_BYCOMMAND);
    menuText = text;
    RECT item{};
    GetMenuItemRect(nullptr, handle, 0, &item);
    Click({(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    HWND dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
    HWND edit = GetDlgItem(dialog, IDC_RENAME_EDIT);
    Click(CentreOf(edit));
    WaitFor([&] {
      GUITHREADINFO gui{sizeof gui};
      return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == edit;
    });
    PressKey(VK_END);
    KeyDown(VK_SHIFT);
    PressKey(VK_HOME);
    KeyUp(VK_SHIFT);
    PressKey(VK_DELETE);
    WaitFor([&] { return GetWindowTextLengthW(edit) == 0; });
    // OK goes grey with the empty name.
    WaitFor([&] { return !IsWindowEnabled(GetDlgItem(dialog, IDOK)); });
    for (wchar_t c : typed) {
      const SHORT key = VkKeyScanW(c);
      if (HIBYTE(key) & 1) KeyDown(VK_SHIFT);
      PressKey(LOBYTE(key));
      if (HIBYTE(key) & 1) KeyUp(VK_SHIFT);
    }
    WaitFor([&] { return GetWindowTextLengthW(edit) >= 7; });
    Click(CentreOf(GetDlgItem(dialog, IDOK)));
  });
  Click(RowPoint(list, 0), true);
  ASSERT_TRUE(PumpUntil([&] { return !user.joinable() || menuText.size() > 0; }));
  PumpUntil([&] { return ItemText(list, 0) != name; });
  user.join();
  EXPECT_EQ(menuText, L"Rename this product");
  // The refused characters never got in.
  EXPECT_EQ(ItemText(list, 0), L"My Lensa");
  EXPECT_EQ(device->GetDisplayName(), L"My Lensa");
  datalib::StringMap own;
  device->independent.GetSettings(own);
  EXPECT_EQ(own[L"DisplayName"], L"My Lensa");
  EXPECT_TRUE(device->independent.modified);
  // The frame's history takes the new name.
  bool renamed = false, old = false;
  for (const std::wstring& entry : Frame().History().Entries()) {
    renamed |= entry.find(L"My Lensa") != std::wstring::npos;
    old |= entry.find(name) != std::wstring::npos;
  }
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(old);
}

TEST_F(LandingPage, ARightClickWhileAnOpenIsPendingShowsNoMenu) {
  Click(RowPoint(list, 0));
  Click(RowPoint(list, 0), true);
  ASSERT_TRUE(PumpUntil([&] { return Opened(); }));
  EXPECT_EQ(FindMenuWindow(), nullptr);
}

TEST_F(LandingPage, WithoutDevicesTheMessage) {
  Debug().Remove(mouse);
  ASSERT_TRUE(PumpUntil([] { return Frame().DeviceList().GetDeviceCount() == 0; }));
  HWND page = Landing().GetSafeHwnd();
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_FALSE(IsWindowVisible(list));
  const WindowPixels pixels(page, WindowPixels::Copied{});
  RECT client{};
  GetClientRect(page, &client);
  const RECT middle{client.right / 3, client.bottom / 3, client.right - client.right / 3, client.bottom};
  const auto text = pixels.Count(RGB(51, 37, 0), middle);
  EXPECT_GT(text.first, 20) << "the message in the middle third";
  EXPECT_EQ(text.second, 0);
  EXPECT_EQ(pixels.At(2, 2), RGB(255, 255, 255)) << "no band";
  pixels.Save(L"gearconsole_pages_nodevice.ppm");
}

// ---------------------------------------------------------------------------
// The new-profile dialog and the import question, run modally on this
// thread while another one plays the user.
class ProfileDialogs : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    Open(L"Game", L"Overview");
    thread = GetCurrentThreadId();
  }
  // The box the dialog opened over itself.
  static HWND BoxOver(HWND dialog) {
    struct Search {
      HWND owner, found;
    } search{dialog, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), [](HWND w, LPARAM p) -> BOOL {
      auto* s = reinterpret_cast<Search*>(p);
      if (GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w)) s->found = w;
      return s->found == nullptr;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // The box's text read, the box answered with its OK.
  static std::wstring AnswerBox(HWND dialog) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = BoxOver(dialog)) != nullptr; })) return L"(no box)";
    wchar_t text[256] = {}, caption[64] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    GetWindowTextW(box, caption, 64);
    Click(CentreOf(GetDlgItem(box, IDOK)));
    WaitFor([&] { return !IsWindow(box); });
    return std::wstring(caption) + L"|" + text;
  }
  // The user's steps on another thread; a dialog they leave open (a step
  // that failed) is cancelled, so the modal run on this thread ends.
  std::thread User(std::function<void()> steps) const {
    return std::thread([this, steps] {
      steps();
      HWND left = nullptr;
      if (!WaitFor([&] { return (left = FindThreadWindow(thread, L"#32770")) == nullptr; }) && left)
        PostMessageW(left, WM_COMMAND, IDCANCEL, 0);
    });
  }
  // The name typed into the new-profile dialog's empty edit and OK
  // clicked: the box that refuses it, read and answered.
  std::wstring NameRefused(HWND dialog, const std::wstring& name) const {
    HWND edit = GetDlgItem(dialog, IDC_PROFILE_NAME);
    Click(CentreOf(edit));
    FocusIs(edit);
    TypeText(name);
    WaitFor([&] { return TextOf(edit) == name; });
    Click(CentreOf(GetDlgItem(dialog, IDOK)));
    return AnswerBox(dialog);
  }
  HWND WaitForDialog() const {
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; });
    return dialog;
  }
  bool FocusIs(HWND window) const {
    return WaitFor([&] {
      GUITHREADINFO gui{sizeof gui};
      return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == window;
    });
  }
  // A text that wraps in its control fits the control's height.
  static void ExpectWrappedTextFits(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(control);
    RECT client{}, needed{};
    GetClientRect(control, &client);
    needed.right = client.right;
    DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_LE(needed.right, client.right) << Narrow(text);
    EXPECT_LE(needed.bottom, client.bottom) << Narrow(text);
  }
  // Each caption fits its control in the control's own font.
  static void ExpectTextsFit(HWND dialog, std::initializer_list<int> ids) {
    HDC dc = GetDC(dialog);
    for (int id : ids) {
      HWND control = GetDlgItem(dialog, id);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
      const std::wstring text = TextOf(control);
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      SelectObject(dc, old);
      RECT r{};
      GetClientRect(control, &r);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_LT(size.cx, r.right) << Narrow(text);
      EXPECT_LE(size.cy, r.bottom) << Narrow(text);
    }
    ReleaseDC(dialog, dc);
  }
  static void SavePainted(HWND dialog, const wchar_t* file) {
    WaitFor([&] { return !GetUpdateRect(dialog, nullptr, FALSE); });
    WindowPixels(dialog, WindowPixels::FromScreen{}).Save(file);
  }
  DWORD thread = 0;
};

TEST_F(ProfileDialogs, NewProfileRefusesEmptyAndExistingNamesAndTakesSixtyAllowedCharacters) {
  const std::vector<std::wstring> before = Frame().GetProfileNames();
  ASSERT_NE(std::find(before.begin(), before.end(), L"Game"), before.end());
  std::wstring label, empty, existing, afterRefusal, typed;
  bool focusBack = false;
  DWORD selection = 1;
  std::thread user = User([&] {
    HWND dialog = WaitForDialog();
    if (!dialog) return;
    HWND edit = GetDlgItem(dialog, IDC_PROFILE_NAME);
    label = TextOf(GetDlgItem(dialog, IDC_PROFILE_NAME_CAPTION));
    Click(CentreOf(GetDlgItem(dialog, IDOK)));
    empty = AnswerBox(dialog);
    existing = NameRefused(dialog, L"gAME");
    focusBack = FocusIs(edit);
    afterRefusal = TextOf(edit);
    // Typed over: a colon and a 61st character do not get in. No key here
    // needs a Shift: the dialog's thread is this process's own, which the
    // input cannot hold still, and its taking the X keymap between a Shift
    // and the key would let the Shift go (Home without a selection, a
    // semicolon for the colon). The refused name is erased key by key and
    // the colon given as a character.
    PressKey(VK_END);
    for (size_t i = 0; i < afterRefusal.size(); ++i) PressKey(VK_BACK);
    TypeText(L"a");
    TypeCharacters(L":");
    TypeText(L"b" + std::wstring(60, L'c'));
    WaitFor([&] { return GetWindowTextLengthW(edit) == 60; });
    typed = TextOf(edit);
    selection = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
    ExpectTextsFit(dialog, {IDC_PROFILE_NAME_CAPTION, IDOK, IDCANCEL});
    SavePainted(dialog, L"gearconsole_pages_newprofile.ppm");
    Click(CentreOf(GetDlgItem(dialog, IDCANCEL)));
  });
  const int created = Frame().CreateNewProfileFromCombo(nullptr);
  user.join();
  EXPECT_EQ(created, 0);
  EXPECT_EQ(label, L"Profile Name :");
  EXPECT_EQ(empty, L"Tarvello Velmaris|Enter a name for the profile.");
  EXPECT_EQ(existing, L"Tarvello Velmaris|A profile of this name exists already.");
  EXPECT_TRUE(focusBack);
  EXPECT_EQ(afterRefusal, L"gAME") << "the refused name stays";
  EXPECT_EQ(typed, L"ab" + std::wstring(58, L'c'));
  EXPECT_EQ(LOWORD(selection), 60);
  EXPECT_EQ(HIWORD(selection), 60);
  EXPECT_EQ(Frame().GetProfileNames(), before);
}

TEST_F(ProfileDialogs, TheNameIsTrimmedAndOfferedAgainUnselected) {
  CNewProfileDlg dialog(&Frame());
  std::wstring shown;
  DWORD selection = 0;
  bool focused = false;
  std::thread first = User([&] {
    HWND window = WaitForDialog();
    if (!window || !FocusIs(GetDlgItem(window, IDC_PROFILE_NAME))) return;
    TypeText(L"Travel  ");
    WaitFor([&] { return TextOf(GetDlgItem(window, IDC_PROFILE_NAME)) == L"Travel  "; });
    PressKey(VK_RETURN);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  first.join();
  EXPECT_EQ(dialog.Name(), L"Travel");
  std::thread second = User([&] {
    HWND window = WaitForDialog();
    if (!window) return;
    HWND edit = GetDlgItem(window, IDC_PROFILE_NAME);
    focused = FocusIs(edit);
    shown = TextOf(edit);
    WaitFor([&] {
      selection = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
      return LOWORD(selection) == HIWORD(selection);
    });
    PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  second.join();
  EXPECT_TRUE(focused);
  EXPECT_EQ(shown, L"Travel");
  EXPECT_EQ(LOWORD(selection), 6);
  EXPECT_EQ(HIWORD(selection), 6) << "nothing selected";
}

TEST_F(ProfileDialogs, TheImportQuestion) {
  struct Case {
    const wchar_t* how;
    int button;  // 0: the window closed with Alt+F4
    INT_PTR result;
    bool useExisting;
  };
  for (const Case& c : {Case{L"replace", IDC_REPLACE_PROFILE, IDOK, false},
                        Case{L"use existing", IDC_USE_EXISTING_PROFILE, IDOK, true},
                        Case{L"cancel", IDCANCEL, IDCANCEL, false}, Case{L"close", 0, IDCANCEL, false}}) {
    CImportProfilePromptDlg prompt(&Frame());
    std::wstring caption;
    std::thread user = User([&] {
      HWND window = WaitForDialog();
      if (!window) return;
      caption = TextOf(window);
      if (c.button == IDC_REPLACE_PROFILE) {
        ExpectWrappedTextFits(window, IDC_IMPORT_QUESTION);
        ExpectTextsFit(window, {IDC_REPLACE_PROFILE, IDC_USE_EXISTING_PROFILE, IDCANCEL});
        SavePainted(window, L"gearconsole_pages_importprompt.ppm");
      }
      if (c.button) {
        EXPECT_TRUE(ClickControl(GetDlgItem(window, c.button))) << Narrow(c.how);
      } else {
        SetForegroundWindow(window);
        WaitFor([&] { return GetForegroundWindow() == window; });
        PressChord({VK_MENU, VK_F4});
      }
    });
    EXPECT_EQ(prompt.DoModal(), c.result) << Narrow(c.how);
    user.join();
    EXPECT_EQ(prompt.UseExisting(), c.useExisting) << Narrow(c.how);
    EXPECT_EQ(caption, L"Import Profile");
  }
}

// ---------------------------------------------------------------------------
// Profile files of the mouse that are there but cannot be read, met when the
// mouse opens; each box is read and answered on another thread.
class UnreadableFiles : public ProfileDialogs {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    thread = GetCurrentThreadId();
  }
  // The user's copy of the profile made unreadable; its path.
  std::wstring Break(const std::wstring& profile) {
    const std::wstring folder = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\" +
                                std::wstring(device->QuerySerialNumber().c_str()) + L"\\profiles";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\" + profile + L".xml";
    EXPECT_TRUE(WriteFileBytes(file, kBroken));
    return file;
  }
  // The navigation run on this thread while another answers every box it
  // shows with OK; `atFirst` runs at the first box before it is answered
  // (and that box is then answered only when it is still there). The
  // boxes' texts.
  std::vector<std::wstring> TellingDuring(const std::function<void()>& navigate,
                                          const std::function<void(HWND)>& atFirst = {}) {
    std::vector<std::wstring> told;
    std::atomic<bool> done{false};
    std::thread user([&] {
      for (;;) {
        HWND box = nullptr;
        WaitFor([&] { return done || (box = FindThreadWindow(thread, L"#32770")) != nullptr; });
        if (!box) return;
        wchar_t text[512] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 512);
        told.push_back(text);
        if (told.size() == 1 && atFirst) atFirst(box);
        if (IsWindow(box)) Click(CentreOf(GetDlgItem(box, IDOK)));
        WaitFor([&] { return !IsWindow(box); });
      }
    });
    navigate();
    done = true;
    user.join();
    return told;
  }
  static constexpr char kBroken[] = "<Source><profile Delete=\"FALSE\"/><Device";
};

// "General" unreadable: the mouse does not open, and the frame is left as
// it was (no current mouse, its profiles and names untaken), the file too.
TEST_F(UnreadableFiles, AnUnreadableGeneralLeavesTheFrameAsItWas) {
  const std::wstring general = Break(L"General");
  IDeviceUI* const before = Frame().GetCurrentDevice();
  const std::wstring deviceBefore = Frame().GetCurrentDeviceName(), profileBefore = Frame().GetCurrentProfileName();
  const std::vector<std::wstring> namesBefore = Frame().GetProfileNames();
  const std::vector<std::wstring> told = TellingDuring([&] { Open(L"General", L"Overview"); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(L"General.xml"), std::wstring::npos) << Narrow(told[0]);
  EXPECT_TRUE(Frame().IsLandingPageShown());
  EXPECT_EQ(Frame().GetCurrentDevice(), before) << "the mouse that did not open is the frame's";
  EXPECT_EQ(Frame().GetCurrentDeviceName(), deviceBefore);
  EXPECT_EQ(Frame().GetCurrentProfileName(), profileBefore);
  EXPECT_EQ(Frame().GetProfileNames(), namesBefore);
  EXPECT_EQ(ReadFileBytes(general), kBroken);
}

// "Work" unreadable: a new profile cannot take its name (in any letter
// case), which would have been saved over the file.
TEST_F(UnreadableFiles, ANewProfileDoesNotTakeTheNameOfAnUnreadableFile) {
  const std::wstring work = Break(L"Work");
  ASSERT_EQ(TellingDuring([&] { Open(L"Game", L"Overview"); }).size(), 1u);
  ASSERT_EQ(Frame().GetCurrentDevice(), device);
  std::wstring refused;
  std::thread user = User([&] {
    HWND dialog = WaitForDialog();
    if (!dialog) return;
    refused = NameRefused(dialog, L"wORK");
    Click(CentreOf(GetDlgItem(dialog, IDCANCEL)));
  });
  const int created = Frame().CreateNewProfileFromCombo(nullptr);
  user.join();
  EXPECT_EQ(created, 0);
  EXPECT_EQ(refused, L"Tarvello Velmaris|A profile of this name exists already.");
  EXPECT_EQ(ReadFileBytes(work), kBroken);
}

// "Game" and "Work" unreadable, the mouse unplugged while the first is
// told: the other is not told about a mouse that has gone.
TEST_F(UnreadableFiles, TheMouseUnpluggedEndsTheTellingOfItsFiles) {
  Break(L"Game");
  Break(L"Work");
  const std::vector<std::wstring> told = TellingDuring([&] { Open(L"General", L"Overview"); }, [&](HWND box) {
    Debug().Remove(mouse);
    WaitFor([&] { return !IsWindow(box); });  // the removal ends the box about it
  });
  EXPECT_EQ(told.size(), 1u) << (told.size() > 1 ? Narrow(told[1]) : std::string());
}


}  // namespace
