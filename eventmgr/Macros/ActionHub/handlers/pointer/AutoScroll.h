// The handler behind "AutoScroll": a press marks the cursor as the anchor,
// and a timer scrolls the window under it the faster the farther the
// cursor moves from the anchor, in eight directions, with direction
// cursors; programs that scroll by themselves on a middle click get one
// instead. A press reported by the device, Stop, Cancel or a foreign key
// ends it. The device's callbacks only flag the end and post it to the
// handler's thread, which owns the timer.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "AutoScrollSteps.h"
#include "HiddenWnd.h"
#include "ScrollHelper.h"
#include "SpeedPanel.h"
#include "UniversalScrollWnd.h"

namespace orn {

// The timer's arithmetic beyond AutoScrollSteps.h, also for tests: the
// timer period of a "Speed", read into 0 to 100.
UINT AutoScrollTimerPeriod(int speed);
int AutoScrollDirectionCursor(int code, int mode);

class CHandlerAutoScrollSettingsDialog : public CSpeedSliderPanel {
 public:
  enum { IDD = 15115, IDC_SPEED = 15113, IDC_SECOND = 17008 };
  explicit CHandlerAutoScrollSettingsDialog(IXMLSaved* owner);
};

class CHandlerAutoScroll : public CScrollHelper {
 public:
  // Posted to the handler's window by the device layer's thread.
  static constexpr UINT kEndMessage = WM_USER + 113;

  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

  virtual int EndScroll();

  bool IsScrolling() const { return m_running; }
  static UINT_PTR TimerId();
  static bool IsNative();

 protected:
  CHandlerAutoScroll();
  ~CHandlerAutoScroll() override;

 private:
  class EndWindow : public CHiddenWnd {
   public:
    CHandlerAutoScroll* handler = nullptr;

   protected:
    LRESULT OnEnd(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
  };

  static ULONG OnButtonEvent(ULONGLONG context, DeviceEventRecord* event);
  static ULONG OnMove(ULONGLONG context, DeviceEventRecord* event);
  static ULONG OnWheel(ULONGLONG context, DeviceEventRecord* event);
  static void CALLBACK TimerProc(HWND, UINT message, UINT_PTR, DWORD);

  bool SupportsNativeAutoScroll(HWND window);
  bool StartNative();
  bool ChooseTargets();
  bool Start(IPointingDevice* device);
  bool ShowAnchorAndCursors(int mode);
  int MovementDirection(int dx, int dy);
  void UpdateCursor(int dx, int dy);

  POINT m_virtual{};
  HWND m_underCursor = nullptr;
  IDevice* m_device = nullptr;
  RegistrationHandle m_buttonRegistration = 0;
  RegistrationHandle m_wheelRegistration = 0;
  RegistrationHandle m_moveRegistration = 0;
  bool m_running = false;
  CUniversalScrollWnd* m_anchor = nullptr;
  int m_speed = 50;
  CHandlerAutoScrollSettingsDialog m_panel;
  std::wstring m_processName;
  EndWindow m_endWindow;
};

}  // namespace orn
