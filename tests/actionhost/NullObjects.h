// Host and device objects that answer every operation with its neutral
// value (0, false, null, empty); fakes override what a test needs. Header
// only: tests that are handed these interfaces use it without the
// framework.
#pragma once

#include "DeviceFamily.h"
#include "HostInterfaces.h"
#include "NeutralDevices.h"

// clang-format off
namespace zephhost {

using namespace orn;

// Neutral answers (0, false, null, empty) for every host operation.
class NullEventMgr : public orn::IEventMgr {
 public:
  void Release() override {}
  void OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument, bool pressed) override { }
  IHandler* FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) override { return {}; }
  IDevice* FindDeviceByHandle(DeviceHandle handle) override { return {}; }
  IDevice* GetDeviceOfClass(LONG deviceClass, int index) override { return {}; }
  IDevice* FindDeviceByModelId(LONG model) override { return {}; }
  IDevice* FindChildDevice(DeviceHandle parent, LONG deviceClass) override { return {}; }
  DeviceHandle GetLastUsedDeviceHandle() override { return {}; }
  bool HasWeaveLevel4Receiver() override { return {}; }
  IDevice* GetRootParentDevice(DeviceHandle handle) override { return {}; }
  bool CollectReceiverHandlesByName(const CStdStr<wchar_t>& name, DeviceHandleList& handles) override { return {}; }
  bool CollectChildHandles(DeviceHandle parent, DeviceHandleList& handles) override { return {}; }
  ITriggerState* FindTriggerState(ITrigger* trigger, const wchar_t* eventName) override { return {}; }
  IHandlerSetGroup* GetHandlerSetGroup(const CStdStr<wchar_t>& group, const CStdStr<wchar_t>& addOn) override { return {}; }
  IMacro* CreateMacro(const wchar_t* className) override { return {}; }
  QD_STATUS UnregisterEvent(RegistrationHandle handle) override { return {}; }
  ornxml::CXMLParser* GetXMLParser() override { return {}; }
  int SetOptionBool(const CStdStr<wchar_t>& name, bool value) override { return {}; }
  int SetOptionText(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override { return {}; }
  bool GetOptionInt(const CStdStr<wchar_t>& name, int& out, bool configuration) override { return {}; }
  bool GetOptionBool(const CStdStr<wchar_t>& name, bool& out, bool configuration) override { return {}; }
  bool GetOptionText(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out, bool configuration) override { return {}; }
  bool IsUIEnabled() override { return {}; }
  bool GetShowOnlineHelp() override { return {}; }
  bool ResolveProgramPath(const CStdStr<wchar_t>& program, CStdStr<wchar_t>& key) override { return {}; }
  bool RemoveProgram(const CStdStr<wchar_t>& program) override { return {}; }
  const wchar_t* GetProgramName(int index) override { return {}; }
  void SaveUserSettings() override { }
  bool Initialize() override { return {}; }
  void EndSettingsEdit(bool commit, bool closing) override { }
  void SnapshotTriggerStates() override { }
  IDevice* RemoveDevice(DeviceHandle handle) override { return {}; }
  IDevice* AddDevice(DeviceHandle handle) override { return {}; }
  void BackupDeviceTriggerStates(IDevice* device) override { }
  void GetDriverVersion(CStdStr<wchar_t>& out) override { }
  bool PostToMainWindow(LPARAM value, BYTE flag) override { return {}; }
  ornxml::CXMLParser* GetSettingsXMLParser() override { return {}; }
  IBluetoothInterface* GetBluetoothInterface() override { return {}; }
  IDevice* FindDeviceByHandleAgain(DeviceHandle handle) override { return {}; }
  void ShowNotification(const CStdStr<wchar_t>& text) override { }
  void HideNotification() override { }
  void NotifyGameModule() override { }
  int SetGameModeEnabled(bool enabled) override { return {}; }
  bool IsGameModeEnabled() override { return {}; }
  bool LaunchUpdater(const CStdStr<wchar_t>& commandLine, bool flag) override { return {}; }
  cNotificationManager* GetNotificationManager() override { return {}; }
  int GetProgramVersion(CStdStr<wchar_t>& out) override { return {}; }
  bool GetUpdaterConfigPath(CStdStr<wchar_t>& out) override { return {}; }
  bool GetInstalledVersion(CStdStr<wchar_t>& out) override { return {}; }
  IMediaManager* GetMediaManager() override { return {}; }
  bool ShowButtonSettings(int button, IDevice* device) override { return {}; }
  bool ShowDeviceTopic(int topic, IDevice* device) override { return {}; }
  bool GetButtonActionDetails(IDevice* device, int button, CStdStr<wchar_t>& out) override { return {}; }
  void ShowHelpTopic(const CStdStr<wchar_t>& chmName, const CStdStr<wchar_t>& page) override { }
  IVelmarisQCMWrapper* GetQCMWrapper() override { return {}; }
  IDevice* FindModel2000053() override { return {}; }
  void GetForegroundProgramName(CStdStr<wchar_t>& out) override { }
  bool GetDevicesXMLRoot(CStdStr<wchar_t>& out) override { return {}; }
  bool GetSavedRecord(BYTE out[12]) override { return {}; }
  int SetSavedRecord(const BYTE record[12]) override { return {}; }
  QD_STATUS GetDeviceInfo(DeviceHandle handle, QD_DEVICEINFO* info) override { return {}; }
  RegistrationHandle RegisterEvent(QD_EVENT_REGISTRATION* registration, bool flag) override { return {}; }
  QD_STATUS DeviceControl(DeviceHandle handle, QD_DEVICE_FUNCTION function, void* data) override { return {}; }
  bool GetLcdCountryId() override { return {}; }
  bool UseJapaneseLogo() override { return {}; }
  UINT GetLcdCodePage() override { return {}; }
  bool LockDeviceList() override { return {}; }
  bool UnlockDeviceList() override { return {}; }
  IDeviceBatteryMgr* GetBatteryManager() override { return {}; }
  void SetBatteryManager(IDeviceBatteryMgr* manager) override { }
  CStdStr<wchar_t> GetLanguage(CStdStr<wchar_t>& out) override { return {}; }
  bool IsNotificationSuspended() override { return {}; }
  bool IsSecondarySuspended() override { return {}; }
  bool LaunchDeviceCheck() override { return {}; }
  void SetDialogWindow(HWND window) override { }
  HWND GetDialogWindow() override { return {}; }
  void SetChildDialogWindow(HWND window) override { }
  HWND GetChildDialogWindow() override { return {}; }
  void SetMessageWindow(HWND window) override { }
  HWND GetMessageWindow() override { return {}; }
  CStdStr<wchar_t> GetAppPath(CStdStr<wchar_t>& out, const CStdStr<wchar_t>& program) override { return {}; }
  bool CanOfferPs2Driver() override { return {}; }
  bool GetPs2DriverCandidates(bool& mouse, bool& keyboard) override { return {}; }
  void SetCanOfferPs2Driver(bool can) override { }
  bool ContainsDevice(IDevice* device) override { return {}; }
  bool LaunchUpdaterForDevice(IDevice* device, bool automatic) override { return {}; }
  void SetUpdateMode(BYTE mode) override { }
  BYTE GetUpdateMode() override { return {}; }
  bool LaunchReceiverUpdate(IDevice* device) override { return {}; }
  HMENU GetTrayMenu() override { return {}; }
  void SetTrayMenu(HMENU menu) override { }
  IDevice* GetNewFeatureDevice(int index) override { return {}; }
  bool ReadScrollingController(bool refresh) override { return {}; }
  bool CheckFeature(LONG model) override { return {}; }
  IHelpLink* FindHelpLink(const CStdStr<wchar_t>& name) override { return {}; }
  IDevice* GetListItem2(int index) override { return {}; }
  bool ShowNewFeatureNotice() override { return {}; }
  bool ShowUnsupportedDeviceNotice() override { return {}; }
  void WriteDefaultLinesPerScroll() override { }
};

