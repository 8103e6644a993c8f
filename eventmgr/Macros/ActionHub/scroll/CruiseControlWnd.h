// The picture window that marks a running cruise (continuous scrolling from
// one button press) and the timer that paces it, faster and faster when
// asked. One instance for the library, counted by references; the timer and
// the cancel events reach the client on the window's thread.
#pragma once

#include <windows.h>

#include <string>

namespace orn {

class ISubscriber {
 public:
  virtual void OnTick() = 0;
  // message: the window message that cancelled the run.
  virtual void OnCancel(UINT message) = 0;

 protected:
  ~ISubscriber() = default;
};

class CCruiseControlWnd {
 public:
  // Picture slots.
  enum : int { kDown = 0, kUp = 1, kBoth = 2, kVertical = 3, kHorizontal = 4 };
  static constexpr UINT kTimerId = 200;
  static constexpr UINT kMinimumPeriod = 50;
  static constexpr UINT kDeviceButtonMessage = WM_USER + 110;
  static constexpr UINT kWindowUnderCursorMessage = WM_USER + 20;

  CCruiseControlWnd() = default;
  virtual ~CCruiseControlWnd();
  CCruiseControlWnd(const CCruiseControlWnd&) = delete;
  CCruiseControlWnd& operator=(const CCruiseControlWnd&) = delete;

  virtual bool ShowUp();
  virtual bool ShowDown();
  virtual bool ShowCurrent();
  virtual bool Hide();
  virtual bool LoadUpImage(int id);
  virtual bool LoadDownImage(int id);
  // 15119 both directions, 15121 vertical, 15120 horizontal.
  virtual bool LoadDirectionImage(int id);
  // False for a null client or while another client runs.
  virtual bool Start(ISubscriber* client, UINT period, int acceleration, HWND target);
  virtual void Stop();
  virtual HWND GetWindow() { return m_window; }
  // Whether a run is under way: a client is set and it was not stopped.
  virtual bool IsRunning() const { return m_client && !m_stopped; }

  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  RECT CalcWindowRect(POINT point) const;
  bool Create(const RECT& rect);
  bool CreateAtCursor();
  bool ShowAtCursor();
  bool Paint();

  UINT Period() const { return m_period; }
  int Steps() const { return m_steps; }
  POINT AnchorPoint() const { return m_anchor; }
  HWND TargetWindow() const { return m_target; }
  static int CurrentSlot();

 private:
  bool LoadSlot(int slot, int id);
  void Tick();

  RECT m_savedClip{};
  int m_slots[5] = {kBoth, kHorizontal, kVertical, kUp, kDown};
  UINT m_timerId = kTimerId;
  HWND m_window = nullptr;
  POINT m_anchor{};
  HBITMAP m_pictures[5] = {};
  HPALETTE m_palette = nullptr;
  ISubscriber* m_client = nullptr;
  bool m_stopped = false;
  HWND m_underCursor = nullptr;
  std::wstring m_className;
  int m_acceleration = 0;
  UINT m_period = kMinimumPeriod;
  int m_steps = 0;
  HWND m_target = nullptr;
};

// The shared instance with one more reference; null when it cannot be made.
CCruiseControlWnd* AcquireCruiseControlWnd();
// Drops a reference of the shared instance; other pointers are ignored.
void ReleaseCruiseControlWnd(CCruiseControlWnd* window);

LRESULT CALLBACK CruiseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace orn
