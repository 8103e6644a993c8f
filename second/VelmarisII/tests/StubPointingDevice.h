// A pointing device object for tests of handlers: every device call answers
// a neutral value; a test overrides the calls it watches.
#pragma once

#include "Device.h"
#include "Interfaces.h"

namespace vmtest {

using namespace velmarisii;

// Derives from both interfaces, so one object can be handed to code that wants a device and to
// code that wants a pointing device. Neutral differs by call: registrations give handle 0, most
// setters and slot calls give false, while probing, unregistering and the ownership, preview,
// timer and LED calls give true. No call stores anything.
class StubPointingDevice : public IPointingDevice, public CDevice {
 public:
  // The id is assigned in the body because m_duid is inherited, and a constructor's initializer
  // list can't name a base's member.
  explicit StubPointingDevice(QD_DUID duid) : CDevice(nullptr, nullptr) { m_duid = duid; }

  bool Probe(ULONGLONG) override { return true; }
  bool Initialize() override { return true; }
  QD_HANDLE RegisterButtonCallback(int, int, QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterButtonEvent(int, int, HWND, UINT, ULONG, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterMoveEvent(ULONGLONG, ULONGLONG, ULONG) override { return 0; }
  bool UnregisterEvent(QD_HANDLE) override { return true; }
  QD_STATUS GetFirmwareVersion(text&) override { return 0; }

  bool SetSpeed(int, int) override { return false; }
  // Neither pointer is written, so a caller that reads the two values must have set them
  // beforehand.
  int GetSpeed(int*, int*) override { return 0; }
  int GetAcceleration() override { return 0; }
  bool SetAcceleration(int) override { return false; }
  bool ClearProfile() override { return false; }
  bool SetUseOsDrivers(bool) override { return false; }
  // Code under test meets a null profile here unless the test overrides this.
  IProfileXml* GetPointingProfileXml() override { return nullptr; }
  int GetWheelSpeed() override { return 0; }
  bool SetWheelSpeed(unsigned) override { return false; }
  bool ActivateProgramProfile(const text&) override { return false; }
  bool SetButtonMapping(int, int) override { return false; }
  bool SelectSlot(int) override { return false; }
  bool ShowSlot(int) override { return false; }
  int GetActiveSlot() override { return 0; }
  bool SetWirelessDuid(QD_DUID) override { return false; }
  QD_DUID GetWirelessDuid() override { return 0; }
  bool SetCordedDuid(QD_DUID) override { return false; }
  QD_DUID GetCordedDuid() override { return 0; }
  bool SwitchDuid(QD_DUID) override { return false; }
  bool Resynchronize(bool, bool, bool) override { return false; }
  bool UsesSoftwareProfiles() override { return false; }
  QD_STATUS LockedRefresh() override { return 0; }
  bool IsOwnershipSettled() override { return true; }
  // Reports success but keeps nothing: after SetOwnershipSettled(false), IsOwnershipSettled still
  // answers true.
  bool SetOwnershipSettled(bool) override { return true; }
  bool EnsureOwnership() override { return true; }
  bool IsValidSlot(int) override { return false; }
  bool IsPreviewShown() override { return false; }
  // Likewise, SetPreviewShown(true) succeeds and IsPreviewShown stays false.
  bool SetPreviewShown(bool) override { return true; }
  bool RestartTimer(int) override { return true; }
  bool ClearLeds() override { return true; }
  QD_STATUS SynchronizeOnboard() override { return 0; }
};

}  // namespace vmtest
