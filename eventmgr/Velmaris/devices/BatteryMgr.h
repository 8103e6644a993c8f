// The battery manager: which attached devices run on batteries, their level
// texts and icons for the tray, its tooltip and the settings interface,
// on-screen battery messages, and the low-battery warnings (at most three
// per model while its battery stays low, at most one per check interval).
// Window thread only.
#pragma once

#include <map>
#include <vector>

#include "BatteryInterfaces.h"
#include "HostInterfaces.h"
#include "OrnXML.h"

namespace velmaris {

using namespace orn;
using Text = CStdStr<wchar_t>;

struct CDeviceBattery {
  IDevice* device;
  DeviceHandle handle;
  LONG deviceClass;
  Text baseName, displayName;
};

struct BatteryLevelRecord {
  ULONG status;
  Text statusString;
  int iconIndex;
};

class CDeviceBatteryMgr : public IDeviceBatteryMgr {
 public:
  explicit CDeviceBatteryMgr(IEventMgr* eventMgr) : m_eventMgr(eventMgr) {}
  ~CDeviceBatteryMgr() override;

  bool IsBatteryLow(IDevice* device, DeviceHandle handle, bool& unknown) override;
  HICON GetStatusIcon(IDevice* device, DeviceHandle handle, bool load) override;
  void GetBatteryInfo(IDevice* ignored, DeviceHandle handle, HICON& icon, Text& text, int& status) override;
  HICON GetTrayIcon(IDevice* ignored, DeviceHandle handle, bool smallIcon) override;
  Text GetBatteryStatusText(IDevice* device, DeviceHandle handle, LONG deviceClass, int& status, bool advice) override;
  int GetLevelCount(IDevice* ignored, DeviceHandle handle) override;
  int GetRemainingSeconds(IDevice* device, DeviceHandle handle) override;
  int GetRemainingPercent(IDevice* device, DeviceHandle handle) override;
  void ShowDeviceBatteryStatus(IDevice* ignored, DeviceHandle handle) override;
  void ShowReceiverBatteryStatus(DeviceHandle handle) override;
  int GetLastIconIndex() override { return m_lastIconIndex; }
  void ShowBatteryStatusList(const DeviceHandleList& handles) override;

  // Texts come from the customisation document (the identifier itself
  // without one).
  void SetCustomization(ornxml::CXMLParser* customization) { m_customization = customization; }
  void AddDevice(IDevice* device, DeviceHandle handle, LONG deviceClass, const Text& baseName, const Text& displayName);
  bool RemoveDevice(IDevice* device);
  void ClearDevices();
  // Keeps the window and message (the battery notice's click) and reads the
  // level table; true when the customisation has one.
  bool LoadConfiguration(HWND window, UINT message);
  void ShowBatteryWarnings();
  void ShowDeviceBatteryWarning(IDevice* device);
  Text BuildTrayTooltip();

  // The level record for a count and a level: the table's, else the
  // built-in one. False when neither has one (no count).
  bool FindLevelRecord(ULONG levelCount, ULONG level, ULONG criticalPercent, BatteryLevelRecord& out) const;
  // Tray and status icon resource numbers of a power status.
  static int TrayIconNumber(const PowerStatus& status, bool found, int iconIndex);
  static int StatusIconNumber(const PowerStatus& status, bool found, int iconIndex);
  // Seconds of the check interval ("BatteryCheckInterval", three days).
  int CheckInterval();
  HWND NoticeWindow() const { return m_window; }
  UINT NoticeMessage() const { return m_message; }

 private:
  Text Custom(const wchar_t* id) const;
  IDevice* Find(DeviceHandle handle) { return m_eventMgr ? m_eventMgr->FindDeviceByHandle(handle) : nullptr; }
  PowerStatus ReadStatus(IDevice* device);
  int IconIndexOf(IDevice* device, bool tray);
  void WarningPass(const std::vector<CDeviceBattery*>& entries);
  void ShowMessage(const Text& text, bool readSetting, const Text& image);

  std::vector<CDeviceBattery*> m_entries;
  HWND m_window = nullptr;
  UINT m_message = 0;
  int m_lastIconIndex = 0;
  IEventMgr* m_eventMgr;
  std::vector<Text> m_lines;
  std::vector<int> m_codes;
  std::map<ULONG, std::vector<BatteryLevelRecord>> m_levels;
  ornxml::CXMLParser* m_customization = nullptr;
  bool m_showSetting = true;
};

}  // namespace velmaris
