// The media keypad's screen and lamps: the newest e-mail or instant
// message, the playing title with a progress bar, a timed greeting or the
// keypad's clock, the e-mail, message and mute lamps and a blinking alert.
// Lines and lamp changes go through queues that a worker thread sends, so
// the window thread never waits for the device.
#pragma once

#include <atomic>
#include <deque>
#include <string>

#include "DisplayStateMgrBase.h"
#include "HiddenWnd.h"

namespace velmaris {

using namespace orn;

class CTablixDisplayStateMgr : public CDisplayStateMgr, public CTimerClass {
 public:
  CTablixDisplayStateMgr();
  ~CTablixDisplayStateMgr() override;

  void SendModeCommand(int, int, int) override;
  void OnEvent(cEventNotificationHolder* holder) override;
  bool Attach(IDisplayDevice* device) override;
  void SendNumberFormat() override;

  // Test seam: the user's language in place of the system's (0: the system's).
  static void SetUserLanguage(LANGID language);
  // Whether the keypad can show texts of the user's language.
  static bool CanShowUserLanguage();

 protected:
  void TimerProc(UINT timerId, UINT time) override;

 private:
  using Line = std::wstring;
  struct LineRecord {
    ULONG index, mode;
    Line text;
  };
  struct ControlRecord {
    ULONG kind, value;
  };
  struct Page {
    Line lines[6];
  };

  // Direct sends, on the calling thread.
  void SendMode(ULONG mode);
  void SendLine(ULONG index, ULONG mode, const Line& text);
  void SendControl(ULONG kind, ULONG value);
  void SendTime();
  void SendLocalMessage(ULONG index, const Line& text);
  // Queued sends, for the worker.
  void QueueLine(ULONG index, ULONG mode, const Line& text);
  void QueueControl(ULONG kind, ULONG value);
  void QueueLamp(int field, ULONG setting) { QueueControl(1, setting << (4 * field)); }
  void StartWorker();
  static DWORD WINAPI WorkerMain(void* self);
  void Work();

  void Choose();
  void SendPage(const Page& page);
  void ShowEmail();
  void ShowMessage();
  void ShowMedia();
  void ShowGreeting();
  void ClearMedia();
  void Greet();
  void EndGreeting();
  void Alert();
  static DWORD WINAPI AlertMain(void* self);
  void StopAlert();
  CStdStr<wchar_t> Customized(const wchar_t* id);
  CStdStr<wchar_t> Param(const wchar_t* name);
  bool BoolParam(const wchar_t* name);

  CStdStr<wchar_t> m_sender, m_mail;
  CStdStr<wchar_t> m_message;
  CStdStr<wchar_t> m_greetingName, m_greeting;
  LONG m_track = 0;
  CStdStr<wchar_t> m_first, m_second;
  ULONG m_length = 0, m_position = 0;
  LONG m_state = 0;
  Line m_lastMedia[3];
  LONG m_lastShown = 0;
  bool m_workerStarted = false;
  HANDLE m_work = nullptr;       // automatic reset
  HANDLE m_stop = nullptr;       // manual reset
  HANDLE m_alertStop = nullptr;  // manual reset
  HANDLE m_alertRestart = nullptr;
  HANDLE m_worker = nullptr, m_alertThread = nullptr;
  DeviceHandle m_handle = 0;
  // The queues grow instead of overwriting what is not sent yet.
  CRITICAL_SECTION m_queueLock;
  std::deque<LineRecord> m_lines;
  std::deque<ControlRecord> m_controls;
  CRITICAL_SECTION m_alertLock;
  std::atomic<bool> m_workerRunning{false}, m_alertRunning{false};
  CStdStr<wchar_t> m_connecting, m_noNetwork, m_failed, m_connected, m_months;
  CStdStr<wchar_t> m_playing, m_paused, m_country;
  bool m_lead0 = false, m_timeFormat = true, m_hourBlinkDots = false;
};

}  // namespace velmaris
