#include "SmallControls.h"

#include "Dib.h"
#include "Module.h"
#include "resource.h"

namespace ornui {

// --- CHelpButton -------------------------------------------------------------------
void CHelpButton::PreSubclassWindow() {
  CHovButton::PreSubclassWindow();
  const CStdStr<wchar_t> folder = CStdStr<wchar_t>(TDib::GetImagesDir()) + L"ORNUI\\";
  SetDibs((folder + L"icon_help_normal.bmp").c_str(), (folder + L"icon_help_pressed.bmp").c_str(),
          (folder + L"icon_help_hover.bmp").c_str(), true);
}

// --- CQEListCtrl -------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CQEListCtrl, CListCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CQEListCtrl::~CQEListCtrl() { m_images.DeleteImageList(); }

void CQEListCtrl::PreSubclassWindow() {
  m_images.DeleteImageList();
  m_images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 0, 10);
  SetImageList(&m_images, LVSIL_SMALL);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_ONECLICKACTIVATE | LVS_EX_FULLROWSELECT);
  CListCtrl::PreSubclassWindow();
}

int CQEListCtrl::GetFocusedItem() const { return GetNextItem(-1, LVNI_FOCUSED); }

int CQEListCtrl::GetCurrentItem() const {
  const int selected = GetNextItem(-1, LVNI_SELECTED);
  return selected >= 0 ? selected : GetFocusedItem();
}

BOOL CQEListCtrl::SelectItem(int index) {
  const int count = GetItemCount();
  if (count == 0) return TRUE;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
    SetItemState(i, 0, LVIS_SELECTED);
  if (const int focused = GetFocusedItem(); focused >= 0) SetItemState(focused, 0, LVIS_FOCUSED);
  if (index >= 0 && index < count) SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return TRUE;
}

int CQEListCtrl::AutoSizeColumns() {
  if (!m_hWnd) return 0;
  HWND header = ListView_GetHeader(m_hWnd);
  const int columns = header ? Header_GetItemCount(header) : 0;
  for (int c = 0; c < columns; ++c) {
    ListView_SetColumnWidth(m_hWnd, c, LVSCW_AUTOSIZE);
    if (c == 0) continue;
    const int content = ListView_GetColumnWidth(m_hWnd, c);
    ListView_SetColumnWidth(m_hWnd, c, LVSCW_AUTOSIZE_USEHEADER);
    if (ListView_GetColumnWidth(m_hWnd, c) < content) ListView_SetColumnWidth(m_hWnd, c, content);
  }
  return columns;
}

void CQEListCtrl::EnsureSmallImageList(int type) {
  if (GetImageList(type)) return;
  m_images.DeleteImageList();
  m_images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 0, 10);
  SetImageList(&m_images, LVSIL_SMALL);
}

void CQEListCtrl::KeepSelection() {
  int item = GetCurrentItem();
  if (item < 0) item = 0;
  SetSelectionMark(item);
  SelectItem(item);
}

void CQEListCtrl::OnLButtonDown(UINT, CPoint) {
  Default();
  KeepSelection();
}

void CQEListCtrl::OnLButtonDblClk(UINT, CPoint) {
  Default();
  KeepSelection();
}

// --- CKLabel ----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CKLabel, CStatic)

BEGIN_MESSAGE_MAP(CKLabel, CStatic)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKLabel::CKLabel() : m_colour(::GetSysColor(COLOR_BTNTEXT)) {}

BOOL CKLabel::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CKLabel::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CStatic::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}

void CKLabel::DrawItem(DRAWITEMSTRUCT* item) {
  CString text;
  GetWindowText(text);
  HDC dc = item->hDC;
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, m_colour);
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  const DWORD style = GetStyle();
  UINT format = m_wordWrap ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  format |= (style & 0x0300) == 0x0300 ? DT_CENTER : DT_LEFT;
  RECT rect = item->rcItem;
  ::DrawTextW(dc, text, text.GetLength(), &rect, format);
  if (oldFont) ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
}

// --- CSkyStatic --------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CSkyStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

void LoadLibraryBitmap(CBitmap& bitmap, UINT id) {
  bitmap.Attach(::LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace

CSkyStatic::CSkyStatic() {
  LoadLibraryBitmap(m_layer, IDB_SKY_LAYER);
  LoadLibraryBitmap(m_layerLit, IDB_SKY_LAYER_LIT);
  LoadLibraryBitmap(m_top, IDB_SKY_TOP);
  LoadLibraryBitmap(m_topMark, IDB_SKY_TOP_MARK);
}

CSkyStatic::~CSkyStatic() = default;

void CSkyStatic::ResetAnimation() {
  m_drawing.Attach(this);
  m_drawing.SetColorKey(0xFFDF00);
  m_drawing.SetBackgroundColor(0xFFDF00);
  m_drawing.SetBorder(0, 1);
  m_drawRect = m_drawing.GetDrawRect();
  const RECT& d = m_drawRect;
  const int height = d.bottom - d.top;
  m_upper = {d.left, d.top, d.right, d.top + height / 3};
  m_lower = {d.left, d.top + 2 * height / 3, d.right, d.bottom};
  m_moving = m_lower;
  m_distance = m_lower.top - m_upper.top;
  m_highlight = false;
  if (m_hWnd) Invalidate();
}

bool CSkyStatic::StepUp(int pixels) {
  bool done;
  if (m_moving.top <= m_drawRect.top) {
    m_highlight = false;
    done = true;
  } else {
    const int remaining = m_moving.top - m_drawRect.top;
    const int step = remaining < pixels ? remaining : pixels;
    m_moving.top -= step;
    m_moving.bottom -= step;
    done = remaining < pixels;
    m_highlight = !done;
  }
  if (m_hWnd) {
    Invalidate();
    UpdateWindow();
  }
  return done;
}

int CSkyStatic::Rewind() {
  while (m_moving.top < m_lower.top) {
    m_moving.top += 3;
    m_moving.bottom += 3;
    if (m_hWnd) {
      Invalidate();
      UpdateWindow();
    }
  }
  return m_lower.top;
}

void CSkyStatic::OnPaint() {
  CPaintDC dc(this);
  if (!m_drawing.BeginDraw(&dc)) return;
  m_drawing.SetImageRect(m_upper);
  m_drawing.DrawBitmap(&m_top);
  m_drawing.SetImageRect(m_moving);
  m_drawing.DrawBitmap(m_highlight ? &m_layerLit : &m_layer);
  m_drawing.SetImageRect(m_upper);
  m_drawing.DrawBitmap(&m_topMark);
  m_drawing.Flush();
  m_drawing.EndDraw();
}

}  // namespace ornui
