// Frames, views, dialog bars, splitters, command updates, brushes and the
// wait cursor.
#include <algorithm>

#include "Afx.h"
#include "AfxState.h"

namespace {

// A window class of the layer's own, registered once per process.
const wchar_t* LayerClass(const wchar_t* name, UINT style, HBRUSH background, HICON icon = nullptr) {
  WNDCLASSW wc{};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoW(instance, name, &wc)) return name;
  wc.style = style;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClassW(&wc) ? name : nullptr;
}

CFrameWnd* FrameOf(HWND window) {
  for (HWND at = ::GetParent(window); at; at = ::GetParent(at))
    if (CWnd* object = CWnd::FromHandlePermanent(at))
      if (object->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(object);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
void CCmdUI::Enable(BOOL on) {
  if (m_pOther && m_pOther->GetSafeHwnd()) m_pOther->EnableWindow(on);
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
  if (m_pOther && m_pOther->GetSafeHwnd()) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetText(const wchar_t* text) {
  if (m_pOther && m_pOther->GetSafeHwnd()) m_pOther->SetWindowText(text);
}

BOOL CCmdUI::DoUpdate(CWnd* target, BOOL disableIfNoHandler) {
  if (!target) return FALSE;
  m_bEnableChanged = FALSE;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr};
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)

CBrush* CBrush::FromHandle(HBRUSH brush) { return afx_state::PassingGdi<CBrush>(brush); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

CWaitCursor::CWaitCursor() : m_previous(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { ::SetCursor(m_previous); }
void CWaitCursor::Restore() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CView, CWnd)

CView::~CView() = default;

BOOL CView::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, void* param) {
  return CWnd::Create(className, windowName, style, rect, parent, id, param);
}

BOOL CView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = LayerClass(L"AfxLiteView", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                              reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return cs.lpszClass != nullptr;
}

void CView::PostNcDestroy() { delete this; }

void CView::OnInitialUpdate() {}
void CView::OnDraw(CDC*) {}
void CView::OnActivateView(BOOL, CView*, CView*) {}
void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

CFrameWnd* CView::GetParentFrame() const { return FrameOf(m_hWnd); }

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  if (message == WM_INITIALUPDATE) {
    OnInitialUpdate();
    return 0;
  }
  if (message == WM_PAINT) {
    OnPaint();
    return 0;
  }
  return DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
  m_nMapMode = mapMode;
  m_totalDev = CSize(std::max<int>(total.cx, 0), std::max<int>(total.cy, 0));
  m_pageDev = page.cx == 0 && page.cy == 0 ? CSize(m_totalDev.cx / 10, m_totalDev.cy / 10) : CSize(page.cx, page.cy);
  m_lineDev = line.cx == 0 && line.cy == 0 ? CSize(m_pageDev.cx / 10, m_pageDev.cy / 10) : CSize(line.cx, line.cy);
  UpdateBars();
}

CPoint CScrollView::GetScrollPosition() const {
  if (!m_hWnd) return CPoint(0, 0);
  return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

void CScrollView::ScrollToPosition(POINT at) {
  const CPoint now = GetScrollPosition();
  OnScrollBy(CSize(at.x - now.x, at.y - now.y), TRUE);
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  if (!dc || !m_nMapMode) return;
  const CPoint at = GetScrollPosition();
  ::SetViewportOrgEx(dc->GetSafeHdc(), -at.x, -at.y, nullptr);
}

void CScrollView::UpdateBars() {
  if (m_insideUpdate || !m_hWnd || !m_nMapMode) return;
  m_insideUpdate = true;
  // The client area as it would be without bars, then the bars it needs
  // (one bar's room can make the other needed).
  RECT client{};
  GetClientRect(&client);
  const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL), barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  const DWORD style = GetStyle();
  int width = client.right + (style & WS_VSCROLL ? barWidth : 0);
  int height = client.bottom + (style & WS_HSCROLL ? barHeight : 0);
  bool vertical = m_totalDev.cy > height, horizontal = m_totalDev.cx > width;
  if (vertical && !horizontal) horizontal = m_totalDev.cx > width - barWidth;
  if (horizontal && !vertical) vertical = m_totalDev.cy > height - barHeight;
  if (vertical) width -= barWidth;
  if (horizontal) height -= barHeight;
  const CPoint now = GetScrollPosition();
  const CPoint to(horizontal ? std::clamp<int>(now.x, 0, m_totalDev.cx - width) : 0,
                  vertical ? std::clamp<int>(now.y, 0, m_totalDev.cy - height) : 0);
  if (to.x != now.x || to.y != now.y) ::ScrollWindow(m_hWnd, now.x - to.x, now.y - to.y, nullptr, nullptr);
  auto set = [&](int bar, bool needed, int total, int page, int pos) {
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, needed ? total - 1 : 0,
                    static_cast<UINT>(needed ? page : 0), pos, 0};
    ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
  };
  set(SB_HORZ, horizontal, m_totalDev.cx, width, to.x);
  set(SB_VERT, vertical, m_totalDev.cy, height, to.y);
  m_insideUpdate = false;
}

