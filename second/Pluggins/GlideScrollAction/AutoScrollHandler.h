// "AutoScroll": a press makes the cursor position the anchor, shows the
// anchor mark there and scrolls the window under it on a 35 ms timer,
// towards the cursor and the faster the farther it is, until the next key
// or button. Programs with a scrolling mode of their own get a middle
// click; Adobe Reader and Acrobat the middle button held until the
// release; the web view wheel turns and arrow keys. One run at a time in
// the library: its state is library-wide under one critical section, which
// the main thread, the raw-input listener's thread and the driver client's
// notification thread all take.
#pragma once

#include <windows.h>

#include "Handler.h"
#include "QdApi.h"
#include "ScrollResources.h"
#include "UniversalScrollWnd.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IDevice;
using velmarisii::IMacro;

// A window class (with its top-level ancestor's class and the foreground
// program) that scrolls by itself after a middle click.
bool HasOwnScrollingMode(const wchar_t* windowClass, const wchar_t* topClass, const wchar_t* foregroundProgram);

class CAutoScrollHandler : public velmarisii::CHandler {
 public:
  static IMacro* Create();
  ~CAutoScrollHandler() override;

  int Execute(ActionContext* context) override;
  int Stop(ActionContext* context) override;

  // What a run holds, for tests.
  struct RunState {
    bool active, heldMiddle, native, webView;
    int axes;
    HWND verticalTarget, verticalBar, horizontalTarget, horizontalBar;
    UINT_PTR timer;
    POINT anchor;
  };
  static RunState State();
  // Ends an active run (the stop callbacks' path).
  static void EndRun();
  // The library goes: an active run ends first; while the process ends
  // only what outlives it (the system cursors, a held button) is undone.
  static void OnUnload(bool processEnding);

 private:
  CAutoScrollHandler();

  bool StartMarks();

  IDevice* m_device = nullptr;
  QD_HANDLE m_registration = 0;
  HWND m_window = nullptr;
  orn::CUniversalScrollWnd* m_anchor = nullptr;
  int m_speed = 50;
};

}  // namespace pluggins
