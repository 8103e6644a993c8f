// The test host of the action libraries: a fake event manager that loads
// plug-ins from a "Macros" folder as the event manager does, serves a
// configuration parser, creates objects by class name and dispatches
// trigger events to handler sets; fake buttons, triggers, trigger states,
// devices and a notification manager; and the event manager's way of
// saving an object.
// Plug-in tests of later libraries use it too.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceCallbacks.h"
#include "HandlerSet.h"
#include "NullObjects.h"
#include "OrnXML.h"
#include "TestSupport.h"
#include "XMLSaved.h"

namespace zephhost {

// Gives a made object back, for unique_ptr.
struct MacroRelease {
  void operator()(orn::IMacro* m) const { m->Release(); }
};

// One action library loaded as the event manager loads it: the file
// "<name>.dll" of the "Macros" folder below the program folder, its three
// exports bound by name, Initialize called at once.
struct MacroLibrary {
  HMODULE module = nullptr;
  IMacro* (*createMacro)(const wchar_t*) = nullptr;
  bool (*initialize)() = nullptr;
  bool (*shutdown)() = nullptr;
};

// Milliseconds of the performance counter: finer than the tick count, so
// that a timer's due time can be checked to the millisecond.
double NowMs();

// What a trigger reported to the host, with the time of its arrival.
struct TriggerEvent {
  ITrigger* trigger;
  std::wstring event;
  std::wstring argument;
  bool pressed;
  double atMs;  // NowMs
};

// The event manager's notification manager: records every holder it gets,
// with the notification's kind and text (an information's fields too) and
// the holder's count as they arrived, and passes it to the subscribers of
// its kind. With `keep` set it
// takes a reference of its own, given back by ReleaseKept or at its end.
class FakeNotificationManager : public cNotificationManager {
 public:
  struct Received {
    cEventNotificationHolder* holder;
    LONG kind;
    std::wstring text;
    LONG count;
    bool information = false;  // a cInformationEventNotification
    LONG type = 0, value = 0, duration = 0;
    DeviceHandle device = 0;
  };
  ~FakeNotificationManager() override { ReleaseKept(); }

  void Notify(cEventNotificationHolder** holder) override;
  void Subscribe(cEventStubBase* stub) override { subscribers.push_back(stub); }
  void Unsubscribe(cEventStubBase* stub) override;
  void ReleaseKept();
  // The holders it took a reference to, in arrival order.
  const std::vector<cEventNotificationHolder*>& Kept() const { return kept_; }

  bool keep = false;
  std::vector<Received> received;
  std::vector<cEventStubBase*> subscribers;

 private:
  std::vector<cEventNotificationHolder*> kept_;
};

class FakeEventMgr : public NullEventMgr {
 public:
  // programFolder with a trailing backslash.
  explicit FakeEventMgr(std::wstring programFolder);
  // Gives back the kept notifications, then shuts down and unloads every
  // library, last first.
  ~FakeEventMgr() override;
  FakeEventMgr(const FakeEventMgr&) = delete;
  FakeEventMgr& operator=(const FakeEventMgr&) = delete;

  // False when the file is missing, an export is not bound or Initialize
  // refuses (the library is then unloaded again).
  bool LoadMacroDll(const wchar_t* name);
  const std::vector<MacroLibrary>& Libraries() const { return libraries_; }

  // The configuration document the handler sets read; false when not taken.
  bool SetConfiguration(const std::wstring& path);
  void AddDevice(IDevice* device) { devices_.push_back(device); }
  void ForgetDevice(IDevice* device);

  // Asks the libraries in load order (for a name of `standIns`, the name
  // given there instead) and records each object made in `made`.
  IMacro* CreateMacro(const wchar_t* className) override;
  ornxml::CXMLParser* GetXMLParser() override { return &parser_; }
  bool ContainsDevice(IDevice* device) override;
  IDevice* FindDeviceByHandle(DeviceHandle handle) override;
  IDevice* GetDeviceOfClass(LONG deviceClass, int index) override;
  cNotificationManager* GetNotificationManager() override { return &notifications; }
  IDeviceBatteryMgr* GetBatteryManager() override { return batteryManager; }
  // The device-description root the test sets (empty: not known).
  bool GetDevicesXMLRoot(CStdStr<wchar_t>& out) override {
    out = devicesXMLRoot;
    return !devicesXMLRoot.empty();
  }

