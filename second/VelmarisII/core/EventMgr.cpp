#include "EventMgr.h"

#include <algorithm>
#include <cwchar>
#include <exception>

#include "Battery.h"

#include "DeviceFacts.h"
#include "DeviceSerial.h"
#include "ForegroundServices.h"
#include "Trigger.h"
#include "DrvApi.h"
#include "PointingDevice.h"
#include "RawInput.h"
#include "Registration.h"
#include "Settings.h"
#include "Names.h"
#include "StringsXml.h"

namespace velmarisii {

namespace {

constexpr ULONG kAcceptedModels[] = {0x1000086, 0x1000093, 0x100009D, kWirelessGamingModel, kCordedGamingModel};

bool IsGamingModel(int model) {
  return static_cast<ULONG>(model) == kWirelessGamingModel || static_cast<ULONG>(model) == kCordedGamingModel;
}

IPointingDevice* AsPointing(IDevice* device) { return dynamic_cast<IPointingDevice*>(device); }

// The one event manager whose relay window carries foreground calls.
CEventMgr* g_relayOwner = nullptr;

text ProgramFolderOfThisFile() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  text folder(path, n);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == text::npos ? text() : folder.substr(0, slash + 1);
}

// Adds the model's "%x" text to the per-user record once.
void RecordSeenModel(ULONG model) {
  wchar_t model_text[16];
  swprintf(model_text, 16, L"%x", model);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kInfoKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  text value;
  DWORD type = 0, size = 0;
  const bool present = RegQueryValueExW(key, kSeenModelsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (present && size > 0) {
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key, kSeenModelsValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
        ERROR_SUCCESS) {
      buffer[size / sizeof(wchar_t)] = 0;
      value = buffer.data();
    }
  }
  text updated;
  if (!present)
    updated = model_text;
  else if (value.find(model_text) == text::npos)
    updated = value + L"," + model_text;
  if (!updated.empty())
    RegSetValueExW(key, kSeenModelsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(updated.c_str()),
                   static_cast<DWORD>((updated.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace

bool IsAcceptedModel(ULONG model) {
  return std::find(std::begin(kAcceptedModels), std::end(kAcceptedModels), model) != std::end(kAcceptedModels);
}

CEventMgr::CEventMgr() = default;
CEventMgr::~CEventMgr() = default;

namespace {

constexpr UINT kRelayMessage = WM_APP + 1;
constexpr wchar_t kRelayClass[] = L"VelmarisIIForegroundRelay";

// A call of a foreground callback carried to the main thread.
struct tRelayedCall {
  ForegroundCallback callback;
  INT_PTR context;
  std::wstring program;
};

}  // namespace

std::wstring ProgramOfWindow(HWND window) {
  DWORD pid = 0;
  if (!window || !GetWindowThreadProcessId(window, &pid)) return {};
  return ProgramOfProcess(pid);
}

std::wstring ProgramOfProcess(DWORD pid) {
  if (!pid) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return {};
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const BOOL got = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!got) return {};
  std::wstring file(path, size);
  const size_t slash = file.find_last_of(L"\\/");
  return slash == std::wstring::npos ? file : file.substr(slash + 1);
}

void CEventMgr::Dispatch(ITriggerState* state, bool pressed) {
  if (!state) return;
  IDevice* device = state->GetDevice();
  datalib::IXmlHandlerElement* description = state->GetHandlerXml();
  ITrigger* trigger = state->GetTrigger();
  if (!device || !description || !trigger) return;
  ActionContext context;
  context.device = device;
  context.host = this;
  context.profile = device->GetProfileXml();
  context.handlerDescription = description;
  description->GetParams(context.parameters);
  context.trigger = trigger;
  if (IButton* button = trigger->GetButton()) context.buttonNumber = button->GetButtonNumber();
  context.pressState = pressed ? 1 : 2;
  context.duid = device->GetDuid();
  context.mainWindow = m_window;
  context.devicesFolder = m_devicesFilePath;
  context.userDevicesFolder = m_userDevicesFolder;
  context.macrosFolder = m_macrosFilePath;
  context.xmlFolder = m_xmlFilePath;
  context.programFolder = m_programFolder;
  context.model = static_cast<ULONG>(device->GetModel());
  context.foregroundWindow = GetForegroundWindow();
  context.rawInput = CTarvInput::Instance();
  device->GetProfileName(context.profileName);
  context.foregroundProgram = m_front.Name(context.foregroundWindow, ProgramOfProcess);
  IHandler* handler = state->GetHandler();
  if (!handler) return;
  if (pressed) {
    handler->Execute(&context);
  } else {
    handler->Stop(&context);
    state->Reset();
  }
}

void CEventMgr::OnMonitor(const wchar_t* program, INT_PTR registration) {
  const auto* r = reinterpret_cast<const tForegroundRegistration*>(registration);
  CEventMgr* self = g_relayOwner;
  if (!self) return;
  HWND relay = self->m_relayWindow;
  // At registration the monitor calls from the registering thread: the call
  // runs at once there.
  if (!relay || GetWindowThreadProcessId(relay, nullptr) == GetCurrentThreadId()) {
    r->callback(program ? program : L"", r->context);
    return;
  }
  auto* call = new tRelayedCall{r->callback, r->context, program ? program : L""};
  if (!PostMessageW(relay, kRelayMessage, 0, reinterpret_cast<LPARAM>(call))) delete call;
}

LRESULT CALLBACK CEventMgr::RelayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRelayMessage) return DefWindowProcW(window, message, wParam, lParam);
  std::unique_ptr<tRelayedCall> call(reinterpret_cast<tRelayedCall*>(lParam));
  CEventMgr* self = g_relayOwner;
  if (!self) return 0;
  // Only a registration that is still there is called.
  for (const tForegroundRegistration& r : self->m_foregroundCallbacks)
    if (r.active && r.callback == call->callback && r.context == call->context) {
      call->callback(call->program.c_str(), call->context);
      break;
    }
  return 0;
}

bool CEventMgr::AddForegroundCallback(ForegroundCallback callback, ULONGLONG context) {
  if (!m_foregroundMonitor) m_foregroundMonitor = datalib::CForeGroundMonitor::Instance();
  if (!m_foregroundMonitor) return false;
  const INT_PTR value = static_cast<INT_PTR>(context);
  tForegroundRegistration* registration = nullptr;
  for (tForegroundRegistration& r : m_foregroundCallbacks)
    if (r.callback == callback && r.context == value) registration = &r;
  if (registration && registration->active) return true;
  if (!registration) registration = &m_foregroundCallbacks.emplace_back(tForegroundRegistration{callback, value, false});
  registration->active = true;
  m_foregroundMonitor->AddCallback(&OnMonitor, reinterpret_cast<INT_PTR>(registration));
  return true;
}

bool CEventMgr::RemoveForegroundCallback(ForegroundCallback callback, ULONGLONG context) {
  if (!m_foregroundMonitor) return false;
  for (tForegroundRegistration& r : m_foregroundCallbacks)
    if (r.active && r.callback == callback && r.context == static_cast<INT_PTR>(context)) {
      r.active = false;
      m_foregroundMonitor->RemoveCallback(&OnMonitor, reinterpret_cast<INT_PTR>(&r));
    }
  return true;
}

bool CEventMgr::Initialize(HWND window, tDeviceFolders* folders) {
  m_window = window;
  m_folders = folders;
  g_relayOwner = this;
  if (!m_relayWindow) {
    WNDCLASSEXW wc = {sizeof wc};
    wc.lpfnWndProc = RelayProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kRelayClass;
    RegisterClassExW(&wc);
    m_relayWindow = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  m_programFolder = ProgramFolderOfThisFile();
  m_devicesFilePath = datalib::GetPathSetting(L"DevicesFilePath");
  m_userDevicesFolder = datalib::GetUserDevicesFolder();
  if (m_devicesFilePath.empty() || m_userDevicesFolder.empty()) return false;
  m_macrosFilePath = datalib::GetPathSetting(L"MacrosFilePath");
  m_xmlFilePath = datalib::GetPathSetting(L"XmlFilePath");
  m_strings = std::make_unique<datalib::cStringsXML>();
  WIN32_FIND_DATAW found = {};
  const text pattern = m_programFolder + L"Pluggins\\*.DLL";
  HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        m_pluginFiles.push_back(m_programFolder + L"Pluggins\\" + found.cFileName);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
  }
  return true;
}

bool CEventMgr::GetXmlFilePath(text& out) {
  out = m_xmlFilePath;
  return true;
}
text CEventMgr::GetMacrosFilePath() { return m_macrosFilePath; }
datalib::cStringsXML* CEventMgr::GetStrings() { return m_strings.get(); }

IDevice* CEventMgr::FindDevice(QD_DUID duid) {
  for (IDevice* device : m_devices) {
    if (device->GetDuid() == duid) return device;
    if (IPointingDevice* pointing = AsPointing(device))
      if (pointing->GetWirelessDuid() == duid || pointing->GetCordedDuid() == duid) return device;
  }
  return nullptr;
}

bool CEventMgr::GetDeviceSerial(const QD_DUID* duid, text& out) { return ReadDeviceSerial(*duid, out); }

void CEventMgr::RegisterStatusEvents(QD_DUID duid) {
  RegisterDriverEvent({duid, QD_EVENT_MOUSE_STATUS, 0, duid, QD_EVENT_FLAG_POST_MESSAGE, m_window, WM_APP + 16});
}

IDevice* CEventMgr::OnDeviceArrival(QD_DUID duid) {
  IDevice* created = nullptr;
  try {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_BASE;
    info.DUID = duid;
    if (PQD_GetDeviceInfo(QD_INVALID_POS, &info) != QD_SUCCESS) return nullptr;
    if (!IsAcceptedModel(info.Model)) return nullptr;
    if (FindDevice(duid)) return nullptr;
    RecordSeenModel(info.Model);
    if (std::find(m_knownDuids.begin(), m_knownDuids.end(), duid) != m_knownDuids.end()) return nullptr;
    m_knownDuids.push_back(duid);
    if (IsGamingModel(info.Model) && Merge(duid, info.Model)) {
      RegisterStatusEvents(duid);
      return nullptr;
    }
    created = CreateDevice(duid, info);
    if (!created) return nullptr;
    created->Start();
    {
      std::lock_guard<std::mutex> lock(m_listLock);
      m_devices.push_back(created);
    }
    IDevice* added = created;
    created = nullptr;
    RegisterStatusEvents(duid);
    return added;
  } catch (const std::exception&) {
    delete created;
    return nullptr;
  }
}

bool CEventMgr::Merge(QD_DUID duid, ULONG model) {
  text serial;
  GetDeviceSerial(&duid, serial);
  // A mouse whose serial cannot be read stays a mouse of its own.
  if (serial.empty() || serial == L"00000000") return false;
  for (IDevice* device : m_devices) {
    IPointingDevice* pointing = AsPointing(device);
    if (!pointing || !IsGamingModel(device->GetModel())) continue;
    text theirs;
    device->GetSerial(theirs);
    if (_wcsicmp(theirs.c_str(), serial.c_str()) != 0) continue;
    if (model == kWirelessGamingModel) {
      pointing->SetWirelessDuid(duid);
      device->SetDuid(duid);
      pointing->SwitchDuid(duid);
      pointing->EnsureOwnership();
      pointing->Resynchronize(false, false, false);
    } else {
      pointing->SetCordedDuid(duid);
    }
    return true;
  }
  return false;
}

IDevice* CEventMgr::CreateDevice(QD_DUID duid, const QD_DEVICEINFO& info) {
  if (info.DeviceType != 1) return nullptr;
  auto* device = new CPointingDevice(this, m_folders, m_window);
  try {
    device->SetDeviceType(1);
    device->SetDuid(duid);
    if (info.Model == kCordedGamingModel) device->SetCordedDuid(duid);
    if (info.Model == kWirelessGamingModel) device->SetWirelessDuid(duid);
    device->SetModel(static_cast<int>(IsGamingModel(info.Model) ? kWirelessGamingModel : info.Model));
    device->SetBusType(info.BusType);
    text serial;
    GetDeviceSerial(&duid, serial);
    device->SetSerial(serial);
    device->Initialize();
  } catch (...) {
    delete device;
    throw;
  }
  return device;
}

void CEventMgr::ForgetDuid(QD_DUID duid) {
  m_knownDuids.erase(std::remove(m_knownDuids.begin(), m_knownDuids.end(), duid), m_knownDuids.end());
}

void CEventMgr::DeleteDevice(IDevice* device) { delete static_cast<IInterface*>(device); }

bool CEventMgr::OnDeviceRemoval(QD_DUID duid) {
  IDevice* device = FindDevice(duid);
  if (!device) return false;
  IPointingDevice* pointing = AsPointing(device);
  if (pointing && static_cast<ULONG>(device->GetModel()) == kWirelessGamingModel) {
    if (duid == pointing->GetWirelessDuid() && pointing->GetCordedDuid() != kNoLinkDuid) {
      const QD_DUID corded = pointing->GetCordedDuid();
      pointing->SetWirelessDuid(kNoLinkDuid);
      device->SetDuid(corded);
      pointing->SwitchDuid(corded);
      pointing->Resynchronize(false, false, true);
      return true;
    }
    if (duid == pointing->GetCordedDuid() && pointing->GetWirelessDuid() != kNoLinkDuid) {
      pointing->SetCordedDuid(kNoLinkDuid);
      device->SetDuid(pointing->GetWirelessDuid());
      return true;
    }
  }
  auto it = std::find(m_devices.begin(), m_devices.end(), device);
  if (it == m_devices.end()) return false;
  ForgetDuid(device->GetDuid());
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    m_devices.erase(it);
  }
  DeleteDevice(device);
  return true;
}

void CEventMgr::RemoveAllDevices() {
  std::vector<IDevice*> devices;
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    devices.swap(m_devices);
  }
  for (IDevice* device : devices) {
    ForgetDuid(device->GetDuid());
    DeleteDevice(device);
  }
  m_knownDuids.clear();
}

