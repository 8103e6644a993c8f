// The battery manager in-process over the wrapper's test double: the level
// records, texts and icons of power statuses, the tray tooltip, and the
// low-battery warnings with the recording on-screen display (a copy of the
// recording plug-in whose name sorts before "ActionHub").
#include <ctime>

#include "BatteryMgr.h"
#include "DesktopKit.h"
#include "HubTestPlugin.h"
#include "ProcAddress.h"
#include "RegTree.h"
#include "TrayKit.h"

namespace {

using namespace velmaristest;

class Battery : public Devices {
 protected:
  void SetUp() override {
    Devices::SetUp();
    battery_.SetCustomization(&texts_);
  }
  void TearDown() override {
    battery_.ClearDevices();
    Devices::TearDown();
  }
  IDevice* Entry(LONG deviceClass, LONG model, DeviceHandle handle, const wchar_t* display, const wchar_t* base) {
    IDevice* device = Add(host_, deviceClass, model, handle);
    if (device) battery_.AddDevice(device, handle, deviceClass, base, display);
    return device;
  }
  void UseTexts(const std::string& xml) {
    ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"texts.xml", "<Customization>" + xml + "</Customization>"));
    ASSERT_TRUE(texts_.SetCustomizationFile((temp_.Path() + L"texts.xml").c_str(), nullptr));
  }

  ornxml::CXMLParser texts_;
  CDeviceBatteryMgr battery_{&host_};
};

