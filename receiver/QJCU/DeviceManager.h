// The utility's model of the receivers and paired devices the receiver API
// reports: one Device per handle, kept until the run ends; every event
// becomes a message posted to the controller's listener window.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Device.h"
#include "QJAPI.h"
#include "native/Native.h"

namespace qjcu {

class QJController;

// Messages posted to the listener window.
enum : UINT {
  kMsgDeviceArrival = 0x81F4,
  kMsgDeviceRemoval = 0x81F5,
  kMsgEnumerationComplete = 0x81F6,
  kMsgWirelessStatus = 0x81F7,
  kMsgBatteryStatus = 0x81F8,
  kMsgDfuStatus = 0x81F9,
  kMsgDfuProgress = 0x81FA,
  kMsgDfuBatteryCheck = 0x81FB,
  kMsgUserActivity = 0x81FC,
  kMsgPowerUp = 0x81FD,
  kMsgDfuMilestone = 0x8203,
  kMsgPairingStatus = 0x8205,
};

class DeviceManager {
 public:
  DeviceManager() = default;
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Stores the controller and initialises the receiver API with this
  // manager's callback; raises QJException when that fails.
  void Initialize(QJController* controller);
  // The receiver API's callback (context: the manager).
  static void OnApiEvent(uint64_t context, QJ_HANDLE handle, QJ_EVENT event, uint64_t parameter);

  std::wstring GetQjApiVersion();

  Device* FindDevice(QJ_HANDLE handle);
  // True for a record of this run: the listener window takes a device
  // pointer only from here.
  bool IsKnown(const Device* device);
  void GetReceivers(std::vector<Device*>& out);
  int CountReceivers();
  int GetPairingCapacity();
  void GetDevicesOfReceiver(std::vector<Device*>& out, QJ_HANDLE receiver);
  void GetPairedDevices(std::vector<Device*>& out, bool activeOnly);
  void GetPresentDevices(std::vector<Device*>& out);
  void GetGhostDevices(std::vector<Device*>& out, Device* receiver);
  void FindGhostDevices(bool unpair);
  int GetSkippedDeviceCount();

  // The end of the run: every Device is deleted. Later callbacks return at
  // once (the receiver API cannot drop its callback, so the manager itself
  // lives until the process ends).
  void Stop();

  Tarvello::Native::ISynchObject& Lock() { return lock_; }

 private:
  void Dispatch(QJ_HANDLE handle, QJ_EVENT event, uint64_t parameter);
  void OnDeviceArrival(QJ_HANDLE handle);
  void OnDeviceRemoval(QJ_HANDLE handle);
  // Reads the record anew; false (logged with the handler's text) on failure.
  bool Refresh(Device* device, const wchar_t* failureText);
  void Post(UINT message, Device* device, LPARAM value);

  QJController* controller_ = nullptr;
  std::map<QJ_HANDLE, Device*> devices_;
  int skippedDeviceCount_ = 0;
  Tarvello::Native::LCriticalSection lock_;
  bool stopped_ = false;
};

}  // namespace qjcu
