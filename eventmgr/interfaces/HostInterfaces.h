// The event manager as its plug-ins, the settings interface, the device
// objects and the display libraries reach it: the host interface, trigger
// states, handler-set groups and the notification manager with the
// notifications it carries. Declarations only; the event manager implements
// them and never hands over ownership of these objects.
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>

#include "ActionInterfaces.h"
#include "QdApi.h"

namespace ornxml {
class CXMLParser;
}

namespace orn {

class IDevice;
class IHandlerSetGroup;
class IHelpLink;
class IBluetoothInterface;
class IVelmarisQCMWrapper;
class IDeviceBatteryMgr;
class IMediaManager;
class cNotificationManager;

using RegistrationHandle = ULONGLONG;
using DeviceHandleList = std::list<DeviceHandle>;

class IEventMgr : public IInterface {
 public:
  // Release does nothing: the event manager is never freed by its users.
  virtual void OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument,
                              bool pressed) = 0;
  virtual IHandler* FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) = 0;
  virtual IDevice* FindDeviceByHandle(DeviceHandle handle) = 0;
  virtual IDevice* GetDeviceOfClass(LONG deviceClass, int index) = 0;
  virtual IDevice* FindDeviceByModelId(LONG model) = 0;
  virtual IDevice* FindChildDevice(DeviceHandle parent, LONG deviceClass) = 0;
  virtual DeviceHandle GetLastUsedDeviceHandle() = 0;
  virtual bool HasWeaveLevel4Receiver() = 0;
  virtual IDevice* GetRootParentDevice(DeviceHandle handle) = 0;
  virtual bool CollectReceiverHandlesByName(const CStdStr<wchar_t>& name, DeviceHandleList& handles) = 0;
  virtual bool CollectChildHandles(DeviceHandle parent, DeviceHandleList& handles) = 0;
  virtual ITriggerState* FindTriggerState(ITrigger* trigger, const wchar_t* eventName) = 0;
  virtual IHandlerSetGroup* GetHandlerSetGroup(const CStdStr<wchar_t>& group, const CStdStr<wchar_t>& addOn) = 0;
  // The first object a loaded action library makes for the class name; the
  // caller owns it.
  virtual IMacro* CreateMacro(const wchar_t* className) = 0;
  virtual QD_STATUS UnregisterEvent(RegistrationHandle handle) = 0;
  virtual ornxml::CXMLParser* GetXMLParser() = 0;
  virtual int SetOptionBool(const CStdStr<wchar_t>& name, bool value) = 0;
  virtual int SetOptionText(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) = 0;
  virtual bool GetOptionInt(const CStdStr<wchar_t>& name, int& out, bool configuration) = 0;
  virtual bool GetOptionBool(const CStdStr<wchar_t>& name, bool& out, bool configuration) = 0;
  virtual bool GetOptionText(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out, bool configuration) = 0;
  virtual bool IsUIEnabled() = 0;
  virtual bool GetShowOnlineHelp() = 0;
  virtual bool ResolveProgramPath(const CStdStr<wchar_t>& program, CStdStr<wchar_t>& key) = 0;
  virtual bool RemoveProgram(const CStdStr<wchar_t>& program) = 0;
  virtual const wchar_t* GetProgramName(int index) = 0;
  virtual void SaveUserSettings() = 0;
  virtual bool Initialize() = 0;
  virtual void EndSettingsEdit(bool commit, bool closing) = 0;
  virtual void SnapshotTriggerStates() = 0;
  virtual IDevice* RemoveDevice(DeviceHandle handle) = 0;
  virtual IDevice* AddDevice(DeviceHandle handle) = 0;
  virtual void BackupDeviceTriggerStates(IDevice* device) = 0;
  virtual void GetDriverVersion(CStdStr<wchar_t>& out) = 0;
  virtual bool PostToMainWindow(LPARAM value, BYTE flag) = 0;
  virtual ornxml::CXMLParser* GetSettingsXMLParser() = 0;
  virtual IBluetoothInterface* GetBluetoothInterface() = 0;
  // The device look-up once more, in a slot of its own.
  virtual IDevice* FindDeviceByHandleAgain(DeviceHandle handle) = 0;
  virtual void ShowNotification(const CStdStr<wchar_t>& text) = 0;
  virtual void HideNotification() = 0;
  virtual void NotifyGameModule() = 0;
  virtual int SetGameModeEnabled(bool enabled) = 0;
  virtual bool IsGameModeEnabled() = 0;
  virtual bool LaunchUpdater(const CStdStr<wchar_t>& commandLine, bool flag) = 0;
  virtual cNotificationManager* GetNotificationManager() = 0;
  virtual int GetProgramVersion(CStdStr<wchar_t>& out) = 0;
  virtual bool GetUpdaterConfigPath(CStdStr<wchar_t>& out) = 0;
  virtual bool GetInstalledVersion(CStdStr<wchar_t>& out) = 0;
  // The media manager, made on the first call.
  virtual IMediaManager* GetMediaManager() = 0;
  virtual bool ShowButtonSettings(int button, IDevice* device) = 0;
  virtual bool ShowDeviceTopic(int topic, IDevice* device) = 0;
  virtual bool GetButtonActionDetails(IDevice* device, int button, CStdStr<wchar_t>& out) = 0;
  virtual void ShowHelpTopic(const CStdStr<wchar_t>& chmName, const CStdStr<wchar_t>& page) = 0;
  virtual IVelmarisQCMWrapper* GetQCMWrapper() = 0;
  virtual IDevice* FindModel2000053() = 0;
  virtual void GetForegroundProgramName(CStdStr<wchar_t>& out) = 0;
  virtual bool GetDevicesXMLRoot(CStdStr<wchar_t>& out) = 0;
  virtual bool GetSavedRecord(BYTE out[12]) = 0;
  virtual int SetSavedRecord(const BYTE record[12]) = 0;
  virtual QD_STATUS GetDeviceInfo(DeviceHandle handle, QD_DEVICEINFO* info) = 0;
  virtual RegistrationHandle RegisterEvent(QD_EVENT_REGISTRATION* registration, bool flag) = 0;
  virtual QD_STATUS DeviceControl(DeviceHandle handle, QD_DEVICE_FUNCTION function, void* data) = 0;
  virtual bool GetLcdCountryId() = 0;
  virtual bool UseJapaneseLogo() = 0;
  virtual UINT GetLcdCodePage() = 0;
  virtual bool LockDeviceList() = 0;
  virtual bool UnlockDeviceList() = 0;
  virtual IDeviceBatteryMgr* GetBatteryManager() = 0;
  virtual void SetBatteryManager(IDeviceBatteryMgr* manager) = 0;
  virtual CStdStr<wchar_t> GetLanguage(CStdStr<wchar_t>& out) = 0;
  virtual bool IsNotificationSuspended() = 0;
  virtual bool IsSecondarySuspended() = 0;
  virtual bool LaunchDeviceCheck() = 0;
  virtual void SetDialogWindow(HWND window) = 0;
  virtual HWND GetDialogWindow() = 0;
  virtual void SetChildDialogWindow(HWND window) = 0;
  virtual HWND GetChildDialogWindow() = 0;
  virtual void SetMessageWindow(HWND window) = 0;
  virtual HWND GetMessageWindow() = 0;
  virtual CStdStr<wchar_t> GetAppPath(CStdStr<wchar_t>& out, const CStdStr<wchar_t>& program) = 0;
  virtual bool CanOfferPs2Driver() = 0;
  virtual bool GetPs2DriverCandidates(bool& mouse, bool& keyboard) = 0;
  virtual void SetCanOfferPs2Driver(bool can) = 0;
  virtual bool ContainsDevice(IDevice* device) = 0;
  virtual bool LaunchUpdaterForDevice(IDevice* device, bool automatic) = 0;
  virtual void SetUpdateMode(BYTE mode) = 0;
  virtual BYTE GetUpdateMode() = 0;
  virtual bool LaunchReceiverUpdate(IDevice* device) = 0;
  virtual HMENU GetTrayMenu() = 0;
  virtual void SetTrayMenu(HMENU menu) = 0;
  virtual IDevice* GetNewFeatureDevice(int index) = 0;
  virtual bool ReadScrollingController(bool refresh) = 0;
  virtual bool CheckFeature(LONG model) = 0;
  virtual ~IEventMgr() = default;
  virtual IHelpLink* FindHelpLink(const CStdStr<wchar_t>& name) = 0;
  virtual IDevice* GetListItem2(int index) = 0;
  virtual bool ShowNewFeatureNotice() = 0;
  virtual bool ShowUnsupportedDeviceNotice() = 0;
  virtual void WriteDefaultLinesPerScroll() = 0;
};

