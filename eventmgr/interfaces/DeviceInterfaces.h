// The host's device interface of the newer line: one attached device as the
// event manager, the action plug-ins, the settings interface and the
// display-keyboard libraries reach it. Declarations only; the event
// manager's device layer implements them and alone creates and destroys
// device objects.
#pragma once

#include <windows.h>

#include "ActionInterfaces.h"

struct QD_EVENT_DATA;

namespace orn {

class IHandler;
class IDisplayDevice;

// Device classes the event manager chooses from the driver's device type.
enum DeviceClass : LONG {
  kPointingDevice = 1,
  kKeyboardDevice = 2,
  kReceiverDevice = 3,
  kDisplayDevice = 4,
  kAudioDevice = 5,
};

// The driver's 64-bit device identifier; all ones stands for no device.
using DeviceHandle = ULONGLONG;
// A driver event registration; all ones when it failed.
using RegistrationHandle = ULONGLONG;
using DeviceEventCallback = ULONG (*)(ULONGLONG context, QD_EVENT_DATA* event);

// The driver's power status (28 bytes); the caller clears it and sets Size.
struct PowerStatus {
  ULONG Size;
  ULONG Status;
  ULONG LevelCount;
  ULONG Level;
  ULONG RawStatus;
  ULONG CriticalPercent;
  ULONG RemainingTime;
};
static_assert(sizeof(PowerStatus) == 28, "driver record");

struct NewFeature {
  ULONG FeatureId;
  ULONG Value;
};

class IDevice : public virtual IXMLSaved {
 public:
  virtual BOOL SetDeviceClass(LONG deviceClass) = 0;
  virtual LONG GetDeviceClass() = 0;
  virtual CStdStr<wchar_t> GetDisplayName() = 0;
  virtual BOOL SetDisplayName(const CStdStr<wchar_t>& name) = 0;
  virtual CStdStr<wchar_t> GetBaseDeviceName() = 0;
  virtual BOOL SetBaseDeviceName(const CStdStr<wchar_t>& name) = 0;
  virtual BOOL SetHandle(DeviceHandle handle) = 0;
  virtual DeviceHandle GetHandle() = 0;
  virtual BOOL SetModelId(LONG model) = 0;
  virtual LONG GetModelId() = 0;
  virtual CStdStr<wchar_t> GetModelIdText() = 0;
  virtual BOOL SetName(const CStdStr<wchar_t>& name) = 0;
  virtual CStdStr<wchar_t> GetName() = 0;
  virtual BOOL ActivateDevice() = 0;
  virtual BOOL ApplyDefaultSettings() = 0;
  virtual BOOL InitializeDevice() = 0;
  virtual int GetNumberOfButtons() = 0;
  virtual BOOL SetNumberOfButtons(int count) = 0;
  virtual int GetButtonCount() = 0;
  virtual BOOL AddButton(IButton* button) = 0;
  virtual BOOL RemoveButton(IButton* button) = 0;
  virtual IButton* GetButton(int index) = 0;
  virtual void AddTrigger(ITrigger* trigger) = 0;
  virtual ITrigger* GetTrigger(int index) = 0;
  virtual CStdStr<wchar_t> GetBitmapPath(int image, int page) = 0;
  virtual BOOL AddBitmap(const CStdStr<wchar_t>& file, int page) = 0;
  virtual int GetBitmapPageCount() = 0;
  virtual BOOL HasNoButtons() = 0;
  virtual BOOL IsConnected() = 0;
  virtual BOOL HasValidHandle() = 0;
  virtual BOOL IsSecure() = 0;
  virtual BOOL HasBattery() = 0;
  virtual DeviceHandle GetParentHandle() = 0;
  virtual void SetParentHandle(DeviceHandle handle) = 0;
  virtual BOOL IsRemoteViewUI() = 0;
  virtual BOOL IsWeave() = 0;
  virtual BOOL IsWeaveLevel4() = 0;
  virtual BOOL IsDontMessWithMe() = 0;
  virtual BOOL GetDeviceImageFolder(CStdStr<wchar_t>& folder) = 0;
  virtual BOOL IsSupported() = 0;
  virtual LONG GetReservedA() = 0;
  virtual LONG GetReservedB() = 0;
  virtual BOOL GetReservedFlag() = 0;
  virtual IButton* FindSpecialButton(bool& flag, ITriggerState*& state) = 0;
  virtual IButton* FindHScrollButton(bool& flag, ITriggerState*& state, void* context) = 0;
  virtual IButton* FindZoomButton(bool& flag, ITriggerState*& state, ITriggerState*& secondState,
                                  const wchar_t* program) = 0;
  virtual IButton* FindShiftwellButton(bool& flag, ITriggerState*& state) = 0;
  virtual BOOL HasBatteryMileage() = 0;
  // Owner slots: an object a caller places there is freed with the device.
  virtual void** LockWheelSettingsA() = 0;
  virtual void** LockWheelSettingsB() = 0;
  virtual IHandler* GetActiveHandler() = 0;
  virtual IHandler* SetActiveHandler(IHandler* handler) = 0;
  virtual BOOL IsAppSpecific(bool defaultValue) = 0;
  virtual BOOL SetAppSpecific(bool appSpecific) = 0;
  virtual BOOL IsKeenwheelAppSpecific(bool defaultValue) = 0;
  virtual BOOL SetKeenwheelAppSpecific(bool appSpecific) = 0;
  virtual BOOL SetSettleTime(bool settled, DWORD tickCount) = 0;
  virtual BOOL HasSettled() = 0;
  virtual void AddNewFeature(ULONG featureId) = 0;
  virtual BOOL CheckNewFeatures(bool record) = 0;
  virtual int GetNewFeatureCount() = 0;
  virtual NewFeature GetNewFeature(int index) = 0;
  virtual BOOL HasChildDevice(bool once) = 0;
  virtual BOOL HasHybridParent(bool once) = 0;
  virtual DWORD GetUIFlags() = 0;
  virtual RegistrationHandle RegisterButtonMessage(int button, int state, HWND window, UINT message, ULONG flags,
                                                   bool registerNow) = 0;
  virtual RegistrationHandle RegisterButtonCallback(int button, int state, DeviceEventCallback callback,
                                                    ULONGLONG context, ULONG flags) = 0;
  virtual ULONG UnregisterButtonEvent(RegistrationHandle handle) = 0;
  virtual PowerStatus GetPowerStatus() = 0;
  virtual BOOL IsRechargeable() = 0;
  virtual RegistrationHandle RegisterWheelMessage(int ignored, HWND window, UINT message, ULONG flags,
                                                  bool registerNow) = 0;
  virtual RegistrationHandle RegisterWheelCallback(int ignored, DeviceEventCallback callback, ULONGLONG context,
                                                   ULONG flags) = 0;
  virtual int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) = 0;
  virtual BOOL RemoveWheelListener(int listener) = 0;
  virtual RegistrationHandle RegisterNotificationCallback(int button, int state, DeviceEventCallback callback,
                                                          ULONGLONG context, ULONG flags, int kind) = 0;
  virtual RegistrationHandle RegisterNotificationMessage(int button, int state, HWND window, UINT message,
                                                         ULONG flags, int kind, bool registerNow,
                                                         int eventClass) = 0;
  virtual RegistrationHandle RegisterStatusCallback(int ignored, int ignored2, DeviceEventCallback callback,
                                                    ULONGLONG context, ULONG flags) = 0;
  virtual ULONG UnregisterEvent(RegistrationHandle handle) = 0;
  virtual RegistrationHandle RegisterSessionCallback(DeviceEventCallback callback, ULONGLONG context) = 0;
  virtual void SaveSettings() = 0;
  virtual void RestoreSettings() = 0;
  virtual BOOL GetShowUI() = 0;
  virtual IEventMgr* GetEventMgr() = 0;
  virtual LONG GetLowBatteryLevel() = 0;
  virtual void SetLowBatteryLevel(LONG percent) = 0;
  virtual LONG GetUserBatteryMode() = 0;
  virtual void SetUserBatteryMode(LONG mode) = 0;
  virtual BOOL HasProgrammablePowerLevel() = 0;
  virtual BOOL HasHighResWheel() = 0;
  virtual CStdStr<wchar_t> GetVoIPClient() = 0;
  virtual BOOL SetVoIPClient(const CStdStr<wchar_t>& client) = 0;
  virtual BOOL HasNoOSD() = 0;
  virtual void SetNoOSD(bool noOsd) = 0;
  virtual void SetAppTier(LONG tier) = 0;
  virtual LONG GetAppTier() = 0;
  virtual BOOL IsTablix() = 0;
  virtual BOOL IsNumberPad() = 0;
  virtual BOOL IsRemote() = 0;
  virtual BOOL HasPcConsoleSwitch() = 0;
  virtual BOOL GetShowkNavUI() = 0;
  virtual BOOL GetShowMusicListUI() = 0;
  virtual IDisplayDevice* GetChildDisplayDevice() = 0;
  virtual void** GetStateBlock() = 0;
  virtual BOOL GetShowAlertUI() = 0;
  virtual BOOL GetShowNotificationUI() = 0;
  virtual BOOL GetShowInActiveKeysUI() = 0;
  virtual BOOL GetShowGamingUI() = 0;
  virtual BOOL GetShowSolarDashBoard() = 0;
  virtual BOOL GetShowScrollSizeUI() = 0;
  virtual BOOL GetDeviceXMLPath(LONG deviceClass, const CStdStr<wchar_t>& name, CStdStr<wchar_t>& folder) = 0;
  virtual IDevice* GetParentDevice() = 0;
  virtual void OnSettingChange(UINT action, WPARAM wParam, LPARAM lParam) = 0;
  virtual void SetAttachedObject(void* object) = 0;
  virtual void* GetAttachedObject() = 0;
  // The wheel operations take the driver record of their device function,
  // which begins with its own size.
  virtual ULONG Set3GWheelState(void* record) = 0;
  virtual ULONG SetWheelAcceleration(void* record) = 0;
  virtual ULONG SetWheelFilter(void* record) = 0;
  virtual ULONG SetWheelSpeed(void* record) = 0;
  virtual ULONG SetHScrollAcceleration(void* record) = 0;
  virtual ULONG SetHScrollSpeed(void* record) = 0;
  virtual ULONG SetWheelResolution(ULONG value) = 0;
  virtual ULONG GetWheelResolution(ULONG& value) = 0;
  virtual ULONG QueryWheelResolution(ULONG& value) = 0;
  virtual BOOL SetScrollSpeedLevel(int level) = 0;
  virtual BOOL SetVScrollSpeed(int level) = 0;
  virtual BOOL GetVScrollAcceleration(LONG& value) = 0;
  virtual BOOL GetVScrollSpeed(LONG& value) = 0;
  virtual LONG GetConnectionType() = 0;
  virtual void SetConnectionType(LONG type) = 0;
  virtual LONGLONG UpdateTimeStamp(bool now) = 0;
  virtual LONGLONG GetTimeStamp() = 0;
  virtual ITrigger* GetHScrollNotifier() = 0;
  virtual void ReleaseHScrollNotifier() = 0;
  virtual BOOL IsEOLDevice() = 0;
  virtual BOOL IsSoftwareSupported() = 0;
  virtual BOOL SetSoftwareSupported(bool supported) = 0;
  virtual void SetUniqueHardwareId(const CStdStr<wchar_t>& id) = 0;
  virtual CStdStr<wchar_t> GetUniqueHardwareId() = 0;
  virtual BOOL HasLockKeyNotifications() = 0;
  virtual void SetLockKeyNotifications(bool notify) = 0;

 protected:
  ~IDevice() = default;
};

}  // namespace orn
