// A keyboard's navigation wheel: "kNav" switches the wheel on and off
// ("KNAV"), zooms ("KNAVWHEEL"), scrolls ("KNAVMSCWWHEEL": the wheel in the
// media program, Up and Down keys elsewhere) and goes back, or forward with
// Shift held ("KNAVBACK"); its panel sets the system's wheel scroll lines.
// "NavigationWheel" offers the keyboard's wheel acceleration as its panel.
#pragma once

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class IKeyboardDevice;
class CHandlerkNav;
class CHandlerNavigationWheel;

// Panel 15098: lines per notch, one screen or none. Written only when this
// event manager controls scrolling.
class CHandlerScrollDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15098, IDC_LINES = 15106 };
  CHandlerScrollDialog(CWnd* parent, CHandlerkNav* owner);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  void Fill();
  bool ControlsScrolling();

  HWND m_combo = nullptr;
  CHandlerkNav* m_owner;
  ornxml::CXMLParser* m_parser = nullptr;
};

class CHandlerkNav : public CHandler {
 public:
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

 private:
  CHandlerkNav();
  ~CHandlerkNav() override;
  bool PanelWanted();
  CHandlerScrollDialog m_dialog;
};

// Panel 15113: "On" and "Off" for the keyboard's wheel acceleration.
class CHandlerNavigationWheelDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15113, IDC_ON = 17003, IDC_OFF = 17004 };
  CHandlerNavigationWheelDlg(CWnd* parent, CHandlerNavigationWheel* owner);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnAccelerationClicked();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerNavigationWheel* m_owner;
};

class CHandlerNavigationWheel : public CHandler {
 public:
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 1 when the caller's device is a keyboard, which it keeps.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_dialog; }

  // The keyboard's setting; 0 and nothing without a keyboard.
  int GetAcceleration();
  void SetAcceleration(bool on);

 private:
  CHandlerNavigationWheel();
  ~CHandlerNavigationWheel() override;
  CHandlerNavigationWheelDlg m_dialog;
  IKeyboardDevice* m_keyboard = nullptr;
};

}  // namespace orn
