// "ForegroundWindowNotifications": one object per process, shared by its
// holders, that follows the window in front. On every change to another
// top-level window it hands "window,process" to the handlers of the
// wheel-mode and special buttons of every pointing device and sends the
// program's executable name as a notification of kind 17.
#pragma once

#include "TriggerHook.h"

class CProcessFinder;

namespace orn {

class CTriggerForegroundWindow : public CTriggerHook {
 public:
  // The shared object, made by the first call; every call adds a holder.
  static IMacro* Create();

  // Takes a holder away; the last one ends the watch and the object.
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t* events) override;
  // The first holder reports the window in front and starts the watch.
  int OnInitComplete() override;
  IDevice* GetDevice() override;
  int OnHookEvent(int kind, WPARAM wParam, LPARAM lParam) override;

  static constexpr LONG kForegroundNotification = 17;

 private:
  friend class SharedByHolders<CTriggerForegroundWindow>;
  using Shared = SharedByHolders<CTriggerForegroundWindow>;
  CTriggerForegroundWindow();
  ~CTriggerForegroundWindow() override = default;
  void TellWheelHandlers(const wchar_t* text);
};

}  // namespace orn
