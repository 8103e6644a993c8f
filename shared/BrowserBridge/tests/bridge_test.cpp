// BrowserBridge.dll's exports at the GUI test application running under
// the browsers' and readers' file names: what reaches its window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BrowserBridge.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "Marker.h"

using namespace zephtest;

namespace {

std::vector<KeyRecord> Chord(WORD modifier, WORD key) {
  return {Down(modifier), Down(key), Up(key), Up(modifier)};
}

// The application commands the window received, in order.
std::vector<LPARAM> AppCommands(const GuiApp& app) {
  std::vector<LPARAM> commands;
  for (const AppMessage& m : app.Messages(WM_APPCOMMAND)) {
    EXPECT_EQ(m.window, 0);
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(app.Window()));
    commands.push_back(m.lParam);
  }
  return commands;
}

std::vector<WPARAM> XButtons(const GuiApp& app, UINT message) {
  std::vector<WPARAM> buttons;
  for (const AppMessage& m : app.Messages(message)) buttons.push_back(HIWORD(m.wParam));
  return buttons;
}

void PointAt(HWND window) {
  const RECT r = WindowRect(window);
  const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(WaitFor([&] {
    MoveCursor(centre);
    POINT at = {};
    GetCursorPos(&at);
    return at.x == centre.x && at.y == centre.y;
  }));
}

}  // namespace

TEST(BrowserBridge, FirefoxAndChromeGetKeyStrokesForHomeRefreshAndFavorites) {
  struct Browser {
    const wchar_t* copy;
    const wchar_t* windowClass;
  };
  for (const Browser& b : {Browser{L"firefox.exe", L"MozillaWindowClass"}, Browser{L"chrome.exe", L"Chrome_WidgetWin_1"},
                           Browser{L"caps\\FIREFOX.EXE", L"MozillaWindowClass"}}) {
    SCOPED_TRACE(Narrow(b.copy));
    GuiApp app;
    ASSERT_TRUE(app.Start(b.copy, {L"--window", b.windowClass}));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    BrowserHome(nullptr);
    EXPECT_EQ(app.DrainKeys(), Chord(VK_MENU, VK_HOME));
    BrowserRefresh(nullptr);
    EXPECT_EQ(app.DrainKeys(), Tap(VK_F5));
    BrowserShowFavorites(nullptr);
    EXPECT_EQ(app.DrainKeys(), Chord(VK_CONTROL, 'B'));
    EXPECT_TRUE(AppCommands(app).empty());
  }
}

TEST(BrowserBridge, OtherProgramsGetApplicationCommands) {
  for (const wchar_t* copy : {L"iexplore.exe", L"helppane.exe", L"zephguiapp.exe"}) {
    SCOPED_TRACE(Narrow(copy));
    GuiApp app;
    ASSERT_TRUE(app.Start(copy, {L"--window", L"IEFrame"}));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    BrowserHome(nullptr);
    BrowserRefresh(nullptr);
    BrowserShowFavorites(nullptr);
    BrowserSearch(nullptr);
    BrowserBack(nullptr, true);
    BrowserForward(nullptr, true);
    EXPECT_EQ(AppCommands(app), (std::vector<LPARAM>{7 << 16, 3 << 16, 6 << 16, 5 << 16, 1 << 16, 2 << 16}));
    EXPECT_TRUE(app.DrainKeys().empty());
  }
}

TEST(BrowserBridge, AnApplicationCommandGoesToTheGivenWindowAlsoBehindAnother) {
  GuiApp ie, front;
  ASSERT_TRUE(ie.Start(L"iexplore.exe", {L"--window", L"IEFrame", L"--appcommand", L"0"}));
  ASSERT_TRUE(front.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(front.Activate());
  BrowserRefresh(ie.Window());
  EXPECT_EQ(AppCommands(ie), std::vector<LPARAM>{3 << 16});
  EXPECT_TRUE(front.Messages(WM_APPCOMMAND).empty());
}

TEST(BrowserBridge, BackAndForwardWithoutApplicationCommandsClickTheXButtons) {
  for (const wchar_t* copy : {L"zephguiapp.exe", L"firefox.exe"}) {
    SCOPED_TRACE(Narrow(copy));
    GuiApp app;
    ASSERT_TRUE(app.Start(copy));
    ASSERT_TRUE(app.Activate());
    PointAt(app.Window());
    BrowserBack(nullptr, false);
    ASSERT_TRUE(WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() == 1; }));
    BrowserForward(nullptr, false);
    ASSERT_TRUE(WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() == 2; }));
    EXPECT_EQ(XButtons(app, WM_XBUTTONDOWN), (std::vector<WPARAM>{XBUTTON1, XBUTTON2}));
    EXPECT_EQ(XButtons(app, WM_XBUTTONUP), (std::vector<WPARAM>{XBUTTON1, XBUTTON2}));
    EXPECT_TRUE(app.DrainKeys().empty());
  }
}

TEST(BrowserBridge, DocumentReadersGetTheArrowKeysForBackAndForward) {
  for (const wchar_t* copy : {L"acrord32.exe", L"acrobat.exe"}) {
    SCOPED_TRACE(Narrow(copy));
    GuiApp app;
    ASSERT_TRUE(app.Start(copy));
    ASSERT_TRUE(app.Activate());
    PointAt(app.Window());
    app.DrainKeys();
    BrowserBack(nullptr, false);
    EXPECT_EQ(app.DrainKeys(), Tap(VK_LEFT));
    BrowserForward(nullptr, false);
    EXPECT_EQ(app.DrainKeys(), Tap(VK_RIGHT));
    EXPECT_TRUE(app.Messages(WM_XBUTTONDOWN).empty());
    EXPECT_TRUE(app.Messages(WM_APPCOMMAND).empty());
  }
}

