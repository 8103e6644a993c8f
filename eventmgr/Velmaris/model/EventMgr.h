// The event manager of the newer line: the host object that plug-ins, the
// settings interface and the device objects reach through IEventMgr. It
// loads the action plug-ins, reads the XML model (ModelReader.cpp,
// DescriptionReader.cpp), turns driver devices into device objects and
// back (EventMgr.cpp), keeps the trigger states and dispatches trigger
// events to their handlers (Dispatch.cpp), and answers the services of the
// interface (Services.cpp). Window thread only, except where noted.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Coexistence.h"
#include "FrontProgram.h"
#include "DeviceFamily.h"
#include "TaskbarNotifier.h"
#include "GameLoader.h"
#include "HandlerSet.h"
#include "HostInterfaces.h"
#include "OrnXML.h"
#include "SettingsInterface.h"
#include "TriggerState.h"

namespace velmaris {

using namespace orn;
using Text = CStdStr<wchar_t>;

// One loaded action plug-in library and its three exports.
class CMacroDLL {
 public:
  explicit CMacroDLL(const Text& path);
  virtual ~CMacroDLL();
  CMacroDLL(const CMacroDLL&) = delete;
  CMacroDLL& operator=(const CMacroDLL&) = delete;

  bool Initialize() { return initialize_ && initialize_(); }
  bool Shutdown() { return shutdown_ && shutdown_(); }
  IMacro* CreateMacro(const wchar_t* name) { return create_ ? create_(name) : nullptr; }

 private:
  HMODULE module_ = nullptr;
  IMacro* (*create_)(const wchar_t*) = nullptr;
  bool (*initialize_)() = nullptr;
  bool (*shutdown_)() = nullptr;
};

// The loaded settings library and its export CreateUI.
class CUIDLL {
 public:
  explicit CUIDLL(const Text& path);
  virtual ~CUIDLL();
  CUIDLL(const CUIDLL&) = delete;
  CUIDLL& operator=(const CUIDLL&) = delete;

  // A new host object of the library; null without the export.
  IORNUI* CreateUI();
  bool Loaded() const { return m_module != nullptr; }

 private:
  Text m_path;
  HMODULE m_module = nullptr;
  CreateUIFunction m_create = nullptr;
};

// The main window's settings requests, as the event manager passes them on.
class ISettingsRequests {
 public:
  // The settings library's text document (the library loaded on demand).
  virtual bool GetSettingsObject(ornxml::CXMLParser** parser) = 0;
  virtual bool ShowButtonSettings(int button, IDevice* device) = 0;
  virtual bool ShowDeviceTopic(int topic, IDevice* device) = 0;
  // The help file "<chmName>.chm" of the program folder, at the topic's
  // page when one is given.
  virtual void OpenHelpTopic(const CStdStr<wchar_t>& chmName, const CStdStr<wchar_t>& topic) = 0;
  // The settings interface (ShowSettings(false)): the library loaded when
  // the user interface is on.
  virtual IORNUI* GetSettingsInterface() = 0;

 protected:
  ~ISettingsRequests() = default;
};

// The notification manager: one subscriber list per number 0 to 19.
// Notify may come from a display's flash-update worker while the window
// thread subscribes: the lists are guarded, and a stub that is removed is
// no longer called once Unsubscribe returns (it waits for the calls other
// threads make with a copy of the list that still held it).
class CNotificationManager : public cNotificationManager {
 public:
  void Notify(cEventNotificationHolder** holder) override;
  void Subscribe(cEventStubBase* stub) override;
  void Unsubscribe(cEventStubBase* stub) override;

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::vector<DWORD> calling_;  // the threads inside Notify, one entry a call
  std::vector<cEventStubBase*> lists_[20];
};

// One help link of "HelpLinks.xml".
class CHelpLink : public IHelpLink {
 public:
  CHelpLink(const Text& name, const Text& chm, const Text& link) : m_name(name), m_chm(chm), m_link(link) {}
  Text GetName() override { return m_name; }
  Text GetCHMFile() override { return m_chm; }
  void SetHTMLLink(const Text& link) override { m_link = link; }
  Text GetHTMLLink() override { return m_link; }
  void SetName(const Text& name) override { m_name = name; }
  void SetCHMFile(const Text& file) override { m_chm = file; }

 private:
  Text m_name, m_chm, m_link;
};

class CEventMgr : public IEventMgr {
 public:
  CEventMgr();
  ~CEventMgr() override;
  CEventMgr(const CEventMgr&) = delete;
  CEventMgr& operator=(const CEventMgr&) = delete;