// One table of power statuses: level record and its text, the low test,
// the tray and status icons, the remaining percent.
TEST_F(Battery, LevelsTextsIconsAsATable) {
  IDevice* mouse = Entry(1, 0x1000101, 0x100, L"M", L"");
  ASSERT_TRUE(mouse);
  struct Case {
    ULONG status, count;
    LONG level;
    ULONG critical;
    const wchar_t* text;
    bool low, unknown;
    int tray, statusIcon, percent;
  } cases[] = {
      {1, 10, 1, 10, L"IDS_BATT_LEVEL_CRITICAL", true, false, 1010, 214, 10},
      {1, 10, 2, 10, L"IDS_BATT_LEVEL_LOW", false, false, 198, 212, 20},
      {1, 10, 3, 10, L"IDS_BATT_LEVEL_LOW", false, false, 198, 212, 30},
      {1, 10, 6, 10, L"IDS_BATT_LEVEL_FAIR", false, false, 204, 215, 60},
      {1, 10, 9, 10, L"IDS_BATT_LEVEL_GOOD", false, false, 201, 213, 90},
      {1, 10, 10, 10, L"IDS_BATT_LEVEL_FULL", false, false, 1008, 1012, 100},
      {1, 4, 1, 0, L"IDS_BATT_LEVEL_CRITICAL", true, false, 1010, 214, 25},
      {1, 4, 2, 0, L"IDS_BATT_LEVEL_FAIR", false, false, 204, 215, 50},
      {5, 3, 1, 0, L"IDS_BATT_LEVEL_CRITICAL", true, false, 1010, 214, 0},  // read like 1, but no percent
      {2, 10, 5, 10, L"IDS_BATT_CHARGING", false, false, 1007, 1009, 50},
      {6, 10, 1, 10, L"IDS_BATT_CHARGING", false, false, 1007, 1009, 10},
      {3, 10, 10, 10, L"IDS_BATT_CHARGE_COMPLETE", false, false, 1008, 1012, 100},
      {4, 10, -1, 10, L"IDS_BATT_CHARGE_ERROR", false, false, 202, 202, 0},
      {0, 10, -1, 10, L"IDS_BATT_LEVEL_UNKNOWN", false, false, 202, 202, 0},
      {0, 10, 5, 10, L"IDS_BATT_LEVEL_UNKNOWN", false, true, 204, 215, 0},
      {1, 0, 0, 10, L"IDS_BATT_LEVEL_UNKNOWN", true, false, 198, 198, 0},  // no levels: no record, and low
  };
  for (const Case& c : cases) {
    Power(c.status, c.count, c.level, c.critical);
    const std::wstring what = std::to_wstring(c.status) + L"/" + std::to_wstring(c.count) + L"/" + std::to_wstring(c.level);
    int status = -1;
    EXPECT_EQ(battery_.GetBatteryStatusText(mouse, 0x100, 1, status, false), c.text) << what;
    EXPECT_EQ(status, static_cast<int>(c.status)) << what;
    bool unknown = false;
    EXPECT_EQ(battery_.IsBatteryLow(mouse, 0x100, unknown), c.low) << what;
    EXPECT_EQ(unknown, c.unknown) << what;
    const PowerStatus power = mouse->GetPowerStatus();
    BatteryLevelRecord record;
    const bool found = static_cast<LONG>(power.Level) >= 0 &&
                       battery_.FindLevelRecord(power.LevelCount, power.Level, power.CriticalPercent, record);
    EXPECT_EQ(CDeviceBatteryMgr::TrayIconNumber(power, found, record.iconIndex), c.tray) << what;
    EXPECT_EQ(CDeviceBatteryMgr::StatusIconNumber(power, found, record.iconIndex), c.statusIcon) << what;
    EXPECT_EQ(battery_.GetRemainingPercent(mouse, 0x100), c.percent) << what;
    HICON icon = battery_.GetTrayIcon(nullptr, 0x100, true);
    EXPECT_TRUE(icon) << what;
    DestroyIcon(icon);
    EXPECT_EQ(battery_.GetLastIconIndex(), found ? record.iconIndex : 202) << what;
  }
  // A failed query: no information and no level.
  Fake().failures[9] = static_cast<QD_STATUS>(0x80000001);
  int status = -1;
  EXPECT_EQ(battery_.GetBatteryStatusText(mouse, 0x100, 1, status, false), L"IDS_BATT_LEVEL_UNKNOWN");
  EXPECT_EQ(static_cast<LONG>(mouse->GetPowerStatus().Level), -1);
  Fake().failures.clear();
  // Advice on a low battery by its kind; remaining seconds on battery only.
  Power(1, 10, 1, 10, 7200);
  EXPECT_EQ(battery_.GetBatteryStatusText(mouse, 0x100, 1, status, true), L"IDS_BATT_LEVEL_CRITICAL.\nIDS_BATT_REPLACE");
  Fake().capabilities["RECHARGEABLE"] = 1;
  EXPECT_EQ(battery_.GetBatteryStatusText(mouse, 0x100, 1, status, true),
            L"IDS_BATT_LEVEL_CRITICAL.\nIDS_BATT_RECHARGE_MOUSE");
  EXPECT_EQ(battery_.GetBatteryStatusText(mouse, 0x100, 2, status, true),
            L"IDS_BATT_LEVEL_CRITICAL.\nIDS_BATT_RECHARGE_KEYBOARD");
  EXPECT_EQ(battery_.GetRemainingSeconds(mouse, 0x100), 7200);
  EXPECT_EQ(battery_.GetLevelCount(nullptr, 0x100), 10);
  EXPECT_EQ(battery_.GetLevelCount(nullptr, 0x999), 0);
}

// A level table of the customisation wins over the built-in records for
// its count; a second list of the same count is dropped; levels it lacks
// fall back to the built-in ones.
TEST_F(Battery, TheCustomisationsLevelTableWins) {
  UseTexts(
      "<BatteryStatusInfoSet>"
      "<Set NumLevels=\"10\"><Level Status=\"6\" StatusString=\"IDS_MINE\" IconIndex=\"2\"/><Level Status=\"1\"/></Set>"
      "<Set NumLevels=\"10\"><Level Status=\"7\" StatusString=\"IDS_DROPPED\" IconIndex=\"5\"/></Set>"
      "<Set NumLevels=\"0\"><Level Status=\"1\" StatusString=\"IDS_NONE\"/></Set>"
      "</BatteryStatusInfoSet>");
  EXPECT_TRUE(battery_.LoadConfiguration(nullptr, WM_APP + 4));
  BatteryLevelRecord record;
  ASSERT_TRUE(battery_.FindLevelRecord(10, 6, 10, record));
  EXPECT_EQ(record.statusString, L"IDS_MINE");
  EXPECT_EQ(record.iconIndex, 2);
  ASSERT_TRUE(battery_.FindLevelRecord(10, 1, 10, record));
  EXPECT_EQ(record.statusString, L"");  // missing attributes count as empty and 0
  EXPECT_EQ(record.iconIndex, 0);
  ASSERT_TRUE(battery_.FindLevelRecord(10, 7, 10, record));
  EXPECT_EQ(record.statusString, L"IDS_BATT_LEVEL_GOOD");
  ASSERT_TRUE(battery_.FindLevelRecord(4, 1, 0, record));
  EXPECT_EQ(record.statusString, L"IDS_BATT_LEVEL_CRITICAL");
  EXPECT_EQ(battery_.NoticeMessage(), static_cast<UINT>(WM_APP + 4));
  UseTexts("<String Id=\"X\">x</String>");
  battery_.ClearDevices();
  EXPECT_FALSE(battery_.LoadConfiguration(nullptr, 0));
}

