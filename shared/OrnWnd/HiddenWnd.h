// Invisible message windows, a window timer with a plain callback, and a
// window-less timer that calls a virtual method.
#pragma once

#include <windows.h>

#include <map>

#include "Afx.h"
#include "OrnWndApi.h"

// A 1-by-1 pop-up tool window that is never shown; the base of the newer
// line's notification windows.
class ORNWND_API CHiddenWnd : public CWnd {
 public:
  CHiddenWnd();
  ~CHiddenWnd() override;  // destroys a window still there

  using CWnd::Create;
  // Null class: "BrantorHiddenWndClass"; null title: empty. Registers the
  // class with the framework's window procedure when the program has not.
  virtual BOOL Create(const wchar_t* className, const wchar_t* title);
  // Asks the window to close; a hung window thread is given 2 s.
  virtual void Shutdown();
};

// One timer (identifier 100) on a hidden window; each tick calls the
// callback with the user value, once only in one-shot mode.
class ORNWND_API CTimerWnd : public CHiddenWnd {
 public:
  using Callback = void (*)(long long userValue);

  CTimerWnd();

  // The window must exist (Create) first.
  void StartTimer(int periodMs, Callback callback, long long userValue);
  void KillTimer();
  bool IsTimerRunning() const { return m_callback != nullptr; }
  void SetNotifyOneShot() { m_oneShot = true; }

  static constexpr UINT_PTR kTimerId = 100;

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  Callback m_callback = nullptr;
  long long m_userValue = 0;
  UINT_PTR m_timerId = 0;
  bool m_oneShot = false;
};

// A thread timer without a window: its ticks reach TimerProc in the message
// loop of the thread that started it, for as long as the object lives.
class ORNWND_API CTimerClass {
 public:
  CTimerClass();
  CTimerClass(const CTimerClass& other);
  CTimerClass& operator=(const CTimerClass& other);
  virtual ~CTimerClass();

  bool TimerIsStarted() const { return m_timerId != 0; }

 protected:
  virtual void TimerProc(UINT timerId, UINT time);
  // Restarts the timer; the identifier, 0 when it could not start.
  UINT_PTR StartTimer(UINT_PTR periodMs);
  void StopTimer();

  static void CALLBACK TimerProc_Wrapper(HWND window, UINT message, UINT_PTR id, DWORD time);
  static std::map<UINT_PTR, CTimerClass*> TimerMap_;

  UINT_PTR m_timerId = 0;
};
