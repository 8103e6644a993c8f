// The handler behind "Cruise": a button press scrolls the window under the
// cursor one wheel notch per tick of the shared cruise window, up or down,
// faster and faster when asked, until the button is released, another
// device button is pressed, Escape is typed or the arrow is clicked.
// Programs named in "ExcludedApps" are left alone.
#pragma once

#include <windows.h>

#include "CruiseControlWnd.h"
#include "Handler.h"
#include "OrnXML.h"

class CProcessFinder;

namespace orn {

class CHandlerCruiseControlSettingsDialog : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 17078,
    IDC_SPEED = 17077,
    IDC_NONE = 17014,
    IDC_LOW = 17015,
    IDC_MEDIUM = 17016,
    IDC_HIGH = 17017,
  };
  // The slider position is mirror - "ElapseTime" (mirror 0: minimum +
  // maximum); an "Acceleration" outside accelMin..accelMax shows as
  // fallbackAcceleration.
  CHandlerCruiseControlSettingsDialog(CWnd* parent, IXMLSaved* owner, int minimum, int maximum, int accelMin,
                                      int accelMax, UINT templateId = IDD, int mirror = 0,
                                      int fallbackAcceleration = 0);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  void OnAcceleration();

  HWND m_slider = nullptr;
  IXMLSaved* m_owner;
  int m_period = -1;
  int m_minimum, m_maximum;
  int m_tickSpacing = 0;
  int m_acceleration = -1;
  int m_accelMin, m_accelMax;
  int m_mirror;
  int m_fallbackAcceleration;

  DECLARE_MESSAGE_MAP()
};

class CHandlerCruiseControl : public ISubscriber, public CHandler, public ICruiseControlHandler {
 public:
  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

  void OnTick() override;
  void OnCancel(UINT message) override;

 protected:
  CHandlerCruiseControl();
  ~CHandlerCruiseControl() override;

 private:
  void Undo(IDevice* device);

  int m_defaultPeriod = 75;
  int m_accelRange[2] = {0, 3};
  int m_defaultAcceleration = 0;
  HWND m_target = nullptr;
  CCruiseControlWnd* m_cruise = nullptr;
  POINT m_start{};
  IDevice* m_device = nullptr;
  RegistrationHandle m_registration = 0;
  CHandlerCruiseControlSettingsDialog m_panel;
  bool m_running = false;
  CProcessFinder* m_finder = nullptr;
};

}  // namespace orn
