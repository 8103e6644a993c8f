#include "Splitter.h"

#include "PageBase.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(TarvSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(TarvSplitter, CSplitterWnd)
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

TarvSplitter::TarvSplitter() {
  m_cxSplitter = m_cySplitter = 2;
  m_cxBorderShare = m_cyBorderShare = 0;
  m_cxSplitterGap = m_cySplitterGap = 2;
  m_cxBorder = m_cyBorder = 1;
}

TarvSplitter::~TarvSplitter() {
  m_paneToView.clear();
  m_viewToPane.clear();
  m_viewToWindow.clear();
}

int TarvSplitter::AddView(int row, int column, CRuntimeClass* viewClass, CCreateContext* context) {
  const int previous = HideView(row, column);
  if (!CreateView(row, column, viewClass, CSize(10, 10), context)) {
    if (previous != -1) ShowViewInPane(row, column, previous);
    return -1;
  }
  const int id = m_nextViewId;
  m_viewToPane[id] = PaneKey(row, column);
  m_viewToWindow[id] = GetPane(row, column);
  ShowViewInPane(row, column, id);
  RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  ++m_nextViewId;
  return id;
}

int TarvSplitter::HideView(int row, int column) {
  auto pane = m_paneToView.find(PaneKey(row, column));
  if (pane == m_paneToView.end()) return -1;
  auto view = m_viewToWindow.find(pane->second);
  if (view == m_viewToWindow.end() || !view->second) return -1;
  view->second->SetDlgCtrlID(0);  // no longer the pane's window
  view->second->ShowWindow(SW_HIDE);
  return pane->second;
}

void TarvSplitter::ShowViewInPane(int row, int column, int id) {
  m_paneToView[PaneKey(row, column)] = id;
  auto view = m_viewToWindow.find(id);
  if (view == m_viewToWindow.end() || !view->second) return;
  view->second->SetDlgCtrlID(IdFromRowCol(row, column));
  view->second->ShowWindow(SW_SHOW);
}

void TarvSplitter::ShowView(int id) {
  CWnd* view = GetView(id);
  if (!view) return;
  int row = 0, column = 0;
  GetViewPane(id, row, column);
  HideView(row, column);
  ShowViewInPane(row, column, id);
  RecalcLayout();
  m_currentViewId = id;
  if (auto* page = dynamic_cast<CPageBaseFormView*>(view)) page->CancelChanges();
}

CWnd* TarvSplitter::GetView(int id) const {
  auto it = m_viewToWindow.find(id);
  return it == m_viewToWindow.end() ? nullptr : it->second;
}

void TarvSplitter::GetViewPane(int id, int& row, int& column) const {
  auto it = m_viewToPane.find(id);
  if (it == m_viewToPane.end()) return;
  row = it->second & 0xFFFF;
  column = (it->second >> 16) & 0xFFFF;
}

CWnd* TarvSplitter::GetPaneView(int row, int column, int& id) const {
  auto it = m_paneToView.find(PaneKey(row, column));
  if (it == m_paneToView.end()) return nullptr;
  id = it->second;
  return GetView(it->second);
}

void TarvSplitter::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
  if (type == splitBar) {
    // On the splitter's own window, whatever the framework passed.
    if (HDC own = ::GetDC(m_hWnd)) {
      CDC window;
      window.Attach(own);
      window.FillSolidRect(&rect, 0x191919);
      window.Detach();
      ::ReleaseDC(m_hWnd, own);
      return;
    }
  } else if (type == splitBorder && dc) {
    dc->Draw3dRect(&rect, 0x808080, 0x191919);
    return;
  }
  CSplitterWnd::OnDrawSplitter(dc, type, rect);
}

void TarvSplitter::OnHScroll(UINT code, UINT position, CWnd* scrollBar) {
  wchar_t name[16] = {};
  if (scrollBar && scrollBar->GetSafeHwnd()) GetClassNameW(scrollBar->GetSafeHwnd(), name, 16);
  if (_wcsicmp(name, L"ScrollBar") == 0) CSplitterWnd::OnHScroll(code, position, scrollBar);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CChildView, CWnd)

BEGIN_MESSAGE_MAP(CChildView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CChildView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  cs.style &= ~WS_BORDER;
  static const wchar_t kClass[] = L"GearConsChildView";
  WNDCLASSW wc{};
  if (!GetClassInfoW(cs.hInstance, kClass, &wc)) {
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = cs.hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    if (!RegisterClassW(&wc)) return FALSE;
  }
  cs.lpszClass = kClass;
  return TRUE;
}

void CChildView::OnPaint() { CPaintDC dc(this); }

}  // namespace gearconsole
