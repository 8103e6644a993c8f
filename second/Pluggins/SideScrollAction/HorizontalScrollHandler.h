// "HorizontalScroll": while the button is held the window under the pointer
// scrolls sideways, one step at once and one per period ("HorzScrollSpeed"
// of the profile), by scroll-bar messages, arrow keys or the HTML document,
// as the program under the pointer expects.
#pragma once

#include <windows.h>

#include <string>

#include "Handler.h"
#include "ScrollSupport.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IMacro;

class CHorizontalScrollHandler : public velmarisii::CHandler, public orn::CScrollSupport {
 public:
  enum class Method { ScrollBar, ArrowKeys, Html };

  // What the library's handlers share; the last press decides it.
  struct LibraryState {
    int period = 0;
    Method method = Method::ScrollBar;
    bool right = false;
    HWND target = nullptr;
    HWND scrollBar = nullptr;
    POINT pressPoint{};
    POINT barCentre{};
    std::wstring application;
  };

  static IMacro* Create();
  // Ends a running scroll first.
  ~CHorizontalScrollHandler() override;

  // A press: 1 (also while this handler's scroll runs); anything else 0.
  int Execute(ActionContext* context) override;
  // A release: the method's end steps, the timer killed, 1; anything else 0.
  int Stop(ActionContext* context) override;

  static const LibraryState& State();
  bool TimerRunning() const { return m_timer != 0; }
  // The period of a speed: out of 1 to 10 counts as 5.
  static int PeriodOf(int speed);
  // The method by the program's file name and the window's class; saves
  // the press point for "illustrator.exe".
  static Method ChooseMethod(const std::wstring& application, const wchar_t* className, POINT pointer);

 private:
  CHorizontalScrollHandler();
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  static void Step();
  static void FindTarget(HWND under);

  UINT_PTR m_timer = 0;
};

}  // namespace pluggins
