// "PlaySound" plays a wave file, "PowerManagement" puts the computer to
// standby, restarts, shuts down or logs off, "HandlerBatteryStatus" asks the
// event manager's battery manager for the battery message of the caller's
// device or of its group. None has a settings panel; every press answers 1.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace orn {

// The calls that would end the session or play a sound, replaceable so
// that a test records them. A null member stands for the system's call.
struct PowerCalls {
  void (*enableShutdownPrivilege)() = nullptr;
  BOOLEAN(WINAPI* setSuspendState)(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wakeEventsDisabled) = nullptr;
  BOOL(WINAPI* exitWindowsEx)(UINT flags, DWORD reason) = nullptr;
  BOOL(WINAPI* playSound)(LPCWSTR sound, HMODULE module, DWORD flags) = nullptr;
};
// Returns the previous calls; PowerCalls{} restores the system's.
PowerCalls SetPowerCalls(const PowerCalls& calls);
// PlaySoundW through the replaceable calls.
BOOL PlaySoundThrough(LPCWSTR sound, HMODULE module, DWORD flags);

class CHandlerPlaySound : public CHandler {
 public:
  CHandlerPlaySound();
  static IMacro* Create();
  // Stops this process's sound.
  ~CHandlerPlaySound() override;

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // "SoundFile" asynchronously, no default sound; an empty one plays nothing.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class CHandlerPowerManagement : public CHandler {
 public:
  enum Action { kStandby = 0, kRestart = 1, kShutDown = 2, kLogOff = 3 };

  CHandlerPowerManagement();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Standby closes the settings window ("ORNUIMainWndClass") after the
  // suspend has returned; other values than the four do nothing.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int DestroyConfigWindow() override { return 1; }

  virtual int GetAction();
  virtual void SetAction(int value);
};

class CHandlerBatteryStatus : public CHandler {
 public:
  CHandlerBatteryStatus();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // "action" 0: the report of the device's group, else of the device alone.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

}  // namespace orn
