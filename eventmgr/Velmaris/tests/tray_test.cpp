// The tray icon in-process: its balloon queue, texts and visibility at a
// recording seam around the shell's call, the menu's timing and items, the
// main window's notices and commands, the taskbar pop-up, the Bluetooth
// object over a stand-in service library, and the battery check's timing.
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Bluetooth.h"
#include "DesktopKit.h"
#include "MainWnd.h"
#include "Marker.h"
#include "RegTree.h"
#include "TrayKit.h"

namespace {

using namespace velmaristest;
using zephtest::PreciseMs;

cNotificationObject* Notice(const wchar_t* text, DeviceHandle device = 1, bool urgent = false, UINT timeout = 0) {
  return new cNotificationObject(L"T", text, 1, timeout, device, urgent);
}

class Queue : public ::testing::Test {
 protected:
  Queue() : target_(L"TrayQueueTarget") {
    icon_.SetCallback(target_.Window(), WM_APP + 1);
    icon_.Create(0, 128, L"tip", 130, TRUE);
    IconSeam::Calls().clear();
  }
  IconSeam seam_;
  PostTarget target_;
  CTrayIcon icon_;
};

// The second plain notice waits until the first's balloon goes, whichever
// way it goes; an urgent one replaces the balloon and the earlier comes
// back after it.
TEST_F(Queue, NoticesShowOneAtATimeAndUrgentOnesOvertake) {
  for (UINT closing : {NIN_BALLOONTIMEOUT, NIN_BALLOONHIDE, NIN_BALLOONUSERCLICK}) {
    icon_.Add(Notice(L"first"));
    icon_.Add(Notice(L"second"));
    EXPECT_EQ(IconSeam::TakeBalloons(), (std::vector<std::wstring>{L"first"})) << closing;
    EXPECT_EQ(icon_.OnTrayNotification(0, NIN_BALLOONSHOW), 1);
    EXPECT_TRUE(IconSeam::TakeBalloons().empty());
    icon_.OnTrayNotification(0, closing);
    EXPECT_EQ(IconSeam::TakeBalloons(), (std::vector<std::wstring>{L"", L"second"})) << closing;
    icon_.OnTrayNotification(0, closing);
    EXPECT_EQ(IconSeam::TakeBalloons(), (std::vector<std::wstring>{L""})) << closing;
    EXPECT_EQ(icon_.Count(), 0u);
  }
  icon_.Add(Notice(L"plain"));
  icon_.Add(Notice(L"urgent", 2, true));
  EXPECT_EQ(IconSeam::TakeBalloons(), (std::vector<std::wstring>{L"plain", L"urgent"}));
  icon_.OnTrayNotification(0, NIN_BALLOONTIMEOUT);
  EXPECT_EQ(IconSeam::TakeBalloons(), (std::vector<std::wstring>{L"", L"plain"}));
  // Not the icon's identifier: not handled.
  EXPECT_EQ(icon_.OnTrayNotification(7, NIN_BALLOONTIMEOUT), 0);
  EXPECT_EQ(icon_.Count(), 1u);
}

// A device's removal takes all its notices; the shown one is hidden and
// the next shown. The balloon record: info flag 1, the time-out (50000 for
// 0), texts cut to 255 and 63, tooltips to 127.
TEST_F(Queue, RemovalTakesADevicesNoticesAndTextsAreCut) {
  icon_.Add(Notice(L"a1", 0xA));
  icon_.Add(Notice(L"b1", 0xB, false, 30000));
  icon_.Add(Notice(L"a2", 0xA));
  IconSeam::Calls().clear();
  EXPECT_TRUE(icon_.RemoveAllById(0xA));
  EXPECT_FALSE(icon_.RemoveAllById(0xA));
  ASSERT_EQ(IconSeam::Calls().size(), 2u);
  const ShellCall shown = IconSeam::Calls()[1];
  EXPECT_EQ(shown.command, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(shown.info, L"b1");
  EXPECT_EQ(shown.infoFlags, 1u);
  EXPECT_EQ(shown.timeout, 30000u);
  EXPECT_EQ(IconSeam::Calls()[0].timeout, 50000u);
  EXPECT_EQ(icon_.Count(), 1u);

  IconSeam::Calls().clear();
  icon_.ShowBalloon(std::wstring(300, L'x').c_str(), std::wstring(100, L'y').c_str(), 1, 0);
  EXPECT_TRUE(icon_.SetTooltip(std::wstring(200, L'z').c_str()));
  ASSERT_EQ(IconSeam::Calls().size(), 2u);
  EXPECT_EQ(IconSeam::Calls()[0].info.size(), 255u);
  EXPECT_EQ(IconSeam::Calls()[0].title.size(), 63u);
  EXPECT_EQ(IconSeam::Calls()[1].tip.size(), 127u);
  EXPECT_EQ(IconSeam::Calls()[1].flags, static_cast<UINT>(NIF_ICON | NIF_TIP | NIF_MESSAGE));
}

// Hidden icons tell the shell nothing; shown ones are added, then
// modified; hiding deletes; a failed call leaves the icon not shown, so the
// next refresh adds it again (a new taskbar refuses the modify).
TEST(TrayVisibility, TheShellIsToldAddModifyOrDelete) {
  IconSeam seam;
  CTrayIcon icon;
  icon.Create(0, 128, L"tip", 130, FALSE);
  EXPECT_TRUE(IconSeam::Calls().empty());
  icon.SetVisible(TRUE);
  icon.SetTooltip(L"other");
  icon.SetVisible(FALSE);
  icon.SetVisible(FALSE);
  std::vector<DWORD> commands;
  for (const ShellCall& c : IconSeam::Calls()) commands.push_back(c.command);
  EXPECT_EQ(commands, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_DELETE}));
  EXPECT_EQ(IconSeam::Calls()[0].flags, static_cast<UINT>(NIF_ICON | NIF_TIP));
  IconSeam::Calls().clear();
  icon.SetVisible(TRUE);
  IconSeam::Answer() = FALSE;
  EXPECT_FALSE(icon.SetIconById(128));
  EXPECT_FALSE(icon.IsShown());
  IconSeam::Answer() = TRUE;
  icon.SetVisible(TRUE);
  commands.clear();
  for (const ShellCall& c : IconSeam::Calls()) commands.push_back(c.command);
  EXPECT_EQ(commands, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_ADD}));
}

