// Triggers that listen to the common hooks through a hook window, and the
// hidden trigger that ends an exclusive handler on foreign input.
#pragma once

#include <new>

#include "HookWnd.h"
#include "Trigger.h"

namespace orn {

class CTriggerHook : public CTrigger {
 public:
  // One notification of the trigger's hook window: the window's kind and
  // the posted parameters. The window does not use the result.
  virtual int OnHookEvent(int kind, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  CTriggerHook() = default;
  // Closes the hook window, which ends its registration, before the
  // trigger part goes.
  ~CTriggerHook() override;

  CWindowsHookWnd m_hookWnd;  // created when the trigger starts listening
};

// The one object of a trigger class that every holder in the process
// shares. The class makes it a friend, so that only this makes it.
template <class T>
class SharedByHolders {
 public:
  // The object, made by the first call; every call adds a holder. A failed
  // allocation adds none: nobody could release it, and the trigger would
  // stay silent for good.
  static IMacro* AddHolder() {
    if (!s_object) s_object = new (std::nothrow) T;
    if (!s_object) return nullptr;
    ++s_holders;
    return static_cast<CMacro*>(s_object);
  }
  // Takes a holder away; true for the last one, whose caller then ends the
  // object (a later AddHolder makes a new one).
  static bool DropHolder() {
    if (--s_holders > 0) return false;
    s_object = nullptr;
    return true;
  }
  static int Holders() { return s_holders; }

 private:
  static inline T* s_object = nullptr;
  static inline int s_holders = 0;
};

// Watches the keyboard through a kind-1 window while an exclusive handler
// is registered, and stops that handler on any key but Shift, Ctrl and the
// arrows.
class CTriggerForExclusiveModeHelper : public CTriggerHook {
 public:
  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t* events) override;
  int OnInitComplete() override;
  int OnHookEvent(int kind, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace orn
