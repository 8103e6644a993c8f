#include "HookWnd.h"

#include <delayimp.h>

#include "ExclusiveInput.h"
#include "OrnMon.h"
#include "TriggerHook.h"

// OrnMon.dll is bound at the first call of one of its exports. When it
// cannot be loaded, both exports answer 0 from here for the rest of the
// process, so a hook trigger stays silent instead of ending the program.
namespace {

BOOL WINAPI HookLibraryMissing(int, HWND, UINT64) { return 0; }

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&HookLibraryMissing), &module);
  return module;
}

FARPROC WINAPI DelayLoadNotice(unsigned notice, PDelayLoadInfo info) {
  if (_stricmp(info->szDll, "OrnMon.dll") != 0) return nullptr;
  switch (notice) {
    case dliNotePreLoadLibrary: {
      // This module's own handle stands for the missing library: no
      // export is ever looked up in it (below).
      HMODULE library = LoadLibraryA(info->szDll);
      return reinterpret_cast<FARPROC>(library ? library : ThisModule());
    }
    case dliNotePreGetProcAddress:
      if (info->hmodCur == ThisModule())
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&HookLibraryMissing));
      return nullptr;
    default:
      return nullptr;
  }
}

struct InstallNotice {
  InstallNotice() { __pfnDliNotifyHook2 = &DelayLoadNotice; }
} g_install;

}  // namespace

namespace orn {

BEGIN_MESSAGE_MAP(CWindowsHookWnd, CHiddenWnd)
ON_WM_CLOSE()
ON_MESSAGE(CWindowsHookWnd::kHookMessage, OnHookMessage)
END_MESSAGE_MAP()

int CWindowsHookWnd::Create(int kind, CTriggerHook* trigger) {
  m_kind = kind;
  m_trigger = trigger;
  if (!CHiddenWnd::Create(nullptr, nullptr)) return 0;
  return AddHookClient(kind, m_hWnd, kHookMessage);
}

void CWindowsHookWnd::OnClose() {
  RemoveHookClient(m_kind, m_hWnd, kHookMessage);
  Default();
}

LRESULT CWindowsHookWnd::OnHookMessage(WPARAM wParam, LPARAM lParam) {
  // The trigger may end this window while it handles the notification
  // (a stopped exclusive handler releases the helper): nothing of the
  // window is touched afterwards.
  if (m_trigger && (s_pHandler || m_kind != HookKeyboardShared)) m_trigger->OnHookEvent(m_kind, wParam, lParam);
  return 0;
}

}  // namespace orn
