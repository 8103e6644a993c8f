// "Cruise": while the button is held the window that was under the pointer
// at the press gets one wheel notch at once and one per interval, up or
// down, under a small arrow picture at the pointer. A click on the picture,
// Escape or the release ends it. The picture window is one for the library,
// its class registered in the host program's module ("VelmarisII.exe").
#pragma once

#include <windows.h>

#include "Handler.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IMacro;

class ISubscriber {
 public:
  // One timer tick.
  virtual void Notify() = 0;
  // The end of cruising; reason: the window message that caused it, or 0.
  virtual void Cancel(UINT reason) = 0;

 protected:
  ~ISubscriber() = default;
};

class IPublisher {
 public:
  virtual bool Start(ISubscriber* subscriber, UINT interval, int level, HWND target) = 0;
  virtual void Stop() = 0;

 protected:
  ~IPublisher() = default;
};

class CCruiseControlWnd : public IPublisher {
 public:
  static constexpr wchar_t kName[] = L"QvBrantorCruiseWindow";
  static constexpr wchar_t kHostModule[] = L"VelmarisII.exe";
  static constexpr UINT_PTR kTimerId = 200;
  static constexpr UINT kDeviceButtonMessage = WM_USER + 110;
  static constexpr UINT kWindowUnderPointerMessage = WM_USER + 20;
  // Picture slots and their bitmap resources.
  enum : int { kDownSlot = 0, kUpSlot = 1 };
  static constexpr int kUpPicture = 101, kDownPicture = 102;

  CCruiseControlWnd() = default;
  // Closes the window (1000 ms, not waiting on a hung one) and frees the
  // pictures and the palette.
  virtual ~CCruiseControlWnd();
  CCruiseControlWnd(const CCruiseControlWnd&) = delete;
  CCruiseControlWnd& operator=(const CCruiseControlWnd&) = delete;

  // False without a subscriber or while one is set; the level is unused.
  bool Start(ISubscriber* subscriber, UINT interval, int level, HWND target) override;
  void Stop() override;

  bool EnsureWindow();
  bool ShowAtCursor();
  void Hide();
  // Loads the slot's picture when it is empty; false when it cannot.
  bool LoadPicture(int slot);
  // The slot shown, for the whole library.
  static void SetShownSlot(int slot);
  // The window's rectangle for a pointer point, moved into the work area.
  RECT PlaceAtCursor(POINT point) const;

  HWND Window() const { return m_window; }
  bool IsVisible() const { return m_window && IsWindowVisible(m_window); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool CreateTheWindow(const RECT& rect);
  void CancelBy(UINT message);

  HBITMAP m_pictures[2] = {};
  HPALETTE m_palette = nullptr;
  HWND m_window = nullptr;
  ISubscriber* m_subscriber = nullptr;
  bool m_stopped = false;
  UINT m_interval = 0;
  HWND m_target = nullptr;
  POINT m_savedPointer{};
  RECT m_savedClip{};
  HWND m_underPointer = nullptr;
};

class CCruiseHandler : public ISubscriber, public velmarisii::CHandler {
 public:
  static IMacro* Create();
  ~CCruiseHandler() override;

  // A press: 1 when cruising started, else 0.
  int Execute(ActionContext* context) override;
  // A release ends cruising: 1; anything else 0.
  int Stop(ActionContext* context) override;

  void Notify() override;
  void Cancel(UINT reason) override;

  // The interval in ms for the parameters' speed and bounds.
  static int IntervalOf(int elapsedTime, int minTime, int maxTime);
  // The library's shared window, or null while no handler lives.
  static CCruiseControlWnd* SharedWindow();

 private:
  CCruiseHandler();

  HWND m_target = nullptr;
  CCruiseControlWnd* m_window = nullptr;
  bool m_active = false;
  bool m_up = false;
  POINT m_press{};
  velmarisii::IDevice* m_device = nullptr;
};

// Unregisters the window class from the host's module, so that a later load
// of the library at another address registers its own procedure again.
void ForgetCruiseWindowClass();

}  // namespace pluggins
