// "zoom": a zoom key for the wheel. Its press turns the device's wheel into
// a zoom control for the program in front, with the zoom picture at the
// cursor, until another button of the device or the host ends it. The
// device's callbacks only count and push; one worker shared by every zoom
// handler runs the steps; the end is handed to the handler's thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "Handler.h"
#include "HiddenWnd.h"
#include "OrnXML.h"

namespace orn {

class CUniversalScrollWnd;
class ZoomStepQueue;

// The settings panel: zoom speed and acceleration, written at each move.
class CHandlerZoomDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15117, IDC_SPEED = 17013, IDC_ACCELERATION = 17014 };
  CHandlerZoomDlg(CWnd* parent, IXMLSaved* owner, int minimum, int maximum);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  HWND m_speed = nullptr;
  HWND m_acceleration = nullptr;
  int m_zoomFactor = -1;
  int m_accelerationValue = -1;
  int m_minimum;
  int m_maximum;
  IXMLSaved* m_owner;
};

class CHandlerZoom : public CHandler {
 public:
  static constexpr UINT kEndMessage = WM_USER + 114;

  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override;

  bool IsZooming() const { return m_active; }
  // The library-wide worker's queue, while a zoom handler lives.
  static ZoomStepQueue* Queue();
  static int LiveCount();

 private:
  class EndWindow : public CHiddenWnd {
   public:
    CHandlerZoom* handler = nullptr;

   protected:
    LRESULT OnEnd(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
  };

  CHandlerZoom();
  ~CHandlerZoom() override;
  static ULONG OnWheel(ULONGLONG context, DeviceEventRecord* event);
  static ULONG OnButton(ULONGLONG context, DeviceEventRecord* event);
  bool ProgramAllowsZoom(HWND underCursor, HWND foreground);
  void EndZoomMode();
  void Fail();
  bool PanelRefused();

  HWND m_underCursor = nullptr;
  IDevice* m_device = nullptr;
  RegistrationHandle m_buttonRegistration = 0;
  int m_wheelListener = 0;
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_ending{false};  // handed to the handler's thread
  POINT m_start{};
  CHandlerZoomDlg m_dialog;
  CUniversalScrollWnd* m_anchor = nullptr;
  EndWindow m_endWindow;
};

}  // namespace orn
