// The device object of a display (device class 4): the screen or lamps of a
// display keyboard, the media keypad or a mouse's LED display. It keeps the
// user's notification, buddy-list, greeting, alert, calculator and
// temperature settings as parameters, sends them to the device, and owns
// the display-state manager that drives the display (DisplayStateMgrSelect).
#pragma once

#include <list>
#include <memory>

#include "Device.h"
#include "DisplayStateMgr.h"

namespace velmaris {

class cDisplayStateMgrDLL;

class CDisplayDevice : public WithoutEvents<CDevice>, public virtual IDisplayDevice {
 public:
  explicit CDisplayDevice(IEventMgr* owner);
  ~CDisplayDevice() override;

  // IDisplayDevice
  IDisplayStateMgr* GetDisplayStateMgr() override { return m_manager; }
  void SendDisplayModeCommand(int a, int b, int c) override;
  bool HasIcons(LONG* value) override;
  // A whole control value (mode 4) for the display's lamps.
  bool SetDisplayControl(LONG value) override;
  // One 4-bit field (mode 1): the setting shifted by four times the field.
  bool SetDisplayControlEx(int field, int setting) override;
  bool HasIconSetA() override;
  bool HasIconSetB() override;
  Text GetMessenger() override { return m_messenger; }
  void SetMessenger(const Text& messenger) override;
  bool GetUseBuddyList(bool askDefault) override;
  int SetUseBuddyList(int on) override;
  bool GetEnableEmailNotification(bool askDefault) override;
  int SetEnableEmailNotification(int on) override;
  bool GetEnableIMNotification(bool askDefault) override;
  int SetEnableIMNotification(int on) override;
  // Rebuilt from the buddy text (and "BuddyList" written) while empty.
  std::list<Text>* GetBuddyList() override;
  int SetBuddyList(const std::list<Text>& buddies) override;
  LONG GetNotificationDuration(bool askDefault) override;
  int SetNotificationDuration(LONG milliseconds) override;
  bool GetBeepForCapsLockFMode(bool askDefault) override;
  int SetBeepForCapsLockFMode(bool on) override;
  bool GetEnableTouchMedia(bool askDefault) override;
  int SetEnableTouchMedia(bool on) override;
  bool GetDisplayGreetings(bool askDefault) override;
  int SetDisplayGreetings(bool on) override;
  Text GetGreetingName(bool askDefault) override;
  int SetGreetingName(const Text& name) override;
  // The default answer is false, whatever the parameter's default.
  bool GetInterruptMedia(bool askDefault) override;
  int SetInterruptMedia(bool on) override;
  bool GetAlertPlaySound(bool askDefault) override;
  int SetAlertPlaySound(bool on) override;
  bool GetAlertBlinkLED(bool askDefault) override;
  int SetAlertBlinkLED(bool on) override;
  bool GetPutCalcResInClipboard(bool askDefault) override;
  int SetPutCalcResInClipboard(bool on) override;
  bool HasProgrammableTemperature() override;
  bool HasCalculator() override;
  bool HasCalculatorFormat() override;
  QD_STATUS SendCalculatorFormat() override;
  bool SetUseCelsius(bool on) override;
  bool GetUseCelsius(bool askDefault) override;
  bool HasSoundDisable() override;
  bool HasTouchPadDisable() override;
  bool SetSoundDisabled(LONG value) override;
  bool SetTouchPadDisabled(LONG value) override;
  QD_STATUS DisplayDeviceControl(QD_DEVICE_FUNCTION function, void* record) override;
  // 0xFFFFFFFF80000006 when the driver refuses it.
  RegistrationHandle RegisterMenuItemEvent(DeviceEventCallback callback, ULONGLONG context) override;

  // IDevice
  // The manager's attach result: false without a manager, but the device
  // is kept and works without one.
  BOOL ActivateDevice() override;
  BOOL InitializeDevice() override { return FALSE; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
  void SaveSettings() override;
  void RestoreSettings() override;
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }
  void OnSettingChange(UINT action, WPARAM wParam, LPARAM lParam) override;

  // IXMLSaved
  int GetClassString(Text& out) override;
  int OnParamsLoaded() override;

 private:
  enum Switch {
    kUseBuddyList, kEmail, kIM, kBeep, kTouch, kGreetings, kInterrupt, kAlertSound, kAlertBlink, kPutCalc, kCelsius,
    kSwitches
  };
  struct Pair {
    bool current, saved;
  };
  bool Get(Switch which, bool askDefault, bool defaultValue) const {
    return askDefault ? defaultValue : m_switches[which].current;
  }
  int Set(Switch which, bool on, const wchar_t* name);
  bool Capability(const char* name, ULONG& value);
  bool SetFeature(ULONG feature, LONG value);
  // Splits a buddy text into the list: "|" separated, trimmed, up to the
  // first empty entry.
  void SplitBuddies(const Text& text);

  IDisplayStateMgr* m_manager = nullptr;
  std::unique_ptr<cDisplayStateMgrDLL> m_library;
  std::list<Text> m_buddies;
  Text m_buddyText, m_savedBuddyText;
  Text m_messenger, m_savedMessenger;
  ULONG m_duration = 60000, m_savedDuration = 60000;
  Pair m_switches[kSwitches] = {};
  Text m_greetingName, m_savedGreetingName;
};

}  // namespace velmaris
