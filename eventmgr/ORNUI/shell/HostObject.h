// The host object the event manager drives the settings window through.
// It has no data of its own: all state is the module's, so several objects
// would share one window.
#pragma once

#include "SettingsInterface.h"

namespace ornui {

class CORNUI final : public orn::IORNUI {
 public:
  virtual ~CORNUI() = default;
  void Release() override;
  bool ShowUI(int pageKey, orn::IDevice* device, orn::IButton* button, int flags) override;
  void Initialize(orn::IEventMgr* host, orn::IDeviceBatteryMgr* batteries, ornxml::CXMLParser* parser) override;
  bool Show() override;
  bool IsOpen() override;
  void Close() override;
  bool GetXMLParser(ornxml::CXMLParser** out) override;
  bool OnDeviceArrival(orn::DeviceHandle handle, LONG deviceClass) override;
  bool OnDeviceRemoval(orn::DeviceHandle handle, LONG modelAndClass) override;
  bool ShowMusicListPage(int, int) override;
  bool OnDeviceStatusChanged(orn::DeviceHandle handle, LONG deviceClass) override;
  bool RebuildTats() override;
  bool ShowDeviceTopic(int topic, orn::IDevice* device) override;
  bool ShowButtonSettings(int number, orn::IDevice* device) override;
  bool ShowButtonPage(orn::IButton* button, BYTE flag) override;
};

// The page key a topic opens for a device. Topics the table does not name
// open the device tab's first page (key 0: no page is looked for).
int PageKindForTopic(int topic, orn::IDevice* device);
// The page key of a button's page.
int PageKindForButton(orn::IButton* button, orn::IDevice* device);

}  // namespace ornui
