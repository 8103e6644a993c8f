// A battery manager that records the two battery reports a handler asks for,
// as "device <handle>" and "group <handle>" lines.
#pragma once

#include <string>
#include <vector>

#include "BatteryInterfaces.h"

namespace zephhost {

class FakeBatteryMgr : public orn::IDeviceBatteryMgr {
 public:
  bool IsBatteryLow(orn::IDevice*, orn::DeviceHandle, bool& unknown) override { return unknown = false; }
  HICON GetStatusIcon(orn::IDevice*, orn::DeviceHandle, bool) override { return nullptr; }
  void GetBatteryInfo(orn::IDevice*, orn::DeviceHandle, HICON& icon, CStdStr<wchar_t>& text, int& status) override {
    icon = nullptr;
    text.clear();
    status = 1;
  }
  HICON GetTrayIcon(orn::IDevice*, orn::DeviceHandle, bool) override { return nullptr; }
  CStdStr<wchar_t> GetBatteryStatusText(orn::IDevice*, orn::DeviceHandle, LONG, int& status, bool) override {
    status = 0;
    return {};
  }
  int GetLevelCount(orn::IDevice*, orn::DeviceHandle) override { return 0; }
  int GetRemainingSeconds(orn::IDevice*, orn::DeviceHandle) override { return 0; }
  int GetRemainingPercent(orn::IDevice*, orn::DeviceHandle) override { return 0; }
  void ShowDeviceBatteryStatus(orn::IDevice*, orn::DeviceHandle handle) override {
    reports.push_back("device " + std::to_string(handle));
  }
  void ShowReceiverBatteryStatus(orn::DeviceHandle handle) override {
    reports.push_back("group " + std::to_string(handle));
  }
  int GetLastIconIndex() override { return 202; }
  void ShowBatteryStatusList(const orn::DeviceHandleList&) override {}

  std::vector<std::string> reports;
};

}  // namespace zephhost
