// The services of IEventMgr that no other unit tells: options, look-ups,
// driver pass-throughs and status registrations, versions, language,
// customised values and the small stores. Slots whose work comes with
// later parts (settings interface, updater, notices, game support, media,
// Bluetooth, the pop-up) answer none, false or 0.
#include <shlobj.h>

#include <algorithm>
#include <cwchar>

#include "EventMgr.h"
#include "DeviceXmlWriter.h"
#include "MediaMgr.h"

#include "Bluetooth.h"
#include "CommunicationClient.h"
#include "FileName.h"
#include "PackUnpacker.h"
#include "PointingDevice.h"
#include "ProcessFinder.h"
#include "Registry.h"
#include "VerInfo.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr wchar_t kMachineOptions[] = L"Software\\Tarvello\\ZarAru6";
constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Tarvello\\VM6\\";

bool ReadMachineText(const wchar_t* path, const wchar_t* name, Text& out) {
  // Cleared first, so a missing key leaves an empty text and not the caller's old one.
  out.clear();
  CRegistry key(HKEY_LOCAL_MACHINE, path, true);
  return key.IsValid() && key.ReadStringValue(name, out) == 0;
}

// One text of a customisation file in the configuration's folder, or empty.
Text CustomizedText(ornxml::CXMLParser& config, const wchar_t* file, const wchar_t* id) {
  Text folder = config.GetCustomizationFile();
  // Keeps the folder with its closing backslash. Without a backslash npos + 1 wraps to 0, and the
  // bare file name is used.
  folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
  ornxml::CXMLParser document;
  if (!document.SetCustomizationFile((folder + file).c_str(), nullptr)) return Text();
  return document.LoadStringW(id);
}

// The keyboard modules send the status in the event's parameter (code in
// bits 0 to 15, state above); a notice of 12 bytes or more carries them at
// bytes 8 to 11 instead.
ULONG KeyboardNoticeCallback(ULONGLONG, QD_EVENT_DATA* event) {
  if (!event) return 1;
  // A Param of 0x00010202 splits into code 0x202 and value 1.
  USHORT code = static_cast<USHORT>(event->Param & 0xFFFF), value = static_cast<USHORT>((event->Param >> 16) & 0xFFFF);
  if (event->ExtraData && event->ExtraDataSize >= 12) {
    // Copied byte by byte, because the notice is raw data with no promise of alignment.
    const BYTE* notice = static_cast<const BYTE*>(event->ExtraData);
    memcpy(&code, notice + 8, 2);
    memcpy(&value, notice + 10, 2);
  }
  // Code 0x202 is passed on with value 1 alone, code 0x203 with any value. Each goes to a
  // different window with the device in the message; if that window does not exist the notice is
  // dropped.
  if (code == 0x202 && value == 1) {
    if (HWND main = FindWindowW(L"BrantorMainWndClass", nullptr)) PostMessageW(main, 0x8D25, event->DUID, 0);
  } else if (code == 0x203) {
    if (HWND settings = FindWindowW(L"ORNUIMainWndClass", nullptr)) PostMessageW(settings, 0x8D26, event->DUID, 0);
  }
  return 1;
}

}  // namespace

// Does nothing, so a holder that calls it does not end the manager's life.
void CEventMgr::Release() {}

IDevice* CEventMgr::FindDeviceByHandle(DeviceHandle handle) {
  for (IDevice* device : m_devices)
    if (device->GetHandle() == handle) return device;
  return nullptr;
}
IDevice* CEventMgr::FindDeviceByHandleAgain(DeviceHandle handle) { return FindDeviceByHandle(handle); }

// The index counts devices of the given class alone, as it goes down just after a class match.
// With a mouse, a keyboard and a mouse in the list, index 1 of the pointing class gives the third
// device.
IDevice* CEventMgr::GetDeviceOfClass(LONG deviceClass, int index) {
  for (IDevice* device : m_devices)
    if (device->GetDeviceClass() == deviceClass && index-- == 0) return device;
  return nullptr;
}