// The open menu's window, watched from another thread, closed once seen.
class MenuWatch {
 public:
  MenuWatch() : thread_([this] {
    const double end = PreciseMs() + 5000;
    while (!stop_ && PreciseMs() < end) {
      if (HWND menu = FindWindowW(L"#32768", nullptr); menu && IsWindowVisible(menu)) {
        seenAt_ = PreciseMs();
        zephtest::KeyDown(VK_ESCAPE);
        zephtest::KeyUp(VK_ESCAPE);
        return;
      }
      Sleep(5);
    }
  }) {}
  ~MenuWatch() { Stop(); }
  // When the menu was seen (0: never).
  double SeenAt() {
    Stop();
    return seenAt_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 public:

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> seenAt_{0};
  std::thread thread_;
};

// Runs this thread's messages (the menu's thread timer among them) for a
// while; the posts to the kept window are kept for the test instead.
std::vector<MSG> Pump(double ms, HWND keep) {
  std::vector<MSG> kept;
  const double end = PreciseMs() + ms;
  while (PreciseMs() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (keep && msg.hwnd == keep) kept.push_back(msg);
      else DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  return kept;
}

// A click opens the menu 700 ms later (a pointer move over the icon meanwhile
// does not cancel it); a double click within that time runs the first item
// (132) and shows no menu.
TEST(TrayClicks, AClickOpensTheMenuLaterADoubleClickRunsTheFirstItem) {
  IconSeam seam;
  PostTarget target(L"TrayClickTarget");
  CTrayIcon icon;
  icon.SetCallback(target.Window(), WM_APP + 1);
  icon.Create(0, 128, L"tip", 130, TRUE);
  {
    MenuWatch watch;
    const double start = PreciseMs();
    EXPECT_EQ(icon.OnTrayNotification(0, WM_LBUTTONDOWN), 1);
    EXPECT_EQ(icon.OnTrayNotification(0, WM_MOUSEMOVE), 0);  // not handled, and the menu still comes
    Pump(1500, nullptr);
    const double seen = watch.SeenAt();
    ASSERT_GT(seen, 0) << "no menu";
    EXPECT_GE(seen - start, 690);
  }
  {
    MenuWatch watch;
    icon.OnTrayNotification(0, WM_LBUTTONDOWN);
    icon.OnTrayNotification(0, WM_LBUTTONDBLCLK);
    std::vector<std::pair<UINT, WPARAM>> commands;
    for (const MSG& msg : Pump(1200, target.Window()))
      if (msg.message == WM_COMMAND) commands.emplace_back(msg.message, msg.wParam);
    EXPECT_EQ(watch.SeenAt(), 0) << "a menu opened";
    EXPECT_EQ(commands, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 132}}));
  }
}

