// CSubclassWnd: a hook on a window's message stream that needs nothing of
// the window's own code. Several hooks may sit on one window: each message
// goes through them, the one attached last first, and then to the window's
// own procedure. When the window is destroyed every hook on it is detached.
// Hooks are attached, detached and called on the window's thread.
#pragma once

#include <windows.h>

#include "Afx.h"

class CSubclassWnd : public CObject {
 public:
  CSubclassWnd() = default;
  ~CSubclassWnd() override;  // detaches
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // Attaches the hook to the window, detaching it from any other first;
  // null only detaches. False for a window that is not there.
  virtual BOOL HookWindow(HWND window);
  BOOL HookWindow(CWnd* window) { return HookWindow(window ? window->GetSafeHwnd() : nullptr); }
  void Unhook() { HookWindow(static_cast<HWND>(nullptr)); }
  BOOL IsHooked() const { return m_hWnd != nullptr; }
  HWND GetHookedWindow() const { return m_hWnd; }

 protected:
  // Acts on a message of the hooked window; the default only passes it on.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Passes the message being handled on through the rest of the chain and
  // the window's procedure; their result.
  LRESULT Default();

  HWND m_hWnd = nullptr;

 private:
  friend struct SubclassChains;
  CSubclassWnd* m_next = nullptr;  // the hook the message goes to after this one
  MSG m_current{};                 // the message WindowProc is handling
};
