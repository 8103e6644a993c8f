// "UniversalScroll": a press turns the mouse's movements into the scroll
// direction of the window that was under the cursor, until the next key or
// button (the release leaves it on). Every five movement samples decide per
// axis; the window gets scroll messages at the bars the engine found, a
// web page's window is scrolled by pixels, browsers and a few programs get
// wheel turns and arrow keys. The state is library-wide under one critical
// section: the main thread (press, movement), the raw-input listener's
// thread and the driver client's notification thread take it.
#pragma once

#include <windows.h>
#include <mshtml.h>

#include "Handler.h"
#include "QdApi.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IDevice;
using velmarisii::IMacro;

// One axis's decision from five samples: +1 (down or right), -1, or 0 when
// the still samples outnumber both the positive and the negative ones.
int UniversalDirection(const int samples[5]);
// A class that is scrolled with wheel turns and arrow keys.
bool IsKeyModeClass(const wchar_t* windowClass);

class CUniversalScrollHandler : public velmarisii::CHandler {
 public:
  static IMacro* Create();
  ~CUniversalScrollHandler() override;

  int Execute(ActionContext* context) override;
  int Stop(ActionContext* context) override;

  struct RunState {
    bool active, keyMode, htmlWindow;
    int axes;
    HWND verticalTarget, verticalBar, horizontalTarget, horizontalBar;
  };
  static RunState State();
  static void EndRun();
  static void OnUnload(bool processEnding);
  // Stands in for the message step of the accessibility route: the
  // document of a window (one reference), or null. Null: the window is
  // asked for it.
  using DocumentSource = IHTMLDocument* (*)(HWND window);
  static void SetDocumentSource(DocumentSource source);

 private:
  CUniversalScrollHandler();
  // The window of the page under the cursor (one reference), or null.
  IHTMLWindow2* HtmlWindowAt(HWND window, POINT cursor);
  IHTMLDocument* DocumentOf(HWND window);

  IDevice* m_device = nullptr;
  QD_HANDLE m_move = 0;
  QD_HANDLE m_button = 0;
  POINT m_press{};
  HWND m_window = nullptr;
  int m_speed = 5;
  int m_samplesPerDecision = 5;
  HMODULE m_accessibility = nullptr;
  bool m_accessibilityFailed = false;
  bool m_comStarted = false;

  friend struct UniversalAccess;
};

}  // namespace pluggins
