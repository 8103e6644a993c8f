// The five device classes. Their own operations answer neutral values (0,
// false, null, empty) until the class's settings are built; what differs
// from the device base already is here.
#pragma once

#include "Device.h"
#include "NeutralDevices.h"

namespace velmaris {

// So far the pointer settings a change of the system's cursor settings
// carries over: speed, acceleration, the driver type and the button swap.
class CPointingDevice : public NeutralPointingDevice<CDevice> {
 public:
  explicit CPointingDevice(IEventMgr* owner) : NeutralPointingDevice(owner) {}
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
  int OnParamsLoaded() override;

  // A pair with either value -1 keeps the stored one; a stored value
  // outside 8..169 makes both 25; the device gets x for both axes.
  int SetSpeed(int x, int y) override;
  int GetSpeed(int& x, int& y) override;
  int GetAcceleration() override { return m_acceleration; }
  int SetAcceleration(int level) override;
  // The global driver type: true unless it is 0 (a failed query counts as
  // non-zero); flag 1 for types 2 and 3.
  int GetMouseDriverType(int& flag) override;
  int IsButtonSwapOn() override { return m_buttonSwapped; }
  int ApplyButtonSwap(bool on) override;
  int SetButtonMapping(int button, int actsAs) override;

 private:
  int m_speedX = 50, m_speedY = 50;
  int m_acceleration = 1;
  int m_buttonSwapped = 0;
  int m_swapFirst = 0, m_swapSecond = 0;
};

class CKeyboardDevice : public NeutralKeyboardDevice<CDevice> {
 public:
  explicit CKeyboardDevice(IEventMgr* owner) : NeutralKeyboardDevice(owner) {}
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
};

class CDisplayDevice : public NeutralDisplayDevice<CDevice> {
 public:
  explicit CDisplayDevice(IEventMgr* owner) : NeutralDisplayDevice(owner) {}
  BOOL InitializeDevice() override { return FALSE; }
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
};

class CAudioDevice : public NeutralAudioDevice<CDevice> {
 public:
  explicit CAudioDevice(IEventMgr* owner) : NeutralAudioDevice(owner) {}
};

class CReceiver : public NeutralReceiver<CDevice> {
 public:
  explicit CReceiver(IEventMgr* owner) : NeutralReceiver(owner) {}
  BOOL ActivateDevice() override { return TRUE; }
};


// The device object of a driver device type (1 to 5), built from the
// driver's information record; null for any other type.
IDevice* CreateDeviceFromInfo(IEventMgr* eventManager, const QD_DEVICEINFO& info);

}  // namespace velmaris
