// Frames and their command route: a command from a control goes to the
// active view, then the frame; ranges and registered messages; the idle
// update of a bar's controls; WM_CTLCOLOR to the control first, then to the
// parent's OnCtlColor; views made by their run-time class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Afx.h"

namespace {

std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}

class RouteView : public CView {
  DECLARE_DYNCREATE(RouteView)
 public:
  void PostNcDestroy() override {}  // the test owns it

 protected:
  afx_msg void OnShared() { Seen().push_back("view 100"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteView, CView)
BEGIN_MESSAGE_MAP(RouteView, CView)
  ON_COMMAND(100, OnShared)
END_MESSAGE_MAP()

const UINT g_pingMessage = RegisterWindowMessageW(L"AfxLiteFrameTestPing");

class RouteFrame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}

 protected:
  afx_msg void OnShared() { Seen().push_back("frame 100"); }
  afx_msg void OnOwn() { Seen().push_back("frame 101"); }
  afx_msg void OnRange(UINT id) { Seen().push_back("range " + std::to_string(id)); }
  afx_msg void OnUpdateChecked(CCmdUI* ui) { ui->Enable(FALSE); }
  afx_msg LRESULT OnPing(WPARAM wParam, LPARAM) {
    Seen().push_back("ping " + std::to_string(wParam));
    return 42;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteFrame, CFrameWnd)
  ON_COMMAND(100, OnShared)
  ON_COMMAND(101, OnOwn)
  ON_COMMAND_RANGE(200, 209, OnRange)
  ON_UPDATE_COMMAND_UI(300, OnUpdateChecked)
  ON_COMMAND(300, OnOwn)
  ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
END_MESSAGE_MAP()

// A static control that colours itself: its reflected answer wins.
class SelfColouring : public CWnd {
 public:
  CBrush brush{RGB(1, 2, 3)};

 protected:
  afx_msg HBRUSH CtlColor(CDC*, UINT) { return brush; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfColouring, CWnd)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class ColourParent : public CWnd {
 public:
  CBrush brush{RGB(4, 5, 6)};
  std::vector<UINT> kinds;

 protected:
  afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
    kinds.push_back(kind);
    return brush;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColourParent, CWnd)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(AfxFrameTest, CommandsGoToTheViewThenTheFrame) {
  Seen().clear();
  RouteFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  auto* view = static_cast<RouteView*>(RUNTIME_CLASS(RouteView)->CreateObject());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, AFX_IDW_PANE_FIRST));
  frame.RecalcLayout();
  RECT client, pane;
  frame.GetClientRect(&client);
  view->GetClientRect(&pane);
  EXPECT_EQ(pane.right, client.right);  // the pane fills what the bars leave
  frame.SendMessage(WM_COMMAND, 100);
  frame.SetActiveView(view);
  frame.SendMessage(WM_COMMAND, 100);
  frame.SendMessage(WM_COMMAND, 101);
  frame.SendMessage(WM_COMMAND, 205);
  frame.SendMessage(WM_COMMAND, 210);  // outside the range: nobody
  EXPECT_EQ(frame.SendMessage(g_pingMessage, 7), 42);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"frame 100", "view 100", "frame 101", "range 205", "ping 7"}));
  // Asking for a handler calls none.
  AFX_CMDHANDLERINFO info{nullptr};
  EXPECT_TRUE(frame.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &frame);
  EXPECT_FALSE(frame.OnCmdMsg(102, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(Seen().size(), 5u);
  frame.SetActiveView(nullptr);
  view->DestroyWindow();
  delete view;
  frame.DestroyWindow();
}

TEST(AfxFrameTest, TheIdleUpdateDisablesWhatNoHandlerTakes) {
  RouteFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  // A bar of three buttons: a handled command, one whose update disables
  // it, and one nobody handles.
  CWnd bar;
  CButton handled, updated, orphan;
  ASSERT_TRUE(bar.CreateEx(WS_EX_CONTROLPARENT, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 30,
                           frame.GetSafeHwnd(), nullptr));
  ASSERT_TRUE(handled.Create(L"a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &bar, 101));
  ASSERT_TRUE(updated.Create(L"b", WS_CHILD | WS_VISIBLE, CRect(20, 0, 40, 20), &bar, 300));
  ASSERT_TRUE(orphan.Create(L"c", WS_CHILD | WS_VISIBLE, CRect(40, 0, 60, 20), &bar, 999));
  for (CButton* button : {&handled, &updated, &orphan}) {
    CCmdUI state;
    state.m_nID = static_cast<UINT>(button->GetDlgCtrlID());
    state.m_pOther = button;
    state.DoUpdate(&frame, TRUE);
  }
  EXPECT_TRUE(handled.IsWindowEnabled());
  EXPECT_FALSE(updated.IsWindowEnabled());
  EXPECT_FALSE(orphan.IsWindowEnabled());
  frame.DestroyWindow();
}

TEST(AfxFrameTest, ColoursAskTheControlFirst) {
  ColourParent parent;
  ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  SelfColouring own;
  ASSERT_TRUE(own.CreateEx(0, L"STATIC", L"own", WS_CHILD, 0, 0, 10, 10, parent.GetSafeHwnd(), nullptr));
  HWND plain = CreateWindowExW(0, L"STATIC", L"plain", WS_CHILD, 0, 20, 10, 10, parent.GetSafeHwnd(), nullptr,
                               nullptr, nullptr);
  HDC dc = GetDC(parent.GetSafeHwnd());
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(own.GetSafeHwnd())),
            reinterpret_cast<LRESULT>(static_cast<HBRUSH>(own.brush)));
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain)),
            reinterpret_cast<LRESULT>(static_cast<HBRUSH>(parent.brush)));
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain)),
            reinterpret_cast<LRESULT>(static_cast<HBRUSH>(parent.brush)));
  ReleaseDC(parent.GetSafeHwnd(), dc);
  EXPECT_EQ(parent.kinds, (std::vector<UINT>{CTLCOLOR_STATIC, CTLCOLOR_EDIT}));
  DestroyWindow(plain);
}

}  // namespace