  // The options the test sets. A missing option leaves the output as it
  // was and answers false; a flag is true for "1".
  bool GetOptionText(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out, bool configuration) override;
  bool GetOptionBool(const CStdStr<wchar_t>& name, bool& out, bool configuration) override;
  bool GetOptionInt(const CStdStr<wchar_t>& name, int& out, bool configuration) override;
  // Stores the option and writes the journal line "SetOption <name> <value>".
  int SetOptionText(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override {
    options[name] = value;
    journal.push_back(L"SetOption " + name + L" " + value);
    return 1;
  }
  void GetForegroundProgramName(CStdStr<wchar_t>& out) override { out = foregroundProgram; }
  UINT GetLcdCodePage() override { return lcdCodePage; }
  // Journal lines "PostToMainWindow <value> <flag>" (answers 1),
  // "NotifyGameModule", "LaunchUpdater \"<command line>\" <0|1>" (answers
  // true), "ShowNotification <text>" and "SaveUserSettings".
  bool PostToMainWindow(LPARAM value, BYTE flag) override;
  void NotifyGameModule() override { journal.push_back(L"NotifyGameModule"); }
  bool LaunchUpdater(const CStdStr<wchar_t>& commandLine, bool flag) override;
  void ShowNotification(const CStdStr<wchar_t>& text) override { journal.push_back(L"ShowNotification " + text); }
  void SaveUserSettings() override { journal.push_back(L"SaveUserSettings"); }
  // Journal line "EndSettingsEdit <commit 0|1> <closing 0|1>".
  void EndSettingsEdit(bool commit, bool closing) override {
    journal.push_back(L"EndSettingsEdit " + std::to_wstring(commit) + L" " + std::to_wstring(closing));
  }
  // What the settings library asks of the host, as the test sets it.
  bool suspended = false;               // IsNotificationSuspended
  DeviceHandle lastUsedDevice = 0;      // GetLastUsedDeviceHandle
  IBluetoothInterface* bluetooth = nullptr;  // GetBluetoothInterface
  IMediaManager* media = nullptr;            // GetMediaManager
  bool weaveLevel4Receiver = false;     // HasWeaveLevel4Receiver
  BYTE updateMode = 0;                  // GetUpdateMode / SetUpdateMode
  std::vector<std::wstring> programs;   // GetProgramName, in order
  bool IsNotificationSuspended() override { return suspended; }
  const wchar_t* GetProgramName(int index) override {
    return index >= 0 && index < static_cast<int>(programs.size()) ? programs[index].c_str() : nullptr;
  }
  DeviceHandle GetLastUsedDeviceHandle() override { return lastUsedDevice; }
  IBluetoothInterface* GetBluetoothInterface() override { return bluetooth; }
  IMediaManager* GetMediaManager() override { return media; }
  bool HasWeaveLevel4Receiver() override { return weaveLevel4Receiver; }
  BYTE GetUpdateMode() override { return updateMode; }
  void SetUpdateMode(BYTE mode) override { updateMode = mode; }
  // The journal's lines that begin with the text.
  std::vector<std::wstring> JournalOf(const std::wstring& prefix) const;

  // The event manager's dispatch: records the event (and a journal line
  // "<event> <argument> down|up"), finds the trigger's state named after
  // the event, drops a press of a device that has not settled, and runs the
  // state's default set: SetState(2) and Go on a press, SetState(3) and
  // Stop (code 0) on a release. What handlers throw is dropped.
  void OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument, bool pressed) override;
  // The trigger's first state (GetState 0, 1, ...) whose name equals the
  // event without case.
  ITriggerState* FindTriggerState(ITrigger* trigger, const wchar_t* eventName) override;
  // Records the question; the first assigned handler of the trigger for the
  // wheel mode or not, else the first handler of the state's default set.
  IHandler* FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) override;

  // Pumps this thread's messages until `count` events have been recorded
  // in all; false when time ran out first.
  bool WaitForEvents(size_t count, DWORD timeoutMs = zephtest::kLongWaitMs);

  struct HandlerQuery {
    ITrigger* trigger;
    std::wstring event;
    bool wheel;
  };
  // A handler the test gives a trigger for one wheel mode (not owned).
  struct AssignedHandler {
    ITrigger* trigger;
    bool wheel;
    IHandler* handler;
  };

