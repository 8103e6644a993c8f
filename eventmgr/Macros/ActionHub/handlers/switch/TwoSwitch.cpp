/*
 * Holds the value tables and factories of the simple two-position classes, and the press and
 * release of the volume switch. The simple classes get Go and Stop from their template, which
 * looks up kAction by position. Volume instead keeps a running position for the class, and a new
 * press does nothing until Stop clears it.
 */
#include "TwoSwitch.h"

#include <new>

#include "BrowserCommands.h"
#include "FiveSwitch.h"
#include "InputSimulators.h"

namespace orn {

const TwoSwitchAction cHandlerTwoSwitchBackForward::kAction = {L"BrowserCommands", L"ActionName", L"FORWARD", L"BACK"};
// The third entry serves position 9 and the fourth position 10, so 9 sends ^c and 10 sends ^v.
const TwoSwitchAction cHandlerTwoSwitchCopyPaste::kAction = {L"KeyStroke", L"KeyName", L"^c", L"^v"};
const TwoSwitchAction cHandlerTwoSwitchNextPrevious::kAction = {L"MMPlayer", L"Action", L"NEXT", L"PREVIOUS"};
const TwoSwitchAction cHandlerTwoSwitchPage::kAction = {L"KeyStroke", L"KeyName", L"{PGUP}", L"{PGDN}"};

IMacro* cHandlerTwoSwitchBackForward::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchBackForward); }
IMacro* cHandlerTwoSwitchCopyPaste::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchCopyPaste); }
IMacro* cHandlerTwoSwitchNextPrevious::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchNextPrevious); }
IMacro* cHandlerTwoSwitchPage::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchPage); }
IMacro* cHandlerTwoSwitchVolume::Create() { return AsMacro(new (std::nothrow) cHandlerTwoSwitchVolume); }

int cHandlerTwoSwitchVolume::Go(const wchar_t* argument, ITrigger* trigger) {
  // Comes before the busy test, so a missing handler answers 0 in either case.
  IHandler* volume = EnsureSwitchVolumeHandler(State::driven[0], m_host);
  if (!volume) return 0;
  if (State::active != 0) return 1;
  const int position = SwitchPosition(argument);
  if (position != 9 && position != 10) return 1;
  State::active = position == 9 ? 1 : 2;
  // One driven handler serves both directions, so the action has to be set before each run.
  volume->SetParamText(L"Action", position == 9 ? L"VOLUMEUP" : L"VOLUMEDOWN");
  DriveGo(volume, trigger);
  return 1;
}

int cHandlerTwoSwitchVolume::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (State::active == 0) return 1;
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 10) DriveStop(State::driven[0], trigger);
  State::active = 0;
  return 1;
}

}  // namespace orn
