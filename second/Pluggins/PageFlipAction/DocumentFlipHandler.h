// "DocumentFlip": with desktop composition a press holds the Windows key and
// taps Tab (the system's window flip) with the pointing device's wheel at
// speed 1, until another program than "dwm.exe" comes to the front or the
// next press; without composition it starts TarvAppSwitcher.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IMacro;

class CDocumentFlipHandler : public velmarisii::CHandler {
 public:
  static IMacro* Create();
  // Ends a flip still in progress (Windows key up, wheel speed back), then
  // releases the library's foreground monitor.
  ~CDocumentFlipHandler() override;

  // Every press: 1, or 0 when the press ended a flip.
  int Execute(ActionContext* context) override;

  static bool FlipInProgress();
  // The monitor's callback: the first call after registration only counts;
  // later ones end the flip (on the thread of the presses) unless "dwm.exe"
  // is in front.
  static void OnForeground(const wchar_t* program, INT_PTR deviceId);

 private:
  CDocumentFlipHandler() = default;
  static void StartSwitcher(const ActionContext& context);
  // Ends the flip; the wheel speed is put back only on the presses' thread
  // (elsewhere it is left to the next press or the destruction).
  static void EndFlip(ULONGLONG deviceId, bool onPressThread);
  static void RestoreWheel(ULONGLONG deviceId);
  // The hidden window that takes the monitor's end to the presses' thread.
  static void EnsureEndWindow();
  static LRESULT CALLBACK EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace pluggins