  std::vector<TriggerEvent> events;
  // Runs in place of the dispatch once an event is recorded; it may give
  // the trigger back, as a profile switch does.
  std::function<void(ITrigger*)> instead;
  std::vector<HandlerQuery> handlerQueries;  // what FindTriggerHandler was asked
  std::vector<AssignedHandler> assignedHandlers;
  // Lines of the host and of the devices that are given it, in call order.
  std::vector<std::wstring> journal;
  // What CreateMacro made, in order, with the name it was asked (objects
  // may since have gone).
  struct MadeObject {
    std::wstring name;
    IMacro* object;
  };
  std::vector<MadeObject> made;
  // The objects made for the name (without case), in order.
  std::vector<IMacro*> MadeFor(const std::wstring& name) const;
  std::map<std::wstring, std::wstring> standIns;  // name asked -> name made
  // What GetSettingsXMLParser and ReadScrollingController answer.
  ornxml::CXMLParser* settingsParser = nullptr;
  bool controlsScrolling = false;
  ornxml::CXMLParser* GetSettingsXMLParser() override { return settingsParser; }
  bool ReadScrollingController(bool) override { return controlsScrolling; }
  FakeNotificationManager notifications;
  IDeviceBatteryMgr* batteryManager = nullptr;  // what GetBatteryManager answers
  IVelmarisQCMWrapper* qcmWrapper = nullptr;     // what GetQCMWrapper answers
  IVelmarisQCMWrapper* GetQCMWrapper() override { return qcmWrapper; }
  IDevice* model2000053 = nullptr;  // what FindModel2000053 answers
  IDevice* FindModel2000053() override { return model2000053; }
  std::wstring devicesXMLRoot;
  std::map<std::wstring, std::wstring> options;
  std::wstring foregroundProgram;  // file name with extension
  UINT lcdCodePage = 1252;  // the display keyboards' code page

 private:
  std::wstring folder_;
  std::vector<MacroLibrary> libraries_;
  ornxml::CXMLParser parser_;
  std::vector<IDevice*> devices_;
};

// What a device was asked to register: every argument of
// RegisterNotificationMessage and the handle it answered.
struct NotificationRegistration {
  int button;
  int state;
  HWND window;
  UINT message;
  ULONG flags;
  int kind;
  bool special;
  int eventClass;
  RegistrationHandle handle;
};

// The running handler the devices share, one for all of them.
inline orn::IHandler*& SharedActiveHandler() {
  static orn::IHandler* active = nullptr;
  return active;
}

// A device the test holds, found by a trigger's or the host's searches.
struct FoundButton {
  IButton* button = nullptr;
  bool flag = false;
  ITriggerState* state = nullptr;
};

