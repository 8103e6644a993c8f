// Construction, start-up, plug-in libraries, the notification manager and
// the arrival and removal of device objects.
#include "EventMgr.h"
#include "MediaMgr.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "Bluetooth.h"
#include "CommunicationClient.h"
#include "DeviceClasses.h"
#include "DeviceXmlWriter.h"
#include "Dialogs.h"
#include "FileName.h"
#include "Launch.h"
#include "PackUnpacker.h"
#include "ProcAddress.h"
#include "Registry.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

Text HexModel(LONG model) {
  wchar_t text[16];
  swprintf(text, 16, L"%x", static_cast<unsigned>(model));
  return text;
}

Text DecimalModel(LONG model) {
  wchar_t text[16];
  swprintf(text, 16, L"%d", static_cast<int>(model));
  return text;
}

Text ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  Text folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// ---------------------------------------------------------------------------
CMacroDLL::CMacroDLL(const Text& path) {
  module_ = LoadLibraryW(path.c_str());
  if (!module_) return;
  create_ = BindExport<IMacro* (*)(const wchar_t*)>(module_, "CreateMacro");
  initialize_ = BindExport<bool (*)()>(module_, "Initialize");
  shutdown_ = BindExport<bool (*)()>(module_, "Shutdown");
}

CMacroDLL::~CMacroDLL() {
  if (module_) FreeLibrary(module_);
}

CUIDLL::CUIDLL(const Text& path) : m_path(path) {
  m_module = LoadLibraryW(path.c_str());
  if (m_module) m_create = BindExport<CreateUIFunction>(m_module, "CreateUI");
}

CUIDLL::~CUIDLL() {
  if (m_module) FreeLibrary(m_module);
}

IORNUI* CUIDLL::CreateUI() { return m_create ? static_cast<IORNUI*>(m_create()) : nullptr; }

void CNotificationManager::Notify(cEventNotificationHolder** holder) {
  if (!holder || !*holder || !(*holder)->notification) return;
  const LONG kind = (*holder)->notification->m_kind;
  if (kind < 0 || kind >= 20) return;
  const DWORD self = GetCurrentThreadId();
  std::vector<cEventStubBase*> subscribers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    subscribers = lists_[kind];
    calling_.push_back(self);
  }
  // The call's entry goes however the calls end: one left behind by a
  // subscriber that threw would hold every later Unsubscribe for good.
  struct Leave {
    CNotificationManager& manager;
    DWORD thread;
    ~Leave() {
      std::lock_guard<std::mutex> guard(manager.lock_);
      manager.calling_.erase(std::find(manager.calling_.begin(), manager.calling_.end(), thread));
      manager.idle_.notify_all();
    }
  } leave{*this, self};
  // Called without the lock: a subscriber may notify, subscribe or wait for
  // a worker that notifies.
  for (cEventStubBase* stub : subscribers) stub->Call(holder);
}

void CNotificationManager::Subscribe(cEventStubBase* stub) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stub && stub->Kind() >= 0 && stub->Kind() < 20) lists_[stub->Kind()].push_back(stub);
}

void CNotificationManager::Unsubscribe(cEventStubBase* stub) {
  if (!stub || stub->Kind() < 0 || stub->Kind() >= 20) return;
  std::unique_lock<std::mutex> guard(lock_);
  auto& list = lists_[stub->Kind()];
  list.erase(std::remove(list.begin(), list.end(), stub), list.end());
  // The caller deletes the stub next: calls on other threads that copied
  // the list before end first. This thread's own calls are its business.
  const DWORD self = GetCurrentThreadId();
  idle_.wait(guard, [&] { return std::all_of(calling_.begin(), calling_.end(), [&](DWORD t) { return t == self; }); });
}

// ---------------------------------------------------------------------------
CEventMgr::CEventMgr() {
  if (!*m_config.GetCustomizationFile())
    m_config.SetCustomizationFile((ProgramFolder() + L"default.xml").c_str(), nullptr);
  m_gameEvent = CreateEventW(nullptr, TRUE, FALSE, L"VelmarisGameDetectedEvent");
  m_listMutex = CreateMutexW(nullptr, FALSE, nullptr);
}

