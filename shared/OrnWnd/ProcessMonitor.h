// One shared monitor, polling every 4 s, that posts WM_COMMAND messages to
// registered windows when named programs start and end.
#pragma once

#include <windows.h>

#include <list>

#include "Afx.h"
#include "HiddenWnd.h"
#include "OrnWndApi.h"
#include "StdStr.h"

class CProcessFinder;

// One registration.
struct ORNWND_API ProcessData {
  int m_id = 0;
  CStdStr<wchar_t> m_processName;  // executable file name, e.g. "wmplayer.exe"
  HWND m_hWnd = nullptr;           // receives the messages
  UINT_PTR m_startCommand = 0;
  UINT_PTR m_endCommand = 0;
  LONG_PTR m_lParam = 0;
  CStdStr<wchar_t> m_windowClass;  // a window that must exist as well; empty: none
  BOOL m_checkWindow = FALSE;
  BOOL m_running = FALSE;  // the state reported last

  bool operator==(const ProcessData& other) const { return m_id == other.m_id; }
};

class ORNWND_API ProcessMonitor : public CTimerWnd {
 public:
  // The monitor, made by the first of its users.
  static ProcessMonitor* Construct();
  // One user less; the last one ends the monitor.
  void Destroy();

  // The registration's handle (1, 2, ...).
  HANDLE RegisterForProccess(CString processName, HWND window, UINT_PTR startCommand, UINT_PTR endCommand,
                             LONG_PTR lParam, CString windowClass);
  void UnRegisterForProccess(HANDLE id);
  // The next poll that finds the program posts its start command again.
  void ReRegisterForProccess(HANDLE id);

  static ProcessMonitor* m_pProcessMonitor;
  static int m_RefCount;

  static constexpr UINT kPollMs = 4000;
  // A test hook: the period of the monitor made next (0: kPollMs again).
  static void SetPollPeriodForTests(UINT periodMs);

 protected:
  ProcessMonitor();
  ~ProcessMonitor() override;
  ProcessMonitor(const ProcessMonitor&) = delete;
  ProcessMonitor& operator=(const ProcessMonitor&) = delete;

  static void PollCallback(long long self);
  void Poll();
  bool IsRunning(const ProcessData& data);
  static bool PlayerWindowShown(const CStdStr<wchar_t>& windowClass);

  std::list<ProcessData> m_list;
  int m_nextId = 1;
  CProcessFinder* m_pFinder = nullptr;

  // The player's taskbar band found last.
  static HWND s_hDeskBand;
  static UINT s_pollMs;
};
