// A trigger and a device for the code that is handed them: every operation
// answers its neutral value, except the few a test sets. The objects live on
// the test's stack, so Release does nothing.
#pragma once

#include "ActionInterfaces.h"
#include "DeviceInterfaces.h"

// clang-format off
namespace orn::fake {

// The parameter store's operations of either interface.
template <class Interface>
class Saved : public Interface {
 public:
  // IInterface
  void Release() override {}
  // IXMLSaved
  int GetClassString(CStdStr<wchar_t>& out) override { return {}; }
  int SetParamLong(const CStdStr<wchar_t>& name, LONG value) override { return {}; }
  int SetParamText(const CStdStr<wchar_t>& name, const wchar_t* value) override { return {}; }
  int SetParamBool(const CStdStr<wchar_t>& name, bool value) override { return {}; }
  int SetParamUInt(const CStdStr<wchar_t>& name, DWORD value) override { return {}; }
  int SetParamInt(const CStdStr<wchar_t>& name, int value) override { return {}; }
  int SetParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, int& out) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, LONG& out) override { return {}; }
  int GetParamBool(const CStdStr<wchar_t>& name, bool& out) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, DWORD& out) override { return {}; }
  int GetParam(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out) override { return {}; }
  int DefineParamInt(const CStdStr<wchar_t>& name, int value) override { return {}; }
  int DefineParamBool(const CStdStr<wchar_t>& name, bool value) override { return {}; }
  int DefineParamInt(const CStdStr<wchar_t>& name, DWORD value) override { return {}; }
  int DefineParamText(const CStdStr<wchar_t>& name, const wchar_t* value) override { return {}; }
  int DefineParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override { return {}; }
  int GetNextParam(CStdStr<wchar_t>& name, CStdStr<wchar_t>& value, int& position) override { return {}; }
  int OnParamsLoaded() override { return {}; }
  int OnParamsSaving() override { return {}; }
  int HideParam(const CStdStr<wchar_t>& name) override { return {}; }
};

class Device : public Saved<IDevice> {
 public:
  LONG deviceClass = kPointingDevice;
  LONG model = 0;

