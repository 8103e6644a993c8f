// The keyboard: F-key inversion, the five lock keys the user can switch off
// (held at the driver while off), the backlight, F-Lock and the navigation
// wheel's acceleration. What a model offers comes from the "FNKEYINVERSE"
// and "BACKLIGHT" answers and its description's parameters. Window thread
// only; the wheel listeners are also reached from the driver's thread.
#pragma once

#include "Device.h"
#include "NeutralDevices.h"
#include "WheelListeners.h"
#include "ZephWrapper.h"

namespace velmaris {

class CKeyboardDevice : public NeutralKeyboardDevice<CDevice> {
 public:
  explicit CKeyboardDevice(IEventMgr* owner);
  ~CKeyboardDevice() override;

  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  BOOL ActivateDevice() override;
  BOOL ApplyDefaultSettings() override { return TRUE; }
  BOOL InitializeDevice() override;
  BOOL IsConnected() override;
  BOOL GetDeviceImageFolder(Text& folder) override;
  RegistrationHandle RegisterButtonMessage(int key, int state, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterButtonCallback(int key, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
  RegistrationHandle RegisterWheelMessage(int ignored, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterWheelCallback(int ignored, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) override;
  BOOL RemoveWheelListener(int listener) override;
  void SaveSettings() override;
  void RestoreSettings() override;
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }

  int GetFLockState(int& state) override;
  int SetFLockState(int state) override;
  IButton* FindKNavWheelButton() override;
  int GetShowEncryptionWizard() override { return BoolParam(L"ShowEncryptionWizard"); }
  int SetShowEncryptionWizard(int value) override { return SetParamInt(L"ShowEncryptionWizard", value), 1; }
  int GetSecuredState() override;
  int GetChannelStatus() override;
  int SetNavigationWheelAccel(int value) override;
  int GetNavigationWheelAccel() override { return BoolParam(L"NavigationWheelAccel"); }
  int IsCapsLockKeyDisabled(bool askDefault) override { return IsKeyDisabled(kCaps, askDefault); }
  int SetCapsLockKeyDisabled(bool on) override { return SetKeyDisabled(kCaps, on); }
  int IsWindowsStartKeyDisabled(bool askDefault) override { return IsKeyDisabled(kWindowsStart, askDefault); }
  int SetWindowsStartKeyDisabled(bool on) override { return SetKeyDisabled(kWindowsStart, on); }
  int IsScrollLockKeyDisabled(bool askDefault) override { return IsKeyDisabled(kScroll, askDefault); }
  int SetScrollLockKeyDisabled(bool on) override { return SetKeyDisabled(kScroll, on); }
  int IsNumLockKeyDisabled(bool askDefault) override { return IsKeyDisabled(kNum, askDefault); }
  int SetNumLockKeyDisabled(bool on) override { return SetKeyDisabled(kNum, on); }
  int IsInsertKeyDisabled(bool askDefault) override { return IsKeyDisabled(kInsert, askDefault); }
  int SetInsertKeyDisabled(bool on) override { return SetKeyDisabled(kInsert, on); }
  int HasNumLockInActiveKey() override { return BoolParam(L"NumLockInActiveKeyExists"); }
  int HasScrollLockInActiveKey() override { return BoolParam(L"ScrollLockInActiveKeyExists"); }
  int HasCapsLockInActiveKey() override { return BoolParam(L"CapsLockInActiveKeyExists"); }
  int HasInsertInActiveKey() override { return BoolParam(L"InsertInActiveKeyExists"); }
  int HasWindowsStartInActiveKey() override { return BoolParam(L"WindowsStartInActiveKeyExists"); }
  int HasFnKeyInverse() override;
  int IsFnKeyInverted() override { return m_fnInverted; }
  int SetFnKeyInverted(int on) override;
  int HasBacklight() override { return m_backlight; }
  int GetIlluminationSetting() override { return m_illumination; }
  int SetIlluminationSetting(int on) override;
  int GetIlluminationTimeOut() override { return m_timeOut; }
  int SetIlluminationTimeOut(int timeOut) override;
  int GetIlluminationProximityDetection() override { return m_proximity; }
  int SetIlluminationProximityDetection(int on) override;
  int GetShowIlluminationOSD() override;
  int SetShowIlluminationOSD(int on) override;

 private:
  enum Key { kCaps, kWindowsStart, kScroll, kNum, kInsert, kKeyCount };
  struct LockKey {
    const wchar_t* disableParam;
    const wchar_t* defaultParam;
    ULONG usage;
    bool disabled = false, saved = false;
    RegistrationHandle hold = 0;
  };
  bool BoolParam(const wchar_t* name);
  int IsKeyDisabled(Key key, bool askDefault);
  int SetKeyDisabled(Key key, bool on);
  // The keys' setters with the given flags, Insert first.
  void ApplyKeys(bool saved);
  QD_STATUS Control(QD_DEVICE_FUNCTION function, void* record) { return PQD_DeviceControl(GetHandle(), function, record); }
  void QueryBacklight();
  void SendIllumination(bool on);
  void SendProximity(bool on);
  void SendTimeOut(int timeOut);

  LockKey m_keys[kKeyCount] = {
      {L"DisableCapsLockKey", L"DefaultDisableCapsLockKey", 0x70039},
      {L"DisableWindowsStartKey", L"DefaultDisableWindowsStartKey", 0x700E3},
      {L"DisableScrollLockKey", L"DefaultDisableScrollLockKey", 0x70047},
      {L"DisableNumLockKey", L"DefaultDisableNumLockKey", 0x70053},
      {L"DisableInsertKey", L"DefaultDisableInsertKey", 0x70049},
  };
  bool m_bluetooth = false;
  bool m_fnInverted = false, m_savedFnInverted = false;
  bool m_showOsd = false, m_savedShowOsd = false;
  bool m_backlight = false;
  bool m_illumination = true, m_savedIllumination = true;
  bool m_proximity = true, m_savedProximity = true;
  int m_timeOut = 60, m_savedTimeOut = 60;
  CWheelListenerStack m_wheel{true};
};

}  // namespace velmaris
