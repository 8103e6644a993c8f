#include "HiResManager.h"

#include <cwchar>
#include <new>

#include "OrnMon.h"
#include "ProcessFinder.h"
#include "VerInfo.h"

namespace orn {

namespace {

CTriggerHiResManager* g_manager = nullptr;
bool g_seenFirst = false;
HWND g_lastForeground = nullptr;
SHORT g_lastCtrl = 0;
bool g_highResolution = true;  // outlives the object
CProcessFinder* g_finder = nullptr;

constexpr UINT kKeyMessage = 0x8000;

struct MinimumVersion {
  const wchar_t* program;
  int major;
};
// Every major version from 3 on for "firefox.exe".
const MinimumVersion kPrograms[] = {
    {L"iexplore.exe", 7},  {L"firefox.exe", 3},   {L"chrome.exe", 0},  {L"safari.exe", 4},
    {L"winword.exe", 11},  {L"excel.exe", 11},    {L"powerpnt.exe", 11}, {L"outlook.exe", 12},
    {L"winproj.exe", 12},  {L"acrord32.exe", 9},  {L"photoshop.exe", 11},
};

void Trace(const wchar_t* format, const wchar_t* text = L"") {
  wchar_t line[400];
  swprintf(line, 400, format, text);
  OutputDebugStringW(line);
}

}  // namespace

IMacro* CTriggerHiResManager::Create() {
  if (!g_manager) g_manager = new (std::nothrow) CTriggerHiResManager;
  return g_manager ? static_cast<IMacro*>(static_cast<ITrigger*>(g_manager)) : nullptr;
}

CTriggerHiResManager::CTriggerHiResManager() { g_finder = CProcessFinder::Instance(false); }

int CTriggerHiResManager::GetClassString(CStdStr<wchar_t>&) { return 0; }

int CTriggerHiResManager::OnParamsLoaded() {
  if (m_devices.empty()) {
    OnHookEvent(HookForeground, reinterpret_cast<WPARAM>(GetForegroundWindow()), 0);
    m_hookWnd.Create(HookForeground, this);
    // The same window hears the keys; the key's code tells them apart.
    if (m_hookWnd.GetSafeHwnd()) AddHookClient(HookKeyboard, m_hookWnd.GetSafeHwnd(), kKeyMessage);
  }
  m_devices.push_back(m_device);
  return 1;
}

void CTriggerHiResManager::Release() {
  for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
    if (*it == m_device) {
      m_devices.erase(it);
      break;
    }
  if (!m_devices.empty()) return;
  if (m_hookWnd.GetSafeHwnd()) RemoveHookClient(HookKeyboard, m_hookWnd.GetSafeHwnd(), kKeyMessage);
  m_hookWnd.Shutdown();
  g_manager = nullptr;
  delete this;
}

int CTriggerHiResManager::OnHookEvent(int, WPARAM wParam, LPARAM lParam) {
  const auto window = reinterpret_cast<HWND>(wParam);
  if (!g_seenFirst) {
    g_seenFirst = true;
    g_lastForeground = window;
  }
  if (lParam == VK_CONTROL) {
    g_lastCtrl = GetAsyncKeyState(VK_CONTROL);
    if (g_lastCtrl < 0) {
      Trace(L"hiRes disabled\n");
      Apply(false);
    } else {
      Evaluate(g_lastForeground);
    }
    return 1;
  }
  if (lParam != 0) return 1;
  g_lastForeground = window;
  if (g_lastCtrl < 0) {
    g_lastCtrl = GetAsyncKeyState(VK_CONTROL);
    if (g_lastCtrl < 0) {
      Apply(false);
      return 1;
    }
  }
  Evaluate(g_lastForeground);
  return 1;
}

void CTriggerHiResManager::Evaluate(HWND window) {
  if (!IsWindow(window)) return Apply(false);
  wchar_t className[261] = {};
  GetClassNameW(window, className, 261);
  Trace(L"class=\"%ls\"", className);
  if (wcscmp(className, L"#32770") == 0) {
    Trace(L"; hiRes disabled\n");
    return Apply(false);
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (!g_finder) return Apply(false);
  CStdStr<wchar_t> name, path, version;
  g_finder->GetProcessName(processId, name);
  Trace(L"; process=\"%ls\"", name.c_str());
  g_finder->GetProcessFullName(processId, path);
  if (!path.empty()) CVerInfo(path.c_str()).GetProductVersionNum(version);
  Trace(L"; version=\"%ls\"", version.c_str());
  const int major = static_cast<int>(wcstol(version.c_str(), nullptr, 10));
  for (const MinimumVersion& row : kPrograms) {
    if (_wcsicmp(name.c_str(), row.program) != 0) continue;
    const bool on = major >= row.major;
    Trace(on ? L"; hiRes enabled\n" : L"; hiRes disabled\n");
    return Apply(on);
  }
  Trace(L"; hiRes disabled\n");
  Apply(false);
}

void CTriggerHiResManager::Apply(bool on) {
  if (on == g_highResolution) return;
  g_highResolution = on;
  for (IDevice* device : m_devices) device->SetWheelResolution(on ? 1 : 2);
}

}  // namespace orn
