// "zoom": mode 1 toggles wheel-zoom, in which every notch of the device's
// wheel is one zoom step until a mouse button or the next press; modes 2
// and 3 zoom in or out every 200 ms while the button is held. The step is
// the generic one or, with "usegenerichandler" 0, the program table's for
// the program in front at the press (ZoomSteps.h).
#pragma once

#include <windows.h>

#include "Handler.h"
#include "ZoomSteps.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IMacro;

class CZoomHandler : public velmarisii::CHandler {
 public:
  static constexpr UINT kRepeatMs = 200;

  static IMacro* Create();
  // Ends its wheel-zoom and its repeat first.
  ~CZoomHandler() override;

  // Every press: 1.
  int Execute(ActionContext* context) override;
  // Ends the repeat of modes 2 and 3; wheel-zoom outlives the release.
  int Stop(ActionContext* context) override;

  static bool WheelZoomOn();
  // The step the last press chose.
  static zoom::Step CurrentStep();
  bool Repeating() const { return m_timer != 0; }

  // The device's wheel events (the driver client's notification thread).
  static ULONG WheelCallback(ULONGLONG handler, QD_EVENT_DATA* event);
  // The raw-input listener's records: a mouse button ends wheel-zoom.
  static void ListenerCallback(ULONG kind, ULONG code, ULONG extra, const wchar_t* name);

 private:
  CZoomHandler() = default;
  bool PrepareTarget(const ActionContext& context);
  void RepeatToggle(const ActionContext& context, int amount);
  void WheelZoomToggle(const ActionContext& context);
  void KillRepeat();
  // Withdraws the handler's wheel registration and listener callback; wheel
  // zoom is off afterwards.
  static void EndWheelZoom(CZoomHandler* handler);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);

  UINT_PTR m_timer = 0;
  DWORD m_timerThread = 0;
  velmarisii::IDevice* m_device = nullptr;
  HWND m_underPointer = nullptr;
  POINT m_pointer{};
  QD_HANDLE m_wheel = 0;
};

}  // namespace pluggins
