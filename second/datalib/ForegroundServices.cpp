#include "ForegroundServices.h"

#include <cwchar>
#include <vector>

#include "Foreground.h"
#include "PlatformKind.h"

namespace datalib {

namespace {

constexpr wchar_t kFallbackProgram[] = L"explorer.exe";
// After a change the check waits for the foreground to settle.
constexpr UINT kCheckDelayMs = 700;
constexpr UINT_PTR kCheckTimerId = 666;
constexpr DWORD kStartWaitMs = 200;

CForeGroundMonitor* g_monitor = nullptr;
// The monitor whose thread this is: the hook and the timer run on it.
thread_local CForeGroundMonitor* t_monitor = nullptr;

// The program in front as a string the caller frees, or null.
BSTR ForegroundProgram() {
  BSTR name = nullptr;
  return SUCCEEDED(CForeGroundMonitor::GetForegroundAppInfo(&name)) ? name : nullptr;
}

}  // namespace

CForeGroundMonitor* CForeGroundMonitor::Instance() {
  if (!g_monitor) {
    CForeGroundMonitor* monitor = new CForeGroundMonitor();
    g_monitor = monitor;
  }
  return g_monitor;
}

void CForeGroundMonitor::Release() {
  if (!g_monitor) return;
  CForeGroundMonitor* monitor = g_monitor;
  monitor->Shutdown();
  delete monitor;
  g_monitor = nullptr;
}

HRESULT CForeGroundMonitor::GetForegroundAppInfo(BSTR* program) {
  HWND window = GetForegroundWindow();
  for (int retry = 0; !window && retry < 5; ++retry) {
    OutputDebugStringA("**** CForeGroundMonitor::GetForegroundAppInfo() failed retrying ******* \n");
    Sleep(25);
    window = GetForegroundWindow();
  }
  DWORD pid = 0;
  if (window) GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return E_UNEXPECTED;
  wchar_t path[1025] = {};
  DWORD length = 1024;
  const BOOL read = QueryFullProcessImageNameW(process, 0, path, &length);
  CloseHandle(process);
  if (!read) return E_UNEXPECTED;
  const wchar_t* slash = wcsrchr(path, L'\\');
  *program = SysAllocString(slash ? slash + 1 : path);
  return *program ? S_OK : E_OUTOFMEMORY;
}

CForeGroundMonitor::CForeGroundMonitor() {
  InitializeCriticalSection(&m_lock);
  Start();
}

CForeGroundMonitor::~CForeGroundMonitor() {
  Shutdown();
  DeleteCriticalSection(&m_lock);
}

HRESULT CForeGroundMonitor::Start() {
  if ((g_monitor && g_monitor != this) || m_thread) return E_UNEXPECTED;
  if (!m_started) m_started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_stop) m_stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HRESULT hr = E_UNEXPECTED;
  if (m_started && m_stop) {
    g_monitor = this;
    m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &m_threadId);
    if (m_thread && WaitForSingleObject(m_started, kStartWaitMs) == WAIT_OBJECT_0) hr = S_OK;
  }
  if (FAILED(hr) && g_monitor == this) g_monitor = nullptr;
  return hr;
}

HRESULT CForeGroundMonitor::Shutdown() {
  HRESULT hr = S_OK;
  if (m_thread) {
    SetEvent(m_stop);
    if (WaitForSingleObject(m_thread, kStartWaitMs) != WAIT_OBJECT_0) {
      hr = E_UNEXPECTED;
      // The thread still uses this object (a callback may be running): it
      // is not freed under it.
      if (GetCurrentThreadId() != m_threadId) WaitForSingleObject(m_thread, INFINITE);
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_threadId = 0;
  }
  if (m_started) CloseHandle(m_started);
  if (m_stop) CloseHandle(m_stop);
  m_started = m_stop = nullptr;
  if (g_monitor == this) g_monitor = nullptr;
  EnterCriticalSection(&m_lock);
  m_callbacks.clear();
  SysFreeString(m_current);
  m_current = nullptr;
  LeaveCriticalSection(&m_lock);
  return hr;
}

DWORD WINAPI CForeGroundMonitor::ThreadMain(void* self) { return static_cast<CForeGroundMonitor*>(self)->Run(); }

DWORD CForeGroundMonitor::Run() {
  t_monitor = this;
  for (int attempt = 0; attempt < 4 && !m_hook; ++attempt) {
    if (attempt) Sleep(1000);
    m_hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, OnForegroundEvent, 0, 0,
                             WINEVENT_OUTOFCONTEXT);
  }
  if (!m_hook) return static_cast<DWORD>(E_UNEXPECTED);
  BSTR program = ForegroundProgram();
  SetCurrent(program ? program : kFallbackProgram);
  SysFreeString(program);
  SetEvent(m_started);

  for (;;) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &m_stop, FALSE, INFINITE, QS_ALLINPUT);
    if (wait != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
  EnterCriticalSection(&m_lock);
  SysFreeString(m_current);
  m_current = nullptr;
  LeaveCriticalSection(&m_lock);
  UnhookWinEvent(m_hook);
  m_hook = nullptr;
  return 0;
}

