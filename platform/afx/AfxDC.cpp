// GDI objects and device contexts.
#include "Afx.h"

#include <commctrl.h>
#include "AfxState.h"

using afx_state::State;

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CGdiObject, CObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object) return FALSE;
  DeleteObject();
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CFont* CFont::FromHandle(HFONT font) { return afx_state::PassingGdi<CFont>(font); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }

int CFont::GetLogFont(LOGFONTW* font) const {
  return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGFONTW), font) : 0;
}

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return afx_state::PassingGdi<CBitmap>(bitmap); }

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  if (!dc || !dc->m_hDC) return FALSE;
  return Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  const wchar_t* name = MAKEINTRESOURCEW(id);
  HINSTANCE module = AfxFindResourceHandle(name, reinterpret_cast<const wchar_t*>(RT_BITMAP));
  if (!module) return FALSE;
  return Attach(::LoadBitmapW(module, name));
}

int CBitmap::GetBitmap(BITMAP* info) const {
  return m_hObject ? ::GetObjectW(m_hObject, sizeof(BITMAP), info) : 0;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDC, CObject)

CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  afx_state::ThreadState& state = State();
  auto it = state.dcs.find(dc);
  if (it != state.dcs.end()) return it->second.object.get();
  auto object = std::make_unique<CDC>();
  object->m_hDC = object->m_hAttribDC = dc;
  CDC* result = object.get();
  state.dcs[dc] = afx_state::Passing<CDC>{std::move(object), state.depth > 0};
  return result;
}

BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::DeleteDC() {
  HDC dc = Detach();
  return dc ? ::DeleteDC(dc) : FALSE;
}

void CDC::SetOutputDC(HDC dc) { m_hDC = dc; }
void CDC::SetAttribDC(HDC dc) { m_hAttribDC = dc; }
void CDC::ReleaseOutputDC() { m_hDC = nullptr; }
void CDC::ReleaseAttribDC() { m_hAttribDC = nullptr; }

BOOL CDC::CreateCompatibleDC(CDC* reference) {
  return Attach(::CreateCompatibleDC(reference ? reference->m_hDC : nullptr));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(bitmap ? bitmap->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(SelectObject(font ? font->m_hObject : nullptr)));
}

CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(SelectObject(pen ? pen->m_hObject : nullptr)));
}

CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hAttribDC ? m_hAttribDC : m_hDC, OBJ_FONT)));
}

COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC ? m_hAttribDC : m_hDC); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC ? m_hAttribDC : m_hDC); }

CPoint CDC::MoveTo(int x, int y) {
  POINT previous{};
  if (m_hDC && m_hDC != m_hAttribDC) ::MoveToEx(m_hDC, x, y, &previous);
  if (m_hAttribDC) ::MoveToEx(m_hAttribDC, x, y, &previous);
  return CPoint(previous.x, previous.y);
}

BOOL CDC::LineTo(int x, int y) {
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, nullptr);
  return ::LineTo(m_hDC, x, y);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  if (!object) return nullptr;
  HGDIOBJ previous = nullptr;
  if (m_hDC) previous = ::SelectObject(m_hDC, object);
  if (m_hAttribDC && m_hAttribDC != m_hDC) previous = ::SelectObject(m_hAttribDC, object);
  return previous;
}

UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, int widthSource,
                     int heightSource, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource, widthSource,
                      heightSource, rop);
}

COLORREF CDC::SetBkColor(COLORREF color) {
  COLORREF previous = CLR_INVALID;
  if (m_hDC) previous = ::SetBkColor(m_hDC, color);
  if (m_hAttribDC && m_hAttribDC != m_hDC) previous = ::SetBkColor(m_hAttribDC, color);
  return previous;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  COLORREF previous = CLR_INVALID;
  if (m_hDC) previous = ::SetTextColor(m_hDC, color);
  if (m_hAttribDC && m_hAttribDC != m_hDC) previous = ::SetTextColor(m_hAttribDC, color);
  return previous;
}

