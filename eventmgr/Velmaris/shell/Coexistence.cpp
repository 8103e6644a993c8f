#include "Coexistence.h"

#include <shellapi.h>
#include <shlobj.h>

#include "Launch.h"
#include "MainWnd.h"
#include "OrnApp.h"
#include "Registry.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr wchar_t kMonitorClass[] = L"VelmarisMonitor";
constexpr wchar_t kProductivity[] = L"productivity", kGaming[] = L"gaming";
constexpr UINT kArrival = WM_APP + 2, kRefreshComplete = WM_APP + 11;
constexpr LPARAM kIgnored = static_cast<LPARAM>(0xFFF5FFF5);
constexpr UINT_PTR kCloseTimer = 1;

struct Monitor {
  int mode = 0;
  bool watchGaming = false, watchProductivity = false;
  HWND window = nullptr;
  HANDLE thread = nullptr, ready = nullptr;
};
Monitor g_monitor;

bool ReadModel(DeviceHandle device, ULONG& model) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_FULL;
  info.DUID = device;
  if (PQD_GetDeviceInfo(static_cast<QD_POSITION>(-1), &info) != QD_SUCCESS) return false;
  model = static_cast<ULONG>(info.Model);
  return true;
}

bool IsGamingModel(ULONG model) {
  for (ULONG gaming : {0x1000086u, 0x1000093u, 0x100009Du, 0x10000AAu, 0x10000ABu})
    if (model == gaming) return true;
  return false;
}

bool IsDisplayModel(ULONG model) { return model >= 0x4000001 && model <= 0x400000A; }

bool StartedForGaming() {
  auto* app = dynamic_cast<CORNApp*>(AfxGetApp());
  return app && app->LaunchGaming();
}

HWND MainWindowHandle() {
  CMainWnd* main = GetMainWindow();
  return main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

// Only gaming devices seen, a main window, and started for the gaming line.
bool ShouldClose() { return GetCoexistenceMarkers() == 2 && MainWindowHandle() && StartedForGaming(); }

// The older event manager beside which this one runs. Without its install
// location there is nothing to start (its bare name would be looked for on
// the current drive's root).
void StartOlderEventManager() {
  CRegistry key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VERIDE5\\", true);
  Text folder;
  if (!key.IsValid() || key.ReadStringValue(L"InstallLocation", folder) != 0 || folder.empty()) {
    TARVLOG(logINFO, L"StartOlderEventManager") << L"no install location: nothing started";
    return;
  }
  const Text program = folder + L"\\VelmarisII.exe";
  const bool started = ShellOpenWithFocus(program.c_str(), nullptr, nullptr, true);
  TARVLOG(logINFO, L"StartOlderEventManager") << program << (started ? L" started" : L" not started");
}

void CALLBACK CoexistenceCloseTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(window, id);
  const bool close = ShouldClose();
  TARVLOG(logINFO, L"CoexistenceCloseTimerProc") << (close ? L"closing" : L"staying");
  if (close) ::PostMessageW(MainWindowHandle(), WM_CLOSE, 0, 0);
}

void CloseCheck() {
  if (!ShouldClose()) return;
  ::SetTimer(g_monitor.window, kCloseTimer, ScaledWait(12000), &CoexistenceCloseTimerProc);
  TARVLOG(logINFO, L"CloseCheck") << L"close timer started";
}

void OnArrival(DeviceHandle device) {
  const wchar_t* outcome = L"nothing";
  if (g_monitor.watchGaming && IsGamingDevice(device)) {
    g_monitor.watchGaming = false;
    StartOlderEventManager();
    CreateSharedFile(kGaming);
    CloseCheck();
    outcome = L"gaming";
  } else if (g_monitor.watchProductivity && IsProductivityDevice(device)) {
    g_monitor.watchProductivity = false;
    CreateSharedFile(kProductivity);
    outcome = L"productivity";
  }
  TARVLOG(logINFO, L"MonitorArrival") << L"DUID = " << device << L" " << outcome;
}

LRESULT CALLBACK MonitorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kArrival || message == kRefreshComplete) {
    if (lParam == kIgnored) return 1;
    if (message == kArrival) OnArrival(static_cast<DeviceHandle>(wParam));
    else CloseCheck();
    return 1;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void CreateMonitorWindow() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW existing = {};
  if (!::GetClassInfoW(instance, kMonitorClass, &existing)) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &MonitorWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMonitorClass;
    if (!::RegisterClassW(&wc)) return;
  }
  g_monitor.window = ::CreateWindowExW(0, kMonitorClass, nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

void CheckMarkersAtStart() {
  const int markers = GetCoexistenceMarkers();
  if ((markers & 2) && StartedForGaming()) StartOlderEventManager();
  g_monitor.watchGaming = !(markers & 2);
  g_monitor.watchProductivity = !(markers & 1);
  TARVLOG(logINFO, L"CheckMarkersAtStart") << L"markers " << markers;
}

DWORD WINAPI MonitorThreadProc(LPVOID) {
  CreateMonitorWindow();
  CheckMarkersAtStart();
  ::SetEvent(g_monitor.ready);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  g_monitor.window = nullptr;
  return 0;
}

// One query of the configuration program; no answer (the top bits set)
// when it cannot start or its exit code cannot be read.
DWORD QueryExitCode(const Text& program, const wchar_t* parameters) {
  constexpr DWORD kNoAnswer = 0xC0000000;
  HANDLE process = nullptr;
  if (!ShellOpenProgram(program, parameters, &process) || !process) return kNoAnswer;
  ::WaitForSingleObject(process, ScaledWait(5000));
  DWORD code = kNoAnswer;
  if (!::GetExitCodeProcess(process, &code)) code = kNoAnswer;
  ::CloseHandle(process);
  return code;
}

}  // namespace

