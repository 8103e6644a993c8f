// The device interfaces of the newer line beside IDevice: buttons, pointing
// devices, keyboards, display devices, audio devices and receivers, and the
// record the device layer hands to event callbacks. Declarations only; the
// event manager's device layer implements them. Users reach them from an
// IDevice by a checked dynamic cast and never free them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <type_traits>

#include "DeviceInterfaces.h"
#include "QdApi.h"

namespace orn {

class IDisplayStateMgr;

// What an event callback receives; valid only during the call. Button
// events carry the number in bits 0-15 of Param and the state (1 press,
// 2 release) in bits 16-23; wheel events the signed count in the high 16
// bits; movements the signed x and y as 16-bit values at bytes 16 and 18;
// the horizontal-scroll event a signed 8-bit amount at byte 18.
using DeviceEventRecord = QD_EVENT_DATA;
static_assert(offsetof(DeviceEventRecord, EventType) == 4, "event kind");
static_assert(offsetof(DeviceEventRecord, DUID) == 8, "device handle");
static_assert(offsetof(DeviceEventRecord, Param) == 16, "event parameter");
static_assert(sizeof(DeviceEventRecord) == 40, "callback record");
static_assert(std::is_same_v<DeviceEventCallback, ULONG (*)(ULONGLONG, DeviceEventRecord*)>, "callback type");

class IButton : public virtual IXMLSaved {
 public:
  virtual void SetTrigger(ITrigger* trigger) = 0;
  virtual ITrigger* GetTrigger() = 0;  // null when none
  virtual BOOL SetNumber(LONG number) = 0;
  virtual LONG GetNumber() = 0;
  // Copies the name; capacity in characters, in and out.
  virtual BOOL GetName(wchar_t* buffer, int& capacity) = 0;
  virtual BOOL SetName(const wchar_t* name) = 0;
  virtual BOOL IsFKey() = 0;
  virtual BOOL IsHotKey() = 0;
  virtual BOOL IsKNavWheel() = 0;
  virtual BOOL IsHidden() = 0;
  virtual BOOL IsForceShow() = 0;
  virtual void GetIconPath(CStdStr<wchar_t>& out) = 0;
  virtual BOOL IsVScroll() = 0;
  virtual BOOL IsZoom() = 0;
  virtual BOOL IsHScroll() = 0;
  virtual BOOL IsShiftwell() = 0;
  virtual LONG IsAppSpecificSettingHidden() = 0;
  virtual LONG IsShiftwellCapable() = 0;