  void Release() override;
  void OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument, bool pressed) override;
  IHandler* FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) override;
  IDevice* FindDeviceByHandle(DeviceHandle handle) override;
  IDevice* GetDeviceOfClass(LONG deviceClass, int index) override;
  IDevice* FindDeviceByModelId(LONG model) override;
  IDevice* FindChildDevice(DeviceHandle parent, LONG deviceClass) override;
  DeviceHandle GetLastUsedDeviceHandle() override;
  bool HasWeaveLevel4Receiver() override;
  IDevice* GetRootParentDevice(DeviceHandle handle) override;
  bool CollectReceiverHandlesByName(const CStdStr<wchar_t>& name, DeviceHandleList& handles) override;
  bool CollectChildHandles(DeviceHandle parent, DeviceHandleList& handles) override;
  ITriggerState* FindTriggerState(ITrigger* trigger, const wchar_t* eventName) override;
  IHandlerSetGroup* GetHandlerSetGroup(const CStdStr<wchar_t>& group, const CStdStr<wchar_t>& addOn) override;
  IMacro* CreateMacro(const wchar_t* className) override;
  QD_STATUS UnregisterEvent(RegistrationHandle handle) override;
  ornxml::CXMLParser* GetXMLParser() override;
  int SetOptionBool(const CStdStr<wchar_t>& name, bool value) override;
  int SetOptionText(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override;
  bool GetOptionInt(const CStdStr<wchar_t>& name, int& out, bool configuration) override;
  bool GetOptionBool(const CStdStr<wchar_t>& name, bool& out, bool configuration) override;
  bool GetOptionText(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out, bool configuration) override;
  bool IsUIEnabled() override;
  bool GetShowOnlineHelp() override;
  bool ResolveProgramPath(const CStdStr<wchar_t>& program, CStdStr<wchar_t>& key) override;
  bool RemoveProgram(const CStdStr<wchar_t>& program) override;
  const wchar_t* GetProgramName(int index) override;
  void SaveUserSettings() override;
  bool Initialize() override;
  void EndSettingsEdit(bool commit, bool closing) override;
  void SnapshotTriggerStates() override;
  IDevice* RemoveDevice(DeviceHandle handle) override;
  IDevice* AddDevice(DeviceHandle handle) override;
  void BackupDeviceTriggerStates(IDevice* device) override;
  void GetDriverVersion(CStdStr<wchar_t>& out) override;
  bool PostToMainWindow(LPARAM value, BYTE flag) override;
  ornxml::CXMLParser* GetSettingsXMLParser() override;
  IBluetoothInterface* GetBluetoothInterface() override;
  IDevice* FindDeviceByHandleAgain(DeviceHandle handle) override;
  void ShowNotification(const CStdStr<wchar_t>& text) override;
  void HideNotification() override;
  void NotifyGameModule() override;
  int SetGameModeEnabled(bool enabled) override;
  bool IsGameModeEnabled() override;
  bool LaunchUpdater(const CStdStr<wchar_t>& commandLine, bool flag) override;
  cNotificationManager* GetNotificationManager() override;
  int GetProgramVersion(CStdStr<wchar_t>& out) override;
  bool GetUpdaterConfigPath(CStdStr<wchar_t>& out) override;
  bool GetInstalledVersion(CStdStr<wchar_t>& out) override;
  IMediaManager* GetMediaManager() override;
  bool ShowButtonSettings(int button, IDevice* device) override;
  bool ShowDeviceTopic(int topic, IDevice* device) override;
  bool GetButtonActionDetails(IDevice* device, int button, CStdStr<wchar_t>& out) override;
  void ShowHelpTopic(const CStdStr<wchar_t>& chmName, const CStdStr<wchar_t>& page) override;
  IVelmarisQCMWrapper* GetQCMWrapper() override;
  IDevice* FindModel2000053() override;
  void GetForegroundProgramName(CStdStr<wchar_t>& out) override;
  bool GetDevicesXMLRoot(CStdStr<wchar_t>& out) override;
  bool GetSavedRecord(BYTE out[12]) override;
  int SetSavedRecord(const BYTE record[12]) override;
  QD_STATUS GetDeviceInfo(DeviceHandle handle, QD_DEVICEINFO* info) override;
  RegistrationHandle RegisterEvent(QD_EVENT_REGISTRATION* registration, bool flag) override;
  QD_STATUS DeviceControl(DeviceHandle handle, QD_DEVICE_FUNCTION function, void* data) override;
  bool GetLcdCountryId() override;
  bool UseJapaneseLogo() override;
  UINT GetLcdCodePage() override;
  bool LockDeviceList() override;
  bool UnlockDeviceList() override;
  IDeviceBatteryMgr* GetBatteryManager() override;
  void SetBatteryManager(IDeviceBatteryMgr* manager) override;
  CStdStr<wchar_t> GetLanguage(CStdStr<wchar_t>& out) override;
  bool IsNotificationSuspended() override;
  bool IsSecondarySuspended() override;
  bool LaunchDeviceCheck() override;
  void SetDialogWindow(HWND window) override;
  HWND GetDialogWindow() override;
  void SetChildDialogWindow(HWND window) override;
  HWND GetChildDialogWindow() override;
  void SetMessageWindow(HWND window) override;
  HWND GetMessageWindow() override;
  CStdStr<wchar_t> GetAppPath(CStdStr<wchar_t>& out, const CStdStr<wchar_t>& program) override;
  bool CanOfferPs2Driver() override;
  bool GetPs2DriverCandidates(bool& mouse, bool& keyboard) override;
  void SetCanOfferPs2Driver(bool can) override;
  bool ContainsDevice(IDevice* device) override;
  bool LaunchUpdaterForDevice(IDevice* device, bool automatic) override;
  void SetUpdateMode(BYTE mode) override;
  BYTE GetUpdateMode() override;
  bool LaunchReceiverUpdate(IDevice* device) override;
  HMENU GetTrayMenu() override;
  void SetTrayMenu(HMENU menu) override;
  IDevice* GetNewFeatureDevice(int index) override;
  bool ReadScrollingController(bool refresh) override;
  bool CheckFeature(LONG model) override;
  IHelpLink* FindHelpLink(const CStdStr<wchar_t>& name) override;
  IDevice* GetListItem2(int index) override;
  bool ShowNewFeatureNotice() override;
  bool ShowUnsupportedDeviceNotice() override;
  void WriteDefaultLinesPerScroll() override;

  // --- start-up, plug-ins and devices (EventMgr.cpp)
  bool LoadMacroDll(const Text& name);
  bool LoadDeviceMacros(IDevice* device);
  bool ReadModelConfiguration(IDevice* device, const Text& modelText);
  // A device of the feature protocol: the features this software does not
  // know marked on it, and a description written for a model without one
  // (with the ".sid" marker of the device beside it).
  void DescribeFromFeatures(IDevice* device);
  void ReleaseDevices();
  void ReloadSettings();
  void CollectDeviceHandlesOfParent(DeviceHandle parent, DeviceHandleList& handles);
  // The console-switch warning on a worker of its own, unless one runs.
  void StartConsoleSwitchWorker();
  bool ConsoleSwitchWorkerRuns() const { return m_consoleThread != nullptr; }
  // --- the updater and the device check (Updater.cpp)
  bool RequestDeviceFile(IDevice* device);
  bool LaunchUpdaterForModel(LONG model);
  // A new temporary file holding "Velmaris start log" for the device check.
  bool GetDiagnosticsLog(Text& out);
  // What an updater request names: the model, or the unique hardware
  // identifier where the driver has the model's feature list.
  Text UpdaterDeviceText(IDevice* device);
  // What the main window gives the event manager before Initialize: its
  // window (posts), its customisation document (texts) and what to do when
  // the driver layer cannot be bound.
  void SetMainWindow(HWND window, ISettingsRequests* requests = nullptr) {
    m_mainWindow = window;
    m_settingsRequests = requests;
  }
  void SetCustomization(ornxml::CXMLParser* customization) { m_customization = customization; }
  ornxml::CXMLParser* GetCustomization() const { return m_customization; }
  void SetDriverMissingHandler(std::function<void()> handler) { m_onDriverMissing = std::move(handler); }
  void SetNotificationSuspended(bool suspended) { m_suspended = suspended; }
  bool IsDriverBound() const { return m_driverBound; }

  // --- services (Services.cpp)
  bool GetOemOption(const Text& name, Text& out);
  void SetOemOption(const Text& name, const Text& text);
  bool GetShowLowBatteryIcon();
  bool GetShowTrayIcon();
  int GetHelpLinkTargets(const Text& name, Text& chm, Text& link);
  void RegisterStatusNotices(IDevice* device);
  void RegisterKeyboardNotices(IDevice* device);
  void RegisterKeyboardCallback(IDevice* device);
  RegistrationHandle RegisterUnknownDeviceNotice(HWND window, UINT message, QD_EVENT event, bool flag);
  void SetStatusNoticeTarget(HWND window, UINT message);
  void SetKeyboardNoticeTarget(HWND window, UINT message);
  void SetGameWindow(HWND window);
  bool AreDeviceImagesMissing(IDevice* device);
  IDevice* FindDeviceByModelText(const Text& text);
  void BroadcastSettingChange(WPARAM first, LPARAM second);
  bool AnyDeviceConnected();
  bool GetUpdaterInstallLocation(Text& out);
  void ReadLanguage();
  bool CacheDescriptionDocument(ornxml::CXMLParser* document, const Text& name);
  void ReleaseDescriptionDocuments();
  void RecordSeenModel(LONG model);
  Text GetAppPath(const Text& program);
  HWND GetGameWindow() const { return m_gameWindow; }
  // A text of the customisation document; the identifier itself without
  // the document or the text.
  Text CustomText(const wchar_t* id);
  // --- game mode (GameMode.cpp)
  void LoadGameSupport();
  void UnloadGameSupport();
  void MarkForegroundAppAsPotentialGame();
  void EnterGameMode();
  void LeaveGameMode();
  // The add-game button and the driver-type and game-mode suggestions of
  // an arriving pointing device.
  void SuggestOnArrival(IPointingDevice& pointing);
  IGameManager* GameManagerOrNull();
  void CommitOptions();
  void RollbackOptions();

  // --- the model (ModelReader.cpp, DescriptionReader.cpp)
  bool ReadUserOptions();
  bool ReadOemOptions();
  bool ReadDeviceElement(COXParserElement* user, IDevice* device, COXParserElement* description);
  bool ReadButtons(COXParserElement* user, IDevice* device, COXParserElement* description);
  bool ReadButtonElement(COXParserElement* user, IDevice* device, COXParserElement* description);
  bool ReadTriggerElement(COXParserElement* inForce, IButton* button, IDevice* device, COXParserElement* description);
  bool ReadTriggerStateElement(COXParserElement* inForce, ITrigger* trigger, COXParserElement* description,
                               IButton* button, IDevice* device);
  // A trigger that is not kept: its states (and their keys) and the trigger
  // itself go, and the button forgets it.
  void DiscardTrigger(ITrigger* trigger, IButton* button);
  bool ReadSoftTriggers(COXParserElement* device, IDevice* object);
  bool ReadDeviceImages(COXParserElement* device, IDevice* object);
  ornxml::CXMLParser* GetDeviceDescription(IDevice* device);
  bool ReadUserDeviceElement(const Text& modelText, IDevice* device);
  bool ReadDescriptionDeviceElement(const Text& modelText, IDevice* device);
  bool ReadDeviceExtras(const Text& modelText, IDevice* device);
  bool HasFeatureFile(IDevice* device, ULONG feature);
  // The links of "HelpLinks.xml" up to the first incomplete one.
  bool LoadHelpLinks();
  ornxml::CXMLParser& HelpDocument() { return m_helpDocument; }
  ornxml::CXMLParser& UserDocument() { return m_user; }
  const Text& UserFilePath();
  // A user settings file there that could not be read: the model runs on
  // the defaults, and the file is kept whole under another name (copy)
  // before anything is written over it. True once per such file, for the
  // notice that says so.
  bool TakeUnreadableUserFileNotice(Text& path, Text& copy);
  // False while such a file has no copy and one cannot be made now: the
  // save leaves the file as it is then.
  bool UserFileMayBeWritten();
  // What the user settings file is written from.
  const std::map<Text, Text>& Options() const { return m_options; }
  const std::vector<IDevice*>& Devices() const { return m_devices; }

  // --- trigger states (Dispatch.cpp)
  // The key "%d:%s" of a trigger's identity number and an event name; the
  // identity number is a serial given to each trigger at its first state.
  Text StateKey(ITrigger* trigger, const Text& eventName, bool assign);
  void RegisterState(CTriggerState* state, ITrigger* trigger);
  // The state under each of its event names for the trigger.
  void MapState(CTriggerState* state, ITrigger* trigger);
  // The device's triggers and states go (device removal); then its buttons
  // and attached object, then the device itself.
  void ReleaseDevice(IDevice* device);
  // Clearing the model: triggers, states and keys.
  void ReleaseTriggersAndStates();
  void ReleaseGroups();
  // Triggers, states, groups and devices (start-up and device services' end).
  void ReleaseModel();
  void ReleaseDeviceContents(IDevice* device);
  // Removals and reloads asked for while a handler runs (its dialog's
  // message loop, say) wait until the outermost dispatch has returned: the
  // dispatch still holds the trigger, its set and its handlers.
  bool Dispatching() const { return m_dispatching > 0; }
  // A new start asked for during a dispatch: WM_APP+0x88 is posted to the
  // main window again once the dispatch has returned.
  void DeferReinitialize() { m_reinitializeWhileDispatching = true; }
  void FinishDeferredWork();

 private:
  friend class CTriggerState;

  // The state's override for the program in front (none for "dwm.exe" when
  // asked to pass over it); none without overrides.
  CHandlerSet* ForegroundOverride(ITriggerState* state, bool passOverDwm);

  std::vector<IDevice*> m_devices;
  std::vector<ITrigger*> m_triggers;
  std::vector<Text> m_groupNames;
  std::vector<Text> m_programs, m_programsCopy;
  bool m_editOpen = false;
  std::vector<std::unique_ptr<IHelpLink>> m_helpLinks;
  std::vector<IDevice*> m_newFeatureDevices, m_secondList;
  std::map<Text, CTriggerState*> m_stateMap;
  std::vector<CTriggerState*> m_states;
  std::map<ITrigger*, int> m_triggerIds;
  int m_nextTriggerId = 1;
  int m_dispatching = 0;
  std::vector<IDevice*> m_removedWhileDispatching;
  bool m_reloadWhileDispatching = false;
  bool m_reinitializeWhileDispatching = false;
  std::map<Text, ornxml::CXMLParser*> m_descriptions;
  std::map<Text, CHandlerSetGroup*> m_groups;
  COXParserElement* m_groupsElement = nullptr;
  std::map<Text, Text> m_options, m_savedOptions, m_oemOptions;
  bool m_driverTypeKnown = true, m_driverTypeHigh = false;
  std::map<std::wstring, std::unique_ptr<CMacroDLL>> m_plugins;
  std::vector<LONG> m_updaterModels;
  ornxml::CXMLParser m_user, m_config, m_helpDocument;
  Text m_userPath;
  bool m_userPathKnown = false;
  Text m_unreadableCopy;
  bool m_unreadableNoticeDue = false;
  bool m_userFileUnkept = false;
  bool KeepUnreadableUserFile();
  void NoteUnreadableUserFile();
  Text m_commandLine;
  CNotificationManager m_notifications;
  BYTE m_savedRecord[12] = {};
  bool m_recordStored = false;
  Text m_language = L"ENU";
  bool m_suspended = false, m_secondarySuspended = false;
  LONG m_weave4Count = 0;
  bool m_unsupported = false;
  int m_unsupportedChannel = -1, m_newFeatureChannel = -1;  // "oem" channel: -1 unread, else 1 or 0
  HWND m_childDialog = nullptr, m_dialog = nullptr, m_messageWindow = nullptr;
  HMENU m_trayMenu = nullptr;
  BYTE m_updateMode = 0;
  HWND m_statusWindow = nullptr, m_keyboardWindow = nullptr, m_gameWindow = nullptr;
  UINT m_statusMessage = 0, m_keyboardMessage = 0;
  static DWORD WINAPI ConsoleSwitchThread(void* context);
  HANDLE m_consoleThread = nullptr;
  HANDLE m_listMutex = nullptr;
  HANDLE m_gameEvent = nullptr;
  std::unique_ptr<IGameModuleLoader> m_gameLoader;
  IDeviceBatteryMgr* m_batteryManager = nullptr;
  Ps2DriverOffer m_ps2Offer;
  bool m_scrollingController = true;
  bool m_driverBound = false;
  HWND m_mainWindow = nullptr;
  ISettingsRequests* m_settingsRequests = nullptr;
  IMediaManager* m_mediaManager = nullptr;  // made on first use
  ornxml::CXMLParser* m_customization = nullptr;
  std::function<void()> m_onDriverMissing;
  std::unique_ptr<CTaskbarNotifier> m_notifier;
  // The program in front, looked up again only when another window comes
  // to the front.
  keyinput::CFrontProgram m_front;
};

// "%x" and "%d" of a model.
Text HexModel(LONG model);
Text DecimalModel(LONG model);
// The folder of the running program, with its trailing backslash.
Text ProgramFolder();
// Driver registration records: one posting the message to the window for
// one kind of the device's events (device 0: devices the driver does not
// know), and one calling back with the context.
QD_EVENT_REGISTRATION PostedRegistration(QD_DUID device, ULONG event, ULONG param, HWND window, UINT message);
QD_EVENT_REGISTRATION CallbackRegistration(QD_DUID device, ULONG event, QD_EVENT_CALLBACK callback, ULONGLONG context);

}  // namespace velmaris
