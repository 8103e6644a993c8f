// Neutral answers (0, false, null, empty) for the own operations of each
// device class's interface, on top of a base that gives the IDevice part:
// the event manager's device classes stand on them until a class's own
// settings are built, and the test host's null devices stand on them for
// good. Header only.
#pragma once

#include "DeviceFamily.h"

namespace orn {

// clang-format off
template <class Base>
class NeutralPointingDevice : public Base, public virtual IPointingDevice {
 public:
  using Base::Base;
  int RefreshResolution() override { return {}; }
  int SetSpeed(int x, int y) override { return {}; }
  int GetSpeed(int& x, int& y) override { return {}; }
  int GetResolution() override { return {}; }
  int SetAirSpeed(int x, int y) override { return {}; }
  int GetAirSpeed(int& x, int& y) override { return {}; }
  int GetAcceleration() override { return {}; }
  int SetAcceleration(int level) override { return {}; }
  int GetAirAcceleration() override { return {}; }
  int SetAirAcceleration(int level) override { return {}; }
  int GetOrientation() override { return {}; }
  int SetOrientation(int value) override { return {}; }
  int ApplyStoredAcceleration() override { return {}; }
  int ApplyStoredAirAcceleration() override { return {}; }
  int ApplyStoredSpeed() override { return {}; }
  int ApplyStoredAirSpeed() override { return {}; }
  int SetMouseDriverType(bool on, bool flag) override { return {}; }
  int GetMouseDriverType(int& flag) override { return {}; }
  int GetDefaultSpeed(int& x, int& y) override { return {}; }
  int GetDefaultAcceleration() override { return {}; }
  int GetDefaultAirSpeed(int& x, int& y) override { return {}; }
  int GetSpeedLevelCount() override { return {}; }
  RegistrationHandle RegisterMoveCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  int IsButtonSwapOn() override { return {}; }
  int GetSwapButtonPair(int& first, int& second) override { return {}; }
  int ApplyButtonSwap(bool on) override { return {}; }
  int ToggleButtonSwap() override { return {}; }
  int IsSwapable() override { return {}; }
  int IsTrackball() override { return {}; }
  int IsTouchPadMouse() override { return {}; }
  int GetShowButtonsPage() override { return {}; }
  int GetShowMouseCursorPage() override { return {}; }
  int GetGamingType() override { return {}; }
  int GetGameParticipate() override { return {}; }
  int GetGameReportEnabled() override { return {}; }
  int GetXYResolutionLinked() override { return {}; }
  int SetXYResolutionLinked(int value) override { return {}; }
  int SetGameParticipate(int value) override { return {}; }
  int GetGameDeviceSuggestOS() override { return {}; }
  int GetGameDeviceSuggestGameMode() override { return {}; }
  int GetGameParticipateDefault() override { return {}; }
  int GetGameModeKeepAcceleration() override { return {}; }
  int SetGameModeKeepAcceleration(int value) override { return {}; }
  int GetGameModeKeepSpeed() override { return {}; }
  int SetGameModeKeepSpeed(int value) override { return {}; }
  int GetGameModeKeepRightLeft() override { return {}; }
  int SetGameModeKeepRightLeft(int value) override { return {}; }
  int GetGameModeKeepKeypress() override { return {}; }
  int SetGameModeKeepKeypress(int value) override { return {}; }
  int GetGameModeKeepOther() override { return {}; }
  int SetGameModeKeepOther(int value) override { return {}; }
  int GetResolutionCount() override { return {}; }
  int GetMaxGameModeResolutionXY() override { return {}; }
  int GetDefaultGameModePresetX(int index) override { return {}; }
  int GetDefaultGameModePresetY(int index) override { return {}; }
  int GetGameModePresetX(int index) override { return {}; }
  int GetGameModePresetY(int index) override { return {}; }
  int SetGameModePresetX(int index, int value) override { return {}; }
  int SetGameModePresetY(int index, int value) override { return {}; }
  int GetDPIPreset(int index) override { return {}; }
  int SetDPIPreset(int index, int value) override { return {}; }
  int IsDPISupported() override { return {}; }
  int IsDPIActive() override { return {}; }
  int SetDPIActive(bool on) override { return {}; }
  int GetDPIIncreaseButtonNo() override { return {}; }
  int GetDPIDecreaseButtonNo() override { return {}; }
  int RegisterForResolutionButtons(HWND window, UINT messageUp, UINT messageDown) override { return {}; }
  int UnregisterResolutionButtons() override { return {}; }
  int RegisterAddGameButton(HWND window, UINT message) override { return {}; }
  int UnregisterAddGameButton() override { return {}; }
  int UpdateResolutionLevel() override { return {}; }
  int IncreaseResolution() override { return {}; }
  int DecreaseResolution() override { return {}; }
  int CycleResolution() override { return {}; }
  int SyncResolutionIndex() override { return {}; }
  int ResetDPIToDefaults() override { return {}; }
  int GetResolutionCapability() override { return {}; }
  int SendResolutionListFromPresets() override { return {}; }
  int GetMaxReportRate() override { return {}; }
  int GetReportRate() override { return {}; }
  int SetReportRate(int rate) override { return {}; }
  int IsSupportedA() override { return {}; }
  int EnableShiftwellMode() override { return {}; }
  int ApplyKeenkeySet(bool on) override { return {}; }
  RegistrationHandle RegisterHScrollCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  RegistrationHandle RegisterGestureMessage(HWND window, UINT message, bool registerNow) override { return {}; }
  RegistrationHandle RegisterGestureCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  int SetAirFeature(int selector, int a, int b, int c, int d) override { return {}; }
  int GetAirFeature(int selector, int& a, int& b, int& c, int& d, int& e) override { return {}; }
  int IsSupportedB() override { return {}; }
  int IsAirCapable() override { return {}; }
  RegistrationHandle RegisterGestureCallbackDefault(DeviceEventCallback callback) override { return {}; }
  int IsAirMode() override { return {}; }
  int SetAirMode(bool on) override { return {}; }
  int GetEnableCentering(bool askDefault) override { return {}; }
  int SetEnableCentering(bool on) override { return {}; }
  int GetDistinctAirCursor(bool askDefault) override { return {}; }
  int SetDistinctAirCursor(bool on) override { return {}; }
  int GetHiResEnabled() override { return {}; }
  int SetHiResEnabled(bool on) override { return {}; }
  int SetButtonMapping(int button, int actsAs) override { return {}; }
  int IsSupportedC() override { return {}; }
  int MarkShiftwellMode() override { return {}; }
  void* GetHelperObject() override { return {}; }
  void SetHelperObject(void* helper) override { }
  bool GetReservedFlagA() override { return {}; }
  bool GetReservedFlagB() override { return {}; }
  int GetReservedC() override { return {}; }
  int SetResolution(int resolution) override { return {}; }
  int SetDisplayIndicator(bool on) override { return {}; }
  int ResetDisplayIndicator() override { return {}; }
  int IsDefaultDPISuppressed() override { return {}; }
  int SuppressDefaultDPI() override { return {}; }
};

template <class Base>
class NeutralKeyboardDevice : public Base, public virtual IKeyboardDevice {
 public:
  using Base::Base;
  int GetFLockState(int& state) override { return {}; }
  int SetFLockState(int state) override { return {}; }
  IButton* FindKNavWheelButton() override { return {}; }
  int GetShowEncryptionWizard() override { return {}; }
  int SetShowEncryptionWizard(int value) override { return {}; }
  int GetSecuredState() override { return {}; }
  int GetChannelStatus() override { return {}; }
  int SetNavigationWheelAccel(int value) override { return {}; }
  int GetNavigationWheelAccel() override { return {}; }
  int IsCapsLockKeyDisabled(bool askDefault) override { return {}; }
  int SetCapsLockKeyDisabled(bool on) override { return {}; }
  int IsWindowsStartKeyDisabled(bool askDefault) override { return {}; }
  int SetWindowsStartKeyDisabled(bool on) override { return {}; }
  int IsScrollLockKeyDisabled(bool askDefault) override { return {}; }
  int SetScrollLockKeyDisabled(bool on) override { return {}; }
  int IsNumLockKeyDisabled(bool askDefault) override { return {}; }
  int SetNumLockKeyDisabled(bool on) override { return {}; }
  int IsInsertKeyDisabled(bool askDefault) override { return {}; }
  int SetInsertKeyDisabled(bool on) override { return {}; }
  int HasNumLockInActiveKey() override { return {}; }
  int HasScrollLockInActiveKey() override { return {}; }
  int HasCapsLockInActiveKey() override { return {}; }
  int HasInsertInActiveKey() override { return {}; }
  int HasWindowsStartInActiveKey() override { return {}; }
  int HasFnKeyInverse() override { return {}; }
  int IsFnKeyInverted() override { return {}; }
  int SetFnKeyInverted(int on) override { return {}; }
  int HasBacklight() override { return {}; }
  int GetIlluminationSetting() override { return {}; }
  int SetIlluminationSetting(int on) override { return {}; }
  int GetIlluminationTimeOut() override { return {}; }
  int SetIlluminationTimeOut(int timeOut) override { return {}; }
  int GetIlluminationProximityDetection() override { return {}; }
  int SetIlluminationProximityDetection(int on) override { return {}; }
  int GetShowIlluminationOSD() override { return {}; }
  int SetShowIlluminationOSD(int on) override { return {}; }
};

template <class Base>
class NeutralDisplayDevice : public Base, public virtual IDisplayDevice {
 public:
  using Base::Base;
  IDisplayStateMgr* GetDisplayStateMgr() override { return {}; }
  void SendDisplayModeCommand(int a, int b, int c) override { }
  bool HasIcons(LONG* value) override { return {}; }
  bool SetDisplayControl(LONG value) override { return {}; }
  bool SetDisplayControlEx(int field, int setting) override { return {}; }
  bool HasIconSetA() override { return {}; }
  bool HasIconSetB() override { return {}; }
  CStdStr<wchar_t> GetMessenger() override { return {}; }
  void SetMessenger(const CStdStr<wchar_t>& messenger) override { }
  bool GetUseBuddyList(bool askDefault) override { return {}; }
  int SetUseBuddyList(int on) override { return {}; }
  bool GetEnableEmailNotification(bool askDefault) override { return {}; }
  int SetEnableEmailNotification(int on) override { return {}; }
  bool GetEnableIMNotification(bool askDefault) override { return {}; }
  int SetEnableIMNotification(int on) override { return {}; }
  std::list<CStdStr<wchar_t>>* GetBuddyList() override { return {}; }
  int SetBuddyList(const std::list<CStdStr<wchar_t>>& buddies) override { return {}; }
  LONG GetNotificationDuration(bool askDefault) override { return {}; }
  int SetNotificationDuration(LONG milliseconds) override { return {}; }
  bool GetBeepForCapsLockFMode(bool askDefault) override { return {}; }
  int SetBeepForCapsLockFMode(bool on) override { return {}; }
  bool GetEnableTouchMedia(bool askDefault) override { return {}; }
  int SetEnableTouchMedia(bool on) override { return {}; }
  bool GetDisplayGreetings(bool askDefault) override { return {}; }
  int SetDisplayGreetings(bool on) override { return {}; }
  CStdStr<wchar_t> GetGreetingName(bool askDefault) override { return {}; }
  int SetGreetingName(const CStdStr<wchar_t>& name) override { return {}; }
  bool GetInterruptMedia(bool askDefault) override { return {}; }
  int SetInterruptMedia(bool on) override { return {}; }
  bool GetAlertPlaySound(bool askDefault) override { return {}; }
  int SetAlertPlaySound(bool on) override { return {}; }
  bool GetAlertBlinkLED(bool askDefault) override { return {}; }
  int SetAlertBlinkLED(bool on) override { return {}; }
  bool GetPutCalcResInClipboard(bool askDefault) override { return {}; }
  int SetPutCalcResInClipboard(bool on) override { return {}; }
  bool HasProgrammableTemperature() override { return {}; }
  bool HasCalculator() override { return {}; }
  bool HasCalculatorFormat() override { return {}; }
  QD_STATUS SendCalculatorFormat() override { return {}; }
  bool SetUseCelsius(bool on) override { return {}; }
  bool GetUseCelsius(bool askDefault) override { return {}; }
  bool HasSoundDisable() override { return {}; }
  bool HasTouchPadDisable() override { return {}; }
  bool SetSoundDisabled(LONG value) override { return {}; }
  bool SetTouchPadDisabled(LONG value) override { return {}; }
  QD_STATUS DisplayDeviceControl(QD_DEVICE_FUNCTION function, void* record) override { return {}; }
  RegistrationHandle RegisterMenuItemEvent(DeviceEventCallback callback, ULONGLONG context) override { return {}; }
};

template <class Base>
class NeutralAudioDevice : public Base, public virtual IAudioDevice {
 public:
  using Base::Base;
  CStdStr<wchar_t> GetMicrophoneId() override { return {}; }
  int SetMicrophoneId(const CStdStr<wchar_t>& id) override { return {}; }
  CStdStr<wchar_t> GetSpeakerId() override { return {}; }
  int SetSpeakerId(const CStdStr<wchar_t>& id) override { return {}; }
  LONG GetSpeakerVolumePosition() override { return {}; }
  bool SetSpeakerVolumePosition(ULONG position) override { return {}; }
  LONG GetMicrophoneVolumePosition() override { return {}; }
  bool SetMicrophoneVolumePosition(ULONG position) override { return {}; }
  bool GetSilenceMusic(bool askDefault) override { return {}; }
  int SetSilenceMusic(int on) override { return {}; }
  LONG GetEnableQCM(bool askDefault) override { return {}; }
  int SetEnableQCM(LONG value) override { return {}; }
};

template <class Base>
class NeutralReceiver : public Base, public virtual IReceiver {
 public:
  using Base::Base;
  int ReservedA() override { return {}; }
  int ReservedB() override { return {}; }
};
// clang-format on

}  // namespace orn