// The main window's own parts, its window not made.
class MainWindow : public Devices {
 protected:
  void SetUp() override {
    Devices::SetUp();
    ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"orn.xml", texts_));
    ASSERT_TRUE(window_.Customization().SetCustomizationFile((temp_.Path() + L"orn.xml").c_str(), nullptr));
    window_.EventMgr().SetCustomization(&window_.Customization());
  }
  void TearDown() override {
    DestroyBluetoothInterface();
    window_.EventMgr().ReleaseModel();
    Devices::TearDown();
  }
  std::vector<std::wstring> MenuTexts() {
    std::vector<std::wstring> out;
    HMENU popup = GetSubMenu(window_.TrayIcon().GetMenu(), 0);
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
      wchar_t text[64] = {};
      GetMenuStringW(popup, i, text, 64, MF_BYPOSITION);
      out.push_back(text[0] ? text : L"-");
    }
    return out;
  }

  std::string texts_ =
      "<Customization>"
      "<String Id=\"IDS_TRAYICON_SETTINGS\">Settings</String><String Id=\"IDS_TRAYICON_EXIT\">Exit</String>"
      "<String Id=\"IDS_TRAYICON_BLUETOOTH_PLACES\">BT</String><String Id=\"IDS_TRAYICON_MEDIADECK\">Deck</String>"
      "<String Id=\"IDS_TRAYICON_MEDIVANE\">Vane</String>"
      "<String Id=\"IDS_TRAYICON_CONNECTED_TOOLTIP\">%n %d %s and %s</String>"
      "<String Id=\"IDS_TRAYICON_CONNECT_TOOLTIP\">%s%%</String>"
      "<String Id=\"IDS_DEVICE_KEYBOARD\">keys</String>"
      "<String Id=\"IDS_DEVICE_CONNECT_STATUS_CAPTION\">Cap</String>"
      "<String Id=\"IDS_DEVICE_CONNECT_STATUS\">Status</String>"
      "</Customization>";
  IconSeam seam_;
  CMainWnd window_;
};

// The menu's items by the Bluetooth state and the media programs' App
// Paths keys: the help center and quick guide always go, separators are
// never doubled.
TEST_F(MainWindow, TheMenuHoldsWhatIsInstalled) {
  const std::wstring paths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  zephtest::RegKeyTreeGuard deck(HKEY_LOCAL_MACHINE, paths + L"MDeck.exe"), vane(HKEY_LOCAL_MACHINE, paths + L"Medivane.exe");
  zephtest::RegValueGuard folder(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth", L"Path");
  ASSERT_TRUE(folder.SetString(zephtest::TestDir().substr(0, zephtest::TestDir().size() - 1)));
  struct Case {
    const char* state;  // of the stand-in service; null: no service
    bool media;
    std::vector<std::wstring> items;
    bool removed;
  } cases[] = {
      {nullptr, false, {L"Settings", L"-", L"Exit"}, true},
      {"2", true, {L"Settings", L"-", L"BT", L"-", L"Deck", L"-", L"Vane", L"-", L"Exit"}, false},
      {"1", true, {L"Settings", L"-", L"Deck", L"-", L"Vane", L"-", L"Exit"}, true},
      {"2", false, {L"Settings", L"-", L"BT", L"-", L"Exit"}, false},
  };
  for (const Case& c : cases) {
    for (const wchar_t* program : {L"MDeck.exe", L"Medivane.exe"}) {
      if (c.media) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, (paths + program).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        RegCloseKey(key);
      } else {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (paths + program).c_str());
      }
    }
    DestroyBluetoothInterface();
    SetEnvironmentVariableA("FAKE_TBTSERV_STATE", c.state);
    if (c.state) {
      EXPECT_TRUE(CreateBluetoothInterface(nullptr));
    } else {
      SetEnvironmentVariableA("FAKE_TBTSERV_STATE", "0");
      CreateBluetoothInterface(nullptr);
    }
    window_.BuildTrayMenu();
    EXPECT_EQ(MenuTexts(), c.items) << (c.state ? c.state : "none");
    EXPECT_EQ(window_.MenuItemRemoved(), c.removed);
  }
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", nullptr);
}

