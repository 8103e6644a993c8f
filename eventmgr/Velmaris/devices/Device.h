// The device object base: the common implementation of IDevice that the
// five device classes derive from. It keeps the device's identity, names,
// buttons, triggers and pictures, its settings as parameters, its battery
// settings, the saved wheel settings and the new-feature records, and turns
// event requests into driver registrations and capability questions into
// driver queries (Registration.cpp). Window thread only.
#pragma once

#include <list>
#include <vector>

#include "DeviceFamily.h"
#include "HostInterfaces.h"
#include "XMLSaved.h"

namespace velmaris {

using namespace orn;
using Text = CStdStr<wchar_t>;

// The driver's "no parent" value: 0x80000006 widened with its sign.
inline constexpr DeviceHandle kNoParent = 0xFFFFFFFF80000006ull;
inline constexpr DeviceHandle kNoDevice = ~0ull;

class CDevice : public CXMLSaved, public virtual IDevice {
 public:
  explicit CDevice(IEventMgr* owner);
  ~CDevice() override;
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  void Release() override { delete this; }
  int GetClassString(Text& out) override;
  int OnParamsLoaded() override;
  BOOL SetDeviceClass(LONG deviceClass) override;
  LONG GetDeviceClass() override;
  CStdStr<wchar_t> GetDisplayName() override;
  BOOL SetDisplayName(const CStdStr<wchar_t>& name) override;
  CStdStr<wchar_t> GetBaseDeviceName() override;
  BOOL SetBaseDeviceName(const CStdStr<wchar_t>& name) override;
  BOOL SetHandle(DeviceHandle handle) override;
  DeviceHandle GetHandle() override;
  BOOL SetModelId(LONG model) override;
  LONG GetModelId() override;
  CStdStr<wchar_t> GetModelIdText() override;
  BOOL SetName(const CStdStr<wchar_t>& name) override;
  CStdStr<wchar_t> GetName() override;
  BOOL ActivateDevice() override;
  BOOL ApplyDefaultSettings() override;
  BOOL InitializeDevice() override;
  int GetNumberOfButtons() override;
  BOOL SetNumberOfButtons(int count) override;
  int GetButtonCount() override;
  BOOL AddButton(IButton* button) override;
  BOOL RemoveButton(IButton* button) override;
  IButton* GetButton(int index) override;
  void AddTrigger(ITrigger* trigger) override;
  ITrigger* GetTrigger(int index) override;
  CStdStr<wchar_t> GetBitmapPath(int image, int page) override;
  BOOL AddBitmap(const CStdStr<wchar_t>& file, int page) override;
  int GetBitmapPageCount() override;
  BOOL HasNoButtons() override;
  BOOL IsConnected() override;
  BOOL HasValidHandle() override;
  BOOL IsSecure() override;
  BOOL HasBattery() override;
  DeviceHandle GetParentHandle() override;
  void SetParentHandle(DeviceHandle handle) override;
  BOOL IsRemoteViewUI() override;
  BOOL IsWeave() override;
  BOOL IsWeaveLevel4() override;
  BOOL IsDontMessWithMe() override;
  BOOL GetDeviceImageFolder(CStdStr<wchar_t>& folder) override;
  BOOL IsSupported() override;
  LONG GetReservedA() override;
  LONG GetReservedB() override;
  BOOL GetReservedFlag() override;
  IButton* FindSpecialButton(bool& flag, ITriggerState*& state) override;
  IButton* FindHScrollButton(bool& flag, ITriggerState*& state, void* context) override;
  IButton* FindZoomButton(bool& flag, ITriggerState*& state, ITriggerState*& secondState, const wchar_t* program) override;
  IButton* FindShiftwellButton(bool& flag, ITriggerState*& state) override;
  BOOL HasBatteryMileage() override;
  void** LockWheelSettingsA() override;
  void** LockWheelSettingsB() override;
  IHandler* GetActiveHandler() override;
  IHandler* SetActiveHandler(IHandler* handler) override;
  BOOL IsAppSpecific(bool defaultValue) override;
  BOOL SetAppSpecific(bool appSpecific) override;
  BOOL IsKeenwheelAppSpecific(bool defaultValue) override;
  BOOL SetKeenwheelAppSpecific(bool appSpecific) override;
  BOOL SetSettleTime(bool settled, DWORD tickCount) override;
  BOOL HasSettled() override;
  void AddNewFeature(ULONG featureId) override;
  BOOL CheckNewFeatures(bool record) override;
  int GetNewFeatureCount() override;
  NewFeature GetNewFeature(int index) override;
  BOOL HasChildDevice(bool once) override;
  BOOL HasHybridParent(bool once) override;
  DWORD GetUIFlags() override;
  RegistrationHandle RegisterButtonMessage(int button, int state, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterButtonCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override;
  PowerStatus GetPowerStatus() override;
  BOOL IsRechargeable() override;
  RegistrationHandle RegisterWheelMessage(int ignored, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterWheelCallback(int ignored, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) override;
  BOOL RemoveWheelListener(int listener) override;
  RegistrationHandle RegisterNotificationCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags, int kind) override;
  RegistrationHandle RegisterNotificationMessage(int button, int state, HWND window, UINT message, ULONG flags, int kind, bool registerNow, int eventClass) override;
  RegistrationHandle RegisterStatusCallback(int ignored, int ignored2, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  ULONG UnregisterEvent(RegistrationHandle handle) override;
  RegistrationHandle RegisterSessionCallback(DeviceEventCallback callback, ULONGLONG context) override;
  void SaveSettings() override;
  void RestoreSettings() override;
  BOOL GetShowUI() override;
  IEventMgr* GetEventMgr() override;
  LONG GetLowBatteryLevel() override;
  void SetLowBatteryLevel(LONG percent) override;
  LONG GetUserBatteryMode() override;
  void SetUserBatteryMode(LONG mode) override;
  BOOL HasProgrammablePowerLevel() override;
  BOOL HasHighResWheel() override;
  CStdStr<wchar_t> GetVoIPClient() override;
  BOOL SetVoIPClient(const CStdStr<wchar_t>& client) override;
  BOOL HasNoOSD() override;
  void SetNoOSD(bool noOsd) override;
  void SetAppTier(LONG tier) override;
  LONG GetAppTier() override;
  BOOL IsTablix() override;
  BOOL IsNumberPad() override;
  BOOL IsRemote() override;
  BOOL HasPcConsoleSwitch() override;
  BOOL GetShowkNavUI() override;
  BOOL GetShowMusicListUI() override;
  IDisplayDevice* GetChildDisplayDevice() override;
  void** GetStateBlock() override;
  BOOL GetShowAlertUI() override;
  BOOL GetShowNotificationUI() override;
  BOOL GetShowInActiveKeysUI() override;
  BOOL GetShowGamingUI() override;
  BOOL GetShowSolarDashBoard() override;
  BOOL GetShowScrollSizeUI() override;
  BOOL GetDeviceXMLPath(LONG deviceClass, const CStdStr<wchar_t>& name, CStdStr<wchar_t>& folder) override;
  IDevice* GetParentDevice() override;
  void OnSettingChange(UINT action, WPARAM wParam, LPARAM lParam) override;
  void SetAttachedObject(void* object) override;
  void* GetAttachedObject() override;
  ULONG Set3GWheelState(void* record) override;
  ULONG SetWheelAcceleration(void* record) override;
  ULONG SetWheelFilter(void* record) override;
  ULONG SetWheelSpeed(void* record) override;
  ULONG SetHScrollAcceleration(void* record) override;
  ULONG SetHScrollSpeed(void* record) override;
  ULONG SetWheelResolution(ULONG value) override;
  ULONG GetWheelResolution(ULONG& value) override;
  ULONG QueryWheelResolution(ULONG& value) override;
  BOOL SetScrollSpeedLevel(int level) override;
  BOOL SetVScrollSpeed(int level) override;
  BOOL GetVScrollAcceleration(LONG& value) override;
  BOOL GetVScrollSpeed(LONG& value) override;
  LONG GetConnectionType() override;
  void SetConnectionType(LONG type) override;
  LONGLONG UpdateTimeStamp(bool now) override;
  LONGLONG GetTimeStamp() override;
  ITrigger* GetHScrollNotifier() override;
  void ReleaseHScrollNotifier() override;
  BOOL IsEOLDevice() override;
  BOOL IsSoftwareSupported() override;
  BOOL SetSoftwareSupported(bool supported) override;
  void SetUniqueHardwareId(const CStdStr<wchar_t>& id) override;
  CStdStr<wchar_t> GetUniqueHardwareId() override;
  // The lock keys the device has: bit 0 Caps Lock, 1 Num Lock, 2 Scroll
  // Lock; 0 without notifications.
  BOOL HasLockKeyNotifications() override;
  // All three, or none.
  void SetLockKeyNotifications(bool notify) override;
  void SetLockKeys(bool caps, bool num, bool scroll);

  // The capability query (function 8): the driver's status, the answer in
  // `answer` (preset to 0) when it is 0.
  QD_STATUS QueryCapability(const char* name, ULONG& answer);
  // Registration records of the window-message and callback forms.
  RegistrationHandle Register(QD_EVENT_REGISTRATION& record, bool registerFlag);
  // Forgets the device's own triggers (the event manager releases them).
  void ClearTriggers() { m_triggers.clear(); }
  // One registration of an event: the caller value comes back to a
  // callback (or as the posted message's lParam); 0 when refused.
  RegistrationHandle RegisterEventRecord(ULONG event, ULONG param, ULONGLONG caller, ULONG flags, HWND window,
                                         UINT message, DeviceEventCallback callback, bool registerFlag);
  // The event parameters of a pointing device's button and a keyboard's key.
  static ULONG ButtonParam(int button, int state);
  static ULONG KeyParam(int key, int state);

 protected:
  // The event code and parameter of a notification kind for this device's
  // class; false when the kind is not available to it.
  bool TranslateKind(int kind, int button, int state, int eventClass, QD_EVENT& event, ULONG& param);
  bool m_noOsd = false;  // of the classes that keep on-screen messages apart
  // Every button's trigger registers with the driver again.
  void RegisterButtonsAgain();

 private:
  void SaveWheelSettings();
  void RestoreWheelSettings();

  LONG m_class = kPointingDevice;
  DeviceHandle m_handle = kNoDevice;
  LONG m_model = 0;
  Text m_modelText;
  Text m_name;
  std::vector<ITrigger*> m_secondTriggers;
  std::vector<ITrigger*> m_triggers;
  void* m_attached = nullptr;
  BYTE m_wheel3G[20] = {};
  BYTE m_wheelAcceleration[24] = {};
  BYTE m_wheelSpeed[12] = {};
  BYTE m_wheelFilter[20] = {};
  std::vector<IButton*> m_buttons;
  int m_numberOfButtons = 0;
  Text m_displayName = L"Unknown device";
  IEventMgr* m_eventMgr;
  DeviceHandle m_parent = kNoParent;
  Text m_baseName;
  std::vector<std::vector<Text>> m_pages;
  LONG m_lowBattery = 5;
  LONG m_levelSent = 5;
  LONG m_userBatteryMode = 0;
  bool m_appSpecific = true, m_keenwheelAppSpecific = true;
  bool m_savedAppSpecific = true, m_savedKeenwheelAppSpecific = true;
  bool m_savedOnce = false;
  // The vertical scrolling levels of the last commit (0: none stored), put
  // back on roll-back: the settings pages send each change at once.
  LONG m_savedVScrollSpeed = 0, m_savedVScrollAcceleration = 0;
  void SnapshotVScroll();
  ULONG m_weaveLevel4 = 0;
  bool m_weaveLevel4Cached = false;
  bool m_softwareSupported = true;
  ULONG m_wheelResolution = 0;
  LONG m_appTier = 0;
  void* m_stateBlock = nullptr;
  void* m_wheelOwnerA = nullptr;
  void* m_wheelOwnerB = nullptr;
  LONG m_connectionType = 0;
  bool m_settled = true;
  DWORD m_settleTick = 0;
  LONGLONG m_timeStamp = 0;
  ITrigger* m_hscrollNotifier = nullptr;
  bool m_hscrollRegistered = false;
  std::vector<NewFeature> m_newFeatures;
  Text m_uniqueId;
  int m_lockKeyNotifications = 0;
};

// The display device, the audio device and the receiver take no button or
// wheel events; the last two keep no on-screen-message switch.
template <class Base>
class WithoutEvents : public Base {
 public:
  using Base::Base;
  RegistrationHandle RegisterButtonMessage(int, int, HWND, UINT, ULONG, bool) override { return 0; }
  RegistrationHandle RegisterButtonCallback(int, int, DeviceEventCallback, ULONGLONG, ULONG) override { return 0; }
  RegistrationHandle RegisterWheelMessage(int, HWND, UINT, ULONG, bool) override { return 0; }
  RegistrationHandle RegisterWheelCallback(int, DeviceEventCallback, ULONGLONG, ULONG) override { return 0; }
  int AddWheelListener(DeviceEventCallback, ULONGLONG) override { return 0; }
  BOOL RemoveWheelListener(int) override { return FALSE; }
  BOOL HasNoOSD() override { return FALSE; }
  void SetNoOSD(bool) override {}
};

// A device-function record of int32 values after its size word.
template <size_t N>
struct DeviceRecord {
  ULONG size = sizeof(DeviceRecord);
  LONG value[N] = {};
};

// The folder of the device descriptions, asked once of the device-file
// library and kept for the life of the program.
const Text& DescriptionRoot();

}  // namespace velmaris