bool Toggled(int key) { return (GetKeyState(key) & 1) != 0; }

// Sets a lock key's toggle as this thread sees it.
bool SetLock(int key, bool on) {
  if (Toggled(key) == on) return true;
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = static_cast<WORD>(key);
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
  return zephtest::PumpUntil([&] { return Toggled(key) == on; }, 10000);
}

// The tooltip: mice's battery lines in front, keyboards' at the end, only
// devices with the battery capability and a known level; Caps Lock when on;
// a line that does not fit ends it; nothing to say is the plain tooltip.
TEST_F(Battery, TheTooltipHasBatteriesAndLockKeys) {
  UseTexts(
      "<String Id=\"IDS_BATT_BATTERY\">battery</String><String Id=\"IDS_BATT_LEVEL_GOOD\">Good</String>"
      "<String Id=\"IDS_BATT_LEVEL_UNKNOWN\">Unknown</String><String Id=\"IDS_TRAYICON_TOOLTIP\">Velmaris</String>"
      "<String Id=\"IDS_LOCK_CAPS\">Caps Lock</String><String Id=\"IDS_LOCK_ON\">on</String>");
  for (int key : {VK_CAPITAL, VK_SCROLL, VK_NUMLOCK}) ASSERT_TRUE(SetLock(key, false));
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Velmaris");
  Power(1, 10, 9, 10);
  Entry(2, 0x2000101, 0x201, L"Board", L"Keys");
  Entry(1, 0x1000102, 0x101, L"Aero Mouse", L"Mouse");
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Velmaris");  // no device has the battery capability
  Fake().capabilities["BATTERY"] = 1;
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Aero Mouse battery: Good\nBoard Keys battery: Good\n");
  ASSERT_TRUE(SetLock(VK_CAPITAL, true));
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Aero Mouse battery: Good\nBoard Keys battery: Good\nCaps Lock: on\n");
  ASSERT_TRUE(SetLock(VK_CAPITAL, false));
  Power(0, 10, -1, 10);
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Velmaris");
  // A line longer than the room ends the tooltip with what came before.
  Power(1, 10, 9, 10);
  Entry(2, 0x2000102, 0x202, std::wstring(110, L'k').c_str(), L"k");
  EXPECT_EQ(battery_.BuildTrayTooltip(), L"Aero Mouse battery: Good\nBoard Keys battery: Good\n");
}

