// The tray icon's menu in-process, where its items can be read: the default
// texts, and those of the strings table.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "DataLibTestUtil.h"
#include "StringsXml.h"
#include "SystemTray.h"
#include "TestSupport.h"

using namespace velmarisii;

namespace {

struct MenuSeen {
  std::wstring first, second;
  int defaultItem = -2;
  RECT rect = {};
};

// Opens the menu as a right click does and reads it from another thread
// while the tray's own thread tracks it.
MenuSeen OpenMenu(CSystemTray& tray, UINT id) {
  MenuSeen seen;
  std::thread reader([&] {
    HWND menu = nullptr;
    zephtest::WaitFor([&] {
      menu = FindWindowW(L"#32768", nullptr);
      return menu && IsWindowVisible(menu);
    });
    if (menu) {
      HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
      wchar_t text[64] = {};
      if (GetMenuStringW(items, 0, text, 64, MF_BYPOSITION) > 0) seen.first = text;
      if (GetMenuStringW(items, 1, text, 64, MF_BYPOSITION) > 0) seen.second = text;
      seen.defaultItem = static_cast<int>(GetMenuDefaultItem(items, TRUE, 0));
      GetWindowRect(menu, &seen.rect);
      PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  });
  tray.OnTrayNotification(id, WM_RBUTTONUP);
  reader.join();
  return seen;
}

class TrayMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = CreateWindowExW(0, L"STATIC", L"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(target_, nullptr);
    SetCursorPos(300, 200);
  }
  void TearDown() override { DestroyWindow(target_); }
  bool Create(CSystemTray& tray, datalib::cStringsXML* strings) {
    return tray.Create(strings, GetModuleHandleW(nullptr), target_, WM_APP + 11, L"tip",
                       LoadIconW(nullptr, IDI_APPLICATION), 129, false);
  }
  HWND target_ = nullptr;
};

TEST_F(TrayMenu, DefaultTexts) {
  CSystemTray tray;
  ASSERT_TRUE(Create(tray, nullptr));
  const MenuSeen seen = OpenMenu(tray, 129);
  EXPECT_EQ(seen.first, L"Settings");
  EXPECT_EQ(seen.second, L"Exit");
  EXPECT_EQ(seen.defaultItem, 0);
  EXPECT_LE(std::abs(seen.rect.left - 300), 2);
  EXPECT_LE(std::abs(seen.rect.top - 200), 2);
  // Another identifier opens nothing.
  EXPECT_EQ(tray.OnTrayNotification(130, WM_RBUTTONUP), 0);
}

TEST_F(TrayMenu, TextsOfTheStringsTable) {
  datatest::Installation installation;
  datatest::EditFile(installation.Root() + L"Xml\\Strings.xml", "</Strings>",
                     "  <String ALIAS=\"IDS_VELMARIS_SETTINGS\">Einstellungen</String>\n"
                     "  <String ALIAS=\"IDS_VELMARIS_EXIT\">Beenden</String>\n</Strings>");
  datalib::cStringsXML strings;
  CSystemTray tray;
  ASSERT_TRUE(Create(tray, &strings));
  const MenuSeen seen = OpenMenu(tray, 129);
  EXPECT_EQ(seen.first, L"Einstellungen");
  EXPECT_EQ(seen.second, L"Beenden");
}

TEST_F(TrayMenu, StringsWithoutTheAliasesKeepTheDefaults) {
  datatest::Installation installation;
  datalib::cStringsXML strings;
  CSystemTray tray;
  ASSERT_TRUE(Create(tray, &strings));
  const MenuSeen seen = OpenMenu(tray, 129);
  EXPECT_EQ(seen.first, L"Settings");
  EXPECT_EQ(seen.second, L"Exit");
}

}  // namespace