TEST(BrowserBridge, LocationFromTheWindowInformationReply) {
  const std::wstring longAddress = L"http://long.test/" + std::wstring(1000, L'a');
  const std::wstring longTitle(100, L'T');
  struct Case {
    const wchar_t* why;
    const wchar_t* copy;
    std::vector<std::wstring> options;
    std::wstring title, address;
  };
  const Case cases[] = {
      {L"three fields", L"firefox.exe",
       {L"--dde", L"Firefox", L"--dde-reply", L"\"http://a.test/page\",\"A page\",\"\""},
       L"A page", L"http://a.test/page"},
      {L"two fields", L"firefox.exe", {L"--dde", L"Firefox", L"--dde-reply", L"\"http://a.test/page\",\"A page\""},
       L"A page", L"http://a.test/page"},
      // The title is cut at a further separator, then before its last quote,
      // which may be one of its own.
      {L"the generic service", L"iexplore.exe",
       {L"--dde", L"IEXPLORE", L"--dde-reply", L"\"http://b.test/\",\"B, \"quoted\" page\",\"x\",\"y\""},
       L"B, \"quoted", L"http://b.test/"},
      {L"a quote in the title of two fields", L"iexplore.exe",
       {L"--dde", L"IEXPLORE", L"--dde-reply", L"\"http://b.test/\",\"B, \"quoted\" page\""},
       L"B, \"quoted\" page", L"http://b.test/"},
      {L"address only", L"iexplore.exe", {L"--dde", L"IEXPLORE", L"--dde-reply", L"\"http://c.test/\""}, L"",
       L"http://c.test/"},
      // 1 + 1017 + 3 bytes come before the title: 3 of its characters are left.
      {L"a reply longer than the buffer is cut at 1024 bytes", L"firefox.exe",
       {L"--dde", L"Firefox", L"--dde-reply", L"\"" + longAddress + L"\",\"" + longTitle + L"\",\"\""},
       std::wstring(3, L'T'), longAddress},
      {L"no service", L"firefox.exe", {}, L"kept title", L"kept address"},
      {L"another program's service", L"iexplore.exe",
       {L"--dde", L"Firefox", L"--dde-reply", L"\"http://a.test/\",\"A\""}, L"kept title", L"kept address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.why));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.copy, c.options));
    BrowserUrlData data;
    data.title = L"kept title";
    data.address = L"kept address";
    GetLocationInfo(app.Window(), data);
    EXPECT_EQ(std::wstring(data.title), c.title);
    EXPECT_EQ(std::wstring(data.address), c.address);
    if (c.title != L"kept title") {
      EXPECT_TRUE(app.HasLine("dde request 0xFFFFFFFF"));
    }
  }
}

TEST(BrowserBridge, ChromeLocationIsTheAddressBarText) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1", L"--child",
                                        L"Chrome_AutocompleteEditView", L"--title", L"http://c.test/x?y=1",
                                        L"--dde", L"chrome", L"--dde-reply", L"\"http://dde.test/\",\"DDE\""}));
  BrowserUrlData data;
  GetLocationInfo(app.Window(), data);
  EXPECT_EQ(std::wstring(data.title), L"http://c.test/x?y=1");
  EXPECT_EQ(std::wstring(data.address), L"http://c.test/x?y=1");
  EXPECT_FALSE(app.HasLine("dde request 0xFFFFFFFF"));

  GuiApp bare;
  ASSERT_TRUE(bare.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1"}));
  data.title = L"kept title";
  data.address = L"kept address";
  GetLocationInfo(bare.Window(), data);
  EXPECT_EQ(std::wstring(data.title), L"");
  EXPECT_EQ(std::wstring(data.address), L"");
}

TEST(BrowserBridge, OnlyTheThreeBrowsersCountAsBrowsersInFront) {
  struct Case {
    const wchar_t* copy;
    bool browser;
  };
  for (const Case& c : {Case{L"chrome.exe", true}, Case{L"iexplore.exe", true}, Case{L"firefox.exe", true},
                        Case{L"caps\\FIREFOX.EXE", true}, Case{L"helppane.exe", false},
                        Case{L"acrord32.exe", false}, Case{L"zephguiapp.exe", false}}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(c.copy));
    ASSERT_TRUE(app.Activate());
    EXPECT_EQ(IsForgroundWindowWebBrowser(), c.browser) << Narrow(c.copy);
  }
}

constexpr const wchar_t* kSchemeName = L"zephbridgetest";

TEST(BrowserBridge, GoToWebAddressOpensTheAddressWithItsSchemesHandler) {
  {
    MarkerUrlScheme scheme(kSchemeName);
    ASSERT_TRUE(scheme.Ok());
    GuiApp app;
    ASSERT_TRUE(app.Start(L"firefox.exe"));
    MarkerRun marker;
    GoToWebAddress(L"zephbridgetest://host/page?q=1", app.Window());
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + MarkerRun::Program() + L"\" \"zephbridgetest://host/page?q=1\"");
    EXPECT_TRUE(app.Messages(WM_APPCOMMAND).empty());
  }
  HKEY gone = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, kSchemeName, 0, KEY_READ, &gone), ERROR_SUCCESS);
}
