// "QuickSwitch" and "Handler3DFlip": one shared object that opens the
// system's three-dimensional window flip where the desktop is composed and
// holds exclusive input while it is open (arrows turn it; another key, a
// click or a second press choose), else the classic task list.
#pragma once

#include "Handler.h"
#include "QuickSwitch.h"

namespace orn {

// The five-switch quick switch has its own flip open; while it does, a
// press of the flip handler does nothing.
bool& FiveSwitchFlipActive();
// The keys that open the system's window flip and keep it open: Ctrl, the
// right Windows key and Tab together.
void SendFlipKeys();

class CHandler3DFlip : public CHandler {
 public:
  static IMacro* Create();

  // Ends an open flip, then drops one of the handler sets' references; the
  // last one destroys the object.
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // A call from the exclusive input (no trigger) ends the flip; the
  // button's own release does nothing.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

  static bool FlipActive();
  static int References();
  CHandlerQuickSwitch& Classic() { return m_classic; }

  // Whether the desktop is composed, replaceable so that a test chooses;
  // returns the previous one, null restores the system's answer.
  using CompositionFn = bool (*)();
  static CompositionFn SetCompositionQuery(CompositionFn query);
  // Whether desktop composition is on, through the query set.
  static bool CompositionOn();

 private:
  CHandler3DFlip() = default;
  ~CHandler3DFlip() override = default;
  void EndFlip(const wchar_t* argument);

  CHandlerQuickSwitch m_classic;
};

}  // namespace orn