void CScrollView::OnSize(UINT type, int width, int height) {
  CView::OnSize(type, width, height);
  UpdateBars();
}

namespace {

// The furthest position of a bar: its range less the page it shows.
int ScrollLimit(const SCROLLINFO& info) {
  return std::max<int>(0, info.nMax - info.nMin + 1 - static_cast<int>(info.nPage));
}

}  // namespace

BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
  auto step = [&](int bar, UINT request, int line, int page) {
    SCROLLINFO info{sizeof info, SIF_ALL};
    if (request == 0xFF || !::GetScrollInfo(m_hWnd, bar, &info)) return 0;
    const int limit = ScrollLimit(info);
    int to = info.nPos;
    switch (request) {
      case SB_TOP: to = 0; break;
      case SB_BOTTOM: to = limit; break;
      case SB_LINEUP: to -= line; break;
      case SB_LINEDOWN: to += line; break;
      case SB_PAGEUP: to -= page; break;
      case SB_PAGEDOWN: to += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: to = static_cast<short>(pos); break;
      default: break;
    }
    return std::clamp(to, 0, limit) - info.nPos;
  };
  const int dx = step(SB_HORZ, LOBYTE(code), m_lineDev.cx, m_pageDev.cx);
  const int dy = step(SB_VERT, HIBYTE(code), m_lineDev.cy, m_pageDev.cy);
  return OnScrollBy(CSize(dx, dy), doScroll);
}

BOOL CScrollView::OnScrollBy(CSize by, BOOL doScroll) {
  if (!m_hWnd || !m_nMapMode) return FALSE;
  const CPoint now = GetScrollPosition();
  auto limit = [&](int bar) {
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE};
    return ::GetScrollInfo(m_hWnd, bar, &info) ? ScrollLimit(info) : 0;
  };
  const CPoint to(std::clamp<int>(now.x + by.cx, 0, limit(SB_HORZ)), std::clamp<int>(now.y + by.cy, 0, limit(SB_VERT)));
  if (to.x == now.x && to.y == now.y) return FALSE;
  if (doScroll) {
    // The content and every child window move with it.
    ::ScrollWindow(m_hWnd, now.x - to.x, now.y - to.y, nullptr, nullptr);
    if (to.x != now.x) ::SetScrollPos(m_hWnd, SB_HORZ, to.x, TRUE);
    if (to.y != now.y) ::SetScrollPos(m_hWnd, SB_VERT, to.y, TRUE);
  }
  return TRUE;
}

void CScrollView::OnHScroll(UINT code, UINT pos, CWnd* scrollBar) {
  // A scroll-bar control's or slider's request is its own.
  if (scrollBar && scrollBar->GetSafeHwnd()) return;
  OnScroll(MAKEWORD(code, 0xFF), pos);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
  if (scrollBar && scrollBar->GetSafeHwnd()) return;
  OnScroll(MAKEWORD(0xFF, code), pos);
}