// The event of one trigger and its handler sets: the default set and one
// override per program (keyed by the program's lower-case "name.exe").
class ITriggerState {
 public:
  virtual const wchar_t* GetName() = 0;
  virtual const wchar_t* GetHandlerSetGroupName() = 0;
  virtual const wchar_t* GetHandlerSetGroupAddOn() = 0;
  virtual CHandlerSet* GetHandlerSet() = 0;
  virtual void LoadHandlerSet(const wchar_t* name, void* element) = 0;
  virtual void SelectHandlerSet(int index) = 0;
  virtual int CommitEdit(bool closing) = 0;
  virtual int RollbackEdit(bool overridesOnly) = 0;
  virtual const wchar_t* GetHandlerSetName() = 0;
  virtual void ReloadHandlerSet() = 0;
  virtual void TakeSnapshot(bool cancel, bool opening) = 0;
  virtual CHandlerSet* AddAppOverride(const wchar_t* program, const wchar_t* handlerSet, void* element,
                                      bool configured) = 0;
  virtual LONG GetAppOverrideCount() = 0;
  virtual CHandlerSet* FindAppOverride(const wchar_t* program) = 0;
  virtual CHandlerSet* GetAppOverrideSet(int index) = 0;
  virtual const wchar_t* GetAppOverrideProgram(int index) = 0;
  virtual CHandlerSet* FindAppOverrideByPath(const wchar_t* path) = 0;
  virtual void ClearAppOverrides() = 0;
  virtual void RemoveAppOverride(const wchar_t* program) = 0;
  virtual void* GetElement() = 0;
  virtual CHandlerSet* ResetAppOverrides() = 0;
  virtual void SetOwner(IDevice* device) = 0;
  virtual IDevice* GetOwner() = 0;
  virtual ~ITriggerState() = default;
};