// A device of a class and model the test sets, standing on Base (NullDevice,
// NullPointingDevice or NullKeyboardDevice, so that checked casts tell the
// kinds apart). It records what triggers ask of it and answers its button
// searches as told; with a journal it also writes "Register <button>",
// "RegisterMessage <button>",
// "Unregister <handle>", "Mapping <button> <target>" and "TimeStamp <0|1>".
template <class Base>
class RecordingDevice : public orn::CXMLSaved, public Base {
 public:
  RecordingDevice(LONG deviceClass, DeviceHandle handle, LONG model)
      : class_(deviceClass), handle_(handle), model_(model) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"FakeDevice\" ";
    return 1;
  }
  LONG GetDeviceClass() override { return class_; }
  BOOL SetDeviceClass(LONG deviceClass) override {
    class_ = deviceClass;
    return TRUE;
  }
  DeviceHandle GetHandle() override { return handle_; }
  BOOL SetHandle(DeviceHandle handle) override {
    handle_ = handle;
    return TRUE;
  }
  LONG GetModelId() override { return model_; }
  BOOL SetModelId(LONG model) override {
    model_ = model;
    return TRUE;
  }
  CStdStr<wchar_t> GetModelIdText() override { return CStdStr<wchar_t>(std::to_wstring(model_)); }
  IEventMgr* GetEventMgr() override { return host; }

  BOOL AddButton(IButton* button) override {
    buttons.push_back(button);
    return TRUE;
  }
  IButton* GetButton(int index) override {
    return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[index] : nullptr;
  }
  int GetButtonCount() override { return static_cast<int>(buttons.size()); }
  IButton* FindShiftwellButton(bool& flag, ITriggerState*& state) override { return Answer(shiftwell, flag, state); }
  IButton* FindSpecialButton(bool& flag, ITriggerState*& state) override { return Answer(special, flag, state); }
  IButton* FindHScrollButton(bool& flag, ITriggerState*& state, void*) override { return Answer(hscroll, flag, state); }
  // One running handler for all devices, as the event manager keeps it.
  IHandler* GetActiveHandler() override { return ActiveHandler(); }
  IHandler* SetActiveHandler(IHandler* handler) override {
    IHandler* previous = ActiveHandler();
    ActiveHandler() = handler;
    return previous;
  }
  static IHandler*& ActiveHandler() { return SharedActiveHandler(); }
  // With `analogTilt` the first call makes "HorizontalScrollNotifications"
  // through the host, as the device layer does, and keeps it.
  ITrigger* GetHScrollNotifier() override {
    if (!hscrollNotifier && analogTilt && host) {
      IMacro* macro = host->CreateMacro(L"HorizontalScrollNotifications");
      auto* trigger = dynamic_cast<ITrigger*>(macro);
      if (!trigger) {
        if (macro) macro->Release();
        analogTilt = false;
        return nullptr;
      }
      trigger->SetContext(host, this);
      trigger->OnInitComplete();
      hscrollNotifier = ownedNotifier = trigger;
    }
    return hscrollNotifier;
  }
  // Gives the trigger it made back, as the device's end does.
  void DropNotifier() {
    if (ownedNotifier) ownedNotifier->Release();
    if (hscrollNotifier == ownedNotifier) hscrollNotifier = nullptr;
    ownedNotifier = nullptr;
  }
  BOOL SetSettleTime(bool settledNow, DWORD tick) override {
    settled = settledNow;
    settleTimes.emplace_back(settledNow, tick);
    return TRUE;
  }
  BOOL HasSettled() override { return settled; }
  // The slot answers true while on-screen messages are allowed.
  BOOL HasNoOSD() override { return osdAllowed; }
  IDisplayDevice* GetChildDisplayDevice() override { return childDisplay; }
  // The one-pointer field the device keeps for the media manager's record.
  void** GetStateBlock() override { return &stateBlock; }
  // Parameters of any name, as the event manager's devices take them.
  void AcceptAnyParameter() { DefineParam(L"All", L"*"); }
  // The description folder the test sets (empty: none, FALSE); each
  // question recorded as its class and name.
  BOOL GetDeviceXMLPath(LONG deviceClass, const CStdStr<wchar_t>& name, CStdStr<wchar_t>& folder) override {
    descriptionAsks.emplace_back(deviceClass, name.c_str());
    if (descriptionFolder.empty()) return FALSE;
    folder = descriptionFolder.c_str();
    return TRUE;
  }
  std::wstring descriptionFolder;
  std::vector<std::pair<LONG, std::wstring>> descriptionAsks;

  RegistrationHandle RegisterNotificationMessage(int button, int state, HWND window, UINT message, ULONG flags,
                                                 int kind, bool registerNow, int eventClass) override {
    const RegistrationHandle handle = refuse ? 0 : nextHandle++;
    registrations.push_back({button, state, window, message, flags, kind, registerNow, eventClass, handle});
    Write(L"Register " + std::to_wstring(button));
    return handle;
  }
  RegistrationHandle RegisterButtonMessage(int button, int state, HWND window, UINT message, ULONG flags,
                                           bool registerNow) override {
    const RegistrationHandle handle = refuse ? 0 : nextHandle++;
    buttonMessages.push_back({button, state, window, message, flags, 0, registerNow, 0, handle});
    Write(L"RegisterMessage " + std::to_wstring(button));
    return handle;
  }
  // Callback registrations are recorded in `callbacks` and answered from
  // there; their ends may come from the delivery thread too.
  RegistrationHandle RegisterButtonCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context,
                                            ULONG flags) override {
    return callbacks.Add(CallbackKind::kButton, button, state, callback, context, flags, NextCallbackHandle());
  }
  RegistrationHandle RegisterWheelCallback(int value, DeviceEventCallback callback, ULONGLONG context,
                                           ULONG flags) override {
    return callbacks.Add(CallbackKind::kWheel, value, 0, callback, context, flags, NextCallbackHandle());
  }
  // Wheel listeners are wheel callbacks by another name; their handles are
  // the listener numbers.
  int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) override {
    return static_cast<int>(callbacks.Add(CallbackKind::kWheel, 0, 0, callback, context, 0, NextCallbackHandle()));
  }
  BOOL RemoveWheelListener(int listener) override {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    removedListeners.push_back(listener);
    return callbacks.Remove(static_cast<RegistrationHandle>(listener));
  }
  IButton* FindZoomButton(bool& flag, ITriggerState*& state, ITriggerState*& second, const wchar_t*) override {
    second = nullptr;
    return Answer(zoom, flag, state);
  }
  BOOL HasHighResWheel() override { return wheelResolution != 0; }
  // The kept resolution and the device's answer are the same here.
  ULONG GetWheelResolution(ULONG& value) override {
    value = wheelResolution;
    return 1;
  }
  ULONG QueryWheelResolution(ULONG& value) override {
    value = wheelResolution;
    return 1;
  }
  ULONG UnregisterEvent(RegistrationHandle handle) override { return UnregisterButtonEvent(handle); }
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    unregistered.push_back(handle);
    callbacks.Remove(handle);
    Write(L"Unregister " + std::to_wstring(handle));
    return 0;
  }
  // What UnregisterButtonEvent was given so far (safe beside a delivery).
  std::vector<RegistrationHandle> Unregistered() const {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    return unregistered;
  }
  LONGLONG UpdateTimeStamp(bool now) override {
    timeStamps.push_back(now);
    Write(now ? L"TimeStamp 1" : L"TimeStamp 0");
    return 0;
  }

  // The wheel records as sent, byte for byte (a record's size is its first
  // 32-bit value), and the two wheel-settings places, which the device
  // keeps for whoever fills them.
  ULONG SetWheelSpeed(void* record) override { return KeepWheelRecord(L"Speed", record); }
  ULONG SetWheelAcceleration(void* record) override { return KeepWheelRecord(L"Acceleration", record); }
  ULONG SetWheelFilter(void* record) override { return KeepWheelRecord(L"Filter", record); }
  // The wheel-state record (20 bytes) under the kind "3GWheel"; answers
  // wheelStateStatus.
  ULONG Set3GWheelState(void* record) override {
    KeepWheelRecord(L"3GWheel", record);
    return wheelStateStatus;
  }
  ULONG SetWheelResolution(ULONG value) override {
    resolutions.push_back(value);
    return 1;
  }
  void** LockWheelSettingsA() override {
    ++wheelLocks;
    return &wheelPlaces[0];
  }
  void** LockWheelSettingsB() override {
    ++wheelLocks;
    return &wheelPlaces[1];
  }
  // The records of one kind, as 32-bit words.
  std::vector<std::vector<DWORD>> WheelRecords(const std::wstring& kind) const {
    std::vector<std::vector<DWORD>> out;
    for (const auto& [k, bytes] : wheelRecords)
      if (k == kind) {
        std::vector<DWORD> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        out.push_back(words);
      }
    return out;
  }

  // The last registration the device answered with a handle, or null.
  const NotificationRegistration* Registered() const {
    for (auto it = registrations.rbegin(); it != registrations.rend(); ++it)
      if (it->handle) return &*it;
    return nullptr;
  }

  IEventMgr* host = nullptr;
  std::vector<std::wstring>* journal = nullptr;
  std::vector<IButton*> buttons;  // not owned
  FoundButton shiftwell, special, hscroll, zoom;
  ITrigger* hscrollNotifier = nullptr;  // what GetHScrollNotifier answers
  ITrigger* ownedNotifier = nullptr;    // the one it made, released with the device
  bool analogTilt = false;              // the driver reports "ANLOG_HSCROLL"
  bool settled = true;
  BOOL osdAllowed = TRUE;
  IDisplayDevice* childDisplay = nullptr;  // not owned
  void* stateBlock = nullptr;
  bool refuse = false;  // registrations answer 0
  RegistrationHandle nextHandle = 0x5000;
  std::vector<NotificationRegistration> registrations;
  // RegisterButtonMessage's arguments (kind and class 0, `special` the
  // register flag).
  std::vector<NotificationRegistration> buttonMessages;
  std::vector<std::pair<bool, DWORD>> settleTimes;  // every SetSettleTime
  std::vector<RegistrationHandle> unregistered;
  std::vector<std::pair<int, int>> mappings;
  std::vector<bool> timeStamps;
  DeviceCallbacks callbacks;
  bool refuseCallbacks = false;  // callback registrations answer 0
  std::vector<std::pair<std::wstring, std::vector<BYTE>>> wheelRecords;
  std::vector<ULONG> resolutions;  // every SetWheelResolution
  ULONG wheelResolution = 0;             // 0: no high-resolution wheel
  std::vector<int> removedListeners;     // every RemoveWheelListener
  ULONG wheelStateStatus = 0;
  void* wheelPlaces[2] = {};
  int wheelLocks = 0;

 protected:
  ~RecordingDevice() override { DropNotifier(); }

  RegistrationHandle NextCallbackHandle() {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    return refuse || refuseCallbacks ? 0 : nextHandle++;
  }
  mutable std::mutex callbackMutex_;

  void Write(const std::wstring& line) {
    if (journal) journal->push_back(line);
  }
  ULONG KeepWheelRecord(const wchar_t* kind, const void* record) {
    DWORD size = 0;
    std::memcpy(&size, record, sizeof(size));
    const auto* bytes = static_cast<const BYTE*>(record);
    wheelRecords.emplace_back(kind, std::vector<BYTE>(bytes, bytes + size));
    Write(std::wstring(L"Wheel") + kind);
    return 1;
  }

 private:
  static IButton* Answer(const FoundButton& found, bool& flag, ITriggerState*& state) {
    flag = found.flag;
    state = found.state;
    return found.button;
  }

  LONG class_;
  DeviceHandle handle_;
  LONG model_;
};