// A device connected over Bluetooth arriving after the menu lost its
// Bluetooth item builds the menu again; its removal, the last such device,
// builds it once more.
TEST_F(MainWindow, ABluetoothDeviceRebuildsTheMenu) {
  zephtest::RegValueGuard folder(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth", L"Path");
  ASSERT_TRUE(folder.SetString(zephtest::TestDir().substr(0, zephtest::TestDir().size() - 1)));
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", "1");
  ASSERT_TRUE(CreateBluetoothInterface(nullptr));
  window_.BuildTrayMenu();
  ASSERT_TRUE(window_.MenuItemRemoved());
  EXPECT_EQ(MenuTexts(), (std::vector<std::wstring>{L"Settings", L"-", L"Exit"}));
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", "2");
  PutDescription(1, 0x1000B01,
                 "<Devices><Device Model=\"16780033\" Class=\"1\" DisplayName=\"B\"><Param BluetoothEnabled=\"1\"/>"
                 "</Device></Devices>");
  ReportDevice(0x801, 1, 0x1000B01);
  Fake().devices[0x801].BusType = static_cast<decltype(Fake().devices[0x801].BusType)>(3);
  EXPECT_EQ(window_.AddNotifiedDevice(0x801), 1);
  EXPECT_FALSE(window_.MenuItemRemoved());
  EXPECT_EQ(MenuTexts(), (std::vector<std::wstring>{L"Settings", L"-", L"BT", L"-", L"Exit"}));
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", "1");
  EXPECT_EQ(window_.RemoveNotifiedDevice(0x801), 1);
  EXPECT_TRUE(window_.MenuItemRemoved());
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", nullptr);
}

// WM_APP+4: a left button up, a left double click or a right button up on
// a battery notice of a device whose battery is low opens the settings
// library's battery topic (3) for it; other events, a good battery or an
// unknown device open nothing. The library: the stand-in, as "ornui.dll".
TEST_F(MainWindow, ABatteryNoticeClickOpensTheBatteryTopic) {
  zephtest::TempDir folder, logs;
  ASSERT_TRUE(CopyFileW((zephtest::TestDir() + L"fakeornui.dll").c_str(), (folder.Path() + L"ornui.dll").c_str(), FALSE));
  ASSERT_TRUE(SetDllDirectoryW(folder.Path().c_str()));
  const std::wstring log = logs.Path() + L"ui";
  SetEnvironmentVariableW(L"FAKEORNUI_LOG", log.c_str());
  window_.SetDevicesInitialised();
  window_.EventMgr().SetBatteryManager(&window_.BatteryManager());  // as the window's creation does
  ASSERT_TRUE(Add(window_.EventMgr(), 1, 0x1000AD1, 0x900));
  Power(1, 10, 1, 10);
  window_.OnBatteryNoticeClicked(0x900, WM_LBUTTONDOWN);
  for (UINT event : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP}) window_.OnBatteryNoticeClicked(0x900, event);
  window_.OnBatteryNoticeClicked(0x999, WM_LBUTTONUP);
  Power(1, 10, 8, 10);
  window_.OnBatteryNoticeClicked(0x900, WM_LBUTTONUP);
  const std::string lines = zephtest::ReadFileBytes(log);
  EXPECT_EQ(zephtest::Occurrences(lines, "ShowDeviceTopic 3 1000ad1\n"), 3u) << lines;
  EXPECT_EQ(zephtest::Occurrences(lines, "ShowDeviceTopic"), 3u) << lines;
  EXPECT_EQ(zephtest::Occurrences(lines, "Initialize host batteries texts"), 1u) << lines;
  window_.UnloadSettingsLibrary();  // its window goes, and the library
  SetEnvironmentVariableW(L"FAKEORNUI_LOG", nullptr);
  SetDllDirectoryW(nullptr);
}