// One help link: a name, the help file and the page in it. The getters
// answer copies.
class IHelpLink {
 public:
  virtual CStdStr<wchar_t> GetName() = 0;
  virtual CStdStr<wchar_t> GetCHMFile() = 0;
  virtual void SetHTMLLink(const CStdStr<wchar_t>& link) = 0;
  virtual CStdStr<wchar_t> GetHTMLLink() = 0;
  virtual void SetName(const CStdStr<wchar_t>& name) = 0;
  virtual void SetCHMFile(const CStdStr<wchar_t>& file) = 0;
  virtual ~IHelpLink() = default;
};

// The handler sets a trigger state may choose from.
class IHandlerSetGroup : public IInterface {
 public:
  virtual void SetEventMgr(IEventMgr* host) = 0;
  virtual bool AddHandlerSetName(const CStdStr<wchar_t>& name) = 0;
  virtual LONG GetHandlerSetCount() = 0;
  virtual CStdStr<wchar_t> GetHandlerSetName(int index) = 0;
  virtual const wchar_t* GetHandlerSetHelp(const CStdStr<wchar_t>& name) = 0;
  virtual LONG GetVisibleHandlerSetCount() = 0;
  virtual void SetVisibleHandlerSetCount(LONG count) = 0;
  virtual ~IHandlerSetGroup() = default;
};

