// "VolumeMonitor": the volume keys. A press raises or lowers the system
// volume by one step (repeating while held) or toggles the mute state,
// shows the level as a meter (or the mute state as a text) and tells the
// displays; 500 ms after the last release of a volume key the device's
// displays learn the level once. The communication handlers use the
// by-name operations on an embedded one.
#pragma once

#include <string>

#include "HandlerRepeater.h"
#include "HandlerVolumeMonitor.h"
#include "HiddenWnd.h"
#include "VolumeControl.h"

namespace orn {

// A one-shot thread timer that calls its owner's ShowState with the trigger.
class cHandlerUtilTimer : public CTimerClass {
 public:
  explicit cHandlerUtilTimer(IHandler* owner) : m_owner(owner) {}
  ~cHandlerUtilTimer() override { StopTimer(); }
  // Restarts the timer.
  void Start(UINT milliseconds, ITrigger* argument);
  bool IsRunning() const { return TimerIsStarted(); }

 protected:
  void TimerProc(UINT timerId, UINT time) override;

 private:
  IHandler* m_owner;
  UINT m_interval = 0;
  ITrigger* m_argument = nullptr;
};

class CHandlerVolumeMonitor : public CHandlerRepeater, public IHandlerVolumeMonitor {
 public:
  CHandlerVolumeMonitor();
  ~CHandlerVolumeMonitor() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 0 for an unknown action, without a trigger, or when the system has
  // neither endpoints nor mixers.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // Ends the repetition; a volume key's release arms the state timer.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
  // The level (in percent) to the displays of the device of the release
  // (with a host, only while the host still has it).
  void ShowState(ITrigger* trigger) override;

  void SetAction(const CStdStr<wchar_t>& action) override;
  int Run(const wchar_t* argument, ITrigger* trigger, int messageFlag) override;
  int GetVolume(int& level) override;
  int SetVolume(int level) override;
  int IsMuted() override;

  // On the device whose name contains the given one, without case: the new
  // volume (0 when nothing changed), and 1 when the device is muted now.
  DWORD StepDeviceVolumeUp(const std::wstring& name);
  DWORD StepDeviceVolumeDown(const std::wstring& name);
  int ToggleDeviceMute(const std::wstring& name, DWORD componentType);

  bool StateTimerRunning() const { return m_stateTimer.IsRunning(); }

 private:
  bool ReadDefaultDevice(bool mute, DWORD& value);
  void WriteDefaultDevice(bool mute, DWORD value);
  bool ReadFirstMixer(DWORD controlType, DWORD& value);
  DWORD StepDeviceVolume(const std::wstring& name, bool up);

  cVolumeControl m_control;
  cHandlerUtilTimer m_stateTimer;
  int m_level = 0;
  int m_endpoint = 0;
  int m_messageFlag = 1;
  DeviceHandle m_stateDevice = 0;  // of the last release that armed the state timer
};

}  // namespace orn