// WM_APP+6: the link notice names the device's and its partner's kinds,
// the format's other "%" stay as written; the connection-status notice of
// an unknown device lasts 30000 ms and its state 2 takes it; identifier 2
// takes every notice of the device; identifier 4 with state 1 starts the
// radio pairing wizard for a known receiver while none runs.
TEST_F(MainWindow, ReceiverStatusMakesAndTakesNotices) {
  PostTarget settings(L"ORNUIMainWndClass");
  window_.TrayIcon().SetCallback(settings.Window(), WM_APP + 1);
  ASSERT_TRUE(Add(window_.EventMgr(), 2, 0x2000001, 0x501, 0x500));
  ASSERT_TRUE(Add(window_.EventMgr(), 2, 0x2000002, 0x502, 0x500));
  IconSeam::Calls().clear();
  window_.OnReceiverStatus(4 | (2 << 16), 0x501);
  ASSERT_EQ(IconSeam::Calls().size(), 1u);
  EXPECT_EQ(IconSeam::Calls()[0].title, L"%n %d keys and %s");
  EXPECT_EQ(IconSeam::Calls()[0].info, L"keys%%");
  EXPECT_EQ(IconSeam::Calls()[0].timeout, 50000u);
  {
    // A known receiver's pairing request starts the wizard, unless one runs;
    // an unknown device's starts nothing.
    ShellStarts shell;
    window_.OnReceiverStatus(4 | (1 << 16), 0x501);
    window_.OnReceiverStatus(4 | (1 << 16), 0x777);
    HANDLE running = CreateEventW(nullptr, TRUE, FALSE, L"RFPAIRWIZ_MUTEX");
    window_.OnReceiverStatus(4 | (1 << 16), 0x501);
    CloseHandle(running);
    ASSERT_EQ(ShellStarts::Starts().size(), 1u);
    EXPECT_EQ(ShellStarts::Starts()[0].file, ProgramFolder() + L"RfPairWiz.exe");
    EXPECT_EQ(ShellStarts::Starts()[0].parameters, L"501");
  }
  window_.OnReceiverStatus(0x301 | (1 << 16), 0x501);  // a known device: nothing
  window_.OnReceiverStatus(0x301 | (1 << 16), 0x777);
  EXPECT_EQ(window_.TrayIcon().Count(), 2u);
  window_.OnReceiverStatus(0x301 | (2 << 16), 0x777);
  EXPECT_EQ(window_.TrayIcon().Count(), 1u);
  window_.OnReceiverStatus(0x301 | (1 << 16), 0x777);
  window_.OnReceiverStatus(4 | (2 << 16), 0x501);
  EXPECT_EQ(window_.TrayIcon().Count(), 3u);
  window_.OnReceiverStatus(2, 0x501);
  ASSERT_EQ(window_.TrayIcon().Count(), 1u);
  EXPECT_EQ(window_.TrayIcon().Current()->m_timeout, 30000u);
  EXPECT_EQ(window_.TrayIcon().Current()->m_text, L"Status");
  EXPECT_EQ(settings.Take(0x8D27, 0x8D27), (std::vector<std::pair<UINT, WPARAM>>{{0x8D27, 0x501}}));
  // A device alone on its receiver has no partner: no link notice.
  ASSERT_TRUE(Add(window_.EventMgr(), 2, 0x2000003, 0x601, 0x600));
  window_.OnReceiverStatus(4 | (2 << 16), 0x601);
  EXPECT_EQ(window_.TrayIcon().Count(), 1u);
}

