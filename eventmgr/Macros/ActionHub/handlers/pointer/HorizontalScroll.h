// The handler behind "HorizontalScroll": while a tilt button is held it
// scrolls the window under the cursor sideways, one step per tick of its
// timer with optional acceleration, or, on devices with analog tilt, at a
// rate the tilt curves give for how far the wheel is tilted. The way of
// scrolling is chosen per window: its own horizontal wheel message,
// horizontal wheel input, arrow keys, a web document's pixels, Ctrl+wheel,
// moving the bar's thumb or scroll messages to the bar.
#pragma once

#include <windows.h>

#include "HiddenWnd.h"
#include "OrnXML.h"
#include "ScrollHelper.h"
#include "ScrollSupport.h"

namespace orn {

class CHandlerHorizontalScroll;

class CHandlerHorzScrollSettingsDlg : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 15112,
    IDC_SPEED = 17000,
    IDC_ACCELERATION = 17043,
    IDC_NO_ACCELERATION = 17044,
    IDC_MAX_ACCELERATION = 17042,
  };
  CHandlerHorzScrollSettingsDlg(CWnd* parent, int, int, CHandlerHorizontalScroll* handler, int minimum, int maximum);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  static void SetElapseTime(IXMLSaved* handler, int value);
  static void SetAcceleration(IXMLSaved* handler, int value);

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);

  int m_step = 0;
  int m_speedValue = -1;
  int m_acceleration = -1;
  int m_minimum, m_maximum;
  CHandlerHorizontalScroll* m_handler;
  HWND m_speedSlider = nullptr;
  HWND m_accelerationSlider = nullptr;

  DECLARE_MESSAGE_MAP()
};

class CHandlerHorizontalScroll : public CScrollHelper, public IHorizontalScrollHandler {
 public:
  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int OnParamsLoaded() override { return 1; }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

  IDevice* Device() const { return m_device; }

 protected:
  CHandlerHorizontalScroll();
  ~CHandlerHorizontalScroll() override;

 private:
  static void HorizontalScrollTick(long long self);
  static void HorizontalScrollStopTimerProc(long long self);
  static ULONG IgnoreButton(ULONGLONG context, DeviceEventRecord* record);

  int PrepareTarget();
  bool AppSupportsNativeTilt();
  bool AppSupportsRawMouseEvent(const wchar_t* className);
  bool MatchKnownWindowClass(const wchar_t* className);
  bool FindFormsScrollBar();
  int ComputeScrollCode();
  int ComputeTiltScrollCode();
  void Tick();
  bool DoScroll();
  bool Paced();
  bool ThumbStep();
  bool MoveThumb(int delta);
  void Accelerate();
  void OnAnalogTilt(int amount);
  IXMLSaved* SettingsHandler();
  void UndoRegistrations();
  bool DocumentMode() const { return m_document.Element() != nullptr; }
  void StartTimer(int period);
  LPARAM BarParam() const { return m_bar == m_target ? 0 : reinterpret_cast<LPARAM>(m_bar); }

  CScrollSupport m_document;
  IDevice* m_device = nullptr;
  bool m_directionMode = false;
  CTimerWnd m_timer;
  CStdStr<wchar_t> m_processName;
  HWND m_target = nullptr;
  HWND m_bar = nullptr;
  int m_keyMode = 0, m_zoomMode = 0, m_zoomToggle = 0, m_pageMode = 0;
  int m_scrollCode = 0;
  int m_accelerationLevel = 0;
  int m_interval = 0;
  int m_accelerationCounter = 0, m_decayCounter = 0;
  bool m_right = true;
  bool m_repeat = true;
  bool m_thumbMode = false;
  CHandlerHorzScrollSettingsDlg m_dialog;
  int m_rawWheelMode = 0;
  bool m_nativeMode = false;
  FreeScrollInfo* m_barRecord = nullptr;
  int m_thumbStep = 0;
  bool m_accelerationEnabled = false;
  int m_thumbSubCounter = 100;
  ITrigger* m_tiltNotifier = nullptr;
  RegistrationHandle m_registrations[3] = {};
};

}  // namespace orn
