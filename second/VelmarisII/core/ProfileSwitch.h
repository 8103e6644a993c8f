// "ProfileSwitch" and "ManualProfileSwitch": the onboard slots of a gaming
// mouse, shown on its LEDs as a preview and stepped by presses.
#pragma once

#include "Handler.h"

namespace velmarisii {

// A press shows the active slot; a press while the preview shows posts the
// main window the next slot; held for 2 s it starts the macro editor, and
// that hold's release hides the preview. Nothing with software-triggered
// profiles.
class cProfileSwitchHandler : public CHandler {
 public:
  ~cProfileSwitchHandler() override;
  int Execute(ActionContext* context) override;
  int Stop(ActionContext* context) override;

 private:
  int m_held = 0;
  int m_slot = 0;
  IPointingDevice* m_device = nullptr;
};

// While held, the mouse's buttons 9 and 10 step the shown slot (as far as
// the named slots go); the release selects it. The slot and device are
// changed on the driver's callback thread, so they are read and written
// under the handler mutex.
class cManualProfileSwitchHandler : public CHandler {
 public:
  ~cManualProfileSwitchHandler() override;
  int Execute(ActionContext* context) override;
  int Stop(ActionContext* context) override;

 private:
  static ULONG OnNext(ULONGLONG self, QD_EVENT_DATA*);
  static ULONG OnPrevious(ULONGLONG self, QD_EVENT_DATA*);
  void Step(int by);
  void Unregister();

  QD_HANDLE m_next = 0;
  QD_HANDLE m_previous = 0;
  int m_slot = -1;
  IPointingDevice* m_device = nullptr;
};

}  // namespace velmarisii