// ---------------------------------------------------------------------------
// Notifications: the event manager and the display libraries build and read
// them field for field, so the layout is part of the interface.
class cEventNotification {
 public:
  cEventNotification(LONG kind, CStdStr<wchar_t> text) : m_kind(kind), m_text(std::move(text)) {}
  virtual ~cEventNotification() = default;

  LONG m_kind;  // selects the subscriber list, 0 to 19
  CStdStr<wchar_t> m_text;
  LONG m_reserved = 0;
};

// Kind 13: an information to show for a while. The text is always empty.
class cInformationEventNotification : public cEventNotification {
 public:
  static constexpr LONG kKind = 13;
  // The handle that stands when no device is named: 0x80000006 sign-extended.
  static constexpr DeviceHandle kNoDevice = 0xFFFFFFFF80000006ull;

  explicit cInformationEventNotification(LONG type) : cEventNotification(kKind, CStdStr<wchar_t>()), m_type(type) {}

  LONG m_duration = -1;  // milliseconds
  LONG m_type;
  LONG m_value = 0;
  CStdStr<char> m_detail;
  DeviceHandle m_device = kNoDevice;
  // A 32-bit reader of the display libraries takes the flag as a word: the
  // bytes behind it stay 0.
  bool m_flag = false;
  BYTE m_flagRest[3] = {};
};

// Kind 12: a programmable key's new content, for the display keyboards.
class cKeenkeyUpdateNotification : public cEventNotification {
 public:
  static constexpr LONG kKind = 12;
  cKeenkeyUpdateNotification(LONG button, CStdStr<wchar_t> path, CStdStr<wchar_t> name)
      : cEventNotification(kKind, CStdStr<wchar_t>()), m_button(button), m_path(std::move(path)),
        m_name(std::move(name)) {}

  LONGLONG m_button;
  CStdStr<wchar_t> m_path;  // as "ActionDetails" holds it, backslashes doubled
  CStdStr<wchar_t> m_name;
};

// The form a notification travels in: made with the count 1 by the sender;
// whoever keeps the notification raises the count, whoever lets go lowers
// it. The count is plain: all of it happens on the window thread.
struct cEventNotificationHolder {
  cEventNotification* notification;
  LONG count;
};

// Takes one reference off; the last one deletes the notification and frees
// the holder. Null stays null.
inline void ReleaseNotificationHolder(cEventNotificationHolder*& holder) {
  if (!holder) return;
  if (--holder->count <= 0) {
    delete holder->notification;
    delete holder;
  }
  holder = nullptr;
}

// One subscription: its kind and the call it makes with a notification.
class cEventStubBase {
 public:
  virtual void Call(cEventNotificationHolder** holder) = 0;
  virtual LONG Kind() const = 0;

 protected:
  ~cEventStubBase() = default;
};

class cNotificationManager {
 public:
  // Calls every subscriber of the notification's kind in subscription order,
  // synchronously, with the address of the caller's holder pointer.
  virtual void Notify(cEventNotificationHolder** holder) = 0;
  virtual void Subscribe(cEventStubBase* stub) = 0;
  virtual void Unsubscribe(cEventStubBase* stub) = 0;
  virtual ~cNotificationManager() = default;
};

// Other deliverables read these at fixed places.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cEventNotification, m_kind) == 8);
static_assert(offsetof(cEventNotification, m_text) == 16);
static_assert(offsetof(cInformationEventNotification, m_duration) == offsetof(cEventNotification, m_reserved) + 4);
static_assert(offsetof(cInformationEventNotification, m_device) % 8 == 0);
static_assert(offsetof(cInformationEventNotification, m_flag) == offsetof(cInformationEventNotification, m_device) + 8);
static_assert(offsetof(cInformationEventNotification, m_flagRest) == offsetof(cInformationEventNotification, m_flag) + 1);
#pragma GCC diagnostic pop

}  // namespace orn