// The shell delivers the icon's events to the main window while the
// tooltip's refresh waits for it: the rest of a double click (release,
// double click, release) comes inside the refresh for its first press. The
// events still take effect in their order: the settings command (132), and
// no menu from the first press's timer. So too when the handling of one of
// them throws (the tooltip's refresh for the first press, or for the
// release after it): the others still have their turn, and the first
// press's own exception reaches the window layer.
TEST_F(MainWindow, ADoubleClickDeliveredDuringTheTooltipRefreshShowsNoMenu) {
  const struct {
    int throwingCall;  // the shell calls: 1 the first press's, 2 the release's; 0 none
    bool pressThrows;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.throwingCall);
    PostTarget target(L"TrayNestedTarget");
    window_.BuildTrayMenu();
    window_.TrayIcon().SetCallback(target.Window(), WM_APP + 1);
    window_.TrayIcon().SetVisible(TRUE);
    std::vector<UINT> rest = {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    size_t delivered = 0;
    int calls = 0;
    SetNotifyIconCall([&](DWORD, NOTIFYICONDATAW*) -> BOOL {
      ++calls;
      for (UINT event : std::exchange(rest, {})) {
        window_.OnTrayCallback(0, event);
        ++delivered;
      }
      if (calls == c.throwingCall) throw std::runtime_error("refresh");
      return TRUE;
    });
    std::vector<WPARAM> commands;
    {
      MenuWatch watch;
      bool thrown = false;
      try {
        window_.OnTrayCallback(0, WM_LBUTTONDOWN);
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, c.pressThrows);
      for (const MSG& msg : Pump(1200, target.Window()))
        if (msg.message == WM_COMMAND) commands.push_back(msg.wParam);
      EXPECT_EQ(watch.SeenAt(), 0) << "a menu opened";
    }
    SetNotifyIconCall([](DWORD, NOTIFYICONDATAW*) { return TRUE; });
    EXPECT_EQ(delivered, 3u);
    EXPECT_EQ(calls, 4) << "each event refreshed the tooltip";
    EXPECT_EQ(commands, (std::vector<WPARAM>{132}));
  }
}

// During the 5 s after model 0x200005D arrived, the icon's callback does
// nothing; the arrival gives the battery manager the device, and its
// removal takes the device's notices.
TEST_F(MainWindow, ArrivalPausesTheTrayAndRemovalTakesNotices) {
  PutDescription(1, 0x200005D, "<Devices><Device Model=\"33554525\" Class=\"1\" DisplayName=\"P\"/></Devices>");
  ReportDevice(0x700, 1, 0x200005D);
  EXPECT_FALSE(window_.TrayPaused());
  EXPECT_EQ(window_.AddNotifiedDevice(0x700), 1);
  EXPECT_TRUE(window_.TrayPaused());
  IconSeam::Calls().clear();
  EXPECT_EQ(window_.OnTrayCallback(0, WM_RBUTTONDOWN), 1);
  EXPECT_TRUE(IconSeam::Calls().empty());
  window_.TrayIcon().Add(Notice(L"n", 0x700));
  EXPECT_EQ(window_.BatteryManager().RemoveDevice(window_.EventMgr().FindDeviceByHandle(0x700)), true);
  window_.BatteryManager().AddDevice(window_.EventMgr().FindDeviceByHandle(0x700), 0x700, 1, L"", L"P");
  EXPECT_EQ(window_.RemoveNotifiedDevice(0x700), 1);
  EXPECT_EQ(window_.TrayIcon().Count(), 0u);
  EXPECT_FALSE(window_.BatteryManager().RemoveDevice(nullptr));
}

// The tray commands start their programs with the focus flag: the media
// programs by bare name, the quick guide from the program folder, the help
// file "HelpLinks.xml" names; Bluetooth places opens its shell folder.
TEST_F(MainWindow, MenuCommandsStartTheirPrograms) {
  ShellStarts starts;
  const std::wstring folder = ProgramFolder().c_str();
  ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"HelpLinks.xml",
                                       "<HelpLinks><HelpLink Name=\"VelmarisHelpCenter\" CHMFile=\"Guide\" "
                                       "HTMLLink=\"x\"/></HelpLinks>"));
  window_.EventMgr().HelpDocument().SetCustomizationFile((temp_.Path() + L"HelpLinks.xml").c_str(), nullptr);
  CreateBluetoothInterface(nullptr);
  for (UINT id : {1002u, 1005u, 1003u, 1000u, 1004u}) EXPECT_TRUE(window_.OnMenuCommand(id)) << id;
  EXPECT_FALSE(window_.OnMenuCommand(1001));
  std::vector<std::wstring> files;
  for (const auto& s : ShellStarts::Starts()) {
    files.push_back(s.file);
    EXPECT_FALSE(s.owner);
  }
  ASSERT_EQ(ShellStarts::Starts().size(), 5u);
  EXPECT_EQ(ShellStarts::Starts()[4].parameters, L"::{6af09ec9-b429-11d4-a1fb-0090960218cb}");
  EXPECT_EQ(files, (std::vector<std::wstring>{L"MDeck.exe", L"Medivane.exe", folder + L"QuickGuide.exe",
                                              folder + L"Guide.chm", L"Explorer.exe"}));
}