// The system's wheel lines, each a line of the view, at most a page a notch
// turn; the horizontal bar when it is the only one.
BOOL CScrollView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  const DWORD style = GetStyle();
  const bool vertical = (style & WS_VSCROLL) != 0, horizontal = (style & WS_HSCROLL) != 0;
  if (!m_nMapMode || (!vertical && !horizontal) || (flags & (MK_SHIFT | MK_CONTROL)))
    return CView::OnMouseWheel(flags, delta, point);
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const bool byPage = lines == WHEEL_PAGESCROLL;
  const int notches = ::MulDiv(-delta, byPage ? 1 : static_cast<int>(lines), WHEEL_DELTA);
  const int line = vertical ? m_lineDev.cy : m_lineDev.cx, page = vertical ? m_pageDev.cy : m_pageDev.cx;
  int by = byPage ? (delta > 0 ? -page : page) : std::min(notches * line, page);
  return OnScrollBy(vertical ? CSize(0, by) : CSize(by, 0), TRUE);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BOOL CFormView::Create(const wchar_t*, const wchar_t*, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void*) {
  if (!afx_state::CreateFromTemplate(this, m_nIDTemplate, parent ? parent->m_hWnd : nullptr)) return FALSE;
  // The template's own size is what the view scrolls over.
  RECT made{};
  GetWindowRect(&made);
  SetScrollSizes(MM_TEXT, CSize(made.right - made.left, made.bottom - made.top));
  SetDlgCtrlID(static_cast<int>(id));
  SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// Tab and the dialog keys between the form's controls.
BOOL CFormView::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}

void CFormView::OnInitialUpdate() { CView::OnInitialUpdate(); }
void CFormView::OnDraw(CDC*) {}

LRESULT CFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog's own painting and focus handling stay the system's.
  if (message == WM_INITDIALOG) return FALSE;
  return CScrollView::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_IDLEUPDATECMDUI) {
    if (CFrameWnd* frame = FrameOf(m_hWnd)) OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
  }
  if (message == WM_COMMAND || message == WM_NOTIFY) {
    // What the bar does not take itself goes to the frame it sits in.
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    HWND owner = ::GetParent(m_hWnd);
    return owner ? ::SendMessageW(owner, message, wParam, lParam) : 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
  if (!afx_state::CreateFromTemplate(this, templateId, parent ? parent->m_hWnd : nullptr)) return FALSE;
  m_dwStyle = style & CBRS_ALIGN_ANY;
  SetDlgCtrlID(static_cast<int>(id));
  RECT rect;
  GetWindowRect(&rect);
  m_sizeDefault = CSize(rect.right - rect.left, rect.bottom - rect.top);
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return TRUE;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  UpdateDialogControls(target, disableIfNoHandler);
}

void CDialogBar::UpdateDialogControls(CWnd* target, BOOL disableIfNoHandler) {
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    CCmdUI state;
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
    if (state.m_nID == 0) continue;
    state.m_pOther = CWnd::FromHandle(child);
    state.DoUpdate(target, disableIfNoHandler);
  }
}

