// Two-switch handlers with settings panels of their own: the resolution
// switch, whose device steps its resolution by itself (a press only has
// the host read the device's index again; the panel picks the "+" and "-"
// resolutions), and cruise control with its own pace and acceleration.
#pragma once

#include "CruiseControl.h"
#include "OrnXML.h"
#include "SwitchModel.h"

namespace orn {

class IPointingDevice;
class CHandlerTwoSwitchDPISettings;

// Panel 17091: the "+" (preset 1) and "-" (preset 0) resolutions, written
// to the device as a slider moves.
class CHandlerTwoSwitchDPISettingsDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17091, IDC_PLUS = 17092, IDC_MINUS = 17093 };
  static constexpr int kResolutions[7] = {400, 500, 800, 1000, 1200, 1500, 1600};

  explicit CHandlerTwoSwitchDPISettingsDlg(CHandlerTwoSwitchDPISettings* handler);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerTwoSwitchDPISettings* m_handler;
  IPointingDevice* m_device = nullptr;
  HWND m_plus = nullptr;
  HWND m_minus = nullptr;
};

// "TwoSwitchDPISettings".
class CHandlerTwoSwitchDPISettings : public CHandler {
 public:
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"TwoSwitchDPISettings"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

 private:
  CHandlerTwoSwitchDPISettings();
  ~CHandlerTwoSwitchDPISettings() override;
  CHandlerTwoSwitchDPISettingsDlg m_panel;
};

// Panel 17099: the pace (its right end "ElapseTime" 0, its left end 135)
// and the acceleration.
class HandlerTwoSwitchCruiseControlSettingsDialog : public CHandlerCruiseControlSettingsDialog {
 public:
  enum { IDD = 17099 };
  explicit HandlerTwoSwitchCruiseControlSettingsDialog(IXMLSaved* owner);
};

// "TwoSwitchCruise": busy rule A; 9 cruises up, 10 down, with this
// handler's "ElapseTime" and "Acceleration".
class cHandlerTwoSwitchCruise : public CHandler {
 public:
  using State = SwitchClassState<cHandlerTwoSwitchCruise>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"TwoSwitchCruise"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

 private:
  cHandlerTwoSwitchCruise();
  ~cHandlerTwoSwitchCruise() override;
  HandlerTwoSwitchCruiseControlSettingsDialog m_panel;
};

}  // namespace orn
