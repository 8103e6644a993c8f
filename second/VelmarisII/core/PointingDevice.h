// CPointingDevice: the device object of the older gaming mice, with its
// driver operations and event registrations. Its profiles and onboard slots
// come later; until then the slot operations answer that nothing is there.
#pragma once

#include <vector>

#include "Device.h"

namespace velmarisii {

class CPointingDevice : public IPointingDevice, public CDevice {
 public:
  CPointingDevice(CEventMgr* eventMgr, tDeviceFolders* folders, HWND window);
  ~CPointingDevice() override;

  bool Probe(ULONGLONG) override { return true; }

  // IDevice operations of the pointing device.
  int Start() override;
  bool Initialize() override;
  bool Refresh(int) override { return false; }
  bool Activate() override { return false; }
  bool Deactivate() override { return true; }
  IProfileXml* GetProfileXml() override { return nullptr; }
  QD_HANDLE RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback, ULONGLONG value) override;
  QD_HANDLE RegisterButtonEvent(int button, int state, HWND window, UINT message, ULONG flags,
                                ULONGLONG value) override;
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK callback, ULONGLONG value) override;
  QD_HANDLE RegisterMoveEvent(ULONGLONG value, ULONGLONG ignored, ULONG flags) override;
  bool UnregisterEvent(QD_HANDLE handle) override;
  bool OnButton(int, int) override { return false; }
  QD_STATUS GetFirmwareVersion(text& out) override;

  // IPointingDevice.
  bool SetSpeed(int x, int y) override;
  int GetSpeed(int* x, int* y) override;
  int GetAcceleration() override;
  bool SetAcceleration(int value) override;
  bool ClearProfile() override { return true; }
  bool SetUseOsDrivers(bool useOs) override;
  IProfileXml* GetPointingProfileXml() override { return nullptr; }
  int GetWheelSpeed() override;
  bool SetWheelSpeed(unsigned speed) override;
  bool ActivateProgramProfile(const text&) override { return true; }
  bool SetButtonMapping(int button, int target) override;
  bool SelectSlot(int) override { return false; }
  bool ShowSlot(int) override { return false; }
  int GetActiveSlot() override { return m_activeSlot; }
  bool SetWirelessDuid(QD_DUID duid) override;
  QD_DUID GetWirelessDuid() override { return m_wirelessDuid; }
  bool SetCordedDuid(QD_DUID duid) override;
  QD_DUID GetCordedDuid() override { return m_cordedDuid; }
  bool SwitchDuid(QD_DUID) override { return false; }
  bool Resynchronize(bool, bool, bool) override { return false; }
  bool UsesSoftwareProfiles() override { return false; }
  QD_STATUS LockedRefresh() override { return QD_SUCCESS; }
  bool IsOwnershipSettled() override { return m_ownershipSettled; }
  bool SetOwnershipSettled(bool settled) override;
  bool EnsureOwnership() override { return false; }
  bool IsValidSlot(int) override { return false; }
  bool IsPreviewShown() override { return m_previewShown; }
  bool SetPreviewShown(bool shown) override;
  bool RestartTimer(int) override { return false; }
  bool ClearLeds() override { return true; }
  QD_STATUS SynchronizeOnboard() override { return QD_SUCCESS; }

  // Whether a WM_APP+10 caller value is a move callback registered through
  // RegisterMoveEvent and not yet unregistered.
  static bool IsMoveCallback(ULONGLONG value);

 private:
  QD_HANDLE Register(QD_EVENT type, ULONG param, ULONGLONG value, ULONG flags, HWND window, UINT message,
                     QD_EVENT_CALLBACK callback);
  QD_STATUS Control(QD_DEVICE_FUNCTION function, void* data);

  UINT_PTR m_previewTimer = 0;
  bool m_previewShown = false;
  HANDLE m_mutex;
  tDeviceFolders* m_folders;
  text m_applicationProfileName;
  std::vector<text> m_slotProfileNames;
  int m_activeSlot = 0;
  text m_serialText;
  text m_slotProfileName;
  text m_ownerGuidText;
  GUID m_ownerGuid = {};
  bool m_onboardInUse = false;
  bool m_synchronised = false;
  QD_DUID m_wirelessDuid = kNoLinkDuid;
  QD_DUID m_cordedDuid = kNoLinkDuid;
  bool m_ownershipSettled = true;
};

}  // namespace velmarisii