CEventMgr::~CEventMgr() {
  if (m_mediaManager) CMediaManager::ReleaseMediaManagerSingleton();
  m_mediaManager = nullptr;
  if (CVelmarisQCMWrapper* client = ExistingQCMWrapper(); client && client->m_owner == this) DestroyQCMWrapper();
  if (HANDLE worker = InterlockedExchangePointer(&m_consoleThread, nullptr)) {
    // The dialog is ended first, so that the worker leaves no lock held;
    // only one that does not end is terminated.
    if (HWND dialog = PcPS3SwitchWindow()) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    if (WaitForSingleObject(worker, 5000) == WAIT_TIMEOUT) TerminateThread(worker, 0);
    CloseHandle(worker);
  }
  CDrvApi::Deinitialize();
  DestroyBluetoothInterface();
  if (m_gameEvent) CloseHandle(m_gameEvent);
  ReleaseDescriptionDocuments();
  if (m_listMutex) CloseHandle(m_listMutex);
}

// The console-switch worker: the warning dialog runs modally on it; at its
// end the worker forgets itself, so that a later arrival can start another.
DWORD WINAPI CEventMgr::ConsoleSwitchThread(void* context) {
  auto* manager = static_cast<CEventMgr*>(context);
  RunPcPS3SwitchDlg();
  if (HANDLE self = InterlockedExchangePointer(&manager->m_consoleThread, nullptr)) CloseHandle(self);
  return 0;
}

void CEventMgr::StartConsoleSwitchWorker() {
  if (m_consoleThread) return;
  // Kept before the worker runs, so that its end finds its own handle.
  HANDLE worker = CreateThread(nullptr, 0, &ConsoleSwitchThread, this, CREATE_SUSPENDED, nullptr);
  if (!worker) return;
  m_consoleThread = worker;
  ResumeThread(worker);
}

bool CEventMgr::LoadMacroDll(const Text& name) {
  const Text path = ProgramFolder() + L"Macros\\" + name + L".dll";
  if (m_plugins.count(path.c_str())) return true;
  auto library = std::make_unique<CMacroDLL>(path);
  if (!library->Initialize()) return false;
  m_plugins[path.c_str()] = std::move(library);
  return true;
}

IMacro* CEventMgr::CreateMacro(const wchar_t* className) {
  for (auto& [path, library] : m_plugins)
    if (IMacro* macro = library->CreateMacro(className)) return macro;
  return nullptr;
}

bool CEventMgr::LoadDeviceMacros(IDevice* device) {
  ornxml::CXMLParser* description = GetDeviceDescription(device);
  if (!description) return false;
  COXParserElement* macros = description->FindElement(L"Macros", nullptr, nullptr, nullptr);
  for (int i = 0; COXParserElement* macro = ornxml::ChildElementNoCase(macros, L"Macro", i); ++i) {
    Text text;
    for (int o = 0; o < macro->NumObjects(); ++o)
      if (macro->Object(o)->GetType() != COXParserObject::ELEMENT) text += macro->Object(o)->GetText();
    text.Trim();
    if (!text.empty()) LoadMacroDll(text);
  }
  return true;
}