IDevice* CEventMgr::FindDeviceByModelId(LONG model) {
  for (IDevice* device : m_devices)
    if (device->GetModelId() == model) return device;
  return nullptr;
}

IDevice* CEventMgr::FindModel2000053() { return FindDeviceByModelId(0x2000053); }

IDevice* CEventMgr::FindChildDevice(DeviceHandle parent, LONG deviceClass) {
  for (IDevice* device : m_devices)
    if (device->GetParentHandle() == parent && device->GetDeviceClass() == deviceClass) return device;
  return nullptr;
}

IDevice* CEventMgr::FindDeviceByModelText(const Text& text) {
  for (IDevice* device : m_devices)
    if (_wcsicmp(device->GetModelIdText().c_str(), text.c_str()) == 0) return device;
  return nullptr;
}

DeviceHandle CEventMgr::GetLastUsedDeviceHandle() {
  ULONGLONG record = 0xFFFFFFFF80000006ull;
  // A refusal by the driver gives 0 as the handle.
  return PQD_DeviceControl(QD_GLOBAL_DUID, 10, &record) == QD_SUCCESS ? record : 0;
}

bool CEventMgr::HasWeaveLevel4Receiver() { return m_weave4Count > 0; }

// Climbs from the device's parent to the topmost listed ancestor and returns it if it is a
// receiver. The device itself is not a candidate, so one without a listed parent gives null. The
// climb relies on the chain of parents ending at a handle that is not in the list.
IDevice* CEventMgr::GetRootParentDevice(DeviceHandle handle) {
  IDevice* device = FindDeviceByHandle(handle);
  if (!device) return nullptr;
  IDevice* top = FindDeviceByHandle(device->GetParentHandle());
  if (!top) return nullptr;
  while (IDevice* parent = FindDeviceByHandle(top->GetParentHandle())) top = parent;
  return top->GetDeviceClass() == kReceiverDevice ? top : nullptr;
}

// Appends to what the list already holds; the result tells whether this call added something.
bool CEventMgr::CollectReceiverHandlesByName(const Text& name, DeviceHandleList& handles) {
  bool added = false;
  for (IDevice* device : m_devices)
    if (device->GetDeviceClass() == kReceiverDevice && _wcsicmp(device->GetName().c_str(), name.c_str()) == 0) {
      handles.push_back(device->GetHandle());
      added = true;
    }
  return added;
}

// Pointing devices go to the front and keyboards to the back, so mice come first. Children listed
// as keyboard, mouse 1, mouse 2 give mouse 2, mouse 1, keyboard in an empty list. Other classes
// are left out.
bool CEventMgr::CollectChildHandles(DeviceHandle parent, DeviceHandleList& handles) {
  bool added = false;
  for (IDevice* device : m_devices) {
    if (device->GetParentHandle() != parent) continue;
    if (device->GetDeviceClass() == kPointingDevice) {
      handles.push_front(device->GetHandle());
      added = true;
    } else if (device->GetDeviceClass() == kKeyboardDevice) {
      handles.push_back(device->GetHandle());
      added = true;
    }
  }
  return added;
}

bool CEventMgr::ContainsDevice(IDevice* device) {
  return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
}

void CEventMgr::BroadcastSettingChange(WPARAM first, LPARAM second) {
  for (IDevice* device : m_devices) device->OnSettingChange(static_cast<UINT>(first), first, second);
}

bool CEventMgr::AnyDeviceConnected() {
  return std::any_of(m_devices.begin(), m_devices.end(), [](IDevice* d) { return d->IsConnected() != FALSE; });
}