// A device of any class (3 a receiver, say) with a handle.
class FakeDevice : public RecordingDevice<NullDevice> {
 public:
  explicit FakeDevice(DeviceHandle handle, LONG deviceClass = 0, LONG model = 0)
      : RecordingDevice(deviceClass, handle, model) {}
};

class FakePointingDevice : public RecordingDevice<NullPointingDevice> {
 public:
  explicit FakePointingDevice(DeviceHandle handle, LONG model = 0)
      : RecordingDevice(orn::kPointingDevice, handle, model) {}
  int SetButtonMapping(int button, int actsAs) override {
    mappings.emplace_back(button, actsAs);
    Write(L"Mapping " + std::to_wstring(button) + L" " + std::to_wstring(actsAs));
    return 1;
  }
  RegistrationHandle RegisterMoveCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override {
    return callbacks.Add(CallbackKind::kMove, 0, 0, callback, context, flags, refuseMove ? 0 : NextCallbackHandle());
  }
  int IsAirCapable() override { return airCapable ? 1 : 0; }
  // The device's switch of the high-resolution wheel manager: on makes and
  // attaches it through the host, off detaches it.
  void EnableHiResManager(bool on) {
    if (on && !hiRes && host) {
      auto* trigger = dynamic_cast<ITrigger*>(host->CreateMacro(L"HiResManager"));
      if (!trigger) return;
      trigger->SetContext(host, this);
      if (auto* saved = dynamic_cast<orn::IXMLSaved*>(trigger)) saved->OnParamsLoaded();
      trigger->OnInitComplete();
      hiRes = trigger;
    } else if (!on && hiRes) {
      hiRes->SetContext(host, this);
      hiRes->Release();
      hiRes = nullptr;
    }
  }
  ITrigger* hiRes = nullptr;
  RegistrationHandle RegisterHScrollCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override {
    return callbacks.Add(CallbackKind::kHScroll, 0, 0, callback, context, flags, NextCallbackHandle());
  }
  // The resolution calls in order: "SetResolution <dpi>", "Indicator <0|1>",
  // "ResetIndicator", "SuppressDefaultDPI", "Increase", "Decrease",
  // "Cycle"; the initial-setting mark is `dpiMark`.
  int SetResolution(int resolution) override { return Record(L"SetResolution " + std::to_wstring(resolution)); }
  int SetDisplayIndicator(bool on) override { return Record(on ? L"Indicator 1" : L"Indicator 0"); }
  int ResetDisplayIndicator() override { return Record(L"ResetIndicator"); }
  int IsDefaultDPISuppressed() override { return dpiMark ? 1 : 0; }
  int SuppressDefaultDPI() override {
    dpiMark = true;
    return Record(L"SuppressDefaultDPI");
  }
  int IncreaseResolution() override { return Record(L"Increase"); }
  int DecreaseResolution() override { return Record(L"Decrease"); }
  int CycleResolution() override { return Record(L"Cycle"); }
  // The resolution presets: GetDPIPreset answers them (0 past the end),
  // SetDPIPreset writes "SetDPIPreset <index> <value>" and
  // SyncResolutionIndex "SyncResolutionIndex" into pointerCalls.
  int GetDPIPreset(int index) override {
    return index >= 0 && index < static_cast<int>(dpiPresets.size()) ? dpiPresets[index] : 0;
  }
  int SetDPIPreset(int index, int value) override {
    if (index < 0 || index >= static_cast<int>(dpiPresets.size())) return 0;
    dpiPresets[index] = value;
    return Record(L"SetDPIPreset " + std::to_wstring(index) + L" " + std::to_wstring(value));
  }
  int SyncResolutionIndex() override { return Record(L"SyncResolutionIndex"); }
  std::vector<int> dpiPresets;
  std::vector<std::wstring> pointerCalls;
  std::vector<double> pointerCallTimes;  // NowMs of each
  bool dpiMark = false;

