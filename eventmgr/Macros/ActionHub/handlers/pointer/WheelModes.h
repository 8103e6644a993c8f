// The wheel-mode and resolution handlers. "Shiftwell" writes the wheel's
// click or free-spin mode (or the automatic shift above a speed threshold)
// to the device on a press and at every change of its panels (17037, or
// 17036 on an air mouse); "HandlerSensitivity" steps or cycles the pointer
// resolution; "HandlerManualShift" changes nothing.
#pragma once

#include <string>

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerShiftwell;

// The wheel-state record the driver takes: five 32-bit words.
struct WheelStateRecord {
  DWORD size = sizeof(WheelStateRecord);
  DWORD mode = 0;
  DWORD first = 0;
  DWORD second = 0;
  DWORD reserved = 0;
};
static_assert(sizeof(WheelStateRecord) == 20);

// The automatic shift's threshold for a "ForceLevel" (1 to 100).
int AutoShiftThreshold(int forceLevel);

// The panels keep "<window>,<process>" as the text they apply with: Go
// with it and no caller, so the device of the last press is written.
class CHandlerShiftwellDialog : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 17037,
    IDC_CLICKS = 17031,
    IDC_FREE = 17032,
    IDC_PRESS = 17045,
    IDC_AUTO = 17027,
    IDC_SLIDER = 17013,
  };
  CHandlerShiftwellDialog(CWnd* parent, CHandlerShiftwell* handler);
  BOOL OnInitDialog() override;

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  void OnAuto();
  void OnClicks() { SetMode(3); }
  void OnFree() { SetMode(2); }
  void OnPress() { SetMode(4); }
  // "AutoGlideAtHighSpeed" off with the mode, then applied.
  void SetMode(int mode);
  void Apply();

  CHandlerShiftwell* m_handler;
  std::wstring m_argument;

  DECLARE_MESSAGE_MAP()
};

class CHandlerShiftwellDialog2 : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17036, IDC_INERTIA = 17079 };
  CHandlerShiftwellDialog2(CWnd* parent, CHandlerShiftwell* handler);
  BOOL OnInitDialog() override;

 protected:
  void OnInertia();

  CHandlerShiftwell* m_handler;
  std::wstring m_argument;

  DECLARE_MESSAGE_MAP()
};

class CHandlerShiftwell : public CHandler {
 public:
  CHandlerShiftwell();
  ~CHandlerShiftwell() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool Init() override { return false; }
  bool GetActionDetails(CStdStr<wchar_t>&) override { return false; }
  // An empty text sends nothing and answers 1; otherwise whether the driver
  // took the record (false without a device, and for an
  // "EnabledShiftwellMode" outside 1 to 4, which sends nothing).
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

 private:
  CHandlerShiftwellDialog m_panel1;
  CHandlerShiftwellDialog2 m_panel2;
  bool m_allowManualShift = true;
  bool m_autoGlide = true;
  int m_forceLevel = 10;
  int m_threshold[2] = {};
  IDevice* m_device = nullptr;  // of the last press, not owned
};

class CHandlerSensitivity : public CHandler {
 public:
  CHandlerSensitivity();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 0 without a pointing device.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class cHandlerManualShift : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool Init() override { return true; }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

}  // namespace orn
