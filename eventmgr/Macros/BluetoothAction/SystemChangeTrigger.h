// "SystemChanges": the trigger that turns changes of the computer's state
// into events of the host: the date and time, the settings (0x1A), the
// system colours and the audio mute state ("VolumeMute" with "On" or
// "Off"). "SystemParameters" is a name the trigger accepts but nothing
// fires. Each trigger watches in a hidden window of its own.
#pragma once

#include <windows.h>

#include <memory>

#include "HiddenWnd.h"
#include "MixerMuteReader.h"
#include "Trigger.h"

namespace orn {

// The class the volume monitor's endpoint callback looks the window up by.
inline constexpr wchar_t kSystemMonitorWindowClass[] = L"ORN_SYSMONITOR";

class CTriggerSystemChange;

class CSystemMonitoringWindow : public CHiddenWnd {
 public:
  CSystemMonitoringWindow();
  ~CSystemMonitoringWindow() override;

  // Creates the window for the trigger; where the platform has no endpoint
  // notifications the mixer posts its changes here and the mute state is
  // read at once. False when the window cannot be made.
  bool Start(CTriggerSystemChange* trigger);
  void SetLastMute(LONG state) { m_lastMute = state; }

 protected:
  afx_msg LRESULT OnTimeChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnWinIniChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSysColorChange(WPARAM wParam, LPARAM lParam);
  // In endpoint mode wParam is the muted flag; otherwise the mixer is read.
  afx_msg LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CTriggerSystemChange* m_trigger = nullptr;
  LONG m_lastMute = 0;
  std::unique_ptr<CMixerMuteReader> m_mixer;
  bool m_endpointMode = false;
};

class CTriggerSystemChange : public CTrigger {
 public:
  CTriggerSystemChange();
  ~CTriggerSystemChange() override;

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Sets a change's watch flag when "ChangeMonitored" holds its name
  // (letter case counts).
  int OnParamsLoaded() override;
  // Exactly one of the five names, letter case included.
  bool SupportsEvents(const wchar_t* events) override;
  // Reports the mute state at start as a press (muted) or release of
  // "VolumeMute" with "On", whatever is watched.
  int OnInitComplete() override;
  // Passes the event on when its change is watched (name without case).
  void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) override;

 private:
  CSystemMonitoringWindow m_monitor;
  bool m_watch[5] = {};
};

}  // namespace orn
