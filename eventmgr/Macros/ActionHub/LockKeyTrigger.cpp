#include "LockKeyTrigger.h"

#include <cwchar>

#include "LockKeyCodes.h"
#include "OrnMon.h"

namespace orn {

namespace {

LPARAM g_lastKey = 0;
WPARAM g_lastState = 0;

// One lock key: its parameter, the loads that found it true less the
// releases that did, and its codes when the lock turns on and off.
struct LockKey {
  UINT key;
  const wchar_t* parameter;
  int suppressed;
  LockKeyCode onCode;
  LockKeyCode offCode;
};
LockKey g_locks[] = {
    {VK_NUMLOCK, L"GlobalNoNumsOSD", 0, kNumsOn, kNumsOff},
    {VK_SCROLL, L"GlobalNoScrollsOSD", 0, kScrollOn, kScrollOff},
    {VK_CAPITAL, L"GlobalNoCapsOSD", 0, kCapsOn, kCapsOff},
};

}  // namespace

CTriggerLockNotification::CTriggerLockNotification() {
  for (const LockKey& lock : g_locks) DefineParam(lock.parameter, L"0");
}

IMacro* CTriggerLockNotification::Create() { return Shared::AddHolder(); }

void CTriggerLockNotification::Release() {
  for (LockKey& lock : g_locks) {
    bool on = false;
    if (lock.suppressed != 0 && GetParamBool(lock.parameter, on) && on) --lock.suppressed;
  }
  if (!Shared::DropHolder()) return;
  m_hookWnd.Shutdown();
  for (IHandler** handler : {&m_display, &m_sound}) {
    if (*handler) (*handler)->Release();
    *handler = nullptr;
  }
  delete this;
}

int CTriggerLockNotification::GetClassString(CStdStr<wchar_t>&) { return 0; }

int CTriggerLockNotification::OnParamsLoaded() {
  for (LockKey& lock : g_locks) {
    bool on = false;
    if (GetParamBool(lock.parameter, on) && on) ++lock.suppressed;
  }
  return 1;
}

bool CTriggerLockNotification::SupportsEvents(const wchar_t* events) {
  return events && _wcsicmp(events, L"SoftTrigger") == 0;
}

IDevice* CTriggerLockNotification::GetDevice() { return nullptr; }

int CTriggerLockNotification::OnInitComplete() {
  if (Shared::Holders() != 1 || m_hookWnd.GetSafeHwnd()) return 1;
  return m_hookWnd.Create(HookKeyboard, this);
}

bool CTriggerLockNotification::MakeHandler(IHandler*& handler, const wchar_t* className) {
  if (handler) return true;
  IEventMgr* host = GetHost();
  if (!host) return false;
  IMacro* macro = host->CreateMacro(className);
  handler = dynamic_cast<IHandler*>(macro);
  if (!handler) {
    if (macro) macro->Release();
    return false;
  }
  handler->SetContext(host, nullptr);
  handler->OnParamsLoaded();
  return true;
}

int CTriggerLockNotification::OnHookEvent(int, WPARAM wParam, LPARAM lParam) {
  if (!MakeHandler(m_display, L"LockNotif") || !MakeHandler(m_sound, L"LockBeep")) return 0;
  // A stroke gives two notifications, press and release: the second goes,
  // unless it tells another state. The release's is read once the press is
  // surely through the system, and it stands then.
  if (lParam == g_lastKey) {
    g_lastKey = 0;
    if (wParam == g_lastState) return 1;
  } else {
    g_lastKey = lParam;
  }
  g_lastState = wParam;
  for (const LockKey& lock : g_locks) {
    if (static_cast<LPARAM>(lock.key) != lParam) continue;
    if (lock.suppressed != 0) return 1;
    wchar_t code[16];
    // The listener sends 1 when the lock has turned on.
    swprintf(code, 16, L"%d", wParam ? lock.onCode : lock.offCode);
    m_display->Go(code, this);
    m_display->Stop(code, this, 0);
    m_sound->Go(code, this);
    m_sound->Stop(code, this, 0);
    // The keyboards' own states of the trigger (tray icons, pop-ups) hear
    // the same code as a soft trigger's press and release.
    if (IEventMgr* host = GetHost()) {
      host->OnTriggerEvent(this, L"SoftTrigger", code, true);
      host->OnTriggerEvent(this, L"SoftTrigger", code, false);
    }
    return 1;
  }
  return 1;
}

}  // namespace orn