  void* GetHelperObject() override { return helper; }
  void SetHelperObject(void* object) override { helper = object; }

  void* helper = nullptr;

  bool airCapable = false;
  bool refuseMove = false;  // RegisterMoveCallback answers 0

 private:
  int Record(const std::wstring& call) {
    pointerCalls.push_back(call);
    pointerCallTimes.push_back(NowMs());
    return 1;
  }
};

class FakeKeyboardDevice : public RecordingDevice<NullKeyboardDevice> {
 public:
  explicit FakeKeyboardDevice(DeviceHandle handle, LONG model = 0)
      : RecordingDevice(orn::kKeyboardDevice, handle, model) {}
  // The F-Lock state, illumination and "ShowIlluminationOSD" the test sets;
  // with flockFails the F-Lock request fails.
  int GetFLockState(int& state) override {
    if (flockFails) return 0;
    state = flockState;
    return 1;
  }
  int GetIlluminationSetting() override { return illumination; }
  int GetShowIlluminationOSD() override { return showIlluminationOsd; }

  BOOL IsNumberPad() override { return numberPad; }
  // The navigation-wheel button the test sets; the wheel's acceleration,
  // each write recorded.
  IButton* FindKNavWheelButton() override { return knavWheel; }
  int SetNavigationWheelAccel(int value) override {
    wheelAccel = value;
    wheelAccelWrites.push_back(value);
    return 1;
  }
  int GetNavigationWheelAccel() override { return wheelAccel; }
  IButton* knavWheel = nullptr;
  int wheelAccel = 0;
  std::vector<int> wheelAccelWrites;