// --- driver pass-throughs
QD_STATUS CEventMgr::UnregisterEvent(RegistrationHandle handle) { return PQD_UnregisterEvent(handle); }
QD_STATUS CEventMgr::GetDeviceInfo(DeviceHandle handle, QD_DEVICEINFO* info) {
  return PQD_GetDeviceInfo(static_cast<QD_POSITION>(handle), info);
}
RegistrationHandle CEventMgr::RegisterEvent(QD_EVENT_REGISTRATION* registration, bool flag) {
  return PQD_RegisterEvent(registration, flag);
}
QD_STATUS CEventMgr::DeviceControl(DeviceHandle handle, QD_DEVICE_FUNCTION function, void* data) {
  return PQD_DeviceControl(handle, function, data);
}
bool CEventMgr::CheckFeature(LONG model) { return HasFeatureList(model); }

void CEventMgr::GetDriverVersion(Text& out) {
  // One byte more than the 100 passed on, and zeroed, so the text is terminated at full length.
  char version[101] = {};
  if (PQD_GetDriverVersionString(version, 100) == QD_SUCCESS && version[0]) {
    wchar_t wide[101] = {};
    MultiByteToWideChar(CP_ACP, 0, version, -1, wide, 101);
    out = wide;
  } else {
    // Used when the driver does not answer or answers with an empty text, so callers get a version
    // in every case.
    out = L"6.20.50";
  }
}

// --- status registrations
namespace {
QD_EVENT_REGISTRATION Registration(QD_DUID device, ULONG event, ULONGLONG context, ULONG flags) {
  // Zeroed first, so fields that a given kind of registration does not set reach the driver as 0
  // and not as stray values.
  QD_EVENT_REGISTRATION record = {};
  record.Size = QD_EVENT_REGISTRATION_SIZE;
  record.DUID = device;
  record.EventType = static_cast<QD_EVENT>(event);
  record.UserData = context;
  record.Flags = flags;
  return record;
}
}  // namespace

QD_EVENT_REGISTRATION PostedRegistration(QD_DUID device, ULONG event, ULONG param, HWND window, UINT message) {
  // The device handle also serves as the user data of the record.
  QD_EVENT_REGISTRATION record = Registration(device, event, device, QD_EVENT_FLAG_POST_MESSAGE);
  record.Param = param;
  record.hWnd = window;
  record.Message = message;
  return record;
}

QD_EVENT_REGISTRATION CallbackRegistration(QD_DUID device, ULONG event, QD_EVENT_CALLBACK callback,
                                           ULONGLONG context) {
  // Takes a context of the caller's choosing, where PostedRegistration puts the device handle in
  // its place.
  QD_EVENT_REGISTRATION record = Registration(device, event, context, QD_EVENT_FLAG_CALLBACK);
  record.Callback = callback;
  return record;
}

void CEventMgr::RegisterStatusNotices(IDevice* device) {
  // Without a window from SetStatusNoticeTarget nothing is registered, so the target has to be set
  // before the devices are passed here.
  if (!m_statusWindow || !device) return;
  const LONG c = device->GetDeviceClass();
  if (c != kPointingDevice && c != kKeyboardDevice) return;
  // The event number depends on the class, while the parameter is 1 for both classes.
  QD_EVENT_REGISTRATION record = PostedRegistration(device->GetHandle(), c == kPointingDevice ? 0x1000003 : 0x2000001,
                                                    1, m_statusWindow, m_statusMessage);
  PQD_RegisterEvent(&record, true);
}

// Works for keyboards and for receivers not marked to be left alone; other devices are passed
// over. SetKeyboardNoticeTarget must have been called before.
void CEventMgr::RegisterKeyboardNotices(IDevice* device) {
  if (!m_keyboardWindow || !device) return;
  ULONG event = 0, param = 0;
  if (device->GetDeviceClass() == kKeyboardDevice) {
    event = 0x2000001;
  } else if (device->GetDeviceClass() == kReceiverDevice && !device->IsDontMessWithMe()) {
    event = 0x3000000;
    param = 0x10301;
  } else {
    return;
  }
  QD_EVENT_REGISTRATION record = PostedRegistration(device->GetHandle(), event, param, m_keyboardWindow, m_keyboardMessage);
  PQD_RegisterEvent(&record, true);
}