BOOL CDialogBar::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = resourceId;
  const wchar_t* name = MAKEINTRESOURCEW(resourceId);
  HMENU menu = nullptr;
  if (HINSTANCE module = AfxFindResourceHandle(name, RT_MENU)) menu = LoadMenuW(module, name);
  std::wstring title;
  if (CWinApp* app = AfxGetApp()) title = app->m_pszAppName;
  if (!CreateEx(0, nullptr, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                parent ? parent->m_hWnd : nullptr, menu, context)) {
    return FALSE;
  }
  RecalcLayout();
  return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass) {
    HICON icon = nullptr;
    const wchar_t* name = MAKEINTRESOURCEW(m_nIDHelp);
    if (HINSTANCE module = m_nIDHelp ? AfxFindResourceHandle(name, RT_GROUP_ICON) : nullptr)
      icon = LoadIconW(module, name);
    cs.lpszClass = LayerClass(L"AfxLiteFrame", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                              reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
  }
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return cs.lpszClass != nullptr;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (Default() == -1) return -1;
  if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams))) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  if (!context || !context->m_pNewViewClass) return TRUE;
  auto* view = dynamic_cast<CWnd*>(context->m_pNewViewClass->CreateObject());
  if (!view) return FALSE;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST, context)) {
    delete view;
    return FALSE;
  }
  return TRUE;
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    CWnd* object = FromHandlePermanent(child);
    if (!object || !object->IsKindOf(RUNTIME_CLASS(CControlBar)) || !::IsWindowVisible(child)) continue;
    auto* bar = static_cast<CControlBar*>(object);
    const CSize size = bar->CalcFixedLayout(TRUE, TRUE);
    const int width = client.right - client.left;
    if (bar->GetBarStyle() & CBRS_BOTTOM) {
      client.bottom -= size.cy;
      if (client.bottom < client.top) client.bottom = client.top;
      ::MoveWindow(child, client.left, client.bottom, width, size.cy, TRUE);
    } else if (bar->GetBarStyle() & CBRS_TOP) {
      ::MoveWindow(child, client.left, client.top, width, size.cy, TRUE);
      client.top += size.cy;
      if (client.top > client.bottom) client.top = client.bottom;
    }
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::MoveWindow(pane, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra, info)) return TRUE;
  return CWnd::OnCmdMsg(id, code, extra, info);
}

void CFrameWnd::PostNcDestroy() {
  // The main window's end ends the thread's message loop.
  CWinThread* thread = AfxGetThread();
  if (thread && thread->m_pMainWnd == this) {
    ::PostQuitMessage(0);
    thread->m_pMainWnd = nullptr;
  }
  if (AfxGetMainWnd() == this) AfxSetMainWnd(nullptr);
  delete this;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* previous = m_pViewActive;
  if (previous == view) return;
  m_pViewActive = view;
  if (!notify) return;
  if (previous) previous->OnActivateView(FALSE, view, previous);
  if (view) view->OnActivateView(TRUE, view, previous);
}

void CFrameWnd::InitialUpdateFrame() { SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE); }

void CFrameWnd::OnSize(UINT type, int, int) {
  Default();
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) { return 0; }

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
  if (!parent || rows < 1 || columns < 1 || rows > 16 || columns > 16) return FALSE;
  m_nRows = rows;
  m_nCols = columns;
  m_rowInfo.assign(static_cast<size_t>(rows), CRowColInfo{0, 0, 0});
  m_colInfo.assign(static_cast<size_t>(columns), CRowColInfo{0, 0, 0});
  const wchar_t* cls = LayerClass(L"AfxLiteSplitter", CS_DBLCLKS, nullptr);
  return cls && CreateEx(0, cls, nullptr, style, 0, 0, 0, 0, parent->m_hWnd,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

BOOL CSplitterWnd::CreateView(int row, int column, CRuntimeClass* viewClass, SIZE initialSize,
                              CCreateContext* context) {
  if (!m_hWnd || row < 0 || row >= m_nRows || column < 0 || column >= m_nCols || !viewClass) return FALSE;
  auto* view = dynamic_cast<CWnd*>(viewClass->CreateObject());
  if (!view) return FALSE;
  m_colInfo[static_cast<size_t>(column)].nIdealSize = initialSize.cx;
  m_rowInfo[static_cast<size_t>(row)].nIdealSize = initialSize.cy;
  const CRect rect(0, 0, initialSize.cx, initialSize.cy);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, this,
                    static_cast<UINT>(IdFromRowCol(row, column)), context)) {
    delete view;  // no window: nothing else will
    return FALSE;
  }
  // Without a context no frame will: the view is complete now.
  if (!context) view->SendMessage(WM_INITIALUPDATE);
  return TRUE;
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
  if (column < 0 || column >= m_nCols) return;
  m_colInfo[static_cast<size_t>(column)].nIdealSize = ideal;
  m_colInfo[static_cast<size_t>(column)].nMinSize = minimum;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= m_nRows) return;
  m_rowInfo[static_cast<size_t>(row)].nIdealSize = ideal;
  m_rowInfo[static_cast<size_t>(row)].nMinSize = minimum;
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
  HWND pane = m_hWnd ? ::GetDlgItem(m_hWnd, IdFromRowCol(row, column)) : nullptr;
  return pane ? FromHandle(pane) : nullptr;
}