  int flockState = 0;
  bool flockFails = false;
  bool numberPad = false;
  int illumination = 0;
  int showIlluminationOsd = 1;
};

// A display device below another device; its event manager is its own
// host, which the test sets.
class FakeDisplayDevice : public RecordingDevice<NullDisplayDevice> {
 public:
  explicit FakeDisplayDevice(DeviceHandle handle, LONG model = 0)
      : RecordingDevice(orn::kDisplayDevice, handle, model) {}
  // The device's own calculator-result setting, asked with its flag.
  bool GetPutCalcResInClipboard(bool askDefault) override {
    askedDefault = askDefault;
    return putCalcResult;
  }
  bool putCalcResult = true;
  bool askedDefault = true;
  bool SetDisplayControl(LONG value) override {
    displayControls.push_back(value);
    return true;
  }
  std::vector<LONG> displayControls;  // every SetDisplayControl

  // Every DisplayDeviceControl: the function, its record (48 bytes; the
  // clock record's 32) and the data block the record points to (its
  // length at offset 16), as they were when the call was made. The call
  // goes to `control` when set, else to `driverControl` with
  // `driverDevice` (PQD_DeviceControl of the driver wrapper: a pass-through
  // to a driver device), else answers 0.
  struct ControlCall {
    QD_DEVICE_FUNCTION function;
    std::vector<BYTE> record;
    std::vector<BYTE> data;
  };
  QD_STATUS DisplayDeviceControl(QD_DEVICE_FUNCTION function, void* record) override {
    ControlCall call{function, {}, {}};
    if (record) {
      const auto* bytes = static_cast<const BYTE*>(record);
      const size_t size = function == 0x04000004 ? 32 : 48;
      call.record.assign(bytes, bytes + size);
      ULONGLONG length = 0, data = 0;
      if (size == 48) {
        memcpy(&length, bytes + 16, 8);
        memcpy(&data, bytes + 24, 8);
      }
      if (data && length && length <= 0x10000)
        call.data.assign(reinterpret_cast<const BYTE*>(data), reinterpret_cast<const BYTE*>(data) + length);
    }
    controlCalls.push_back(std::move(call));
    if (control) return control(function, record);
    if (driverControl) return driverControl(driverDevice, function, record);
    return 0;
  }
  std::vector<ControlCall> controlCalls;
  std::function<QD_STATUS(QD_DEVICE_FUNCTION, void*)> control;
  QD_STATUS (*driverControl)(QD_DUID, QD_DEVICE_FUNCTION, void*) = nullptr;
  QD_DUID driverDevice = 0;
};