// The warning pass, end to end in-process: one message with the prefix
// and the label, "battery_poor.png", font 30, 6000 ms and model 1; the
// registry's count and time stamp; nothing within the interval or after the
// third; a pass that finds the battery good sets the count to 0; the
// settings window hears 15, 11, 6 or 0; "ShowBatteryStatusSettings" 0
// shows nothing.
class Warnings : public Battery {
 protected:
  void SetUp() override {
    Battery::SetUp();
    const std::wstring macros = zephtest::TestDir() + L"Macros\\";
    ASSERT_TRUE(CopyFileW((macros + L"hubtest_plugin.dll").c_str(), (macros + L"AHubRecorder.dll").c_str(), FALSE));
    ASSERT_TRUE(host_.LoadMacroDll(L"AHubRecorder"));
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"AHubRecorder.dll"), "HubTest_Log")();
    log_->clear();
    UseTexts(
        "<String Id=\"IDS_SINGLE_DEVICE_LOWBATTERY_PREFIX\">Low battery:</String>"
        "<String Id=\"IDS_MULTIPLE_DEVICE_LOWBATTERY_PREFIX\">Low batteries:</String>"
        "<String Id=\"IDS_DEVICE_MOUSE\">mouse</String><String Id=\"IDS_DEVICE_KEYBOARD\">keyboard</String>");
  }
  // The display's calls since the last take, without their serials.
  std::vector<std::wstring> TakeDisplay() {
    std::vector<std::wstring> out;
    for (const std::wstring& line : *log_)
      if (line.rfind(L"OnScreenDisplay#", 0) == 0) out.push_back(line.substr(line.find(L' ') + 1));
    log_->clear();
    return out;
  }
  static DWORD Read(const std::wstring& name) {
    DWORD value = 0xFFFF, bytes = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", name.c_str(), RRF_RT_DWORD, nullptr, &value, &bytes);
    return value;
  }
  static void Write(const std::wstring& name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", name.c_str(), REG_DWORD, &value, sizeof value);
  }
  static DWORD Now() { return static_cast<DWORD>(_time64(nullptr)); }

  std::vector<std::wstring>* log_ = nullptr;
  zephtest::RegKeyTreeGuard userKey_{HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris"};
};

TEST_F(Warnings, ALowBatteryIsShownAtMostThreeTimesAndOncePerInterval) {
  PostTarget settings(L"ORNUIMainWndClass");
  IDevice* mouse = Entry(1, 0x1000ABC, 0x100, L"Aero", L"");
  ASSERT_TRUE(mouse);
  Power(1, 10, 1, 10);
  const std::vector<std::wstring> shown = {L"SetAutoOffMS 6000", L"SetImageFile battery_poor.png", L"SetOsdModel 1",
                                           L"SetFontSize 30",    L"AddLine Low battery:|0",         L"SetFontSize 30",
                                           L"AddLine Aero mouse|0", L"ShowWithHost host",            L"Release"};
  battery_.ShowBatteryWarnings();
  EXPECT_EQ(TakeDisplay(), shown);
  EXPECT_EQ(Read(L"1000abc"), 1u);
  EXPECT_LE(Now() - Read(L"1000abcTimeStamp"), 5u);
  EXPECT_EQ(settings.Take(0x8D21, 0x8D21), (std::vector<std::pair<UINT, WPARAM>>{{0x8D21, 15}}));
  battery_.ShowDeviceBatteryWarning(mouse);  // within the interval
  EXPECT_TRUE(TakeDisplay().empty());
  EXPECT_EQ(settings.Take(0x8D21, 0x8D21), (std::vector<std::pair<UINT, WPARAM>>{{0x8D21, 0}}));
  for (DWORD count : {2u, 3u}) {
    Write(L"1000abcTimeStamp", Now() - 259300);
    battery_.ShowBatteryWarnings();
    EXPECT_EQ(TakeDisplay(), shown) << count;
    EXPECT_EQ(Read(L"1000abc"), count);
  }
  Write(L"1000abcTimeStamp", Now() - 259300);
  battery_.ShowBatteryWarnings();
  EXPECT_TRUE(TakeDisplay().empty());  // a fourth time: nothing
  EXPECT_EQ(Read(L"1000abc"), 3u);
  Power(0, 10, 5, 10);  // unknown: the count stays
  battery_.ShowBatteryWarnings();
  EXPECT_EQ(Read(L"1000abc"), 3u);
  Power(1, 10, 8, 10);
  battery_.ShowBatteryWarnings();
  EXPECT_EQ(Read(L"1000abc"), 0u);
  settings.Take(0x8D21, 0x8D21);
  // Off by the setting: counted, not shown.
  Power(1, 10, 1, 10);
  host_.SetOptionText(L"ShowBatteryStatusSettings", L"0");
  battery_.ShowBatteryWarnings();
  EXPECT_TRUE(TakeDisplay().empty());
  EXPECT_EQ(Read(L"1000abc"), 1u);
}

