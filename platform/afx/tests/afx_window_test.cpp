// The framework's windows: creation through the window procedure, message
// maps chained to the base, default processing, subclassing, owner-draw
// reflection, passing objects, and the thread and application objects.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Afx.h"

namespace {

const wchar_t kFrameworkClass[] = L"AfxLiteTestClass";

void RegisterFrameworkClass() {
  WNDCLASSW wc{};
  if (GetClassInfoW(GetModuleHandleW(nullptr), kFrameworkClass, &wc)) return;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kFrameworkClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Records what its map routes; the timer handler of the base class takes
// what the derived one passes on.
class BaseWindow : public CWnd {
 public:
  std::vector<std::string> seen;

 protected:
  afx_msg void OnTimer(UINT_PTR id) {
    seen.push_back("base timer " + std::to_string(id));
    CWnd::OnTimer(id);
  }
  afx_msg void OnSize(UINT, int width, int height) {
    seen.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWindow, CWnd)
ON_WM_TIMER()
ON_WM_SIZE()
END_MESSAGE_MAP()

class DerivedWindow : public BaseWindow {
 public:
  int destroyed = 0;
  bool postNcDestroy = false;
  LRESULT eraseAnswer = -1;

 protected:
  afx_msg void OnTimer(UINT_PTR id) {
    if (id == 7) {
      seen.push_back("derived timer 7");
      return;
    }
    BaseWindow::OnTimer(id);
  }
  afx_msg void OnDestroy() {
    ++destroyed;
    CWnd::OnDestroy();
  }
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    seen.push_back(dc && dc->GetSafeHdc() ? "erase with dc" : "erase without dc");
    return TRUE;
  }
  void PostNcDestroy() override { postNcDestroy = true; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWindow, BaseWindow)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST(AfxWindowTest, CreationMapsAndDefaultProcessing) {
  RegisterFrameworkClass();
  DerivedWindow window;
  ASSERT_TRUE(window.CreateEx(0, kFrameworkClass, L"afx window", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr));
  HWND handle = window.GetSafeHwnd();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(handle), &window);
  EXPECT_EQ(CWnd::FromHandle(handle), &window);
  // The object had the window from its first message on: the size it was
  // created with came through the base class's map.
  window.seen.clear();
  window.MoveWindow(0, 0, 60, 30);
  window.SendMessage(WM_TIMER, 7);
  window.SendMessage(WM_TIMER, 8);
  const HDC screen = GetDC(nullptr);
  window.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(screen));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(window.seen, (std::vector<std::string>{"size 60x30", "derived timer 7", "base timer 8", "erase with dc"}));
  // Unlisted messages get the default procedure.
  window.SetWindowText(L"changed");
  CString text;
  window.GetWindowText(text);
  EXPECT_EQ(std::wstring(text), L"changed");

  EXPECT_TRUE(window.DestroyWindow());
  EXPECT_EQ(window.destroyed, 1);
  EXPECT_TRUE(window.postNcDestroy);
  EXPECT_EQ(window.GetSafeHwnd(), nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);
}

TEST(AfxWindowTest, TheObjectDestroysItsWindowAndACreationFailureLeavesNoTrace) {
  RegisterFrameworkClass();
  HWND handle = nullptr;
  {
    DerivedWindow window;
    ASSERT_TRUE(window.CreateEx(0, kFrameworkClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    handle = window;
  }
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);

  CWnd failed;
  EXPECT_FALSE(failed.CreateEx(0, L"NoSuchClassAnywhere", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  EXPECT_EQ(failed.GetSafeHwnd(), nullptr);
  // Only one window per object.
  DerivedWindow once;
  ASSERT_TRUE(once.CreateEx(0, kFrameworkClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  EXPECT_FALSE(once.CreateEx(0, kFrameworkClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
}

// A system class created through the framework and an existing window
// subclassed: both reach the map first and the old procedure by default.
class ClickCounter : public CButton {
 public:
  int downs = 0;
  int drawn = 0;
  UINT lastState = 0;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    ++downs;
    CButton::OnLButtonDown(flags, point);
  }
  void DrawItem(DRAWITEMSTRUCT* item) override {
    ++drawn;
    lastState = item->itemState;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClickCounter, CButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(AfxWindowTest, SystemClassesSubclassingAndOwnerDrawReflection) {
  RegisterFrameworkClass();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, kFrameworkClass, L"parent", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                              nullptr));
  ClickCounter button;
  ASSERT_TRUE(button.Create(L"caption", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 80, 30), &parent, 55));
  EXPECT_EQ(button.GetDlgCtrlID(), 55);
  EXPECT_EQ(button.GetButtonStyle(), static_cast<UINT>(BS_OWNERDRAW));
  EXPECT_EQ(button.GetParent(), &parent);
  // The parent's WM_DRAWITEM is reflected to the button's DrawItem.
  RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GE(button.drawn, 1);
  // The click reaches the map and then the button's own procedure, which
  // takes the capture and draws it pressed.
  const int before = button.drawn;
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(button.downs, 1);
  EXPECT_EQ(GetCapture(), button.GetSafeHwnd());
  Pump();
  RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(button.drawn, before);
  EXPECT_TRUE(button.lastState & ODS_SELECTED);
  button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ReleaseCapture();

  // An existing child of another class, subclassed by its control id.
  HWND raw = CreateWindowExW(0, L"BUTTON", L"raw", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 90, 0, 80, 30, parent,
                             reinterpret_cast<HMENU>(56), GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(raw, nullptr);
  ClickCounter sub;
  ASSERT_TRUE(sub.SubclassDlgItem(56, &parent));
  EXPECT_FALSE(ClickCounter().SubclassWindow(raw));  // one object per window
  sub.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(sub.downs, 1);
  EXPECT_EQ(GetCapture(), raw);
  ReleaseCapture();
  RedrawWindow(raw, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GE(sub.drawn, 1);
  EXPECT_EQ(sub.UnsubclassWindow(), raw);
  const int downs = sub.downs;
  SendMessageW(raw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ReleaseCapture();
  EXPECT_EQ(sub.downs, downs);
  DestroyWindow(raw);
  // A window of another process cannot be subclassed.
  EXPECT_FALSE(CWnd().SubclassWindow(GetDesktopWindow()));
}

TEST(AfxWindowTest, PassingObjectsLiveAsLongAsTheOutermostMessage) {
  RegisterFrameworkClass();
  // Outside any message the passing object stays until idle time.
  HWND desktop = GetDesktopWindow();
  CWnd* outside = CWnd::FromHandle(desktop);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->GetSafeHwnd(), desktop);
  EXPECT_EQ(CWnd::FromHandlePermanent(desktop), nullptr);
  EXPECT_EQ(CWnd::FromHandle(desktop), outside);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

  // One made in a message goes when that message is done; the one made
  // outside is kept for its holder.
  struct Asker : CWnd {
    CWnd* got = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_USER) got = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
      return CWnd::WindowProc(message, wParam, lParam);
    }
  } asker;
  ASSERT_TRUE(asker.CreateEx(0, kFrameworkClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  asker.SendMessage(WM_USER, reinterpret_cast<WPARAM>(other));
  ASSERT_NE(asker.got, nullptr);
  EXPECT_EQ(CWnd::FromHandle(desktop), outside);
  CWnd* again = CWnd::FromHandle(other);  // a new object: the first one is gone
  EXPECT_EQ(again->GetSafeHwnd(), other);
  CWinThread idle;
  idle.OnIdle(0);
  DestroyWindow(other);
}

TEST(AfxRuntimeTest, ClassInformation) {
  ClickCounter button;
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CButton)));
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(button.IsKindOf(RUNTIME_CLASS(CBitmapButton)));
  EXPECT_STREQ(button.GetRuntimeClass()->m_lpszClassName, "CButton");  // the test class declares none
  CBitmapButton bitmapButton;
  EXPECT_STREQ(bitmapButton.GetRuntimeClass()->m_lpszClassName, "CBitmapButton");
  EXPECT_TRUE(RUNTIME_CLASS(CPaintDC)->IsDerivedFrom(RUNTIME_CLASS(CDC)));
  EXPECT_FALSE(RUNTIME_CLASS(CDC)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
  EXPECT_EQ(RUNTIME_CLASS(CBitmap)->m_nObjectSize, static_cast<int>(sizeof(CBitmap)));
}

TEST(AfxRuntimeTest, TheMemoryExceptionIsPreallocated) {
  CMemoryException* caught = nullptr;
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException* e) {
    caught = e;
    e->Delete();  // the preallocated one stays
  }
  ASSERT_NE(caught, nullptr);
  EXPECT_TRUE(caught->IsKindOf(RUNTIME_CLASS(CException)));
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    EXPECT_EQ(e, caught);
  }
}

TEST(AfxListTest, PositionsWalkInsertAndRemove) {
  int a = 1, b = 2, c = 3, d = 4;
  CPtrList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  list.AddTail(&b);
  list.AddTail(&c);
  list.AddHead(&a);
  POSITION atC = list.Find(&c);
  list.InsertAfter(atC, &d);
  EXPECT_EQ(list.GetCount(), 4);
  std::vector<int> order;
  for (POSITION p = list.GetHeadPosition(); p;) order.push_back(*static_cast<int*>(list.GetNext(p)));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.Find(&a, list.GetHeadPosition()), nullptr);  // searched after the head
  EXPECT_EQ(list.GetAt(list.FindIndex(1)), &b);
  EXPECT_EQ(list.FindIndex(4), nullptr);
  list.RemoveAt(list.Find(&b));
  list.InsertBefore(list.GetHeadPosition(), &d);
  order.clear();
  for (POSITION p = list.GetTailPosition(); p;) order.push_back(*static_cast<int*>(list.GetPrev(p)));
  EXPECT_EQ(order, (std::vector<int>{4, 3, 1, 4}));
  EXPECT_EQ(list.RemoveHead(), &d);
  EXPECT_EQ(list.RemoveTail(), &d);
  EXPECT_EQ(list.GetCount(), 2);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(AfxAppTest, ApplicationThreadAndPump) {
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetThread(), nullptr);
  {
    CWinApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetThread(), &app);
    EXPECT_STREQ(app.m_pszAppName, L"afxlite_window_test");
    // A thread without an object of its own is served by the application's.
    CWinThread* other = nullptr;
    std::thread([&] { other = AfxGetThread(); }).join();
    EXPECT_EQ(other, &app);

    CWnd main;
    app.m_pMainWnd = &main;
    EXPECT_EQ(AfxGetMainWnd(), &main);
    app.m_pMainWnd = nullptr;

    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 1, 2);
    EXPECT_TRUE(AfxGetThread()->PumpMessage());
    EXPECT_EQ(app.m_msgCur.message, static_cast<UINT>(WM_USER + 5));
    PostQuitMessage(3);
    EXPECT_FALSE(AfxGetThread()->PumpMessage());
    EXPECT_EQ(app.ExitInstance(), 3);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  CWinApp named(L"Named");
  EXPECT_STREQ(named.m_pszAppName, L"Named");
}

}  // namespace
