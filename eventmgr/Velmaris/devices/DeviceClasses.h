// The five device classes. Their own operations answer neutral values (0,
// false, null, empty) until the class's settings are built; what differs
// from the device base already is here.
#pragma once

#include "Device.h"
#include "NeutralDevices.h"

namespace velmaris {

class CPointingDevice : public NeutralPointingDevice<CDevice> {
 public:
  explicit CPointingDevice(IEventMgr* owner) : NeutralPointingDevice(owner) {}
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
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
