// The handler behind "UniversalScroll": one button press turns the pointing
// device into a scroll controller for the window that was under the
// cursor, both ways, at the speed set; the next press ends it. Web
// documents scroll by pixels, browsers and a few programs get arrow keys,
// other windows scroll requests or bar positions through the bars the
// free-scroll locator finds. The device's callbacks arrive on the device
// layer's thread and meet the handler's thread only through atomic
// counters and one posted message.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "CruiseControlWnd.h"
#include "HiddenWnd.h"
#include "ScrollHelper.h"
#include "ScrollSupport.h"
#include "SpeedPanel.h"

namespace orn {

class CHandlerUniversalScrollDialog : public CSpeedSliderPanel {
 public:
  enum { IDD = 15116, IDC_SPEED = 17011, IDC_SECOND = 17010 };
  explicit CHandlerUniversalScrollDialog(IXMLSaved* owner);
};

class CHandlerUniversalScroll : public CTimerWnd, public CScrollHelper {
 public:
  // Posted to the handler's window for each button event: wParam the ring
  // slot, lParam the handler.
  static constexpr UINT kButtonEventMessage = WM_USER + 112;
  static constexpr int kRingSlots = 20;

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

  // Whether a universal scroll runs anywhere in the library.
  static bool IsRunning();

 protected:
  CHandlerUniversalScroll();
  ~CHandlerUniversalScroll() override;

  LRESULT OnButtonMessage(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  static ULONG OnMoveCallback(ULONGLONG context, DeviceEventRecord* event);
  static ULONG OnButtonCallback(ULONGLONG context, DeviceEventRecord* event);
  static void OnScrollTimer(long long context);

  bool ChooseMode(const wchar_t* className);
  void BringToFront(HWND window);
  bool SetupBarMode();
  bool StartScroll(IPointingDevice* device);
  void UnregisterCallbacks();
  void OnButtonEvent(const DeviceEventRecord* event);
  IHandler* MakeAloftHandler(const DeviceEventRecord& event, IPointingDevice** device);
  int Direction(bool horizontal) const;
  void Tick();
  void PressArrow(int key);
  void ScrollByPosition();
  int SetBarPosition(bool horizontal, int n);

  CHandlerUniversalScrollDialog m_panel;
  std::wstring m_processName;
  int m_timerPeriod = 10;
  int m_deadZone = 1;
  int m_pause = 20;
  DWORD m_lastStep = 0;
  int m_keyMode = 0;
  int m_speed = 5;
  int m_pageMode = 0;
  bool m_positionMode = false;
  POINT m_start{};
  IDevice* m_device = nullptr;
  // Taken out once, by whichever thread gets there first.
  std::atomic<RegistrationHandle> m_buttonRegistration{0};
  std::atomic<RegistrationHandle> m_moveRegistration{0};
  HWND m_verticalTarget = nullptr, m_horizontalTarget = nullptr;
  HWND m_verticalControl = nullptr, m_horizontalControl = nullptr;
  int m_scrollMode = 0;
  CCruiseControlWnd* m_cruise = nullptr;
  std::atomic<bool> m_active{false};
  ScrollInfo* m_bars = nullptr;
  CScrollSupport m_document;
};

}  // namespace orn