void CEventMgr::Cleanup() {
  RemoveAllDevices();
  std::map<text, CMacroDLL*> plugins;
  plugins.swap(m_sharedPlugins);
  for (auto& [path, holder] : plugins) delete holder;
  if (m_foregroundMonitor) datalib::CForeGroundMonitor::Release();
  m_foregroundMonitor = nullptr;
  m_foregroundCallbacks.clear();
  if (m_relayWindow) DestroyWindow(m_relayWindow);
  m_relayWindow = nullptr;
  if (g_relayOwner == this) g_relayOwner = nullptr;
  m_strings.reset();
  m_window = nullptr;
  m_folders = nullptr;
}

std::vector<text> CEventMgr::DeviceModelTexts() {
  std::lock_guard<std::mutex> lock(m_listLock);
  std::vector<text> out;
  for (IDevice* device : m_devices) out.push_back(device->GetModelText());
  return out;
}

std::vector<IPointingDevice*> CEventMgr::PointingDevices() {
  std::vector<IPointingDevice*> out;
  for (IDevice* device : m_devices)
    if (IPointingDevice* pointing = AsPointing(device)) out.push_back(pointing);
  return out;
}

}  // namespace velmarisii

namespace velmarisii {

void CEventMgr::CheckLowBatteryAll() {
  std::vector<QD_DUID> mice;
  for (IDevice* device : m_devices)
    if (IsGamingModel(device->GetModel())) mice.push_back(device->GetDuid());
  for (QD_DUID duid : mice) CheckLowBattery(duid);
}

void CEventMgr::CheckLowBattery(QD_DUID duid) {
  if (!m_strings || duid == kNoLinkDuid) return;
  IDevice* device = FindDevice(duid);
  if (!device) return;
  wchar_t model[16], stamp[32];
  swprintf(model, 16, L"%x", static_cast<unsigned>(device->GetModel()));
  swprintf(stamp, 32, L"%xTimeStamp", static_cast<unsigned>(device->GetModel()));
  CRegistrySettings settings;
  if (!settings.SetKey(kVelmarisKey, true)) return;
  bool good = false;
  if (!BatteryIsLow(duid, &good)) {
    if (good && settings.ValueExists(model)) settings.WriteInt(model, 0);
    return;
  }
  const DWORD now = SecondsNow();
  const int count = settings.ReadInt(model, 0);
  const bool recent = settings.ValueExists(stamp) &&
                      static_cast<LONGLONG>(now) - static_cast<DWORD>(settings.ReadInt(stamp, 0)) < kBatteryPeriodSeconds;
  if (recent || count >= 3) return;
  const text notice = BatteryNoticeText(*m_strings);
  settings.WriteInt(model, count + 1);
  settings.WriteInt(stamp, static_cast<int>(now));
  datalib::OptionsXml options;
  options.ReadOptionsXml();
  int show = 1;
  options.GetInt(L"ShowLowBatteryOSD", show);
  if (show != 0 && m_noticeDisplay) m_noticeDisplay(notice);
}

}  // namespace velmarisii
