#include "Wait.h"

#include <mmsystem.h>

#include "StdStr.h"

UINT ScaledWait(UINT milliseconds) {
  DWORD percent = 100, size = sizeof percent;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent", RRF_RT_REG_DWORD, nullptr,
                   &percent, &size) != ERROR_SUCCESS ||
      percent == 0)
    percent = 100;
  const ULONGLONG scaled = static_cast<ULONGLONG>(milliseconds) * percent / 100;
  return static_cast<UINT>(scaled > 0 ? scaled : 1);
}

CWait::~CWait() = default;

CWaitStatus CWait::Abort() {
  if (status_ == WAIT_STILL_WAITING) status_ = WAIT_ABORTED;
  return status_;
}

CWaitStatus CWait::Wait(DWORD timeout, DWORD interval, bool stopOnCommand) {
  const DWORD start = GetTickCount();
  while (status_ == WAIT_STILL_WAITING) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (msg.message == WM_QUIT) return status_ = WAIT_QUIT_SEEN;
      if (msg.message == WM_COMMAND && stopOnCommand) return status_ = WAIT_COMMAND_SEEN;
      if (CWinThread* thread = AfxGetThread()) thread->PumpMessage();
    }
    if (status_ != WAIT_STILL_WAITING) break;  // a handler called Abort
    const DWORD now = GetTickCount();
    if (now - start > timeout || now < start) return status_ = WAIT_TIMED_OUT;
    Sleep(interval);
  }
  return status_;
}

// ---------------------------------------------------------------------------
cWave::~cWave() { stopPlay(); }

bool cWave::play(const wchar_t* eventName, PlayModeEnum mode) {
  repeating_ = false;
  CWinApp* app = AfxGetApp();
  if (!app || !app->m_pszAppName || !eventName) return false;
  CStdStr<wchar_t> path;
  path.Format(L"AppEvents\\Schemes\\Apps\\%ls\\%ls\\.Current", app->m_pszAppName, eventName);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t sound[MAX_PATH + 1] = {};
  DWORD type = 0, size = MAX_PATH * sizeof(wchar_t);
  const LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(sound), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;

  DWORD flags = SND_NODEFAULT | SND_NOWAIT | SND_APPLICATION;
  if (mode != PLAY_ONCE_AND_WAIT) flags |= SND_ASYNC;
  if (mode == PLAY_LOOP) flags |= SND_LOOP;
  const bool started = PlaySoundW(sound, nullptr, flags) != FALSE;
  if (mode == PLAY_LOOP && started) repeating_ = true;
  return started;
}

cWave& cWave::stopPlay() {
  if (repeating_) {
    PlaySoundW(nullptr, nullptr, 0);
    repeating_ = false;
  }
  return *this;
}

// ---------------------------------------------------------------------------
CObserver::~CObserver() = default;

CSubject::~CSubject() { observers_.RemoveAll(); }

void CSubject::Attach(CObserver* observer) { observers_.AddTail(observer); }

void CSubject::Detach(CObserver* observer) {
  if (POSITION position = observers_.Find(observer)) observers_.RemoveAt(position);
}

void CSubject::Notify(CSubject* subject) {
  POSITION position = observers_.GetHeadPosition();
  while (position) {
    // The position moves on before the call, so the observer may detach itself.
    auto* observer = static_cast<CObserver*>(observers_.GetNext(position));
    observer->Update(subject ? subject : this);
  }
}