  // IDevice
  BOOL SetDeviceClass(LONG deviceClass) override { return {}; }
  LONG GetDeviceClass() override { return deviceClass; }
  CStdStr<wchar_t> GetDisplayName() override { return {}; }
  BOOL SetDisplayName(const CStdStr<wchar_t>& name) override { return {}; }
  CStdStr<wchar_t> GetBaseDeviceName() override { return {}; }
  BOOL SetBaseDeviceName(const CStdStr<wchar_t>& name) override { return {}; }
  BOOL SetHandle(DeviceHandle handle) override { return {}; }
  DeviceHandle GetHandle() override { return {}; }
  BOOL SetModelId(LONG model) override { return {}; }
  LONG GetModelId() override { return model; }
  CStdStr<wchar_t> GetModelIdText() override { return {}; }
  BOOL SetName(const CStdStr<wchar_t>& name) override { return {}; }
  CStdStr<wchar_t> GetName() override { return {}; }
  BOOL ActivateDevice() override { return {}; }
  BOOL ApplyDefaultSettings() override { return {}; }
  BOOL InitializeDevice() override { return {}; }
  int GetNumberOfButtons() override { return {}; }
  BOOL SetNumberOfButtons(int count) override { return {}; }
  int GetButtonCount() override { return {}; }
  BOOL AddButton(IButton* button) override { return {}; }
  BOOL RemoveButton(IButton* button) override { return {}; }
  IButton* GetButton(int index) override { return {}; }
  void AddTrigger(ITrigger* trigger) override {}
  ITrigger* GetTrigger(int index) override { return {}; }
  CStdStr<wchar_t> GetBitmapPath(int image, int page) override { return {}; }
  BOOL AddBitmap(const CStdStr<wchar_t>& file, int page) override { return {}; }
  int GetBitmapPageCount() override { return {}; }
  BOOL HasNoButtons() override { return {}; }
  BOOL IsConnected() override { return {}; }
  BOOL HasValidHandle() override { return {}; }
  BOOL IsSecure() override { return {}; }
  BOOL HasBattery() override { return {}; }
  DeviceHandle GetParentHandle() override { return {}; }
  void SetParentHandle(DeviceHandle handle) override {}
  BOOL IsRemoteViewUI() override { return {}; }
  BOOL IsWeave() override { return {}; }
  BOOL IsWeaveLevel4() override { return {}; }
  BOOL IsDontMessWithMe() override { return {}; }
  BOOL GetDeviceImageFolder(CStdStr<wchar_t>& folder) override { return {}; }
  BOOL IsSupported() override { return {}; }
  LONG GetReservedA() override { return {}; }
  LONG GetReservedB() override { return {}; }
  BOOL GetReservedFlag() override { return {}; }
  IButton* FindSpecialButton(bool& flag, ITriggerState*& state) override { return {}; }
  IButton* FindHScrollButton(bool& flag, ITriggerState*& state, void* context) override { return {}; }
  IButton* FindZoomButton(bool& flag, ITriggerState*& state, ITriggerState*& secondState, const wchar_t* program) override { return {}; }
  IButton* FindShiftwellButton(bool& flag, ITriggerState*& state) override { return {}; }
  BOOL HasBatteryMileage() override { return {}; }
  void** LockWheelSettingsA() override { return {}; }
  void** LockWheelSettingsB() override { return {}; }
  IHandler* GetActiveHandler() override { return {}; }
  IHandler* SetActiveHandler(IHandler* handler) override { return {}; }
  BOOL IsAppSpecific(bool defaultValue) override { return {}; }
  BOOL SetAppSpecific(bool appSpecific) override { return {}; }
  BOOL IsKeenwheelAppSpecific(bool defaultValue) override { return {}; }
  BOOL SetKeenwheelAppSpecific(bool appSpecific) override { return {}; }
  BOOL SetSettleTime(bool settled, DWORD tickCount) override { return {}; }
  BOOL HasSettled() override { return {}; }
  void AddNewFeature(ULONG featureId) override {}
  BOOL CheckNewFeatures(bool record) override { return {}; }
  int GetNewFeatureCount() override { return {}; }
  NewFeature GetNewFeature(int index) override { return {}; }
  BOOL HasChildDevice(bool once) override { return {}; }
  BOOL HasHybridParent(bool once) override { return {}; }
  DWORD GetUIFlags() override { return {}; }
  RegistrationHandle RegisterButtonMessage(int button, int state, HWND window, UINT message, ULONG flags, bool registerNow) override { return {}; }
  RegistrationHandle RegisterButtonCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return {}; }
  PowerStatus GetPowerStatus() override { return {}; }
  BOOL IsRechargeable() override { return {}; }
  RegistrationHandle RegisterWheelMessage(int ignored, HWND window, UINT message, ULONG flags, bool registerNow) override { return {}; }
  RegistrationHandle RegisterWheelCallback(int ignored, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) override { return {}; }
  BOOL RemoveWheelListener(int listener) override { return {}; }
  RegistrationHandle RegisterNotificationCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags, int kind) override { return {}; }
  RegistrationHandle RegisterNotificationMessage(int button, int state, HWND window, UINT message, ULONG flags, int kind, bool registerNow, int eventClass) override { return {}; }
  RegistrationHandle RegisterStatusCallback(int ignored, int ignored2, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override { return {}; }
  ULONG UnregisterEvent(RegistrationHandle handle) override { return {}; }
  RegistrationHandle RegisterSessionCallback(DeviceEventCallback callback, ULONGLONG context) override { return {}; }
  void SaveSettings() override {}
  void RestoreSettings() override {}
  BOOL GetShowUI() override { return {}; }
  IEventMgr* GetEventMgr() override { return {}; }
  LONG GetLowBatteryLevel() override { return {}; }
  void SetLowBatteryLevel(LONG percent) override {}
  LONG GetUserBatteryMode() override { return {}; }
  void SetUserBatteryMode(LONG mode) override {}
  BOOL HasProgrammablePowerLevel() override { return {}; }
  BOOL HasHighResWheel() override { return {}; }
  CStdStr<wchar_t> GetVoIPClient() override { return {}; }
  BOOL SetVoIPClient(const CStdStr<wchar_t>& client) override { return {}; }
  BOOL HasNoOSD() override { return {}; }
  void SetNoOSD(bool noOsd) override {}
  void SetAppTier(LONG tier) override {}
  LONG GetAppTier() override { return {}; }
  BOOL IsTablix() override { return {}; }
  BOOL IsNumberPad() override { return {}; }
  BOOL IsRemote() override { return {}; }
  BOOL HasPcConsoleSwitch() override { return {}; }
  BOOL GetShowkNavUI() override { return {}; }
  BOOL GetShowMusicListUI() override { return {}; }
  IDisplayDevice* GetChildDisplayDevice() override { return {}; }
  void** GetStateBlock() override { return {}; }
  BOOL GetShowAlertUI() override { return {}; }
  BOOL GetShowNotificationUI() override { return {}; }
  BOOL GetShowInActiveKeysUI() override { return {}; }
  BOOL GetShowGamingUI() override { return {}; }
  BOOL GetShowSolarDashBoard() override { return {}; }
  BOOL GetShowScrollSizeUI() override { return {}; }
  BOOL GetDeviceXMLPath(LONG deviceClass, const CStdStr<wchar_t>& name, CStdStr<wchar_t>& folder) override { return {}; }
  IDevice* GetParentDevice() override { return {}; }
  void OnSettingChange(UINT action, WPARAM wParam, LPARAM lParam) override {}
  void SetAttachedObject(void* object) override {}
  void* GetAttachedObject() override { return {}; }
  ULONG Set3GWheelState(void* record) override { return {}; }
  ULONG SetWheelAcceleration(void* record) override { return {}; }
  ULONG SetWheelFilter(void* record) override { return {}; }
  ULONG SetWheelSpeed(void* record) override { return {}; }
  ULONG SetHScrollAcceleration(void* record) override { return {}; }
  ULONG SetHScrollSpeed(void* record) override { return {}; }
  ULONG SetWheelResolution(ULONG value) override { return {}; }
  ULONG GetWheelResolution(ULONG& value) override { return {}; }
  ULONG QueryWheelResolution(ULONG& value) override { return {}; }
  BOOL SetScrollSpeedLevel(int level) override { return {}; }
  BOOL SetVScrollSpeed(int level) override { return {}; }
  BOOL GetVScrollAcceleration(LONG& value) override { return {}; }
  BOOL GetVScrollSpeed(LONG& value) override { return {}; }
  LONG GetConnectionType() override { return {}; }
  void SetConnectionType(LONG type) override {}
  LONGLONG UpdateTimeStamp(bool now) override { return {}; }
  LONGLONG GetTimeStamp() override { return {}; }
  ITrigger* GetHScrollNotifier() override { return {}; }
  void ReleaseHScrollNotifier() override {}
  BOOL IsEOLDevice() override { return {}; }
  BOOL IsSoftwareSupported() override { return {}; }
  BOOL SetSoftwareSupported(bool supported) override { return {}; }
  void SetUniqueHardwareId(const CStdStr<wchar_t>& id) override {}
  CStdStr<wchar_t> GetUniqueHardwareId() override { return {}; }
  BOOL HasLockKeyNotifications() override { return {}; }
  void SetLockKeyNotifications(bool notify) override {}
};

class Trigger : public Saved<ITrigger> {
 public:
  IDevice* device = nullptr;

  // ITrigger
  bool SupportsEvents(const wchar_t* events) override { return {}; }
  void SetContext(IEventMgr* host, IDevice* device) override {}
  int OnInitComplete() override { return {}; }
  void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) override {}
  IDevice* GetDevice() override { return device; }
  IEventMgr* GetHost() override { return {}; }
  int SetDisabled(bool disabled) override { return {}; }
  int IsDisabled() override { return {}; }
  void AddState(ITriggerState* state) override {}
  void RemoveState(ITriggerState* state) override {}
  ITriggerState* GetState(int index) override { return {}; }
  IButton* GetButton() override { return {}; }
};

}  // namespace orn::fake
// clang-format on
