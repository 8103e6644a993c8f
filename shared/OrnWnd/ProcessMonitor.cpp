#include "ProcessMonitor.h"

#include "ProcessFinder.h"

ProcessMonitor* ProcessMonitor::m_pProcessMonitor = nullptr;
int ProcessMonitor::m_RefCount = 0;
HWND ProcessMonitor::s_hDeskBand = nullptr;
UINT ProcessMonitor::s_pollMs = ProcessMonitor::kPollMs;

void ProcessMonitor::SetPollPeriodForTests(UINT periodMs) { s_pollMs = periodMs ? periodMs : kPollMs; }

ProcessMonitor::ProcessMonitor() = default;
ProcessMonitor::~ProcessMonitor() = default;

ProcessMonitor* ProcessMonitor::Construct() {
  if (m_RefCount == 0) {
    auto* monitor = new ProcessMonitor;
    monitor->m_pFinder = CProcessFinder::Instance(false);
    monitor->m_nextId = 1;
    monitor->Create(nullptr, L"");
    monitor->StartTimer(s_pollMs, PollCallback, reinterpret_cast<long long>(monitor));
    m_pProcessMonitor = monitor;
  }
  ++m_RefCount;
  return m_pProcessMonitor;
}

void ProcessMonitor::Destroy() {
  if (--m_RefCount != 0) return;
  KillTimer();
  Shutdown();
  m_list.clear();
  m_pProcessMonitor = nullptr;
  delete this;
}

HANDLE ProcessMonitor::RegisterForProccess(CString processName, HWND window, UINT_PTR startCommand,
                                           UINT_PTR endCommand, LONG_PTR lParam, CString windowClass) {
  ProcessData data;
  data.m_id = m_nextId++;
  data.m_processName = static_cast<const wchar_t*>(processName);
  data.m_hWnd = window;
  data.m_startCommand = startCommand;
  data.m_endCommand = endCommand;
  data.m_lParam = lParam;
  data.m_windowClass = static_cast<const wchar_t*>(windowClass);
  data.m_checkWindow = !windowClass.IsEmpty();
  data.m_running = FALSE;
  m_list.push_back(data);
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(data.m_id));
}

void ProcessMonitor::UnRegisterForProccess(HANDLE id) {
  const int wanted = static_cast<int>(reinterpret_cast<INT_PTR>(id));
  m_list.remove_if([wanted](const ProcessData& d) { return d.m_id == wanted; });
}

void ProcessMonitor::ReRegisterForProccess(HANDLE id) {
  const int wanted = static_cast<int>(reinterpret_cast<INT_PTR>(id));
  for (ProcessData& d : m_list)
    if (d.m_id == wanted) d.m_running = FALSE;
}

void ProcessMonitor::PollCallback(long long self) { reinterpret_cast<ProcessMonitor*>(self)->Poll(); }

void ProcessMonitor::Poll() {
  for (ProcessData& data : m_list) {
    const bool running = IsRunning(data);
    if (data.m_running && !running) {
      data.m_running = FALSE;
      ::PostMessageW(data.m_hWnd, WM_COMMAND, data.m_endCommand, data.m_lParam);
    } else if (!data.m_running && running) {
      data.m_running = TRUE;
      ::PostMessageW(data.m_hWnd, WM_COMMAND, data.m_startCommand, data.m_lParam);
    }
  }
}

bool ProcessMonitor::IsRunning(const ProcessData& data) {
  if (!m_pFinder || !m_pFinder->IsProcessRunning(data.m_processName, false)) return false;
  if (!data.m_checkWindow) return true;
  if (data.m_processName.CompareNoCase(L"wmplayer.exe") != 0)
    return FindWindowW(data.m_windowClass, nullptr) != nullptr;
  return PlayerWindowShown(data.m_windowClass);
}

namespace {
bool Shown(HWND window) {
  return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}
}  // namespace

// The player counts while its own window or its skin is shown, or while it
// sits minimised in its taskbar band.
bool ProcessMonitor::PlayerWindowShown(const CStdStr<wchar_t>& windowClass) {
  if (Shown(FindWindowW(windowClass, nullptr))) return true;
  if (Shown(FindWindowW(L"WMP Skin Host", nullptr))) return true;
  if (IsWindow(s_hDeskBand) && Shown(s_hDeskBand)) return true;
  s_hDeskBand = nullptr;
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    EnumChildWindows(
        tray,
        [](HWND child, LPARAM) -> BOOL {
          wchar_t name[64] = {};
          GetClassNameW(child, name, 64);
          if (_wcsicmp(name, L"WMP9DeskBand") != 0) return TRUE;
          s_hDeskBand = child;
          return FALSE;
        },
        0);
  }
  return Shown(s_hDeskBand);
}