// The device must not be null here, as its handle is read without a test. No window is needed: the
// callback looks for its target windows itself when an event comes.
void CEventMgr::RegisterKeyboardCallback(IDevice* device) {
  QD_EVENT_REGISTRATION record =
      CallbackRegistration(device->GetHandle(), 0x2000001, &KeyboardNoticeCallback, reinterpret_cast<ULONGLONG>(this));
  PQD_RegisterEvent(&record, true);
}

RegistrationHandle CEventMgr::RegisterUnknownDeviceNotice(HWND window, UINT message, QD_EVENT event, bool flag) {
  // Registered under device 0, since the notice concerns devices that are not in the list.
  QD_EVENT_REGISTRATION record = PostedRegistration(0, event, 0, window, message);
  const QD_HANDLE handle = PQD_RegisterEvent(&record, flag);
  // The status written into the record decides, not the returned handle, so a caller can take any
  // value other than 0 as registered.
  return record.Status == QD_SUCCESS ? handle : 0;
}

void CEventMgr::SetStatusNoticeTarget(HWND window, UINT message) {
  // A null window is ignored, so an earlier target stays; a target can be replaced this way but
  // not removed.
  if (!window) return;
  m_statusWindow = window;
  m_statusMessage = message;
}
void CEventMgr::SetKeyboardNoticeTarget(HWND window, UINT message) {
  if (!window) return;
  m_keyboardWindow = window;
  m_keyboardMessage = message;
}
void CEventMgr::SetGameWindow(HWND window) {
  if (window) m_gameWindow = window;
}

// --- options
int CEventMgr::SetOptionBool(const Text& name, bool value) {
  // Options are held as texts in memory, and "1" is the one text that GetOptionBool reads as true.
  m_options[name] = value ? L"1" : L"0";
  return 1;
}
int CEventMgr::SetOptionText(const Text& name, const Text& value) {
  m_options[name] = value;
  return 1;
}

// Reads the current options, or with configuration set the defaults in the configuration document.
// The two are not combined: an option missing from the one is not sought in the other. On failure
// the output is emptied.
bool CEventMgr::GetOptionText(const Text& name, Text& out, bool configuration) {
  if (!configuration) {
    auto it = m_options.find(name);
    if (it != m_options.end()) {
      out = it->second;
      return true;
    }
  } else if (COXParserElement* options = m_config.FindElement(L"UserOptions", nullptr, nullptr, nullptr)) {
    for (int i = 0; COXParserElement* option = ornxml::ChildElementNoCase(options, L"UserOption", i); ++i) {
      const COXAttribute* optionName = ornxml::FindAttributeNoCase(option, L"Name");
      // An option without a name ends the search, so entries behind it are not found.
      if (!optionName) break;
      if (_wcsicmp(optionName->GetStringValue(), name.c_str()) != 0) continue;
      for (int o = 0; o < option->NumObjects(); ++o) {
        if (option->Object(o)->GetType() != COXParserObject::PLAIN_TEXT) continue;
        Text text = option->Object(o)->GetText();
        // Blank texts between child elements are passed over; the first text with content is the
        // value, trimmed.
        if (text.Trim().empty()) continue;
        out = text;
        return true;
      }
    }
  }
  out.clear();
  return false;
}

bool CEventMgr::GetOptionInt(const Text& name, int& out, bool configuration) {
  Text text;
  if (!GetOptionText(name, text, configuration)) return false;
  // A text without a leading number gives 0 and still counts as found: "12 px" gives 12 and "none"
  // gives 0.
  out = static_cast<int>(wcstol(text.c_str(), nullptr, 10));
  return true;
}

bool CEventMgr::GetOptionBool(const Text& name, bool& out, bool configuration) {
  Text text;
  // A missing option leaves the output as the caller set it, so callers preset their default:
  // GetShowTrayIcon starts from true, IsGameModeEnabled from false. An option present with a text
  // other than "1" gives false.
  if (!GetOptionText(name, text, configuration)) return false;
  out = text == L"1";
  return true;
}

