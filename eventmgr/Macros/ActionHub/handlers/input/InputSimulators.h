// Handlers that let a button stand for input of another kind: "KeyStroke"
// types a key string in the key notation (or locks the workstation for
// "*l"), "MouseButton" acts as a named mouse button or a short key
// sequence (start menu, program switcher).
#pragma once

#include <windows.h>

#include "Handler.h"

namespace orn {

class CHandlerKeyStrokeSimulator : public CHandler {
 public:
  CHandlerKeyStrokeSimulator();
  static IMacro* Create();

  // What "*l" calls; LockWorkStation unless replaced. Returns the previous
  // one, so that a test can lock a seam of its own and never the screen.
  using LockFn = BOOL(WINAPI*)();
  static LockFn SetLocker(LockFn locker);
  // Locks the workstation through the locker; its result.
  static BOOL Lock();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerMouseButtonSimulator : public CHandler {
 public:
  CHandlerMouseButtonSimulator();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

 private:
  void Act(bool pressed);
};

}  // namespace orn