// Neutral answers for every trigger-state operation.
class NullTriggerState : public orn::ITriggerState {
 public:
  const wchar_t* GetName() override { return L""; }
  const wchar_t* GetHandlerSetGroupName() override { return L""; }
  const wchar_t* GetHandlerSetGroupAddOn() override { return L""; }
  CHandlerSet* GetHandlerSet() override { return {}; }
  void LoadHandlerSet(const wchar_t* name, void* element) override { }
  void SelectHandlerSet(int index) override { }
  int CommitEdit(bool closing) override { return {}; }
  int RollbackEdit(bool overridesOnly) override { return {}; }
  const wchar_t* GetHandlerSetName() override { return L""; }
  void ReloadHandlerSet() override { }
  void TakeSnapshot(bool cancel, bool opening) override { }
  CHandlerSet* AddAppOverride(const wchar_t* program, const wchar_t* handlerSet, void* element, bool configured) override { return {}; }
  LONG GetAppOverrideCount() override { return {}; }
  CHandlerSet* FindAppOverride(const wchar_t* program) override { return {}; }
  CHandlerSet* GetAppOverrideSet(int index) override { return {}; }
  const wchar_t* GetAppOverrideProgram(int index) override { return {}; }
  CHandlerSet* FindAppOverrideByPath(const wchar_t* path) override { return {}; }
  void ClearAppOverrides() override { }
  void RemoveAppOverride(const wchar_t* program) override { }
  void* GetElement() override { return {}; }
  CHandlerSet* ResetAppOverrides() override { return {}; }
  void SetOwner(IDevice* device) override { }
  IDevice* GetOwner() override { return {}; }
};

