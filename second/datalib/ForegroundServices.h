// Services about the window in front: a monitor that tells registered
// callbacks the program file name of the foreground application, a scoped
// grabber that lets the calling thread bring its own window forward, and the
// running object of an automation server with a foreground retry.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <list>

namespace datalib {

// The event manager's main window class: the window that
// GetActiveObjectWithRetry brings forward.
inline constexpr wchar_t kEventManagerWindowClass[] = L"DOVEDIVAZAD";

class CForeGroundMonitor {
 public:
  using Callback = void (*)(const wchar_t* program, INT_PTR context);

  // The process's monitor, created and started on first use.
  static CForeGroundMonitor* Instance();
  // Shuts the monitor down and deletes it; the next Instance makes a new one.
  static void Release();
  // File name (after the last backslash) of the foreground window's program.
  static HRESULT GetForegroundAppInfo(BSTR* program);

  // Appends the pair (a null function or a pair already there does nothing)
  // and calls the function once, before returning, with the program in front.
  void AddCallback(Callback function, INT_PTR context);
  // 0 when the function is null or the pair is not registered, else 1. A
  // callback may remove itself while it is being called.
  int RemoveCallback(Callback function, INT_PTR context);

 private:
  struct Registration {
    Callback function;
    INT_PTR context;
  };

  CForeGroundMonitor();
  ~CForeGroundMonitor();
  CForeGroundMonitor(const CForeGroundMonitor&) = delete;
  CForeGroundMonitor& operator=(const CForeGroundMonitor&) = delete;

  HRESULT Start();
  HRESULT Shutdown();
  static DWORD WINAPI ThreadMain(void* self);
  DWORD Run();
  static void CALLBACK OnForegroundEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);
  static void CALLBACK OnCheckTimer(HWND, UINT, UINT_PTR, DWORD);
  void Check();
  // Makes `program` the current program; false when it already was.
  bool SetCurrent(const wchar_t* program);
  bool IsRegistered(const Registration& r);

  std::list<Registration> m_callbacks;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_started = nullptr;
  HANDLE m_stop = nullptr;
  HWINEVENTHOOK m_hook = nullptr;
  UINT_PTR m_timer = 0;
  BSTR m_current = nullptr;
  Callback m_calling = nullptr;
  // The callback list and the current program are shared by the monitor
  // thread and the threads that register; no callback runs under it.
  CRITICAL_SECTION m_lock;
};

// Lets the calling thread bring a window of its own process forward while
// another process owns the foreground; the owner calls SetForegroundWindow
// between construction and destruction.
class ForegroundAttentionGrabber {
 public:
  ForegroundAttentionGrabber();
  virtual ~ForegroundAttentionGrabber();
  ForegroundAttentionGrabber(const ForegroundAttentionGrabber&) = delete;
  ForegroundAttentionGrabber& operator=(const ForegroundAttentionGrabber&) = delete;

  bool Attached() const { return m_attached; }

 private:
  bool m_attached = false;
  DWORD m_foregroundThread = 0;
  DWORD m_selfThread = 0;
};

// The running object of a class; when it is not registered yet the event
// manager's main window is brought forward for about a second of retries.
// The foreground lock time-out is 0 meanwhile and has its earlier value
// afterwards; neither change is written to the user profile.
HRESULT GetActiveObjectWithRetry(REFCLSID classId, void* reserved, IUnknown** object);

}  // namespace datalib
