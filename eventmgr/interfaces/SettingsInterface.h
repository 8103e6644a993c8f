// The settings library "ornui.dll" as the event manager drives it: its one
// export CreateUI answers the host object, whose fifteen operations open,
// retarget and close the settings window and keep its device pages in step
// with arriving and departing devices. The library runs on the event
// manager's window thread; the event manager owns the object and ends it
// with Release before it unloads the library.
#pragma once

#include "ActionInterfaces.h"
#include "BatteryInterfaces.h"
#include "HostInterfaces.h"

namespace orn {

// The first twelve operations of the settings contract.
class IVelmarisUI : public IInterface {
 public:
  // Opens the window on a page key (or retargets the open one); false only
  // when the window cannot be made.
  virtual bool ShowUI(int pageKey, IDevice* device, IButton* button, int flags) = 0;
  // The first call on a new object: the host, its battery manager and its
  // customisation document.
  virtual void Initialize(IEventMgr* host, IDeviceBatteryMgr* batteries, ornxml::CXMLParser* customization) = 0;
  virtual bool Show() = 0;
  virtual bool IsOpen() = 0;
  virtual void Close() = 0;
  // The library's own text document; always true.
  virtual bool GetXMLParser(ornxml::CXMLParser** out) = 0;
  virtual bool OnDeviceArrival(DeviceHandle handle, LONG deviceClass) = 0;
  // modelAndClass: the model's low 16 bits above the class's. True when the
  // open window handled the removal in place.
  virtual bool OnDeviceRemoval(DeviceHandle handle, LONG modelAndClass) = 0;
  virtual bool ShowMusicListPage(int, int) = 0;
  virtual bool OnDeviceStatusChanged(DeviceHandle handle, LONG deviceClass) = 0;
  virtual bool RebuildTats() = 0;

 protected:
  ~IVelmarisUI() = default;
};

class IORNUI : public IVelmarisUI {
 public:
  // Topic 11 with no device: the new-feature notice; with the all-ones
  // device value: the unsupported-device notice.
  virtual bool ShowDeviceTopic(int topic, IDevice* device) = 0;
  // False when the device has no button of that number.
  virtual bool ShowButtonSettings(int number, IDevice* device) = 0;
  virtual bool ShowButtonPage(IButton* button, BYTE flag) = 0;

 protected:
  ~IORNUI() = default;
};

// The export: a new host object, null when it cannot be made.
using CreateUIFunction = void* (*)();

}  // namespace orn
