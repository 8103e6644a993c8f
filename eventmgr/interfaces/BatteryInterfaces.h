// The event manager's battery manager as the settings interface and the
// action library reach it. Declarations only; the slot order is part of the
// interface.
#pragma once

#include <windows.h>

#include "DeviceInterfaces.h"
#include "HostInterfaces.h"

namespace orn {

class IDeviceBatteryMgr {
 public:
  // unknown is set when the driver gives no status.
  virtual bool IsBatteryLow(IDevice* device, DeviceHandle handle, bool& unknown) = 0;
  virtual HICON GetStatusIcon(IDevice* device, DeviceHandle handle, bool load) = 0;
  virtual void GetBatteryInfo(IDevice* ignored, DeviceHandle handle, HICON& icon, CStdStr<wchar_t>& text,
                              int& status) = 0;
  virtual HICON GetTrayIcon(IDevice* ignored, DeviceHandle handle, bool smallIcon) = 0;
  virtual CStdStr<wchar_t> GetBatteryStatusText(IDevice* device, DeviceHandle handle, LONG deviceClass, int& status,
                                                bool advice) = 0;
  virtual int GetLevelCount(IDevice* ignored, DeviceHandle handle) = 0;
  virtual int GetRemainingSeconds(IDevice* device, DeviceHandle handle) = 0;
  virtual int GetRemainingPercent(IDevice* device, DeviceHandle handle) = 0;
  // On-screen messages: one device, or the devices behind its receiver.
  virtual void ShowDeviceBatteryStatus(IDevice* ignored, DeviceHandle handle) = 0;
  virtual void ShowReceiverBatteryStatus(DeviceHandle handle) = 0;
  virtual int GetLastIconIndex() = 0;
  virtual ~IDeviceBatteryMgr() = default;
  virtual void ShowBatteryStatusList(const DeviceHandleList& handles) = 0;
};

}  // namespace orn