 protected:
  ~IButton() = default;
};

class IPointingDevice : public virtual IDevice {
 public:
  virtual int RefreshResolution() = 0;
  virtual int SetSpeed(int x, int y) = 0;
  virtual int GetSpeed(int& x, int& y) = 0;
  virtual int GetResolution() = 0;
  virtual int SetAirSpeed(int x, int y) = 0;
  virtual int GetAirSpeed(int& x, int& y) = 0;
  virtual int GetAcceleration() = 0;
  virtual int SetAcceleration(int level) = 0;
  virtual int GetAirAcceleration() = 0;
  virtual int SetAirAcceleration(int level) = 0;
  virtual int GetOrientation() = 0;
  virtual int SetOrientation(int value) = 0;
  virtual int ApplyStoredAcceleration() = 0;
  virtual int ApplyStoredAirAcceleration() = 0;
  virtual int ApplyStoredSpeed() = 0;
  virtual int ApplyStoredAirSpeed() = 0;
  virtual int SetMouseDriverType(bool on, bool flag) = 0;
  virtual int GetMouseDriverType(int& flag) = 0;
  virtual int GetDefaultSpeed(int& x, int& y) = 0;
  virtual int GetDefaultAcceleration() = 0;
  virtual int GetDefaultAirSpeed(int& x, int& y) = 0;
  virtual int GetSpeedLevelCount() = 0;
  virtual RegistrationHandle RegisterMoveCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) = 0;
  virtual int IsButtonSwapOn() = 0;
  virtual int GetSwapButtonPair(int& first, int& second) = 0;
  virtual int ApplyButtonSwap(bool on) = 0;
  virtual int ToggleButtonSwap() = 0;
  virtual int IsSwapable() = 0;
  virtual int IsTrackball() = 0;
  virtual int IsTouchPadMouse() = 0;
  virtual int GetShowButtonsPage() = 0;
  virtual int GetShowMouseCursorPage() = 0;
  virtual int GetGamingType() = 0;
  virtual int GetGameParticipate() = 0;
  virtual int GetGameReportEnabled() = 0;
  virtual int GetXYResolutionLinked() = 0;
  virtual int SetXYResolutionLinked(int value) = 0;
  virtual int SetGameParticipate(int value) = 0;
  virtual int GetGameDeviceSuggestOS() = 0;
  virtual int GetGameDeviceSuggestGameMode() = 0;
  virtual int GetGameParticipateDefault() = 0;
  virtual int GetGameModeKeepAcceleration() = 0;
  virtual int SetGameModeKeepAcceleration(int value) = 0;
  virtual int GetGameModeKeepSpeed() = 0;
  virtual int SetGameModeKeepSpeed(int value) = 0;
  virtual int GetGameModeKeepRightLeft() = 0;
  virtual int SetGameModeKeepRightLeft(int value) = 0;
  virtual int GetGameModeKeepKeypress() = 0;
  virtual int SetGameModeKeepKeypress(int value) = 0;
  virtual int GetGameModeKeepOther() = 0;
  virtual int SetGameModeKeepOther(int value) = 0;
  virtual int GetResolutionCount() = 0;
  virtual int GetMaxGameModeResolutionXY() = 0;
  virtual int GetDefaultGameModePresetX(int index) = 0;
  virtual int GetDefaultGameModePresetY(int index) = 0;
  virtual int GetGameModePresetX(int index) = 0;
  virtual int GetGameModePresetY(int index) = 0;
  virtual int SetGameModePresetX(int index, int value) = 0;
  virtual int SetGameModePresetY(int index, int value) = 0;
  virtual int GetDPIPreset(int index) = 0;
  virtual int SetDPIPreset(int index, int value) = 0;
  virtual int IsDPISupported() = 0;
  virtual int IsDPIActive() = 0;
  virtual int SetDPIActive(bool on) = 0;
  virtual int GetDPIIncreaseButtonNo() = 0;
  virtual int GetDPIDecreaseButtonNo() = 0;
  virtual int RegisterForResolutionButtons(HWND window, UINT messageUp, UINT messageDown) = 0;
  virtual int UnregisterResolutionButtons() = 0;
  virtual int RegisterAddGameButton(HWND window, UINT message) = 0;
  virtual int UnregisterAddGameButton() = 0;
  virtual int UpdateResolutionLevel() = 0;
  virtual int IncreaseResolution() = 0;
  virtual int DecreaseResolution() = 0;
  virtual int CycleResolution() = 0;
  virtual int SyncResolutionIndex() = 0;
  virtual int ResetDPIToDefaults() = 0;
  virtual int GetResolutionCapability() = 0;
  virtual int SendResolutionListFromPresets() = 0;
  virtual int GetMaxReportRate() = 0;
  virtual int GetReportRate() = 0;
  virtual int SetReportRate(int rate) = 0;
  virtual int IsSupportedA() = 0;
  virtual int EnableShiftwellMode() = 0;
  virtual int ApplyKeenkeySet(bool on) = 0;
  virtual RegistrationHandle RegisterHScrollCallback(DeviceEventCallback callback, ULONGLONG context,
                                                     ULONG flags) = 0;
  virtual RegistrationHandle RegisterGestureMessage(HWND window, UINT message, bool registerNow) = 0;
  virtual RegistrationHandle RegisterGestureCallback(DeviceEventCallback callback, ULONGLONG context,
                                                     ULONG flags) = 0;
  virtual int SetAirFeature(int selector, int a, int b, int c, int d) = 0;
  virtual int GetAirFeature(int selector, int& a, int& b, int& c, int& d, int& e) = 0;
  virtual int IsSupportedB() = 0;
  virtual int IsAirCapable() = 0;
  virtual RegistrationHandle RegisterGestureCallbackDefault(DeviceEventCallback callback) = 0;
  virtual int IsAirMode() = 0;
  virtual int SetAirMode(bool on) = 0;
  virtual int GetEnableCentering(bool askDefault) = 0;
  virtual int SetEnableCentering(bool on) = 0;
  virtual int GetDistinctAirCursor(bool askDefault) = 0;
  virtual int SetDistinctAirCursor(bool on) = 0;
  virtual int GetHiResEnabled() = 0;
  virtual int SetHiResEnabled(bool on) = 0;
  virtual int SetButtonMapping(int button, int actsAs) = 0;
  virtual int IsSupportedC() = 0;
  virtual int MarkShiftwellMode() = 0;
  virtual void* GetHelperObject() = 0;
  virtual void SetHelperObject(void* helper) = 0;
  virtual bool GetReservedFlagA() = 0;
  virtual bool GetReservedFlagB() = 0;
  virtual int GetReservedC() = 0;
  virtual int SetResolution(int resolution) = 0;
  virtual int SetDisplayIndicator(bool on) = 0;
  virtual int ResetDisplayIndicator() = 0;
  virtual int IsDefaultDPISuppressed() = 0;
  virtual int SuppressDefaultDPI() = 0;

