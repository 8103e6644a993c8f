#include "MessengerActions.h"

#include <ole2.h>

#include <cwchar>

#include "ActionHubModule.h"
#include "HostInterfaces.h"
#include "ProcessFinder.h"
#include "QCMWrapper.h"
#include "Registry.h"

namespace orn {

namespace {

constexpr CLSID kMessengerClass = {0xF81CD990, 0x910B, 0x4BBF, {0x9C, 0xB3, 0x6A, 0x77, 0xF3, 0xD6, 0x97, 0xB3}};
constexpr IID kMessengerInterface = {0x249E2D41, 0x44DD, 0x4D64, {0x9B, 0x6B, 0xD5, 0xFD, 0x76, 0xBD, 0x85, 0xB1}};
constexpr IID kWindowInterface = {0x74FE476D, 0xBFE8, 0x45C2, {0x90, 0x35, 0xD1, 0x5E, 0x33, 0x0A, 0x24, 0x6D}};
constexpr int kGetMyStatus = 30, kGetWindow = 7, kGetHwnd = 8;
constexpr UINT kConversationCommand = 40273;

// Row order: Online, Appear offline, Busy, Be right back, Away, In a call,
// Out to lunch.
constexpr const wchar_t* kStatusNames[7] = {L"Online", L"Appear offline", L"Busy",        L"Be right back",
                                            L"Away",   L"In a call",      L"Out to lunch"};
constexpr int kStatusNumbers[7] = {2, 1, 10, 14, 34, 50, 66};
constexpr UINT kFirstTable[7] = {40166, 40167, 40168, 40169, 40170, 40171, 40172};
constexpr UINT kSecondTable[7] = {41012, 41013, 41014, 41015, 41016, 41017, 41018};

MessengerClientProfile g_msnProfile = {L"msnmsgr.exe", L"IMWindowClass", 40279, 40279, kFirstTable};
MessengerClientProfile g_windowsProfile = {L"msmsgs.exe", L"IMWindowClass", 40274, 40274, kFirstTable};

// The automation object, only while "msnmsgr.exe" runs (the name serves
// both clients); a new one per operation.
IUnknown* ReachMessenger() {
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (!finder || !finder->IsProcessRunning(L"msnmsgr.exe", true)) return nullptr;
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(kMessengerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown))))
    return nullptr;
  IUnknown* messenger = nullptr;
  if (SUCCEEDED(OleRun(unknown))) unknown->QueryInterface(kMessengerInterface, reinterpret_cast<void**>(&messenger));
  unknown->Release();
  return messenger;
}

bool ReadStatus(int& status) {
  IUnknown* messenger = ReachMessenger();
  if (!messenger) return false;
  LONG value = 0;
  const bool ok = SUCCEEDED(CallTableEntry(messenger, kGetMyStatus, &value));
  messenger->Release();
  status = value;
  return ok;
}

HWND MainWindow() {
  IUnknown* messenger = ReachMessenger();
  if (!messenger) return nullptr;
  IDispatch* window = nullptr;
  HWND result = nullptr;
  if (SUCCEEDED(CallTableEntry(messenger, kGetWindow, &window)) && window) {
    IUnknown* windowObject = nullptr;
    if (SUCCEEDED(window->QueryInterface(kWindowInterface, reinterpret_cast<void**>(&windowObject)))) {
      LONG handle = 0;
      if (SUCCEEDED(CallTableEntry(windowObject, kGetHwnd, &handle)))
        result = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
      windowObject->Release();
    }
    window->Release();
  }
  messenger->Release();
  return result;
}

bool IsActive(HWND window) {
  WINDOWINFO info{};
  info.cbSize = sizeof info;
  return window && GetWindowInfo(window, &info) && info.dwWindowStatus == WS_ACTIVECAPTION;
}

}  // namespace

bool MessengerStatusInfo::SetName(const wchar_t* text) {
  const size_t length = text ? wcslen(text) : 0;
  const size_t kept = length < 259 ? length : 259;
  wmemcpy(name, text ? text : L"", kept);
  name[kept] = L'\0';
  return kept == length;
}

HWND FindActiveWindowOfClass(const wchar_t* windowClass) {
  for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
       window = FindWindowExW(nullptr, window, windowClass, nullptr))
    if (IsActive(window)) return window;
  return nullptr;
}

// ---------------------------------------------------------------------------
HandlerMessengerBase::HandlerMessengerBase(MessengerClientProfile& profile) : m_profile(profile) {
  for (int row = 0; row < 7; ++row) {
    MessengerStatusInfo info;
    info.SetName(kStatusNames[row]);
    info.status = kStatusNumbers[row];
    m_statuses.push_back(info);
  }
  m_first.SetName(L"&Online");
  m_first.status = 2;
  m_second.SetName(L"Appear O&ffline");
  m_second.status = 1;
}

bool HandlerMessengerBase::Select(MessengerStatusInfo& record, const wchar_t* name) {
  const wchar_t* text = name ? name : L"";
  for (const MessengerStatusInfo& info : m_statuses)
    if (wcscmp(info.name, text) == 0) {
      record.status = info.status;
      record.SetName(text);
      return true;
    }
  // Kept as found: a stored "Offline" selects the third row.
  if (wcscmp(text, L"Offline") == 0) {
    record.status = m_statuses[2].status;
    record.SetName(text);
    return true;
  }
  return false;
}