int CDC::SetBkMode(int mode) {
  int previous = 0;
  if (m_hDC) previous = ::SetBkMode(m_hDC, mode);
  if (m_hAttribDC && m_hAttribDC != m_hDC) previous = ::SetBkMode(m_hAttribDC, mode);
  return previous;
}

int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  const COLORREF previous = ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, previous);
}

void CDC::DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  const int x = rect->left, y = rect->top, cx = rect->right - rect->left, cy = rect->bottom - rect->top;
  const RECT top{x, y, x + cx - 1, y + 1}, left{x, y, x + 1, y + cy - 1};
  const RECT right{x + cx - 1, y, x + cx, y + cy}, bottom{x, y + cy - 1, x + cx, y + cy};
  FillSolidRect(&top, topLeft);
  FillSolidRect(&left, topLeft);
  FillSolidRect(&right, bottomRight);
  FillSolidRect(&bottom, bottomRight);
}

void CDC::FollowPosition() {
  if (!m_hAttribDC || m_hAttribDC == m_hDC || !m_hDC) return;
  if (!(::GetTextAlign(m_hDC) & TA_UPDATECP)) return;
  POINT at{};
  ::GetCurrentPositionEx(m_hDC, &at);
  ::MoveToEx(m_hAttribDC, at.x, at.y, nullptr);
}

// Clipping and mapping belong to the attribute DC.
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hAttribDC, x, y); }
BOOL CDC::RectVisible(const RECT* rect) const { return ::RectVisible(m_hAttribDC, rect); }

BOOL CDC::TextOut(int x, int y, const wchar_t* text, int count) {
  BOOL ok = ::TextOutW(m_hDC, x, y, text, count);
  FollowPosition();
  return ok;
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                     const int* widths) {
  BOOL ok = ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, widths);
  FollowPosition();
  return ok;
}

CSize CDC::TabbedTextOut(int x, int y, const wchar_t* text, int count, int tabCount, const int* tabs,
                         int tabOrigin) {
  const LONG extent = ::TabbedTextOutW(m_hDC, x, y, text, count, tabCount, tabs, tabOrigin);
  FollowPosition();
  return CSize(LOWORD(extent), HIWORD(extent));
}

int CDC::DrawText(const wchar_t* text, int count, RECT* rect, UINT format) {
  int height = ::DrawTextW(m_hDC, text, count, rect, format);
  FollowPosition();
  return height;
}

int CDC::DrawTextEx(wchar_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
  int height = ::DrawTextExW(m_hDC, text, count, rect, format, params);
  FollowPosition();
  return height;
}

BOOL CDC::GrayString(HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                     int height) {
  return ::GrayStringW(m_hDC, brush, output, data, count, x, y, width, height);
}

int CDC::Escape(int escape, int inputSize, const char* input, void* output) {
  int result = ::Escape(m_hDC, escape, inputSize, input, output);
  if (m_hAttribDC && m_hAttribDC != m_hDC && escape != QUERYESCSUPPORT)
    ::Escape(m_hAttribDC, escape, inputSize, input, nullptr);
  return result;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) {
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CPen, CGdiObject)

CPen* CPen::FromHandle(HPEN pen) { return afx_state::PassingGdi<CPen>(pen); }
BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

IMPLEMENT_DYNAMIC(CImageList, CObject)

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(Detach());
  return TRUE;
}

int CImageList::GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
int CImageList::Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask);
}
BOOL CImageList::GetImageInfo(int image, IMAGEINFO* info) const {
  return ImageList_GetImageInfo(m_hImageList, image, info);
}
BOOL CImageList::Draw(CDC* dc, int image, POINT at, UINT style) {
  return ImageList_Draw(m_hImageList, image, dc ? dc->m_hDC : nullptr, at.x, at.y, style);
}
