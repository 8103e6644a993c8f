// The hidden window through which a hook trigger hears the common hooks: it
// registers itself as a client of one notification kind, hands every
// notification to its trigger and unregisters when it is closed.
#pragma once

#include <windows.h>

#include "HiddenWnd.h"

namespace orn {

class CTriggerHook;

class CWindowsHookWnd : public CHiddenWnd {
 public:
  // The message the common hooks post to every window of this library.
  static constexpr UINT kHookMessage = WM_APP;

  using CHiddenWnd::Create;
  // Creates the window and registers it for the kind; nonzero when the
  // hook library took it. 0 when the window cannot be made (nothing is
  // registered), when the kind's places are taken or when the hook library
  // is missing.
  int Create(int kind, CTriggerHook* trigger);
  int GetKind() const { return m_kind; }

 protected:
  afx_msg void OnClose();
  // Kind-1 notifications reach the trigger only while an exclusive handler
  // is registered; every other kind always does.
  afx_msg LRESULT OnHookMessage(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int m_kind = 0;
  CTriggerHook* m_trigger = nullptr;  // owns this window
};

}  // namespace orn