// The Bluetooth service library: found through "Path" (the library in that
// folder), else through the Winlogon key; a path too long for the system
// loads nothing. Its state comes from the stand-in, which checks the
// record's size.
class BluetoothLibrary : public ::testing::Test {
 protected:
  void TearDown() override {
    DestroyBluetoothInterface();
    SetEnvironmentVariableA("FAKE_TBTSERV_STATE", nullptr);
  }
  zephtest::RegValueGuard path_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth", L"Path"};
  zephtest::RegValueGuard named_{HKEY_LOCAL_MACHINE,
                                 L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\TBTServ",
                                 L"DllName"};
  const std::wstring folder_ = zephtest::TestDir().substr(0, zephtest::TestDir().size() - 1);
  const std::wstring library_ = zephtest::TestDir() + L"TBTServ.dll";
  zephtest::TempDir empty_;
};

TEST_F(BluetoothLibrary, FoundByPathOrWinlogonAndTooLongLoadsNothing) {
  struct Case {
    std::wstring path, named;
    bool bound;
    ULONG state;
  } cases[] = {
      {folder_, L"", true, 2},
      {empty_.Path(), library_, true, 2},  // a folder without the library
      {L"", L"", false, 0},
      {folder_ + std::wstring(260, L'\\'), L"", false, 0},
      {L"", std::wstring(300, L'x') + L"\\TBTServ.dll", false, 0},
  };
  for (const Case& c : cases) {
    if (c.path.empty()) path_.Delete();
    else ASSERT_TRUE(path_.SetString(c.path));
    if (c.named.empty()) named_.Delete();
    else ASSERT_TRUE(named_.SetString(c.named));
    DestroyBluetoothInterface();
    EXPECT_EQ(CreateBluetoothInterface(nullptr), c.bound) << c.path.size() << " " << c.named.size();
    ASSERT_TRUE(GetBluetoothObject());
    EXPECT_EQ(GetBluetoothObject()->GetBluetoothState(), c.state);
    EXPECT_EQ(GetBluetoothObject()->IsBluetoothAvailable(), c.state != 0);
  }
  SetEnvironmentVariableA("FAKE_TBTSERV_STATE", "1");
  EXPECT_EQ(GetBluetoothObject()->GetBluetoothState(), 0u);  // the last case bound nothing
  DestroyBluetoothInterface();
  ASSERT_TRUE(path_.SetString(folder_));
  EXPECT_TRUE(CreateBluetoothInterface(nullptr));
  EXPECT_EQ(GetBluetoothObject()->GetBluetoothState(), 1u);
}

