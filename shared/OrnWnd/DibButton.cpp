#include "DibButton.h"

using namespace Gdiplus;

namespace {

// An image that GDI+ could not make counts as missing.
template <class T>
T* Made(T* image) {
  if (image && image->GetLastStatus() == Ok) return image;
  delete image;
  return nullptr;
}

// Sizes a child window to an image, keeping its place in the parent's
// client area. Drawing asks for this every time: only a change of size
// repaints, or the button would paint itself forever.
void FitToImage(CWnd& window, Image* image) {
  if (!image || !window.GetSafeHwnd()) return;
  CRect frame;
  window.GetWindowRect(&frame);
  const int width = static_cast<int>(image->GetWidth()), height = static_cast<int>(image->GetHeight());
  if (frame.Width() == width && frame.Height() == height) return;
  if (HWND parent = ::GetParent(window)) ::ScreenToClient(parent, reinterpret_cast<POINT*>(&frame.left));
  window.MoveWindow(frame.left, frame.top, width, height, TRUE);
}

void DrawWhole(HDC dc, Image* image) {
  Graphics graphics(dc);
  graphics.DrawImage(image, 0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

}  // namespace

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDibButton, CButton)

BEGIN_MESSAGE_MAP(CDibButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDibButton::CDibButton() : m_textColor(GetSysColor(COLOR_BTNTEXT)) {}

CDibButton::~CDibButton() { DeleteImages(); }

void CDibButton::DeleteImages() {
  delete m_pNormal;
  delete m_pPressed;
  delete m_pGraphics;
  m_pNormal = m_pPressed = nullptr;
  m_pGraphics = nullptr;
}

template <class Make>
BOOL CDibButton::SetImages(Make make) {
  delete m_pNormal;
  delete m_pPressed;
  m_pPressed = nullptr;
  m_pNormal = Made(make(true));
  if (!m_pNormal) return FALSE;
  m_pPressed = Made(make(false));
  return m_pPressed ? TRUE : FALSE;
}

BOOL CDibButton::SetDibs(HINSTANCE module, WORD normalId, WORD pressedId) {
  return SetImages([&](bool normal) {
    return Bitmap::FromResource(module, MAKEINTRESOURCEW(normal ? normalId : pressedId));
  });
}

BOOL CDibButton::SetDibs(HINSTANCE module, WORD normalId, WORD pressedId, CString caption) {
  m_caption = caption;
  return SetDibs(module, normalId, pressedId);
}

BOOL CDibButton::SetDibs(HBITMAP normal, HBITMAP pressed) {
  return SetImages([&](bool isNormal) { return Bitmap::FromHBITMAP(isNormal ? normal : pressed, nullptr); });
}

BOOL CDibButton::SetDibs(HBITMAP normal, HBITMAP pressed, CString caption) {
  m_caption = caption;
  return SetDibs(normal, pressed);
}

BOOL CDibButton::SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile) {
  return SetImages([&](bool normal) { return Bitmap::FromFile(normal ? normalFile : pressedFile); });
}

BOOL CDibButton::SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile, CString caption) {
  m_caption = caption;
  return SetDibs(normalFile, pressedFile);
}

BOOL CDibButton::Init() {
  if (m_initialized || !m_hWnd) return FALSE;
  m_pGraphics = Graphics::FromHWND(m_hWnd);
  m_initialized = true;
  return TRUE;
}

void CDibButton::Resize() {
  Init();
  FitToImage(*this, m_pNormal);
}

