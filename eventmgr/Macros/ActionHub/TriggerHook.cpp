#include "TriggerHook.h"

#include <new>

#include "ExclusiveInput.h"
#include "OrnMon.h"

namespace orn {

CTriggerHook::~CTriggerHook() { m_hookWnd.Shutdown(); }

// ---------------------------------------------------------------------------
IMacro* CTriggerForExclusiveModeHelper::Create() {
  auto* helper = new (std::nothrow) CTriggerForExclusiveModeHelper;
  return helper ? static_cast<CMacro*>(helper) : nullptr;
}

void CTriggerForExclusiveModeHelper::Release() { delete this; }

int CTriggerForExclusiveModeHelper::GetClassString(CStdStr<wchar_t>&) { return 0; }

bool CTriggerForExclusiveModeHelper::SupportsEvents(const wchar_t*) { return true; }

int CTriggerForExclusiveModeHelper::OnInitComplete() { return m_hookWnd.Create(HookKeyboardShared, this); }

int CTriggerForExclusiveModeHelper::OnHookEvent(int, WPARAM, LPARAM lParam) {
  // Every notification of the exclusive kind is a key, whatever wParam
  // holds: the hook library posts no mouse input there.
  IHandler* handler = s_pHandler;
  if (!handler) return 1;
  switch (lParam) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return 1;
    default:
      break;
  }
  // The handler's Stop normally removes its registration, which releases
  // this helper: nothing of it is touched afterwards.
  handler->Stop(nullptr, nullptr, static_cast<int>(lParam));
  return 1;
}

}  // namespace orn