bool CEventMgr::GetOemOption(const Text& name, Text& out) {
  auto it = m_oemOptions.find(name);
  if (it == m_oemOptions.end()) {
    out.clear();
    return false;
  }
  out = it->second;
  return true;
}
void CEventMgr::SetOemOption(const Text& name, const Text& text) { m_oemOptions[name] = text; }

namespace {
bool OemFlag(CEventMgr& manager, const wchar_t* name) {
  Text text;
  // A flag the configuration does not mention counts as on; it takes a text other than "1" to
  // switch it off.
  return !manager.GetOemOption(name, text) || text == L"1";
}
}  // namespace

bool CEventMgr::GetShowOnlineHelp() { return OemFlag(*this, L"ShowOnlineHelp"); }
bool CEventMgr::GetShowLowBatteryIcon() { return OemFlag(*this, L"ShowLowBatteryIcon"); }
bool CEventMgr::GetShowTrayIcon() {
  // The OEM flag has the last word: when it is off, the user's option is not even read.
  if (!OemFlag(*this, L"ShowTrayIcon")) return false;
  bool show = true;
  GetOptionBool(L"ShowTrayIcon", show, false);
  return show;
}
bool CEventMgr::IsUIEnabled() {
  Text show;
  // Read from the registry on each call, so a change takes effect without a restart. The word "no"
  // in any case switches the interface off; a missing value leaves it on.
  return !(ReadMachineText(kMachineOptions, L"ShowUI", show) && _wcsicmp(show.c_str(), L"no") == 0);
}
bool CEventMgr::IsGameModeEnabled() {
  bool enabled = false;
  GetOptionBool(L"GameModeEnabledSetting", enabled, false);
  return enabled;
}

void CEventMgr::CommitOptions() {
  // This copy is what RollbackOptions goes back to, so a commit has to come before changes that
  // may be undone.
  m_savedOptions = m_options;
  // The first word is 12, the size in bytes of the three ULONGs.
  ULONG record[3] = {12, 0, 0};
  const bool read = PQD_DeviceControl(QD_GLOBAL_DUID, 13, record) == QD_SUCCESS;
  // A record[1] of 0 gives not known and not high, 1 gives known and not high, 2 or 3 give known
  // and high. A failed read counts as known and not high.
  m_driverTypeKnown = !read || record[1] != 0;
  m_driverTypeHigh = read && (record[1] == 2 || record[1] == 3);
}

void CEventMgr::RollbackOptions() {
  m_options = m_savedOptions;
  // The driver type lives outside the options map, so it has to be sent back separately or the
  // driver would keep the type set since the commit.
  SendGlobalMouseDriverType(m_driverTypeKnown, m_driverTypeHigh);
}

// --- documents, versions, language, customised values
ornxml::CXMLParser* CEventMgr::GetXMLParser() { return &m_config; }
ornxml::CXMLParser* CEventMgr::GetSettingsXMLParser() {
  ornxml::CXMLParser* parser = nullptr;
  // Null when there is no settings side or when it has no document to give, so callers must test
  // the result.
  return m_settingsRequests && m_settingsRequests->GetSettingsObject(&parser) ? parser : nullptr;
}