void CDibButton::DrawItem(DRAWITEMSTRUCT* item) {
  Init();
  Resize();
  if (m_pressed && m_pPressed)
    DrawWhole(item->hDC, m_pPressed);
  else if (!m_pressed && m_pNormal)
    DrawWhole(item->hDC, m_pNormal);
  if (!m_caption.IsEmpty()) {
    const int mode = ::SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, m_textColor);
    RECT r = item->rcItem;
    ::DrawTextW(item->hDC, m_caption, m_caption.GetLength(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SetBkMode(item->hDC, mode);
  }
  if (m_focus) {
    RECT r = item->rcItem;
    InflateRect(&r, -2, -2);
    ::DrawFocusRect(item->hDC, &r);
  }
}

void CDibButton::OnLButtonDown(UINT flags, CPoint point) {
  m_tracking = m_pressed = m_focus = true;
  CButton::OnLButtonDown(flags, point);
}

void CDibButton::OnLButtonUp(UINT flags, CPoint point) {
  m_tracking = m_pressed = m_focus = false;
  CButton::OnLButtonUp(flags, point);
}

void CDibButton::OnMouseMove(UINT flags, CPoint point) {
  CButton::OnMouseMove(flags, point);
  if (!m_tracking) return;
  CRect client;
  GetClientRect(&client);
  const bool inside = PtInRect(&client, point) != FALSE;
  if (inside != m_pressed) {
    m_pressed = inside;
    Invalidate();
  }
}

void CDibButton::OnSetFocus(CWnd* oldWindow) {
  CButton::OnSetFocus(oldWindow);
  m_focus = true;
  Invalidate();
}

void CDibButton::OnKillFocus(CWnd* newWindow) {
  CButton::OnKillFocus(newWindow);
  m_focus = false;
  Invalidate();
}

BOOL CDibButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CDibButton::OnSize(UINT type, int width, int height) {
  CButton::OnSize(type, width, height);
  delete m_pGraphics;
  m_pGraphics = Graphics::FromHWND(m_hWnd);
}

void CDibButton::OnDestroy() {
  DeleteImages();
  CButton::OnDestroy();
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CHovButton, CBitmapButton)

BEGIN_MESSAGE_MAP(CHovButton, CBitmapButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHovButton::CHovButton() = default;

CHovButton::~CHovButton() {
  DeleteImages();
  if (m_hCursor) DestroyCursor(m_hCursor);
}

void CHovButton::DeleteImages() {
  delete m_pNormal;
  delete m_pPressed;
  delete m_pHover;
  m_pNormal = m_pPressed = m_pHover = nullptr;
}

bool CHovButton::SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile, const wchar_t* hoverFile,
                         bool handCursor) {
  m_handCursor = handCursor;
  if (handCursor && !m_hCursor) SetDefaultCursor();
  DeleteImages();
  m_pNormal = Made(Image::FromFile(normalFile));
  if (m_pNormal) m_pPressed = Made(Image::FromFile(pressedFile));
  if (m_pPressed) m_pHover = Made(Image::FromFile(hoverFile));
  return m_pHover != nullptr;
}

void CHovButton::SetDefaultCursor() {
  if (m_hCursor) return;
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  wcscat_s(path, L"\\winhlp32.exe");
  HMODULE help = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HCURSOR hand = help ? LoadCursorW(help, MAKEINTRESOURCEW(106)) : nullptr;
  if (!hand) hand = LoadCursorW(nullptr, IDC_HAND);
  if (hand) m_hCursor = CopyCursor(hand);
  if (help) FreeLibrary(help);
}

BOOL CHovButton::Init() {
  if (m_initialized) return FALSE;
  m_initialized = true;
  return TRUE;
}

void CHovButton::Resize() {
  FitToImage(*this, m_pNormal);
  m_initialized = true;
}

void CHovButton::DrawItem(DRAWITEMSTRUCT* item) {
  Init();
  Resize();
  Image* image = (item->itemState & ODS_SELECTED) ? m_pPressed : m_hover ? m_pHover : m_pNormal;
  if (image) DrawWhole(item->hDC, image);
}

void CHovButton::OnMouseMove(UINT flags, CPoint point) {
  if (!m_tracking) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = 1;
    m_tracking = TrackMouseEvent(&track) != FALSE;
  }
  CBitmapButton::OnMouseMove(flags, point);
}

void CHovButton::OnMouseHover(UINT, CPoint) {
  m_hover = true;
  Invalidate();
}

void CHovButton::OnMouseLeave() {
  m_tracking = false;
  m_hover = false;
  Invalidate();
}

BOOL CHovButton::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_hCursor) return FALSE;
  ::SetCursor(m_hCursor);
  return TRUE;
}

void CHovButton::OnDestroy() {
  DeleteImages();
  CBitmapButton::OnDestroy();
}