 protected:
  ~IPointingDevice() = default;
};

class IKeyboardDevice : public virtual IDevice {
 public:
  virtual int GetFLockState(int& state) = 0;
  virtual int SetFLockState(int state) = 0;
  virtual IButton* FindKNavWheelButton() = 0;
  virtual int GetShowEncryptionWizard() = 0;
  virtual int SetShowEncryptionWizard(int value) = 0;
  virtual int GetSecuredState() = 0;
  virtual int GetChannelStatus() = 0;
  virtual int SetNavigationWheelAccel(int value) = 0;
  virtual int GetNavigationWheelAccel() = 0;
  virtual int IsCapsLockKeyDisabled(bool askDefault) = 0;
  virtual int SetCapsLockKeyDisabled(bool on) = 0;
  virtual int IsWindowsStartKeyDisabled(bool askDefault) = 0;
  virtual int SetWindowsStartKeyDisabled(bool on) = 0;
  virtual int IsScrollLockKeyDisabled(bool askDefault) = 0;
  virtual int SetScrollLockKeyDisabled(bool on) = 0;
  virtual int IsNumLockKeyDisabled(bool askDefault) = 0;
  virtual int SetNumLockKeyDisabled(bool on) = 0;
  virtual int IsInsertKeyDisabled(bool askDefault) = 0;
  virtual int SetInsertKeyDisabled(bool on) = 0;
  virtual int HasNumLockInActiveKey() = 0;
  virtual int HasScrollLockInActiveKey() = 0;
  virtual int HasCapsLockInActiveKey() = 0;
  virtual int HasInsertInActiveKey() = 0;
  virtual int HasWindowsStartInActiveKey() = 0;
  virtual int HasFnKeyInverse() = 0;
  virtual int IsFnKeyInverted() = 0;
  virtual int SetFnKeyInverted(int on) = 0;
  virtual int HasBacklight() = 0;
  virtual int GetIlluminationSetting() = 0;
  virtual int SetIlluminationSetting(int on) = 0;
  virtual int GetIlluminationTimeOut() = 0;
  virtual int SetIlluminationTimeOut(int timeOut) = 0;
  virtual int GetIlluminationProximityDetection() = 0;
  virtual int SetIlluminationProximityDetection(int on) = 0;
  virtual int GetShowIlluminationOSD() = 0;
  virtual int SetShowIlluminationOSD(int on) = 0;

 protected:
  ~IKeyboardDevice() = default;
};

