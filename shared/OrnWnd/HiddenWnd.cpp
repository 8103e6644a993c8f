#include "HiddenWnd.h"

namespace {
const wchar_t kDefaultClass[] = L"BrantorHiddenWndClass";
}

CHiddenWnd::CHiddenWnd() = default;

CHiddenWnd::~CHiddenWnd() {
  if (m_hWnd) DestroyWindow();
}

BOOL CHiddenWnd::Create(const wchar_t* className, const wchar_t* title) {
  if (!className) className = kDefaultClass;
  if (!title) title = L"";
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(instance, className, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc)) return 0;
  }
  return CreateEx(WS_EX_TOOLWINDOW, className, title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
}

void CHiddenWnd::Shutdown() {
  if (!m_hWnd) return;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(m_hWnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CTimerWnd, CHiddenWnd)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTimerWnd::CTimerWnd() = default;

void CTimerWnd::StartTimer(int periodMs, Callback callback, long long userValue) {
  m_callback = callback;
  m_userValue = userValue;
  // Without a window SetTimer would make a thread timer that nobody handles.
  m_timerId = m_hWnd ? CWnd::SetTimer(kTimerId, static_cast<UINT>(periodMs), nullptr) : 0;
}

void CTimerWnd::KillTimer() {
  if (!m_timerId) return;
  CWnd::KillTimer(m_timerId);
  m_timerId = 0;
  m_callback = nullptr;
  m_userValue = 0;
}

void CTimerWnd::OnTimer(UINT_PTR id) {
  if (id != kTimerId) {
    CHiddenWnd::OnTimer(id);
    return;
  }
  if (m_oneShot) {
    if (m_callback) {
      m_callback(m_userValue);
      KillTimer();
    }
  } else if (m_callback) {
    m_callback(m_userValue);
  }
}

void CTimerWnd::OnDestroy() {
  KillTimer();
  CHiddenWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
std::map<UINT_PTR, CTimerClass*> CTimerClass::TimerMap_;

CTimerClass::CTimerClass() = default;
CTimerClass::CTimerClass(const CTimerClass& other) : m_timerId(other.m_timerId) {}

CTimerClass& CTimerClass::operator=(const CTimerClass& other) {
  m_timerId = other.m_timerId;
  return *this;
}

CTimerClass::~CTimerClass() { StopTimer(); }

void CTimerClass::TimerProc(UINT, UINT) {}

UINT_PTR CTimerClass::StartTimer(UINT_PTR periodMs) {
  StopTimer();
  m_timerId = ::SetTimer(nullptr, 0, static_cast<UINT>(periodMs), TimerProc_Wrapper);
  if (m_timerId) TimerMap_.emplace(m_timerId, this);
  return m_timerId;
}

void CTimerClass::StopTimer() {
  if (!m_timerId) return;
  ::KillTimer(nullptr, m_timerId);
  TimerMap_.erase(m_timerId);
  m_timerId = 0;
}

void CALLBACK CTimerClass::TimerProc_Wrapper(HWND, UINT, UINT_PTR id, DWORD time) {
  auto it = TimerMap_.find(id);
  if (it != TimerMap_.end() && it->second) it->second->TimerProc(static_cast<UINT>(id), time);
}