TEST_F(Warnings, KeyboardsAndSeveralDevicesHaveTheirWordsAndCodes) {
  PostTarget settings(L"ORNUIMainWndClass");
  Power(1, 10, 1, 10);
  Entry(2, 0x2000AB1, 0x201, L"Board", L"");
  Entry(2, 0x2000AB2, 0x202, L"Slim Keys", L"keys");
  Entry(3, 0x3000AB3, 0x301, L"Dongle", L"Hub");
  battery_.ShowBatteryWarnings();
  const std::vector<std::wstring> display = TakeDisplay();
  EXPECT_NE(std::find(display.begin(), display.end(), L"AddLine Low batteries:|0"), display.end());
  EXPECT_NE(std::find(display.begin(), display.end(), L"AddLine Board keyboard|0"), display.end());
  EXPECT_NE(std::find(display.begin(), display.end(), L"AddLine Slim Keys|0"), display.end());
  EXPECT_NE(std::find(display.begin(), display.end(), L"AddLine Dongle Hub|0"), display.end());
  EXPECT_EQ(settings.Take(0x8D21, 0x8D21),
            (std::vector<std::pair<UINT, WPARAM>>{{0x8D21, 11}, {0x8D21, 6}, {0x8D21, 0}}));
}

// One device's message: the class's prefix, the level text with advice
// and, with battery mileage, the remaining days or percent; a list of
// devices shows the devices' own display names with the last icon index;
// both without picture.
TEST_F(Warnings, StatusMessagesOfOneDeviceAndOfAList) {
  UseTexts(
      "<String Id=\"IDS_MOUSE_BATTERY_LEVEL_PREFIX\">Mouse:</String><String Id=\"IDS_BATT_LEVEL_GOOD\">Good</String>"
      "<String Id=\"IDS_BATTMILEAGE_REMAIN_PREFIX\">Left:</String><String Id=\"IDS_BATTMILEAGEIN_DAYS\">days</String>"
      "<String Id=\"IDS_BATTMILEAGEIN_PERCENT\">%</String>");
  IDevice* mouse = Entry(1, 0x1000AC1, 0x100, L"Aero", L"");
  Entry(1, 0x1000AC2, 0x101, L"Glide", L"");
  ASSERT_TRUE(mouse);
  Power(1, 10, 9, 10, 2 * 86400 + 100);
  battery_.ShowDeviceBatteryStatus(nullptr, 0x100);
  EXPECT_EQ(TakeDisplay(), (std::vector<std::wstring>{L"SetAutoOffMS 6000", L"SetImageFile ", L"SetOsdModel 1",
                                                      L"AddLine Mouse: Good|0", L"ShowWithHost host", L"Release"}));
  Fake().capabilities["BATTERY_MILEAGE"] = 0x80000000;
  battery_.ShowDeviceBatteryStatus(nullptr, 0x100);
  std::vector<std::wstring> display = TakeDisplay();
  ASSERT_GE(display.size(), 4u);
  EXPECT_EQ(display[3], L"AddLine Mouse: Good\n\nLeft:   2  days|0");
  mouse->SetUserBatteryMode(1);
  battery_.ShowDeviceBatteryStatus(nullptr, 0x100);
  display = TakeDisplay();
  ASSERT_GE(display.size(), 4u);
  EXPECT_EQ(display[3], L"AddLine Mouse: Good\n\nLeft:  90  %|0");
  battery_.ShowDeviceBatteryStatus(nullptr, 0x999);  // no such device
  EXPECT_TRUE(TakeDisplay().empty());

  battery_.GetTrayIcon(nullptr, 0x100, true);  // remembers index 2 (good)
  battery_.ShowBatteryStatusList({0x100, 0x999, 0x101});
  EXPECT_EQ(TakeDisplay(), (std::vector<std::wstring>{L"SetAutoOffMS 6000", L"SetImageFile ", L"SetOsdModel 1",
                                                      L"SetFontSize 30", L"AddLine D|2", L"SetFontSize 30",
                                                      L"AddLine D|2", L"ShowWithHost host", L"Release"}));
  battery_.ShowBatteryStatusList({0x999});
  EXPECT_TRUE(TakeDisplay().empty());
}

}  // namespace
