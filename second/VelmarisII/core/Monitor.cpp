#include "Monitor.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>

#include "Names.h"
#include "PathUtil.h"

namespace velmarisii {

namespace {

HANDLE g_monitorThread = nullptr;
HANDLE g_readyEvent = nullptr;
DWORD g_monitorThreadId = 0;
HWND g_monitorWindow = nullptr;
// Read and written on the monitor thread only.
bool g_watch = false;

constexpr UINT kArrival = WM_APP + 2;

bool MarkerPath(const wchar_t* name, text& path) {
  wchar_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_DOCUMENTS, TRUE)) return false;
  path = folder;
  path += L"\\Tarvshrd\\";
  _wmkdir(path.c_str());
  path += L"Velmaris\\";
  _wmkdir(path.c_str());
  path += name;
  return true;
}

LRESULT CALLBACK MonitorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kArrival) return DefWindowProcW(window, message, wParam, lParam);
  if (g_watch && IsNewerLineDevice(static_cast<QD_DUID>(wParam))) {
    g_watch = false;
    CreateLineMarker(kProductivityMarker);
    StartNewerEventManager();
  }
  return 1;
}

DWORD WINAPI MonitorThread(void*) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing = {};
  bool registered = GetClassInfoW(instance, kMonitorWindowClass, &existing) != FALSE;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MonitorProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMonitorWindowClass;
    registered = RegisterClassW(&wc) != 0;
  }
  if (registered)
    g_monitorWindow = CreateWindowExW(0, kMonitorWindowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                                      0, nullptr, nullptr, instance, nullptr);
  g_watch = GetLineMarkers() == 2;
  SetEvent(g_readyEvent);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

void StartMonitor() {
  if (g_monitorThread) return;
  g_readyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_monitorThread = CreateThread(nullptr, 0, MonitorThread, nullptr, 0, &g_monitorThreadId);
  if (g_monitorThread && g_readyEvent) WaitForSingleObject(g_readyEvent, 3000);
}

HWND GetMonitorWindow() { return g_monitorWindow; }

bool IsNewerLineDevice(QD_DUID duid) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_BASE;
  info.DUID = duid;
  if (PQD_GetDeviceInfo(QD_INVALID_POS, &info) != QD_SUCCESS) return false;
  const ULONG model = info.Model;
  if (model == 0x1000086 || model == 0x1000093 || model == 0x100009D) return false;
  return !(model >= 0x4000001 && model <= 0x400000A);
}

bool CreateLineMarker(const wchar_t* name) {
  text path;
  if (!MarkerPath(name, path) || datalib::FileExists(path)) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool LineMarkerExists(const wchar_t* name) {
  text path;
  return MarkerPath(name, path) && datalib::FileExists(path);
}

int GetLineMarkers() {
  return (LineMarkerExists(kProductivityMarker) ? 1 : 0) | (LineMarkerExists(kGamingMarker) ? 2 : 0);
}

void StartNewerEventManager() {
  datalib::CRegKey key;
  text folder;
  if (key.Open(HKEY_LOCAL_MACHINE, kNewerInstallKey, true) == ERROR_SUCCESS) key.GetString(kInstallLocation, folder);
  key.Close();
  // Without the newer manager's folder there is nothing to start (rather
  // than a "Velmaris.exe" in the root of the current drive).
  if (folder.empty()) return;
  const text program = folder + L"\\Velmaris.exe";
  if (!datalib::FileExists(program)) return;
  const text workingFolder = program.substr(0, program.find_last_of(L'\\') + 1);
  ShellExecuteW(nullptr, nullptr, program.c_str(), nullptr, workingFolder.c_str(), SW_SHOWNORMAL);
}

}  // namespace velmarisii