bool CEventMgr::Initialize() {
  ReadLanguage();
  bool readable = false;
  if (CFileName::FileExists(m_config.GetCustomizationFile())) readable = LoadMacroDll(L"ActionHub");
  for (const wchar_t* name : {L"TaskHopAction", L"MediaAction", L"MailAction"}) LoadMacroDll(name);
  if (readable) {
    ReleaseModel();
    m_commandLine = GetCommandLineW();
    SetOptionBool(L"ShowTrayIcon", true);
    CRegistry machine(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true);
    Text show;
    if (machine.IsValid() && machine.ReadStringValue(L"ShowTrayIcon", show) == 0 && _wcsicmp(show.c_str(), L"no") == 0)
      SetOptionBool(L"ShowTrayIcon", false);
    ReadUserOptions();
    ReadOemOptions();
    m_groupsElement = m_config.FindElement(L"HandlerSetGroups", nullptr, nullptr, nullptr);
    readable = m_groupsElement != nullptr;
  }
  m_driverBound = CDrvApi::Initialize();
  if (!m_driverBound) {
    TARVLOG(logINFO, L"CEventMgr::Initialize") << L"zeph failed to load";
    if (m_onDriverMissing) m_onDriverMissing();
  }
  if (!readable) {
    const wchar_t* caption = m_customization ? m_customization->LoadStringW(L"IDS_VELMARIS_CAPTION") : nullptr;
    Text title = L"Tarvello Velmaris";
    Text text = L"Velmaris has encountered a problem, and can not continue.\nPlease reinstall Velmaris to correct this.";
    if (caption && wcscmp(caption, L"IDS_VELMARIS_CAPTION") != 0) {
      title = caption;
      text = m_customization->LoadStringW(L"VELMARIS_MISSING_FILES_ERROR");
    }
    MessageBoxW(nullptr, text.c_str(), title.c_str(),
                MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONWARNING);
  }
  // Without a user interface the driver's own pointer settings are off.
  if (!IsUIEnabled()) SendGlobalMouseDriverType(false, false);
  CreateBluetoothInterface([this](const wchar_t* id) { return CustomText(id); });
  CheckPs2DriverInstall(m_ps2Offer);
  // The game manager gets its window once, however often this runs.
  const bool gameSupportNew = !m_gameLoader;
  LoadGameSupport();
  if (IGameManager* manager = gameSupportNew ? GameManagerOrNull() : nullptr) {
    manager->Initialize(m_gameWindow);
    if (IsGameModeEnabled()) manager->EnableHook();
  }
  return readable;
}

bool CEventMgr::ReadModelConfiguration(IDevice* device, const Text& modelText) {
  if (ReadUserDeviceElement(modelText, device)) return true;
  const LONG c = device->GetDeviceClass();
  if (!GetDeviceDescription(device) && c != kReceiverDevice && c != kAudioDevice) {
    if (!RequestDeviceFile(device)) return false;
    LoadDeviceMacros(device);
    if (ReadUserDeviceElement(modelText, device)) return true;
  }
  if (!ReadDescriptionDeviceElement(modelText, device) && c != kReceiverDevice && c != kAudioDevice) return false;
  return true;
}

namespace {

bool Unserved(LONG model) {
  const auto m = static_cast<ULONG>(model);
  if (m == 0x200004F || (m >= 0x1800000 && m <= 0x1800009)) return true;
  for (ULONG base : {0x2800000u, 0x3800000u, 0x4800000u, 0x5800000u})
    if (m >= base && m <= base + 8) return true;
  return false;
}

}  // namespace