void StartCoexistenceMonitor(int mode) {
  if (g_monitor.thread) return;
  g_monitor.mode = mode;
  g_monitor.ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_monitor.thread = ::CreateThread(nullptr, 0, &MonitorThreadProc, nullptr, 0, nullptr);
  if (g_monitor.thread) ::WaitForSingleObject(g_monitor.ready, 3000);
}

void StopCoexistenceMonitor() {
  if (!g_monitor.thread) return;
  if (HWND window = g_monitor.window) ::PostMessageW(window, WM_QUIT, 0, 0);
  if (::WaitForSingleObject(g_monitor.thread, 300) == WAIT_TIMEOUT) {
    ::TerminateThread(g_monitor.thread, 0);
    ::Sleep(100);
  }
  ::CloseHandle(g_monitor.thread);
  g_monitor.thread = nullptr;
  g_monitor.window = nullptr;
  if (g_monitor.ready) ::CloseHandle(g_monitor.ready);
  g_monitor.ready = nullptr;
}

HWND GetMonitorWindow() { return g_monitor.window; }

bool BuildSharedFilePath(const wchar_t* name, Text& path) {
  wchar_t documents[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE)) return false;
  Text folder = documents;
  for (const wchar_t* part : {L"\\Tarvshrd", L"\\Velmaris"}) {
    folder += part;
    ::CreateDirectoryW(folder.c_str(), nullptr);
  }
  path = folder + L"\\" + name;
  return true;
}

bool SharedFileExists(const wchar_t* name) {
  Text path;
  return BuildSharedFilePath(name, path) && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateSharedFile(const wchar_t* name) {
  Text path;
  if (!BuildSharedFilePath(name, path) || ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

int GetCoexistenceMarkers() { return (SharedFileExists(kProductivity) ? 1 : 0) | (SharedFileExists(kGaming) ? 2 : 0); }

bool IsGamingDevice(DeviceHandle device) {
  ULONG model = 0;
  return ReadModel(device, model) && IsGamingModel(model);
}

bool IsProductivityDevice(DeviceHandle device) {
  ULONG model = 0;
  return ReadModel(device, model) && !IsGamingModel(model) && !IsDisplayModel(model);
}

bool ShellOpenProgram(const Text& file, const Text& parameters, HANDLE* process) {
  SHELLEXECUTEINFOW record = {};
  record.cbSize = sizeof record;
  // A program that cannot start shows no message: the start-up goes on.
  record.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
  record.lpVerb = L"open";
  record.lpFile = file.c_str();
  record.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  record.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&record)) return false;
  if (process) *process = record.hProcess;
  return true;
}

bool CheckPs2DriverInstall(Ps2DriverOffer& offer) {
  offer.offer = false;
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.KeyExists(L"SOFTWARE\\Tarvello\\CWDRV") || !registry.SetKey(L"SOFTWARE\\Tarvello\\CWDRV", 0))
    return false;
  const Text program = static_cast<const wchar_t*>(registry.ReadString(L"ConfigPath", L""));
  if (program.empty()) return false;
  offer.offer = QueryPs2DriverInstall(offer, program);
  return offer.offer;
}

bool QueryPs2DriverInstall(Ps2DriverOffer& offer, const Text& program) {
  offer.mouse = offer.keyboard = false;
  const DWORD mouse = QueryExitCode(program, L"-PS2MOU:QUERY");
  const DWORD keyboard = QueryExitCode(program, L"-PS2KBD:QUERY");
  TARVLOG(logINFO, L"QueryPs2DriverInstall") << L"answers " << mouse << L" " << keyboard;
  if ((mouse & 0xC0000000) || (keyboard & 0xC0000000)) return false;
  const DWORD mouseAnswer = mouse & 0xFFFF, keyboardAnswer = keyboard & 0xFFFF;
  offer.mouse = mouseAnswer == 1;
  offer.keyboard = keyboardAnswer == 1;
  return (mouseAnswer == 1 || keyboardAnswer == 1) && mouseAnswer != 2 && keyboardAnswer != 2;
}

}  // namespace velmaris
