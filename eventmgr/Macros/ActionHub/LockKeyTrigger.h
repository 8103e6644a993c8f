// "LockKeyNotifications": one object per process, shared by every keyboard
// that asks for lock-key notifications. Each stroke of Caps Lock, Num Lock
// or Scroll Lock runs the display handler "LockNotif" and then the sound
// handler "LockBeep" with the new state's code, and then reports the code
// to the host as a "SoftTrigger" press and release.
#pragma once

#include "TriggerHook.h"

namespace orn {

class CTriggerLockNotification : public CTriggerHook {
 public:
  // The shared object, made by the first call; every call adds a holder.
  static IMacro* Create();

  // Takes a holder (and its suppressions) away; the last one ends the
  // watch, the two handlers and the object.
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Counts the suppressions the parameters ask for.
  int OnParamsLoaded() override;
  bool SupportsEvents(const wchar_t* events) override;
  int OnInitComplete() override;
  IDevice* GetDevice() override;
  int OnHookEvent(int kind, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class SharedByHolders<CTriggerLockNotification>;
  using Shared = SharedByHolders<CTriggerLockNotification>;
  CTriggerLockNotification();
  ~CTriggerLockNotification() override = default;
  bool MakeHandler(IHandler*& handler, const wchar_t* className);

  IHandler* m_display = nullptr;
  IHandler* m_sound = nullptr;
};

}  // namespace orn