// The pairing wizard ("BtPairWiz.exe" beside the program) starts once; a
// second request while the first start runs starts nothing. The resources
// page: the customisation's address, else the setting's (by default the
// redirection service's "re.php?B=10002"), with the maker's query in place
// of the address's own.
TEST_F(BluetoothLibrary, TheWizardStartsOnceAndTheResourcesPageHasItsAddress) {
  CreateBluetoothInterface([](const wchar_t* id) { return CStdStr<wchar_t>(id); });
  const std::wstring wizard = zephtest::TestDir() + L"BtPairWiz.exe";
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), wizard.c_str(), FALSE));
  {
    zephtest::MarkerRun run;
    zephtest::TempDir starts;
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts.Path() + L"starts").c_str());
    EXPECT_FALSE(GetBluetoothObject()->StartBluetoothWizard());
    EXPECT_FALSE(GetBluetoothObject()->StartBluetoothWizard());
    ASSERT_TRUE(run.Wait());
    EXPECT_NE(run.Get("cmdline").find("BtPairWiz.exe"), std::string::npos);
    ASSERT_EQ(WaitForSingleObject(cBluetoothInterface::WizardThread(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(zephtest::Occurrences(zephtest::ReadFileBytes(starts.Path() + L"starts"), "\n"), 1u);
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
    zephtest::KillProcessById(run.Pid());
  }
  DeleteFileW(wizard.c_str());

  ShellStarts shell;
  zephtest::RegValueGuard setting(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", L"BluetoothResourcesURL");
  GetBluetoothObject()->OpenBluetoothResources();  // the identifier comes back: no text of its own
  ASSERT_TRUE(setting.SetString(L"http://keytide.example.com/re.php?B=10002"));
  GetBluetoothObject()->OpenBluetoothResources();
  ASSERT_TRUE(setting.SetString(L"zephtest://elsewhere/page?B=1"));
  GetBluetoothObject()->OpenBluetoothResources();
  ASSERT_EQ(ShellStarts::Starts().size(), 3u);
  const std::wstring builtIn = ShellStarts::Starts()[0].file, set = ShellStarts::Starts()[1].file;
  EXPECT_EQ(builtIn.rfind(L"http://support-redirect.keytide.example.com/re.php?", 0), 0u) << builtIn;
  EXPECT_EQ(set.rfind(L"http://keytide.example.com/re.php?", 0), 0u) << set;
  // The maker's query takes the address's place and keeps its button.
  EXPECT_NE(builtIn.find(L"B=10002"), std::wstring::npos) << builtIn;
  EXPECT_NE(set.find(L"B=10002"), std::wstring::npos) << set;
  EXPECT_EQ(ShellStarts::Starts()[2].file, L"zephtest://elsewhere/page?B=1");  // not a support host: as set
}

// The taskbar pop-up: a topmost window of the skin's size that does not
// take the focus, with the text, gone after 500 + 3000 + 200 ms; Hide takes
// it away at once.
TEST(TaskbarPopUp, ShowsWithoutFocusAndGoesInTime) {
  PostTarget owner(L"PopUpOwner");
  SetForegroundWindow(owner.Window());
  CEventMgr manager;
  manager.SetMainWindow(owner.Window());
  manager.HideNotification();  // only prepares it
  HWND popup = FindWindowW(L"TaskbarNotifierWnd", nullptr);
  ASSERT_TRUE(popup);
  EXPECT_FALSE(IsWindowVisible(popup));
  const HWND before = GetForegroundWindow();
  const double start = PreciseMs();
  manager.ShowNotification(L"Hello");
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_TRUE(GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), before);
  double shownAt = 0, goneAt = 0;
  while (PreciseMs() - start < 15000 && !goneAt) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    RECT r;
    GetWindowRect(popup, &r);
    if (!shownAt && r.bottom - r.top == 80) shownAt = PreciseMs();
    if (!IsWindowVisible(popup)) goneAt = PreciseMs();
    Sleep(5);
  }
  EXPECT_GE(shownAt - start, 450);
  EXPECT_GE(goneAt - start, 3690);
  EXPECT_LT(goneAt - start, 12000);
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.right - r.left, 200);
  manager.ShowNotification(L"Again");
  EXPECT_TRUE(IsWindowVisible(popup));
  manager.HideNotification();
  EXPECT_FALSE(IsWindowVisible(popup));
}

// Without "BatteryTimeStamp" the value is written at start and the check
// waits a whole interval; with an old one it is due; a recent one leaves
// what is left of the interval.
TEST(BatteryCheck, DueByTheTimeStamp) {
  zephtest::RegValueGuard stamp(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", L"BatteryTimeStamp");
  CMainWnd window;
  stamp.Delete();
  int remaining = 0;
  EXPECT_FALSE(window.IsBatteryCheckDue(remaining));
  EXPECT_EQ(remaining, 259200);
  DWORD value = 0, bytes = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", L"BatteryTimeStamp", RRF_RT_DWORD,
                         nullptr, &value, &bytes),
            ERROR_SUCCESS);
  EXPECT_LE(static_cast<DWORD>(_time64(nullptr)) - value, 5u);
  ASSERT_TRUE(stamp.SetDword(static_cast<DWORD>(_time64(nullptr)) - 259300));
  EXPECT_TRUE(window.IsBatteryCheckDue(remaining));
  ASSERT_TRUE(stamp.SetDword(static_cast<DWORD>(_time64(nullptr)) - 200));
  EXPECT_FALSE(window.IsBatteryCheckDue(remaining));
  EXPECT_NEAR(remaining, 259000, 5);
  window.EventMgr().SetOptionText(L"BatteryCheckInterval", L"100");
  EXPECT_TRUE(window.IsBatteryCheckDue(remaining));
}

}  // namespace
