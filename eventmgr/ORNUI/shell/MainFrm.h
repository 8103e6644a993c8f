// The settings window: a frame of class "ORNUIMainWndClass" sized to the
// background picture, whose only child is the child view. It carries the
// navigation target and turns closing and the event manager's messages
// into messages for the view.
#pragma once

#include "Afx.h"
#include "ChildView.h"
#include "DeviceFamily.h"

namespace ornui {

inline constexpr UINT kFrameResource = 5129;
inline constexpr UINT_PTR kCloseTimer = 2000;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNAMIC(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override;

  void SetTarget(int pageKey, orn::IDevice* device, orn::IButton* button, int flags);
  void Navigate();

  CChildView m_wndView;
  int m_pageKey = 0;
  orn::IDevice* m_device = nullptr;
  orn::IButton* m_button = nullptr;
  int m_flags = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR id);
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceArrival(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceRemoval(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceStatus(WPARAM wParam, LPARAM lParam);
  LRESULT OnEndMenu(WPARAM wParam, LPARAM lParam);
  LRESULT OnPassToView(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// The first opening: the frame becomes the module's frame and gets its
// window; false, and the frame gone, when the window cannot be made.
bool CreateMainFrame(CMainFrame* frame, int pageKey, orn::IDevice* device, orn::IButton* button, int flags);
// Later openings: the target stored and 0x8D1F posted.
BOOL RetargetMainFrame(CMainFrame* frame, int pageKey, orn::IDevice* device, orn::IButton* button, int flags);

}  // namespace ornui
