#include "AnchorWindow.h"

#include "ModuleInstance.h"
#include "ShapedPicture.h"

namespace orn {

void ClampRectToWorkArea(RECT& rect, POINT point) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& work = info.rcWork;
  if (rect.left < work.left) OffsetRect(&rect, work.left - rect.left, 0);
  if (rect.right > work.right) OffsetRect(&rect, work.right - rect.right, 0);
  if (rect.top < work.top) OffsetRect(&rect, 0, work.top - rect.top);
  if (rect.bottom > work.bottom) OffsetRect(&rect, 0, work.bottom - rect.bottom);
}

LRESULT CALLBACK AnchorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 1;
  }
  // The (possibly replaced) system cursor stays visible over the window.
  if (message == WM_SETCURSOR) return 0;
  if (auto* self = reinterpret_cast<CAnchorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
    return self->OnMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

CAnchorWindow::~CAnchorWindow() {
  if (m_window) {
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
  }
  if (m_bitmap) DeleteObject(m_bitmap);
  if (m_palette) DeleteObject(m_palette);
}

LRESULT CAnchorWindow::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

bool CAnchorWindow::Hide() {
  if (m_window) ShowWindow(m_window, SW_HIDE);
  return true;
}

bool CAnchorWindow::SetBitmap(HBITMAP bitmap) {
  if (bitmap) m_bitmap = bitmap;
  return true;
}

bool CAnchorWindow::ChangeBitmap(int id) {
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  return LoadBitmap(id);
}

bool CAnchorWindow::LoadBitmap(int id) {
  HBITMAP loaded = ::LoadBitmapW(GetModuleInstance(), MAKEINTRESOURCEW(id));
  if (!loaded) return false;
  m_bitmap = loaded;
  return true;
}

bool CAnchorWindow::Create(const RECT& rect) {
  m_window = CreateMarkerWindow(GetModuleInstance(), m_className.c_str(), AnchorWindowProc, rect, this, true);
  return m_window != nullptr;
}

bool CAnchorWindow::CreateAtCursor() {
  if (m_window) return false;
  m_anchor = CursorPositionOrOrigin();
  return Create(CalcWindowRect(m_anchor));
}

bool CAnchorWindow::ShowAtCursor() {
  if (!m_window && !CreateAtCursor()) return false;
  m_anchor = CursorPositionOrOrigin();
  PlaceMarkerWindow(m_window, CalcWindowRect(m_anchor));
  return true;
}

bool CAnchorWindow::Show() { return m_bitmap && ShowAtCursor(); }

bool CAnchorWindow::Paint() { return PaintShapedPicture(m_window, m_bitmap, &m_palette); }

RECT CAnchorWindow::CalcWindowRect(POINT point) const {
  RECT r{};
  if (!m_bitmap) return r;
  BITMAP info{};
  GetObjectW(m_bitmap, sizeof(info), &info);
  const LONG side = info.bmWidth ? info.bmWidth : 10;
  r.left = point.x - side / 2;
  r.top = point.y - side / 2;
  r.right = r.left + side;
  r.bottom = r.top + side;
  ClampRectToWorkArea(r, point);
  return r;
}

}  // namespace orn