void CALLBACK CForeGroundMonitor::OnForegroundEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  CForeGroundMonitor* self = t_monitor;
  // A pending check is not restarted: the check reports the program in
  // front when it runs.
  if (!self || self->m_timer) return;
  self->m_timer = SetTimer(nullptr, kCheckTimerId, kCheckDelayMs, OnCheckTimer);
}

void CALLBACK CForeGroundMonitor::OnCheckTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (CForeGroundMonitor* self = t_monitor) self->Check();
}

void CForeGroundMonitor::Check() {
  KillTimer(nullptr, m_timer);
  m_timer = 0;
  BSTR program = ForegroundProgram();
  if (!program) return;
  if (SetCurrent(program)) {
    std::vector<Registration> calls;
    EnterCriticalSection(&m_lock);
    calls.assign(m_callbacks.begin(), m_callbacks.end());
    LeaveCriticalSection(&m_lock);
    for (const Registration& r : calls) {
      // One removed by an earlier callback of this round is not called.
      if (!IsRegistered(r)) continue;
      m_calling = r.function;
      r.function(program, r.context);
      m_calling = nullptr;
    }
  }
  SysFreeString(program);
}

bool CForeGroundMonitor::SetCurrent(const wchar_t* program) {
  EnterCriticalSection(&m_lock);
  const bool changed = !m_current || wcscmp(m_current, program) != 0;
  if (changed) {
    BSTR copy = SysAllocString(program);
    if (copy) {
      SysFreeString(m_current);
      m_current = copy;
    }
  }
  LeaveCriticalSection(&m_lock);
  return changed;
}

bool CForeGroundMonitor::IsRegistered(const Registration& r) {
  EnterCriticalSection(&m_lock);
  bool found = false;
  for (const Registration& e : m_callbacks)
    if (e.function == r.function && e.context == r.context) found = true;
  LeaveCriticalSection(&m_lock);
  return found;
}

void CForeGroundMonitor::AddCallback(Callback function, INT_PTR context) {
  if (!function) return;
  const Registration r{function, context};
  EnterCriticalSection(&m_lock);
  bool added = false;
  if (!IsRegistered(r)) {
    m_callbacks.push_back(r);
    added = true;
  }
  LeaveCriticalSection(&m_lock);
  if (!added) return;
  BSTR program = ForegroundProgram();
  const wchar_t* name = program ? program : kFallbackProgram;
  SetCurrent(name);
  function(name, context);
  SysFreeString(program);
}

int CForeGroundMonitor::RemoveCallback(Callback function, INT_PTR context) {
  if (!function) return 0;
  int removed = 0;
  EnterCriticalSection(&m_lock);
  for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it)
    if (it->function == function && it->context == context) {
      m_callbacks.erase(it);
      removed = 1;
      break;
    }
  LeaveCriticalSection(&m_lock);
  return removed;
}

ForegroundAttentionGrabber::ForegroundAttentionGrabber() {
  OSVERSIONINFOW info;
  bool is9x = false;
  keyinput::ProbePlatform(&info, &is9x);
  keyinput::GrabForeground(!is9x, m_attached, m_foregroundThread, m_selfThread);
}

ForegroundAttentionGrabber::~ForegroundAttentionGrabber() {
  keyinput::ReleaseForeground(m_attached, m_foregroundThread, m_selfThread);
}

HRESULT GetActiveObjectWithRetry(REFCLSID classId, void* reserved, IUnknown** object) {
  // Flags 0: the time-out changes for the session only, never in the user's
  // profile, so an end part-way cannot leave 0 behind for good.
  return keyinput::GetActiveObjectBringingForward(classId, reserved, object, kEventManagerWindowClass, 0);
}

}  // namespace datalib
