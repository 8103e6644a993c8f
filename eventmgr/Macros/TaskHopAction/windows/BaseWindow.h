// The base of the switcher's own top-level windows: a window class of its
// own per window ("AppSwitchBaseWindow" and a counter), messages routed to
// virtual operations through a registry of live windows, the session's
// lock and unlock, and for the canvases a 10 ms animation timer.
#pragma once

#include <windows.h>

#include <string>

#include "HiddenWnd.h"

namespace taskhop {

class BaseWindow {
 public:
  BaseWindow(BaseWindow* parent, const std::wstring& title, int width, int height, bool withTimer);
  BaseWindow(BaseWindow* parent, const char* title, int width, int height, bool withTimer);
  virtual ~BaseWindow();
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  virtual void Paint(HDC dc);
  virtual void OnMouseMove(int x, int y) {}
  virtual void OnClick(int x, int y) {}
  virtual void Unused1() {}
  virtual void OnDoubleClick(int x, int y) {}
  virtual void OnCreated() {}
  virtual void Unused2() {}
  virtual void Close();
  virtual void Create();
  virtual void OnTimer() = 0;

  HWND Handle() const { return m_window; }
  const std::wstring& ClassName() const { return m_className; }
  const std::wstring& Title() const { return m_title; }
  BaseWindow* Parent() const { return m_parent; }
  bool SessionRegistered() const { return m_sessionRegistered; }
  CTimerWnd& TimerWindow() { return m_timer; }
  // Stops the animation timer and shuts its hidden window down.
  void StopTimer();

  // The process-wide class counter, for tests that read the next name.
  static unsigned ClassCounter();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  bool m_sessionRegistered = false;
  CTimerWnd m_timer;
  BaseWindow* m_parent;
  HWND m_window = nullptr;
  std::wstring m_title;
  DWORD m_style = 0;
  DWORD m_exStyle = 0;
  int m_width, m_height;
  int m_x = 10, m_y = 10;
  bool m_withTimer;

 private:
  void ForgetWindow();
  static void TimerCallback(long long self);

  std::wstring m_className;
};

// The virtual screen: left and top of SM_XVIRTUALSCREEN and
// SM_YVIRTUALSCREEN, sized by SM_CXVIRTUALSCREEN and SM_CYVIRTUALSCREEN.
void GetVirtualScreenRect(RECT& rect);
// Equal when both end together with all characters equal after lower-casing.
bool EqualNoCase(const wchar_t* a, const wchar_t* b);
// True while an animation of a switcher canvas runs.
void SetAnimating(bool animating);
bool IsAnimating();

// The switcher's private message: a click at the cursor while it is open.
constexpr UINT kClickAtCursorMessage = WM_USER + 399;
// Sent by another thread to a window whose object it cannot delete itself:
// the window's thread closes the window and deletes the object.
constexpr UINT kDeleteWindowMessage = WM_USER + 398;

}  // namespace taskhop
