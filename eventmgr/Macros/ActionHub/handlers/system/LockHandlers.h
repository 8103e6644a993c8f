// The lock keys and the workstation: "LockNotif" shows a notice with a
// picture for each lock-key change, "LockBeep" beeps for it when the user
// asked, "ToggleScrollLock" presses Scroll Lock (Insert while F-Lock is on),
// "LockPc" locks the workstation. Beside them the screen saver's start
// ("StartScreenSaver") and the F-Lock notice ("FLockChange"). The lock
// notice's texts and pictures, and both silence flags, are shared by every
// handler of the library.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace orn {

// MessageBeep and the post to the desktop window, replaceable so that a
// test records them. Each setter returns the previous one; null restores
// the system's.
using BeepFn = BOOL(WINAPI*)(UINT type);
using PostFn = BOOL(WINAPI*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BeepFn SetBeeper(BeepFn beeper);
PostFn SetDesktopPoster(PostFn poster);

class CHandlerLockNotification : public CHandler {
 public:
  CHandlerLockNotification();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Fills the shared texts and pictures the first time, or writes the
  // defaults (pictures, texts of "strings.xml" beside the host's
  // customisation file) into this handler's parameters.
  int OnParamsLoaded() override;
  // The argument is the change code; false for an unknown one.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // Forgets the shared texts, pictures and flags, as a fresh library load
  // has them; the second forgets only the texts and pictures.
  static void ResetSharedStateForTests();
  static void ForgetSharedNoticesForTests();

 private:
  void ApplyDefaults();
};

class CHandlerLockBeep : public CHandler {
 public:
  CHandlerLockBeep();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int OnParamsLoaded() override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  static void ResetSharedStateForTests();
};

class CHandlerToggleScrollLock : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 0 without a keyboard behind the trigger or when its F-Lock state
  // cannot be read.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerLockPc : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerStartScreenSaver : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerFLockChangeNotification : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // The argument is the new F-Lock state; -1 shows nothing.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

}  // namespace orn