// A trigger state named after its event, whose default handler set (made
// on first use through the host's configuration, released with the state)
// has the given name.
class FakeTriggerState : public NullTriggerState {
 public:
  FakeTriggerState(IEventMgr* host, const wchar_t* event, const wchar_t* handlerSet, IButton* owner = nullptr)
      : host_(host), event_(event), setName_(handlerSet), owner_(owner) {}
  ~FakeTriggerState() override;
  FakeTriggerState(const FakeTriggerState&) = delete;
  FakeTriggerState& operator=(const FakeTriggerState&) = delete;

  const wchar_t* GetName() override { return event_.c_str(); }
  const wchar_t* GetHandlerSetName() override { return setName_.c_str(); }
  CHandlerSet* GetHandlerSet() override;
  void SetOwner(IDevice* device) override { device_ = device; }
  IDevice* GetOwner() override { return device_; }

 private:
  IEventMgr* host_;
  std::wstring event_;
  std::wstring setName_;
  IButton* owner_;
  IDevice* device_ = nullptr;
  CHandlerSet* set_ = nullptr;
};

// A trigger that belongs to a device; the test owns it.
class FakeTrigger : public orn::CMacro, public orn::ITrigger {
 public:
  explicit FakeTrigger(IDevice* device) : device_(device) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t*) override { return false; }
  void SetContext(IEventMgr* host, IDevice* device) override;
  int OnInitComplete() override { return 1; }
  void Fire(const wchar_t*, const wchar_t*, bool) override {}
  IDevice* GetDevice() override { return device_; }
  IEventMgr* GetHost() override { return host_; }
  int SetDisabled(bool disabledNow) override {
    disabled = disabledNow;
    return 1;
  }
  int IsDisabled() override { return disabled ? 1 : 0; }
  // States in the order added (not owned).
  void AddState(ITriggerState* state) override { states_.push_back(state); }
  void RemoveState(ITriggerState* state) override {
    states_.erase(std::remove(states_.begin(), states_.end(), state), states_.end());
  }
  ITriggerState* GetState(int index) override {
    return index >= 0 && index < static_cast<int>(states_.size()) ? states_[index] : nullptr;
  }
  IButton* GetButton() override { return button; }

  IButton* button = nullptr;  // the button whose trigger this is (not owned)
  bool disabled = false;

 private:
  IEventMgr* host_ = nullptr;
  IDevice* device_;
  std::vector<ITriggerState*> states_;
};

// A device button with its trigger (not owned).
class FakeButton : public orn::CXMLSaved, public orn::IButton {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  void SetTrigger(ITrigger* trigger) override { trigger_ = trigger; }
  ITrigger* GetTrigger() override { return trigger_; }
  BOOL SetNumber(LONG number) override { number_ = number; return TRUE; }
  LONG GetNumber() override { return number_; }
  BOOL GetName(wchar_t*, int&) override { return FALSE; }
  BOOL SetName(const wchar_t*) override { return TRUE; }
  BOOL IsFKey() override { return FALSE; }
  BOOL IsHotKey() override { return FALSE; }
  BOOL IsKNavWheel() override { return FALSE; }
  BOOL IsHidden() override { return FALSE; }
  BOOL IsForceShow() override { return FALSE; }
  void GetIconPath(CStdStr<wchar_t>& out) override { out.clear(); }
  BOOL IsVScroll() override { return FALSE; }
  BOOL IsZoom() override { return FALSE; }
  BOOL IsHScroll() override { return FALSE; }
  BOOL IsShiftwell() override { return FALSE; }
  LONG IsAppSpecificSettingHidden() override { return 0; }
  LONG IsShiftwellCapable() override { return 0; }

 private:
  ITrigger* trigger_ = nullptr;
  LONG number_ = 0;
};

// The event manager's saving of one handler or trigger: a new child element
// of parent whose attributes come from the class text, with one Param child
// holding every parameter GetNextParam gives after OnParamsSaving.
COXParserElement* SaveObject(orn::IXMLSaved* object, COXParserElement* parent, const wchar_t* elementName);

// The class text turned into attribute pairs, as the saving does it.
std::vector<std::pair<std::wstring, std::wstring>> SplitClassText(const std::wstring& text);

}  // namespace zephhost