IDevice* CEventMgr::AddDevice(DeviceHandle handle) {
  IDevice* device = nullptr;
  try {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_FULL;
    info.DUID = handle;
    if (PQD_GetDeviceInfo(static_cast<QD_POSITION>(-1), &info) != QD_SUCCESS) return nullptr;
    device = CreateDeviceFromInfo(this, info);
    if (!device) return nullptr;
    char serial[sizeof info.sIdText + 1] = {};
    memcpy(serial, info.sIdText, sizeof info.sIdText);
    wchar_t wide[sizeof serial] = {};
    MultiByteToWideChar(CP_ACP, 0, serial, -1, wide, static_cast<int>(sizeof serial));
    device->SetUniqueHardwareId(wide);
    const LONG c = device->GetDeviceClass();
    if ((c == kPointingDevice || c == kKeyboardDevice) && CheckFeature(device->GetModelId())) {
      // A hybrid device is served through the device it belongs to.
      for (int step = 0; step < 4; ++step) {
        const bool once = step % 2 == 0;
        if (!(step < 2 ? device->HasHybridParent(once) : device->HasChildDevice(once))) continue;
        if (once) m_unsupported = true;
        TARVLOG(logDEBUG, L"CEventMgr::AddDevice") << L"hybrid device " << device->GetModelId() << L" step " << step;
        device->Release();
        return nullptr;
      }
      DescribeFromFeatures(device);
    }
    if (Unserved(device->GetModelId())) {
      device->Release();
      return nullptr;
    }
    LoadDeviceMacros(device);
    if (!ReadModelConfiguration(device, DecimalModel(device->GetModelId()))) {
      TARVLOG(logDEBUG, L"CEventMgr::AddDevice") << L"no configuration for " << device->GetModelId();
      ReleaseDevice(device);
      return nullptr;
    }
    ReadDeviceExtras(DecimalModel(device->GetModelId()), device);
    if (const BOOL lockKeys = device->HasLockKeyNotifications()) {
      IMacro* macro = CreateMacro(L"LockKeyNotifications");
      if (auto* trigger = macro ? dynamic_cast<ITrigger*>(macro) : nullptr) {
        trigger->SetContext(this, device);
        // Which lock keys the device has, for the record: the trigger keeps
        // none of them. The lock keys are the system's, struck from any
        // keyboard, and the trigger is one for every device: a key one
        // device lacks is still reported, as another keyboard may have it.
        const wchar_t* names[] = {L"Caps", L"Num", L"Scroll"};
        for (int bit = 0; bit < 3; ++bit) trigger->SetParamText(names[bit], (lockKeys >> bit) & 1 ? L"1" : L"0");
        trigger->OnParamsLoaded();
        trigger->OnInitComplete();
        device->AddTrigger(trigger);
        m_triggers.push_back(trigger);
      } else if (macro) {
        macro->Release();
      }
    }
    device->ApplyDefaultSettings();
    // A display device without its display-state manager keeps working.
    if (!device->ActivateDevice() && device->GetDeviceClass() != kDisplayDevice) {
      ReleaseDevice(device);
      return nullptr;
    }
    if (!m_suspended) {
      RecordSeenModel(device->GetModelId());
      RegisterStatusNotices(device);
      RegisterKeyboardNotices(device);
      if (device->HasValidHandle() && device->IsSecure()) RegisterKeyboardCallback(device);
      if (auto* pointing = c == kPointingDevice ? dynamic_cast<IPointingDevice*>(device) : nullptr)
        SuggestOnArrival(*pointing);
    }
    m_devices.push_back(device);
    // A pointing device that gained a part shows its resolution again.
    if (const DeviceHandle parentHandle = device->GetParentHandle())
      if (IDevice* parent = FindDeviceByHandle(parentHandle);
          parent && parent != device && parent->GetDeviceClass() == kPointingDevice && parent->GetModelId() != 0x10000A1)
        if (auto* pointing = dynamic_cast<IPointingDevice*>(parent)) pointing->RefreshResolution();
    // A display may be reported before the device it belongs to: it takes
    // from it now what its load could not.
    for (IDevice* child : m_devices)
      if (child != device && child->GetParentHandle() == device->GetHandle())
        if (auto* display = child->GetDeviceClass() == kDisplayDevice ? dynamic_cast<IDisplayDevice*>(child) : nullptr)
          if (IDisplayStateMgr* manager = display->GetDisplayStateMgr()) manager->OnParentArrived();
    if (!m_suspended) {
      // A device without any of its pictures asks the updater, once per model.
      const LONG model = device->GetModelId();
      if (c != kReceiverDevice && c != kAudioDevice && AreDeviceImagesMissing(device) &&
          std::find(m_updaterModels.begin(), m_updaterModels.end(), model) == m_updaterModels.end()) {
        m_updaterModels.push_back(model);
        LaunchUpdaterForDevice(device, true);
      }
      // Only a keyboard has the console switch to ask about.
      if (c == kKeyboardDevice && device->HasPcConsoleSwitch()) StartConsoleSwitchWorker();
      if (c == kReceiverDevice && device->IsWeaveLevel4() && ++m_weave4Count > 1)
        ExecuteProgram(L"QJCUHost.exe", L"-p", SW_SHOWNORMAL, false, nullptr, false);
    }
    return device;
  } catch (const std::exception& e) {
    TARVLOG(logDEBUG, L"CEventMgr::AddDevice") << e.what();
  } catch (CException* e) {
    e->Delete();
  }
  if (device) {
    m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
    ReleaseDevice(device);
  }
  return nullptr;
}

