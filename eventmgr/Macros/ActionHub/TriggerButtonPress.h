// The trigger behind every device button and key: it registers its button
// (or buttons) with the device so that the device layer notifies its
// notification window, and reports presses and releases to the host with
// its long-press, auto-repeat and modifier-key options applied.
#pragma once

#include <vector>

#include "ButtonNotificationWindow.h"
#include "DeviceFamily.h"
#include "HiddenWnd.h"
#include "Trigger.h"

namespace orn {

class CTriggerButtonPress : public CTrigger {
 public:
  // A new trigger each time; null when it cannot be allocated.
  static IMacro* Create();

  bool SupportsEvents(const wchar_t* events) override;
  int OnInitComplete() override;
  void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) override;
  int SetDisabled(bool disabled) override;
  int IsDisabled() override;
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  // The device layer's acknowledgement replaces the handle the
  // registration call answered.
  void SetRegistrationHandle(RegistrationHandle handle) { m_registration = handle; }

 private:
  CTriggerButtonPress();
  ~CTriggerButtonPress() override;

  bool HasHandlerSet(const wchar_t* name);
  int RegisterMulti(IDevice* device);
  // Every registration undone, the window closed; 1 when there was any.
  int Unregister();
  void TakeBackMapping(IPointingDevice* pointing);
  void Report(const wchar_t* eventName, const wchar_t* argument, bool pressed);
  // CTrigger::Fire with the trigger kept alive across it: the host may give
  // the trigger back while it handles the event (a profile switch rebuilds
  // the triggers). False when it did; the trigger is gone then.
  bool FireHeld(const wchar_t* eventName, const wchar_t* argument, bool pressed);
  void SaveEvent(const wchar_t* eventName, const wchar_t* argument);
  void StartTimer(int periodMs);
  void CloseTimer();
  static void OnTimer(long long trigger);
  void TimerFired();

  CStdStr<wchar_t> m_savedArgument;
  CStdStr<wchar_t> m_savedEvent;
  int m_firstRepeatDelay = 0;
  short m_repeating = 0;
  int m_button = -1;
  int m_modifiers = -1;  // 2 Ctrl, 4 Alt, at the last press
  bool m_remapped = false;
  CTimerWnd m_timer;  // long press or auto-repeat, never both
  CButtonNotificationWindow m_window;
  int m_longPressTime = -1;
  int m_longPressReported = 0;
  RegistrationHandle m_registration = 0;
  int m_silent = 0;  // also the disabled flag
  int m_type = 0;
  int m_additionalStates = -1;
  int m_eventType = 0x6000001;
  int m_repeatDelay = 0;
  std::vector<int> m_buttons;
  std::vector<RegistrationHandle> m_registrations;
  int m_firing = 0;         // FireHeld calls under way
  bool m_released = false;  // given back during one of them
};

}  // namespace orn
