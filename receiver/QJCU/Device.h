// The utility's record of one receiver or paired device, and the texts
// that name it in pages, the advanced view and the report.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "QJAPI.h"

namespace qjcu {

class DeviceManager;

// String-table ids of the device texts.
enum : UINT {
  kStringMouse = 175,
  kStringKeyboard = 176,
  kStringNumberPad = 177,
  kStringReceiver = 179,
  kStringWirelessReceiver = 336,
  kStringWirelessReceiverDfu = 337,
  kStringDevice = 385,
};

// DevType values.
enum : int32_t {
  kDevNone = -1,
  kDevReceiver = 0,
  kDevMouse = 1,
  kDevKeyboard = 2,
  kDevNumberPad = 3,
  kDevReceiverDfu = 4,
};

// QJ_DFU_STATE values.
enum : int {
  kDfuUnknown = 0,
  kDfuUpToDate = 1,
  kDfuAvailable = 2,
  kDfuInitiated = 3,
  kDfuFailed = 4,
  kDfuNewerSwNeeded = 5,
  kDfuSucceeded = 6,
  kDfuUnrecoverable = 7,
};

// A text of the string table of the module that holds the utility, in the
// thread's user-interface language; empty when missing.
std::wstring LoadText(UINT id);

// The version texts of a record's fields.
std::wstring FirmwareVersionText(const wchar_t* fw);
std::wstring NextFirmwareVersionText(const wchar_t* nextFw);
std::wstring BootloaderVersionText(const wchar_t* bootloader);

class Device {
 public:
  // Reads the record; raises QJException for a failed read.
  Device(QJ_HANDLE handle, DeviceManager* owner);

  DeviceManager* Owner() const { return owner_; }
  QJ_HANDLE Handle() const { return handle_; }

  // The record and the flags, read under the device manager's lock.
  QJ_DEVICE_INFO Info() const;
  int32_t DevType() const;
  bool IsReceiver() const;
  bool IsPresent() const;
  bool IsGhost() const;
  bool IsUnpaired() const;
  bool IsUserActive() const;
  void SetUnpaired();

  std::wstring GetName() const;
  std::wstring GetDisplayName() const;
  std::wstring GetKindName() const;
  std::wstring GetSerialNumber() const;
  bool HasSerialNumber(const std::wstring& serial) const;
  std::wstring GetFirmwareVersionText() const;
  std::wstring GetNextFirmwareVersionText() const;
  std::wstring GetBootloaderVersionText() const;
  std::vector<Device*> GetChildren() const;
  // Reads the record anew (QJ_GetDeviceInfo); raises QJException on failure.
  void Refresh();
  // Action 0 for a receiver, 3 for a paired device.
  void StartFirmwareUpdate();

 private:
  friend class DeviceManager;

  DeviceManager* owner_;
  QJ_HANDLE handle_;
  QJ_DEVICE_INFO info_ = {};
  bool present_ = true;
  bool ghost_ = false;
  bool unpaired_ = false;
  bool userActive_ = false;
};

inline bool IsReceiverType(int32_t devType) { return devType == kDevReceiver || devType == kDevReceiverDfu; }

}  // namespace qjcu
