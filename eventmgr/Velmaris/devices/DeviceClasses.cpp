#include "DeviceClasses.h"

namespace velmaris {

IDevice* CreateDeviceFromInfo(IEventMgr* eventManager, const QD_DEVICEINFO& info) {
  CDevice* device = nullptr;
  switch (info.DeviceType) {
    case 1: device = new CPointingDevice(eventManager); break;
    case 2: device = new CKeyboardDevice(eventManager); break;
    case 3: device = new CReceiver(eventManager); break;
    case 4: device = new CDisplayDevice(eventManager); break;
    case 5: device = new CAudioDevice(eventManager); break;
    default: return nullptr;
  }
  device->SetDeviceClass(static_cast<LONG>(info.DeviceType));
  device->SetHandle(info.DUID);
  device->SetModelId(static_cast<LONG>(info.Model));
  device->SetParentHandle(info.ParentDevice);
  device->SetConnectionType(static_cast<LONG>(info.BusType));
  char name[sizeof info.sName + 1] = {};
  memcpy(name, info.sName, sizeof info.sName);
  wchar_t wide[sizeof name] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(sizeof name));
  device->SetName(wide);
  device->InitializeDevice();
  return device;
}

}  // namespace velmaris
