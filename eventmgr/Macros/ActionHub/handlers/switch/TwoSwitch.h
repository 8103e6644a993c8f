// The short two-switch handlers (positions 9 and 10): browser forward and
// back, copy and paste, next and previous track, Page Up and Page Down
// (every press acts, each class with a driven handler of its own), and
// volume up and down (busy rule A).
#pragma once

#include "BrowserCommands.h"
#include "InputSimulators.h"
#include "SwitchModel.h"

namespace orn {

// One simple member: the driven class's parameter gets the position's
// value before each Go; Stop goes to the driven handler too.
struct TwoSwitchAction {
  const wchar_t* className;  // asked of the host
  const wchar_t* parameter;
  const wchar_t* forNine;
  const wchar_t* forTen;
};

template <class Member, class Cast>
class cHandlerTwoSwitchSimple : public CHandler {
 public:
  using State = SwitchClassState<Member>;
  void Release() override { delete this; }
  int Go(const wchar_t* argument, ITrigger* trigger) override {
    const int position = SwitchPosition(argument);
    if (position != 9 && position != 10) return 1;
    const TwoSwitchAction& action = Member::kAction;
    IHandler* driven = EnsureDriven<Cast>(State::driven[0], m_host, action.className);
    if (!driven) return 0;
    driven->SetParamText(action.parameter, position == 9 ? action.forNine : action.forTen);
    DriveGo(driven, trigger);
    return 1;
  }
  int Stop(const wchar_t* argument, ITrigger* trigger, int) override {
    const int position = SwitchPosition(argument);
    if (position == 9 || position == 10) DriveStop(State::driven[0], trigger);
    return 1;
  }

 protected:
  ~cHandlerTwoSwitchSimple() override { State::ReleaseDriven(); }
};

#define ORN_TWO_SWITCH_SIMPLE(Class, Name, Cast)                                                \
  class Class : public cHandlerTwoSwitchSimple<Class, Cast> {                                   \
   public:                                                                                      \
    static const TwoSwitchAction kAction;                                                       \
    static IMacro* Create();                                                                    \
    int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, Name); } \
  }

ORN_TWO_SWITCH_SIMPLE(cHandlerTwoSwitchBackForward, L"TwoSwitchBackForward", CHandlerBrowserCommands);
ORN_TWO_SWITCH_SIMPLE(cHandlerTwoSwitchCopyPaste, L"TwoSwitchCopyPaste", CHandlerKeyStrokeSimulator);
ORN_TWO_SWITCH_SIMPLE(cHandlerTwoSwitchNextPrevious, L"TwoSwitchNextPrevious", CHandlerMMPlayer);
ORN_TWO_SWITCH_SIMPLE(cHandlerTwoSwitchPage, L"TwoSwitchPage", CHandlerKeyStrokeSimulator);

#undef ORN_TWO_SWITCH_SIMPLE

// "TwoSwitchVolume": volume up (running position 1) and down (2).
class cHandlerTwoSwitchVolume : public CHandler {
 public:
  using State = SwitchClassState<cHandlerTwoSwitchVolume>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"TwoSwitchVolume"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

 private:
  cHandlerTwoSwitchVolume() = default;
  ~cHandlerTwoSwitchVolume() override { State::ReleaseDriven(); }
};

}  // namespace orn