class IDisplayDevice : public virtual IDevice {
 public:
  virtual IDisplayStateMgr* GetDisplayStateMgr() = 0;
  virtual void SendDisplayModeCommand(int a, int b, int c) = 0;
  virtual bool HasIcons(LONG* value) = 0;
  virtual bool SetDisplayControl(LONG value) = 0;
  virtual bool SetDisplayControlEx(int field, int setting) = 0;
  virtual bool HasIconSetA() = 0;
  virtual bool HasIconSetB() = 0;
  virtual CStdStr<wchar_t> GetMessenger() = 0;
  virtual void SetMessenger(const CStdStr<wchar_t>& messenger) = 0;
  virtual bool GetUseBuddyList(bool askDefault) = 0;
  virtual int SetUseBuddyList(int on) = 0;
  virtual bool GetEnableEmailNotification(bool askDefault) = 0;
  virtual int SetEnableEmailNotification(int on) = 0;
  virtual bool GetEnableIMNotification(bool askDefault) = 0;
  virtual int SetEnableIMNotification(int on) = 0;
  virtual std::list<CStdStr<wchar_t>>* GetBuddyList() = 0;
  virtual int SetBuddyList(const std::list<CStdStr<wchar_t>>& buddies) = 0;
  virtual LONG GetNotificationDuration(bool askDefault) = 0;
  virtual int SetNotificationDuration(LONG milliseconds) = 0;
  virtual bool GetBeepForCapsLockFMode(bool askDefault) = 0;
  virtual int SetBeepForCapsLockFMode(bool on) = 0;
  virtual bool GetEnableTouchMedia(bool askDefault) = 0;
  virtual int SetEnableTouchMedia(bool on) = 0;
  virtual bool GetDisplayGreetings(bool askDefault) = 0;
  virtual int SetDisplayGreetings(bool on) = 0;
  virtual CStdStr<wchar_t> GetGreetingName(bool askDefault) = 0;
  virtual int SetGreetingName(const CStdStr<wchar_t>& name) = 0;
  virtual bool GetInterruptMedia(bool askDefault) = 0;
  virtual int SetInterruptMedia(bool on) = 0;
  virtual bool GetAlertPlaySound(bool askDefault) = 0;
  virtual int SetAlertPlaySound(bool on) = 0;
  virtual bool GetAlertBlinkLED(bool askDefault) = 0;
  virtual int SetAlertBlinkLED(bool on) = 0;
  virtual bool GetPutCalcResInClipboard(bool askDefault) = 0;
  virtual int SetPutCalcResInClipboard(bool on) = 0;
  virtual bool HasProgrammableTemperature() = 0;
  virtual bool HasCalculator() = 0;
  virtual bool HasCalculatorFormat() = 0;
  virtual QD_STATUS SendCalculatorFormat() = 0;
  virtual bool SetUseCelsius(bool on) = 0;
  virtual bool GetUseCelsius(bool askDefault) = 0;
  virtual bool HasSoundDisable() = 0;
  virtual bool HasTouchPadDisable() = 0;
  virtual bool SetSoundDisabled(LONG value) = 0;
  virtual bool SetTouchPadDisabled(LONG value) = 0;
  virtual QD_STATUS DisplayDeviceControl(QD_DEVICE_FUNCTION function, void* record) = 0;
  virtual RegistrationHandle RegisterMenuItemEvent(DeviceEventCallback callback, ULONGLONG context) = 0;

 protected:
  ~IDisplayDevice() = default;
};

class IAudioDevice : public virtual IDevice {
 public:
  virtual CStdStr<wchar_t> GetMicrophoneId() = 0;
  virtual int SetMicrophoneId(const CStdStr<wchar_t>& id) = 0;
  virtual CStdStr<wchar_t> GetSpeakerId() = 0;
  virtual int SetSpeakerId(const CStdStr<wchar_t>& id) = 0;
  virtual LONG GetSpeakerVolumePosition() = 0;
  virtual bool SetSpeakerVolumePosition(ULONG position) = 0;
  virtual LONG GetMicrophoneVolumePosition() = 0;
  virtual bool SetMicrophoneVolumePosition(ULONG position) = 0;
  virtual bool GetSilenceMusic(bool askDefault) = 0;
  virtual int SetSilenceMusic(int on) = 0;
  virtual LONG GetEnableQCM(bool askDefault) = 0;
  virtual int SetEnableQCM(LONG value) = 0;

 protected:
  ~IAudioDevice() = default;
};

class IReceiver : public virtual IDevice {
 public:
  virtual int ReservedA() = 0;
  virtual int ReservedB() = 0;

 protected:
  ~IReceiver() = default;
};

}  // namespace orn
