// The handler behind "VerticalScroll": it does not scroll by itself but
// adapts the wheel to the program in front. Each foreground report
// ("<window>,<process id>") sets the running system's wheel scroll lines
// for that program and sends the device its wheel speed, acceleration and
// direction records; when the foreground process changes again the user's
// own value comes back first. The user's stored value is never written, so
// a crash while a program with another value is in front leaves the
// user's setting as it was.
#pragma once

#include <windows.h>

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

class CHandlerVerticalScroll;

// The per-device wheel state, shared by the vertical-scroll handlers of
// one device through its second wheel-settings place.
struct VerticalScrollDeviceState {
  DWORD processId;
  LONG acceleration;
  LONG speedFactor;
  float speedValue;
  BYTE reverse;
};
static_assert(sizeof(VerticalScrollDeviceState) == 20);

class CHandlerVerticalScrollDialog : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 17038,
    IDC_FACTOR = 17039,
    IDC_ACCELERATION = 17040,
    IDC_SMOOTH = 15083,
  };
  explicit CHandlerVerticalScrollDialog(CHandlerVerticalScroll* handler);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The slider step of an acceleration and back, for `steps` steps up to
  // `maximum`.
  static int StepOfAcceleration(int acceleration, int steps, int maximum);
  static int AccelerationOfStep(int step, int steps, int maximum);

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  void OnSmooth();

  CHandlerVerticalScroll* m_handler;
  int m_factor = 0;
  int m_acceleration = 0;
  int m_steps = 0;
  int m_smooth = 0;
  HWND m_factorSlider = nullptr;
  HWND m_accelerationSlider = nullptr;
  HWND m_smoothBox = nullptr;

  DECLARE_MESSAGE_MAP()
};

class CHandlerVerticalScroll : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

  // Puts the base scroll lines back when a program's own value is in force.
  static int ApplyWheelScrollLines();
  // The device's shared wheel state, null without owner, trigger or device.
  VerticalScrollDeviceState* LoadSettings();

 protected:
  CHandlerVerticalScroll();
  ~CHandlerVerticalScroll() override;

 private:
  friend class CHandlerVerticalScrollDialog;
  void SendSpeed(const VerticalScrollDeviceState& state);

  LONG m_acceleration = 0;
  DWORD m_maxAcceleration = 100;
  DWORD m_maxScrollFactor = 20;
  bool m_smoothAllowed = false;
  IDevice* m_device = nullptr;
  CHandlerVerticalScrollDialog m_dialog;
  bool m_reverseAllowed = false;
  LONG m_forcedFactor = 0;
  void* m_firstPlace = nullptr;  // what the device's first wheel-settings place held
};

}  // namespace orn