// Neutral answers for every device operation beside the parameter store.
class NullDevice : public virtual orn::IDevice {
 public:
  BOOL SetDeviceClass(LONG deviceClass) override { return {}; }
  LONG GetDeviceClass() override { return {}; }
  CStdStr<wchar_t> GetDisplayName() override { return {}; }
  BOOL SetDisplayName(const CStdStr<wchar_t>& name) override { return {}; }
  CStdStr<wchar_t> GetBaseDeviceName() override { return {}; }
  BOOL SetBaseDeviceName(const CStdStr<wchar_t>& name) override { return {}; }
  BOOL SetHandle(DeviceHandle handle) override { return {}; }
  DeviceHandle GetHandle() override { return {}; }
  BOOL SetModelId(LONG model) override { return {}; }
  LONG GetModelId() override { return {}; }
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
  void AddTrigger(ITrigger* trigger) override { }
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
  void SetParentHandle(DeviceHandle handle) override { }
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
  void AddNewFeature(ULONG featureId) override { }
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
  void SaveSettings() override { }
  void RestoreSettings() override { }
  BOOL GetShowUI() override { return {}; }
  IEventMgr* GetEventMgr() override { return {}; }
  LONG GetLowBatteryLevel() override { return {}; }
  void SetLowBatteryLevel(LONG percent) override { }
  LONG GetUserBatteryMode() override { return {}; }
  void SetUserBatteryMode(LONG mode) override { }
  BOOL HasProgrammablePowerLevel() override { return {}; }
  BOOL HasHighResWheel() override { return {}; }
  CStdStr<wchar_t> GetVoIPClient() override { return {}; }
  BOOL SetVoIPClient(const CStdStr<wchar_t>& client) override { return {}; }
  BOOL HasNoOSD() override { return {}; }
  void SetNoOSD(bool noOsd) override { }
  void SetAppTier(LONG tier) override { }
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
  void OnSettingChange(UINT action, WPARAM wParam, LPARAM lParam) override { }
  void SetAttachedObject(void* object) override { }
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
  void SetConnectionType(LONG type) override { }
  LONGLONG UpdateTimeStamp(bool now) override { return {}; }
  LONGLONG GetTimeStamp() override { return {}; }
  ITrigger* GetHScrollNotifier() override { return {}; }
  void ReleaseHScrollNotifier() override { }
  BOOL IsEOLDevice() override { return {}; }
  BOOL IsSoftwareSupported() override { return {}; }
  BOOL SetSoftwareSupported(bool supported) override { return {}; }
  void SetUniqueHardwareId(const CStdStr<wchar_t>& id) override { }
  CStdStr<wchar_t> GetUniqueHardwareId() override { return {}; }
  BOOL HasLockKeyNotifications() override { return {}; }
  void SetLockKeyNotifications(bool notify) override { }
};

// Neutral answers for every pointing-device and keyboard operation; the
// IDevice part comes from NullDevice.
class NullPointingDevice : public orn::NeutralPointingDevice<NullDevice> {};
class NullKeyboardDevice : public orn::NeutralKeyboardDevice<NullDevice> {};
class NullDisplayDevice : public orn::NeutralDisplayDevice<NullDevice> {};

}  // namespace zephhost
// clang-format on