void CEventMgr::DescribeFromFeatures(IDevice* device) {
  ornxml::CXMLParser* description = GetDeviceDescription(device);
  const bool described = description && CFileName::FileExists(description->GetCustomizationFile());
  CDeviceXmlWriter writer;
  if (writer.Prepare(device) != 1) return;
  writer.ApplyFeatures(device);
  if (described) return;
  if (writer.BuildDescription()) writer.WriteFile();
  // A marker beside the written file names the device it was written for.
  Text path;
  if (!GetDeviceXMLFullPath(device->GetDeviceClass(), HexModel(device->GetModelId()).c_str(), path) ||
      !CFileName::FileExists(path.c_str()))
    return;
  const Text marker = path.substr(0, path.find_last_of(L'\\') + 1) + device->GetUniqueHardwareId() + L".sid";
  HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

IDevice* CEventMgr::RemoveDevice(DeviceHandle handle) {
  IDevice* device = FindDeviceByHandle(handle);
  if (!device) return nullptr;
  auto it = std::find(m_devices.begin(), m_devices.end(), device);
  if (it == m_devices.end()) return nullptr;
  if (device->GetDeviceClass() == kReceiverDevice && device->IsWeaveLevel4() && m_weave4Count > 0) --m_weave4Count;
  m_devices.erase(it);
  if (m_dispatching) {
    TARVLOG(logINFO, L"CEventMgr::RemoveDevice") << L"device " << device->GetHandle()
                                                 << L" released when its handlers return";
    m_removedWhileDispatching.push_back(device);
    return nullptr;
  }
  ReleaseDevice(device);
  return nullptr;
}

void CEventMgr::ReleaseModel() {
  // Devices whose release waited for a dispatch go first: their triggers
  // are still in the list.
  for (IDevice* device : std::exchange(m_removedWhileDispatching, {})) ReleaseDevice(device);
  ReleaseTriggersAndStates();
  ReleaseGroups();
  while (!m_devices.empty()) {
    IDevice* device = m_devices.front();
    m_devices.erase(m_devices.begin());
    ReleaseDeviceContents(device);
    device->Release();
  }
}

void CEventMgr::ReleaseDevices() {
  if (!LockDeviceList()) return;
  ReleaseModel();
  for (auto& [path, library] : m_plugins) library->Shutdown();
  m_plugins.clear();
  m_options.clear();
  m_oemOptions.clear();
  m_savedOptions.clear();
  UnloadGameSupport();
  m_updaterModels.clear();
  UnlockDeviceList();
}

void CEventMgr::ReloadSettings() {
  if (m_dispatching) {
    m_reloadWhileDispatching = true;
    return;
  }
  ReleaseTriggersAndStates();
  // The buttons go with their triggers: reading the options may drop a
  // program's overrides from every button's trigger states.
  for (IDevice* device : m_devices) ReleaseDeviceContents(device);
  m_user.ParseCustomizations();
  ReadUserOptions();
  for (IDevice* device : m_devices) ReadModelConfiguration(device, DecimalModel(device->GetModelId()));
}

void CEventMgr::CollectDeviceHandlesOfParent(DeviceHandle parent, DeviceHandleList& handles) {
  handles.clear();
  for (IDevice* device : m_devices)
    if (device->GetParentHandle() == parent) handles.push_back(device->GetHandle());
}

}  // namespace velmaris