UINT HandlerMessengerBase::CommandOf(int status) const {
  for (int row = 0; row < 7; ++row)
    if (kStatusNumbers[row] == status) return m_profile.commands[row];
  return 0;
}

bool HandlerMessengerBase::ToggleStatus() {
  int present = 0;
  if (!ReadStatus(present)) return false;
  const MessengerStatusInfo& target = present == m_first.status ? m_second : m_first;
  HWND main = MainWindow();
  if (!main) return false;
  PostMessageW(main, WM_COMMAND, CommandOf(target.status), 0);
  return true;
}

bool HandlerMessengerBase::SetStatus(bool first) {
  HWND main = MainWindow();
  if (!main) return false;
  PostMessageW(main, WM_COMMAND, CommandOf(first ? m_first.status : m_second.status), 0);
  return true;
}

bool HandlerMessengerBase::IsInFirstStatus(bool& inFirst) {
  int present = 0;
  if (!ReadStatus(present)) return false;
  inFirst = present == m_first.status;
  return true;
}

bool HandlerMessengerBase::StartWebcam() {
  HWND main = MainWindow();
  if (!main) return false;
  if (HWND conversation = FindActiveWindowOfClass(m_profile.conversationClass)) {
    PostMessageW(conversation, WM_COMMAND, m_profile.conversationWebcam, 0);
    return true;
  }
  if (!IsActive(main)) return false;
  PostMessageW(main, WM_COMMAND, m_profile.mainWebcam, 0);
  return true;
}

bool HandlerMessengerBase::PostConversationCommand() {
  if (!MainWindow()) return false;
  HWND conversation = FindActiveWindowOfClass(m_profile.conversationClass);
  if (!conversation) return false;
  PostMessageW(conversation, WM_COMMAND, kConversationCommand, 0);
  return true;
}

HandlerMsnMessenger::HandlerMsnMessenger() : HandlerMessengerBase(g_msnProfile) {}

HandlerWindowsMessenger::HandlerWindowsMessenger() : HandlerMessengerBase(g_windowsProfile) {
  CRegistry registry;
  CStdStr<wchar_t> path;
  if (registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msmsgs.exe",
                       true) != ERROR_SUCCESS ||
      registry.ReadStringValue(L"", path) != 0)
    return;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (!size) return;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
    return;
  if (fixed->dwFileVersionMS > 0x00040007 || (fixed->dwFileVersionMS == 0x00040007 && fixed->dwFileVersionLS >= 3000)) {
    g_windowsProfile.conversationWebcam = g_windowsProfile.mainWebcam = 41086;
    g_windowsProfile.commands = kSecondTable;
  }
}

// ---------------------------------------------------------------------------
CSkypeMessengerActions::CSkypeMessengerActions(IEventMgr* host) : m_host(host) {
  m_first.SetName(L"Online");
  m_second.SetName(L"Offline");
  const struct {
    const wchar_t* id;
    int status;
  } kStatuses[] = {{L"IDS_SKYPE_OFFLINE", 1},
                   {L"IDS_SKYPE_AWAY", 3},
                   {L"IDS_SKYPE_NOTAVAILABLE", 4},
                   {L"IDS_SKYPE_DONOTDISTURB", 5},
                   {L"IDS_SKYPE_INVISIBLE", 6}};
  for (const auto& s : kStatuses) {
    MessengerStatusInfo info;
    info.SetName(GetXMLParser()->LoadStringW(s.id));
    info.status = s.status;
    m_statuses.push_back(info);
  }
}

bool CSkypeMessengerActions::ConnectWindow(HWND window) {
  PostMessageW(window, WM_APP + 3023, 0, 0);
  return true;
}

bool CSkypeMessengerActions::IsInFirstStatus(bool& inFirst) {
  IVelmarisQCMWrapper* client = m_host ? m_host->GetQCMWrapper() : nullptr;
  if (!client) return false;
  long status = 0;
  if (!client->GetSkypeStatus(status)) return false;
  inFirst = status == 2;
  return true;
}

bool CSkypeMessengerActions::SetStatus(bool first) {
  IVelmarisQCMWrapper* client = m_host ? m_host->GetQCMWrapper() : nullptr;
  if (!client) return false;
  if (first) return client->SetSkypeStatus(2);
  for (const MessengerStatusInfo& info : m_statuses)
    if (wcscmp(info.name, m_second.name) == 0) return client->SetSkypeStatus(info.status);
  return false;
}

// ---------------------------------------------------------------------------
bool CYMessengerActions::ConnectWindow(HWND window) {
  m_window = window;
  return Connect();
}

bool CYMessengerActions::StartWebcam() {
  HWND front = GetForegroundWindow();
  wchar_t windowClass[261] = {};
  if (!front || !GetClassNameW(front, windowClass, 261)) return false;
  UINT command = 0;
  if (_wcsicmp(windowClass, L"YahooBuddyMain") == 0) command = 33193;
  else if (_wcsicmp(windowClass, L"IMClass") == 0) command = 32767;
  else return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(front, WM_COMMAND, MAKEWPARAM(command, 0), 0, SMTO_ABORTIFHUNG, 10000, &result);
  return true;
}

}  // namespace orn