int CEventMgr::GetProgramVersion(Text& out) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  CVerInfo info(path);
  info.GetField(VERFIELD_PRODUCT_VERSION, out);
  // The result is 1 even if the program's file carries no such field.
  return 1;
}
bool CEventMgr::GetInstalledVersion(Text& out) { return ReadMachineText(kVersionKey, L"version", out); }
bool CEventMgr::GetUpdaterInstallLocation(Text& out) { return ReadMachineText(kVersionKey, L"QXInstallLocation", out); }
bool CEventMgr::GetUpdaterConfigPath(Text& out) {
  Text folder;
  out.clear();
  // The output is already empty here, so on failure the caller does not see a path made of the
  // file name alone.
  if (!ReadMachineText(kVersionKey, L"QXConfigPath", folder)) return false;
  out = folder + L"\\QxProduct.VMP.xml";
  return true;
}
void CEventMgr::ReadLanguage() {
  // The default stands until the registry gives a language, so m_language is set after this call
  // in either case.
  m_language = L"ENU";
  Text language;
  if (ReadMachineText(kVersionKey, L"Language", language)) m_language = language;
}
CStdStr<wchar_t> CEventMgr::GetLanguage(Text& out) {
  out = m_language;
  return out;
}
bool CEventMgr::GetLcdCountryId() { return CustomizedText(m_config, L"strings.xml", L"LCD_COUNTRY_ID") == L"1"; }
UINT CEventMgr::GetLcdCodePage() {
  const Text text = CustomizedText(m_config, L"strings.xml", L"LCD_CODEPAGE");
  // An empty text and the identifier itself both count as no entry. These, and a text that _wtoi
  // turns into 0, give 1252.
  const UINT page = text.empty() || text == L"LCD_CODEPAGE" ? 0 : static_cast<UINT>(_wtoi(text.c_str()));
  return page ? page : 1252;
}
bool CEventMgr::UseJapaneseLogo() {
  return _wcsicmp(CustomizedText(m_config, L"ORNUI.xml", L"USE_JAPANESE_LOGO").c_str(), L"1") == 0;
}
bool CEventMgr::GetDevicesXMLRoot(Text& out) {
  out = GetPathToRootDevicesXMLDirectory();
  return !out.empty();
}
void CEventMgr::GetForegroundProgramName(Text& out) {
  out = m_front.Name(GetForegroundWindow(), [](DWORD process) {
    Text name;
    CProcessFinder::Instance(false)->GetProcessName(process, name);
    return std::wstring(name);
  });
}

Text CEventMgr::GetAppPath(const Text& program) {
  CRegistry key(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program).c_str(), true);
  Text path;
  if (key.IsValid() && key.ReadStringValue(L"", path) == 0) return path;
  // Without a registered path the name comes back unchanged, so callers can test for the file in
  // both cases.
  return program;
}
CStdStr<wchar_t> CEventMgr::GetAppPath(Text& out, const Text& program) {
  out = GetAppPath(program);
  return out;
}

// Keeps a list of models parted by commas under one value. The first model starts the list, and a
// model whose text is already in it is not added again.
void CEventMgr::RecordSeenModel(LONG model) {
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Info", false);
  if (!key.IsValid()) return;
  const Text text = HexModel(model);
  Text seen;
  if (key.ReadStringValue(L"VM5Devices", seen) != 0) {
    key.WriteStringValue(L"VM5Devices", text.c_str());
  } else if (seen.find(text) == Text::npos) {
    key.WriteStringValue(L"VM5Devices", (seen + L"," + text).c_str());
  }
}

// True when the device has image pages but none of its images exists; a single file found is
// enough for false. A device without pages gives false, as it has nothing to miss.
bool CEventMgr::AreDeviceImagesMissing(IDevice* device) {
  if (!device || device->GetBitmapPageCount() == 0) return false;
  for (int page = 0; page < device->GetBitmapPageCount(); ++page)
    for (int image = 0;; ++image) {
      const Text path = device->GetBitmapPath(image, page);
      // An empty path marks the end of a page's images and ends the otherwise endless loop.
      if (path.empty()) break;
      if (CFileName::FileExists(path.c_str())) return false;
    }
  return true;
}

bool CEventMgr::CacheDescriptionDocument(ornxml::CXMLParser* document, const Text& name) {
  if (!document || name.empty()) return false;
  // The cache owns its documents: one replaced under the same name is deleted, unless it is the
  // same object. A document must therefore come from new and stand under one name, or
  // ReleaseDescriptionDocuments would delete it twice.
  if (auto it = m_descriptions.find(name); it != m_descriptions.end() && it->second != document) delete it->second;
  m_descriptions[name] = document;
  return true;
}
// Pointers to cached documents held elsewhere are dead after this.
void CEventMgr::ReleaseDescriptionDocuments() {
  for (auto& [name, document] : m_descriptions) delete document;
  m_descriptions.clear();
}