namespace {

// Sizes along one axis: every row or column but the last at its ideal size
// (never below its minimum), the last one what is left.
void LayoutAxis(std::vector<int>& sizes, const std::vector<int>& ideal, const std::vector<int>& minimum, int space,
                int gap) {
  const size_t n = ideal.size();
  sizes.assign(n, 0);
  int left = space;
  for (size_t i = 0; i + 1 < n; ++i) {
    sizes[i] = std::max(0, std::min(std::max(ideal[i], minimum[i]), left));
    left -= sizes[i] + gap;
    if (left < 0) left = 0;
  }
  if (n) sizes[n - 1] = left;
}

}  // namespace

void CSplitterWnd::Layout(std::vector<CRect>* panes, std::vector<CRect>* bars) const {
  RECT client{};
  if (m_hWnd) GetClientRect(&client);
  const int width = client.right - 2 * m_cxBorder, height = client.bottom - 2 * m_cyBorder;
  std::vector<int> ideal, minimum, widths, heights;
  for (const CRowColInfo& c : m_colInfo) ideal.push_back(c.nIdealSize), minimum.push_back(c.nMinSize);
  LayoutAxis(widths, ideal, minimum, width, m_cxSplitterGap);
  ideal.clear();
  minimum.clear();
  for (const CRowColInfo& r : m_rowInfo) ideal.push_back(r.nIdealSize), minimum.push_back(r.nMinSize);
  LayoutAxis(heights, ideal, minimum, height, m_cySplitterGap);
  int y = m_cyBorder;
  for (int row = 0; row < m_nRows; ++row) {
    int x = m_cxBorder;
    const int h = heights[static_cast<size_t>(row)];
    for (int column = 0; column < m_nCols; ++column) {
      const int w = widths[static_cast<size_t>(column)];
      if (panes) panes->push_back(CRect(x, y, x + w, y + h));
      x += w;
      if (bars && row == 0 && column + 1 < m_nCols) bars->push_back(CRect(x, 0, x + m_cxSplitterGap, client.bottom));
      x += m_cxSplitterGap;
    }
    y += h;
    if (bars && row + 1 < m_nRows) bars->push_back(CRect(0, y, client.right, y + m_cySplitterGap));
    y += m_cySplitterGap;
  }
}

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  std::vector<CRect> panes;
  Layout(&panes, nullptr);
  for (int row = 0; row < m_nRows; ++row)
    for (int column = 0; column < m_nCols; ++column) {
      const CRect& r = panes[static_cast<size_t>(row * m_nCols + column)];
      if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, column))) ::MoveWindow(pane, r.left, r.top, r.Width(), r.Height(), TRUE);
    }
  Invalidate(FALSE);
}

void CSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
  if (!dc) {
    InvalidateRect(&rect);
    return;
  }
  if (type == splitBorder)
    dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  else
    dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  std::vector<CRect> panes, bars;
  Layout(&panes, &bars);
  if (m_cxBorder > 0 || m_cyBorder > 0)
    for (const CRect& p : panes)
      OnDrawSplitter(&dc, splitBorder, CRect(p.left - m_cxBorder, p.top - m_cyBorder, p.right + m_cxBorder,
                                             p.bottom + m_cyBorder));
  for (const CRect& b : bars) OnDrawSplitter(&dc, splitBar, b);
}

void CSplitterWnd::OnSize(UINT, int, int) {
  Default();
  RecalcLayout();
}

void CSplitterWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
