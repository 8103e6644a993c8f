// What the switch handlers share. One handler object serves every position
// of a five- or two-position switch (the argument text names the position:
// 9 to 13 or 9 and 10); most of them drive an ordinary handler of the
// library, made by class name through the host on first need. Each class
// keeps its running position and its driven handlers once for all of its
// objects, so two objects of a class (two devices, two handler sets) never
// run an action at the same time.
#pragma once

#include <cwchar>
#include <new>

#include "Handler.h"
#include "HostInterfaces.h"

namespace orn {

// The argument number as _wtoi reads it; 0 without argument text.
inline int SwitchPosition(const wchar_t* argument) { return argument ? _wtoi(argument) : 0; }

// "Class=\"<name>\"  " (two blanks at the end).
int SwitchClassString(CStdStr<wchar_t>& out, const wchar_t* name);

// The class-wide state of one switch class (Member names the class): the
// running position (0 none) and its driven handlers.
template <class Member, int kDriven = 1>
struct SwitchClassState {
  static inline int active = 0;
  static inline IHandler* driven[kDriven] = {};

  // Gives every driven handler back; the next need makes a fresh one. The
  // running position stays.
  static void ReleaseDriven() {
    for (IHandler*& handler : driven)
      if (handler) {
        IHandler* gone = handler;
        handler = nullptr;
        gone->Release();
      }
  }
};

// The host's object for the class name when it is a Cast; an object of
// another class is given back and null answered.
template <class Cast>
IHandler* MakeDrivenHandler(IEventMgr* host, const wchar_t* className) {
  IMacro* made = host ? host->CreateMacro(className) : nullptr;
  if (!made) return nullptr;
  if (dynamic_cast<Cast*>(made)) {
    if (auto* handler = dynamic_cast<IHandler*>(made)) return handler;
  }
  made->Release();
  return nullptr;
}

// The driven handler in the slot, made on first need and given the host
// with no owner; null when it cannot be made.
template <class Cast>
IHandler* EnsureDriven(IHandler*& slot, IEventMgr* host, const wchar_t* className) {
  if (!slot) {
    slot = MakeDrivenHandler<Cast>(host, className);
    if (slot) slot->SetContext(host, nullptr);
  }
  return slot;
}

// A factory's answer: the new object's IMacro part, null when none came.
inline IMacro* AsMacro(IHandler* made) { return made ? static_cast<IMacro*>(made) : nullptr; }

// Runs or ends a driven handler's action with an empty argument text.
inline int DriveGo(IHandler* driven, ITrigger* trigger) { return driven ? driven->Go(L"", trigger) : 0; }
inline void DriveStop(IHandler* driven, ITrigger* trigger) {
  if (driven) driven->Stop(L"", trigger, 0);
}

}  // namespace orn