// --- stores
bool CEventMgr::PostToMainWindow(LPARAM value, BYTE flag) {
  return m_mainWindow && PostMessageW(m_mainWindow, WM_APP + 7, flag, value);
}
cNotificationManager* CEventMgr::GetNotificationManager() { return &m_notifications; }
bool CEventMgr::GetSavedRecord(BYTE out[12]) {
  // Until a record has been stored the caller's buffer is left untouched.
  if (!m_recordStored) return false;
  memcpy(out, m_savedRecord, 12);
  return true;
}
// The parameter is a plain pointer to the compiler, so the caller must see to it that 12 bytes are
// there.
int CEventMgr::SetSavedRecord(const BYTE record[12]) {
  memcpy(m_savedRecord, record, 12);
  m_recordStored = true;
  return 1;
}
bool CEventMgr::LockDeviceList() {
  const DWORD result = WaitForSingleObject(m_listMutex, 3000);
  // An abandoned mutex is owned by the waiter as well, so it counts as locked; treating it as a
  // failure would leave it held. After a timeout of 3 seconds the result is false and
  // UnlockDeviceList must not be called.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}
// Must run on the thread that locked the list, because Windows lets no other thread release a
// mutex.
bool CEventMgr::UnlockDeviceList() { return ReleaseMutex(m_listMutex) != FALSE; }
IDeviceBatteryMgr* CEventMgr::GetBatteryManager() { return m_batteryManager; }
void CEventMgr::SetBatteryManager(IDeviceBatteryMgr* manager) { m_batteryManager = manager; }
bool CEventMgr::IsNotificationSuspended() { return m_suspended; }
bool CEventMgr::IsSecondarySuspended() { return m_secondarySuspended; }
void CEventMgr::SetDialogWindow(HWND window) { m_dialog = window; }
HWND CEventMgr::GetDialogWindow() { return m_dialog; }
void CEventMgr::SetChildDialogWindow(HWND window) { m_childDialog = window; }
HWND CEventMgr::GetChildDialogWindow() { return m_childDialog; }
void CEventMgr::SetMessageWindow(HWND window) { m_messageWindow = window; }
HWND CEventMgr::GetMessageWindow() { return m_messageWindow; }
void CEventMgr::SetUpdateMode(BYTE mode) { m_updateMode = mode; }
BYTE CEventMgr::GetUpdateMode() { return m_updateMode; }
HMENU CEventMgr::GetTrayMenu() { return m_trayMenu; }
void CEventMgr::SetTrayMenu(HMENU menu) { m_trayMenu = menu; }
IDevice* CEventMgr::GetNewFeatureDevice(int index) {
  // The list is rebuilt by ShowNewFeatureNotice, so an index is good until the next call of it.
  return index >= 0 && index < static_cast<int>(m_newFeatureDevices.size()) ? m_newFeatureDevices[index] : nullptr;
}
IDevice* CEventMgr::GetListItem2(int index) {
  return index >= 0 && index < static_cast<int>(m_secondList.size()) ? m_secondList[index] : nullptr;
}
bool CEventMgr::CanOfferPs2Driver() { return m_ps2Offer.offer; }
void CEventMgr::SetCanOfferPs2Driver(bool can) { m_ps2Offer.offer = can; }
bool CEventMgr::GetPs2DriverCandidates(bool& mouse, bool& keyboard) {
  mouse = m_ps2Offer.mouse;
  keyboard = m_ps2Offer.keyboard;
  return true;
}
// --- later parts' slots
IBluetoothInterface* CEventMgr::GetBluetoothInterface() { return GetBluetoothObject(); }

namespace {
// The pop-up's face: skin 133, the default font at 9 points (underlined
// when selected), black and blue texts 10 pixels inside the skin.
void PrepareNotifier(CTaskbarNotifier& notifier, HWND parent) {
  notifier.Create(parent);
  notifier.SetSkin(GetModuleHandleW(nullptr), 133, CTaskbarNotifier::kNoTransparency);
  notifier.SetTextFont(90, CTaskbarNotifier::kNormal, CTaskbarNotifier::kUnderline);
  notifier.SetTextColor(RGB(0, 0, 0), RGB(0, 0, 200));
  // Asked for after SetSkin, because the text area follows from the size: a skin of 200 by 100
  // gives a rectangle from 10, 10 to 190, 90.
  const SIZE skin = notifier.SkinSize();
  notifier.SetTextRect(RECT{10, 10, skin.cx - 10, skin.cy - 10});
}
}  // namespace

void CEventMgr::ShowNotification(const Text& text) {
  // The pop-up is made on first use, with the main window of that moment as its parent, and is
  // then used again.
  if (!m_notifier) {
    m_notifier = std::make_unique<CTaskbarNotifier>();
    PrepareNotifier(*m_notifier, m_mainWindow);
  }
  m_notifier->Show(text.c_str(), 500, 3000, 200);
}

void CEventMgr::HideNotification() {
  // Without a window there is nothing to hide. The pop-up is then prepared, so that it stands
  // ready for the first text; an object without a window is kept and just prepared again.
  if (m_notifier && m_notifier->GetSafeHwnd()) {
    m_notifier->Hide();
    return;
  }
  if (!m_notifier) m_notifier = std::make_unique<CTaskbarNotifier>();
  PrepareNotifier(*m_notifier, m_mainWindow);
}

Text CEventMgr::CustomText(const wchar_t* id) {
  // Without a customisation document the identifier itself serves as the text.
  return m_customization ? Text(m_customization->LoadStringW(id)) : Text(id);
}

IMediaManager* CEventMgr::GetMediaManager() {
  if (!m_mediaManager) {
    CMediaManager* manager = CMediaManager::GetMediaManagerSingleton();
    // The source asks for m_settingsRequests at each call, so a settings side that appears or goes
    // later is noticed. The singleton keeps a pointer to this manager through it, so it must not
    // use the source after the manager is gone.
    manager->SetSettingsSource([this]() -> IORNUI* {
      return m_settingsRequests ? m_settingsRequests->GetSettingsInterface() : nullptr;
    });
    m_mediaManager = manager;
  }
  return m_mediaManager;
}
bool CEventMgr::ShowButtonSettings(int button, IDevice* device) {
  if (!m_settingsRequests) return false;
  m_settingsRequests->ShowButtonSettings(button, device);
  return true;
}
bool CEventMgr::ShowDeviceTopic(int topic, IDevice* device) {
  return m_settingsRequests && m_settingsRequests->ShowDeviceTopic(topic, device);
}
int CEventMgr::GetHelpLinkTargets(const Text& name, Text& chm, Text& link) {
  // An unknown name leaves both outputs as they were, and the result is 1 all the same; callers
  // have to preset them to notice.
  if (IHelpLink* found = FindHelpLink(name)) {
    chm = found->GetCHMFile();
    link = found->GetHTMLLink();
  }
  return 1;
}
void CEventMgr::ShowHelpTopic(const Text& chmName, const Text& page) {
  if (m_settingsRequests) m_settingsRequests->OpenHelpTopic(chmName, page);
}
IVelmarisQCMWrapper* CEventMgr::GetQCMWrapper() { return GetQCMWrapperInstance(this); }
IHelpLink* CEventMgr::FindHelpLink(const Text& name) {
  // The links are read on first need. The object returned still belongs to m_helpLinks, so the
  // caller must not delete it.
  if (m_helpLinks.empty()) LoadHelpLinks();
  for (auto& link : m_helpLinks)
    if (_wcsicmp(link->GetName().c_str(), name.c_str()) == 0) return link.get();
  return nullptr;
}

}  // namespace velmaris
