/*
 * Turns an ordinary push button into an owner-drawn one with icons, its own colours and a look
 * that changes under the mouse. Attach subclasses the window; mouse and capture messages then keep
 * the hover state, and each change asks for a repaint. OnDrawItem paints in layers: background,
 * border, icon, caption and focus frame. In transparent mode the background is a stored picture of
 * the parent, taken at the first paint and dropped when it may be out of date.
 */
#include "TarvButton.h"

#include <string>

// The linker places this symbol at the start of the module, and that address is the module's
// HINSTANCE. Icons therefore come from the module that contains this code.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // An opaque text output without any text fills its rectangle with the background colour, so no
  // brush has to be made. The old colour is put back for later drawing.
  const auto fill = [dc](int x, int y, int w, int h, COLORREF color) {
    const RECT line = {x, y, x + w, y + h};
    const COLORREF old = ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
  };
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The top and left edges stop one pixel short, leaving those corners to the other colour. For 10
  // by 6 the top is 9 wide and the left 5 high, while the right is 6 high and the bottom 10 wide.
  fill(r.left, r.top, w - 1, 1, topLeft);
  fill(r.left, r.top, 1, h - 1, topLeft);
  fill(r.right - 1, r.top, 1, h, bottomRight);
  fill(r.left, r.bottom - 1, w, 1, bottomRight);
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  const COLORREF old = ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

}  // namespace

// The system colours are read once, at construction; later changes come through SetColor.
CTarvButton::CTarvButton()
    : m_colors{::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_BTNFACE),
               ::GetSysColor(COLOR_BTNTEXT)} {}

CTarvButton::~CTarvButton() {
  FreeIcons();
  FreeBackground();
  // A window that outlives this object must get its former procedure back, or it would go on
  // calling a destroyed object.
  if (m_hWnd) UnsubclassWindow();
}

BOOL CTarvButton::Attach(HWND button) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(button, GWL_STYLE));
  // The low four bits hold the button's type, which owner drawing replaces, so the default mark
  // has to be saved first. A style of 0x50010001 becomes 0x5001000B.
  m_default = (style & 0x0F) == BS_DEFPUSHBUTTON;
  ::SetWindowLongPtrW(button, GWL_STYLE, static_cast<LONG_PTR>((style & ~0x0FUL) | BS_OWNERDRAW));
  return SubclassWindow(button);
}

void CTarvButton::FreeIcons() {
  for (Icon& icon : m_icons) {
    if (icon.handle) ::DestroyIcon(icon.handle);
    icon = Icon();
  }
}

void CTarvButton::FreeBackground() {
  // The DC also serves as the mark for a stored picture: null means none, and the next transparent
  // paint takes a new one. The old bitmap is selected back before the deletion, since a bitmap
  // still selected in a DC cannot be deleted.
  if (!m_backgroundDc) return;
  ::SelectObject(m_backgroundDc, m_backgroundOld);
  ::DeleteObject(m_backgroundBitmap);
  ::DeleteDC(m_backgroundDc);
  m_backgroundDc = nullptr;
  m_backgroundBitmap = nullptr;
  m_backgroundOld = nullptr;
}

// Slot 0 is shown while the button is hovered or pressed, slot 1 otherwise. With an id of 0 a slot
// stays empty, and an empty slot 1 makes slot 0 serve for both states.
void CTarvButton::SetIcon(int iconIn, int iconOut) {
  FreeIcons();
  const auto load = [](int id, Icon& icon) {
    if (!id) return;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
    icon.handle = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
    ICONINFO info{};
    if (!icon.handle || !::GetIconInfo(icon.handle, &info)) return;
    // An icon's hot spot is its centre.
    icon.width = static_cast<int>(info.xHotspot * 2);
    icon.height = static_cast<int>(info.yHotspot * 2);
    // GetIconInfo makes new bitmaps that the caller has to delete.
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
  };
  load(iconIn, m_icons[0]);
  load(iconOut, m_icons[1]);
  Repaint();
}

DWORD CTarvButton::SetColor(BYTE index, COLORREF color, BOOL repaint) {
  if (index > BTNST_COLOR_FG_OUT) return BTNST_INVALIDINDEX;
  m_colors[index] = color;
  if (repaint && IsWindow()) Repaint();
  return BTNST_OK;
}

void CTarvButton::SetFlatFocus(BOOL drawFlatFocus, BOOL repaint) {
  m_drawFlatFocus = drawFlatFocus;
  if (repaint && IsWindow()) Repaint();
}

void CTarvButton::DrawTransparent(BOOL repaint) {
  m_transparent = TRUE;
  // Drops the stored picture, so the next paint copies the parent as it looks then.
  FreeBackground();
  if (repaint && IsWindow()) Repaint();
}

void CTarvButton::Repaint() {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Passed on as a plain press, so that the second of two quick clicks counts as well.
LRESULT CTarvButton::OnDoubleClick(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT CTarvButton::OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  const LRESULT result = DefWindowProc(message, wParam, lParam);
  const bool leftDown = (wParam & MK_LBUTTON) != 0;
  // A pointer dragged in with the left button already down does not light the button.
  if (!m_flat || (leftDown && !m_hovered)) return result;
  // Capture brings the mouse messages from outside the button too, which is how its leaving is
  // noticed.
  if (::GetCapture() != m_hWnd && ::GetActiveWindow() && GetParent()) {
    m_hovered = TRUE;
    ::SetCapture(m_hWnd);
    Repaint();
    return result;
  }
  if (::GetCapture() != m_hWnd) return result;
  // Under capture the coordinates can be negative, so they need their sign: 0xFFFB is -5, not
  // 65531.
  POINT cursor = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ::ClientToScreen(m_hWnd, &cursor);
  if (::WindowFromPoint(cursor) == m_hWnd) return result;
  if (m_hovered) {
    // Cleared before the capture is released, because the release calls OnCaptureChanged at once
    // and that acts on a hovered button.
    m_hovered = FALSE;
    Repaint();
  }
  // While the left button is down the capture stays, as the button control needs it to follow the
  // press.
  if (!leftDown) ::ReleaseCapture();
  return result;
}

// Ends the hover in cases where no mouse move would do so: the window is deactivated, disabled,
// loses the focus or is told to cancel its mode.
LRESULT CTarvButton::OnEndHover(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  const LRESULT result = DefWindowProc(message, wParam, lParam);
  const bool ends = (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) ||
                    (message == WM_ENABLE && !wParam) || message == WM_KILLFOCUS || message == WM_CANCELMODE;
  if (ends && m_flat && m_hovered) {
    m_hovered = FALSE;
    Repaint();
  }
  return result;
}

LRESULT CTarvButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (m_hovered) {
    // Only our own capture: another window of the thread may have taken it.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Repaint();
  }
  // The button's own procedure must see the message too, to end a press it is tracking.
  handled = FALSE;
  return 0;
}

LRESULT CTarvButton::OnSysColorChange(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  const LRESULT result = DefWindowProc(message, wParam, lParam);
  // The parent may look different in the new colours, so its stored picture is dropped.
  FreeBackground();
  return result;
}

LRESULT CTarvButton::OnCtlColor(UINT, WPARAM, LPARAM, BOOL&) {
  return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
}

void CTarvButton::PaintBackground(HDC dc, const RECT& rect) {
  if (!m_backgroundDc) {
    HWND parent = GetParent();
    RECT own;
    GetWindowRect(&own);
    // The button's corner is converted to the parent's client coordinates, because the picture is
    // copied from the parent's DC. The parent must have painted that area by then, and the copy
    // keeps the size and place of this moment.
    POINT at = {own.left, own.top};
    ::ScreenToClient(parent, &at);
    const int w = own.right - own.left, h = own.bottom - own.top;
    HDC parentDc = ::GetDC(parent);
    m_backgroundDc = ::CreateCompatibleDC(parentDc);
    m_backgroundBitmap = ::CreateCompatibleBitmap(parentDc, w, h);
    m_backgroundOld = ::SelectObject(m_backgroundDc, m_backgroundBitmap);
    ::BitBlt(m_backgroundDc, 0, 0, w, h, parentDc, at.x, at.y, SRCCOPY);
    ::ReleaseDC(parent, parentDc);
  }
  ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_backgroundDc, rect.left,
           rect.top, SRCCOPY);
}

void CTarvButton::DrawIcon(HDC dc, bool hasText, const RECT& item, RECT& caption) {
  const Icon& icon = (m_hovered || m_pressed || !m_icons[1].handle) ? m_icons[0] : m_icons[1];
  if (!icon.handle) return;
  RECT client;
  GetClientRect(&client);
  const int w = icon.width, h = icon.height;
  // Centred unless there is a caption: in a button 100 wide a 32-pixel icon starts at 34. With a
  // caption the default layout puts it at 3 and moves the caption's left edge to 35.
  int x = item.left + ((item.right - item.left) - w) / 2;
  int y = item.top + ((item.bottom - item.top) - h) / 2;
  switch (m_align) {
    case ST_ALIGN_VERT:
      if (hasText) {
        y = item.top + 3;
        caption.top += h;
      }
      break;
    case ST_ALIGN_HORIZ_RIGHT:
      if (hasText) {
        // Mirrored layout: at a width of 100 the 32-pixel icon starts at 65, which is also where
        // the caption ends.
        x = client.right - w - 3;
        caption.left += 3;
        caption.right = client.right - w - 3;
      }
      break;
    default:
      if (hasText) {
        x = item.left + 3;
        caption.left += w + 3;
      }
      break;
  }
  // Icon and caption both move one pixel down and right, so the whole face seems to sink.
  if (m_pressed) {
    ++x;
    ++y;
  }
  ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon.handle), 0, x, y, w, h,
               DST_ICON | (m_disabled ? DSS_DISABLED : DSS_NORMAL));
}

LRESULT CTarvButton::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  HDC dc = draw->hDC;
  RECT item = draw->rcItem;
  // These three are stored before any drawing because DrawIcon reads them as well.
  m_pressed = (draw->itemState & ODS_SELECTED) != 0;
  m_focused = (draw->itemState & ODS_FOCUS) != 0;
  m_disabled = (draw->itemState & ODS_DISABLED) != 0;
  ::SetBkMode(dc, TRANSPARENT);

  if (!m_flat && (m_focused || m_default)) {
    HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    ::FrameRect(dc, &item, black);
    ::InflateRect(&item, -1, -1);
  }
  // Taken after the black frame has narrowed the area, so the focus frame lies inside it.
  const RECT focusBase = item;
  const bool lit = m_hovered || m_pressed;

  if (m_transparent)
    PaintBackground(dc, item);
  else
    FillSolid(dc, item, lit ? m_colors[BTNST_COLOR_BK_IN] : m_colors[BTNST_COLOR_BK_OUT]);

  // A flat button has an edge only while pressed or hovered, and only if borders are on. Otherwise
  // it gets a plain shadow frame when pressed and a double raised edge when not.
  if (m_pressed && !m_flat) {
    HBRUSH shadow = ::GetSysColorBrush(COLOR_BTNSHADOW);
    ::FrameRect(dc, &item, shadow);
  } else if (m_pressed && m_drawBorder) {
    Draw3dRect(dc, item, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHILIGHT));
  } else if (!m_pressed && !m_flat) {
    Draw3dRect(dc, item, ::GetSysColor(COLOR_BTNHILIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
    RECT inner = item;
    ::InflateRect(&inner, -1, -1);
    Draw3dRect(dc, inner, ::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  } else if (!m_pressed && m_hovered && m_drawBorder) {
    Draw3dRect(dc, item, ::GetSysColor(COLOR_BTNHILIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  }

  const std::wstring text = GetWindowText();
  RECT caption = draw->rcItem;
  DrawIcon(dc, !text.empty(), draw->rcItem, caption);

  if (!text.empty()) {
    if (m_pressed) ::OffsetRect(&caption, 1, 1);
    // The measuring call changes its rectangle, so it works on a copy, with the caption's width as
    // the limit for line breaks.
    RECT measured = caption;
    ::DrawTextW(dc, text.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    const int w = measured.right - measured.left, h = measured.bottom - measured.top;
    RECT centred = caption;
    // A caption from 35 to 100 with text 41 wide leaves 24 pixels, so the text starts at 47 and
    // ends at 88.
    centred.left += ((caption.right - caption.left) - w) / 2;
    centred.top += ((caption.bottom - caption.top) - h) / 2;
    centred.right = centred.left + w;
    centred.bottom = centred.top + h;
    // Drawing the text light, one pixel down and right, and then dark in its place gives the
    // engraved look of a disabled control.
    if (m_disabled) {
      ::OffsetRect(&centred, 1, 1);
      ::SetTextColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
      ::DrawTextW(dc, text.c_str(), -1, &centred, DT_WORDBREAK | DT_CENTER);
      ::OffsetRect(&centred, -1, -1);
      ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
      ::DrawTextW(dc, text.c_str(), -1, &centred, DT_WORDBREAK | DT_CENTER);
    } else {
      ::SetTextColor(dc, lit ? m_colors[BTNST_COLOR_FG_IN] : m_colors[BTNST_COLOR_FG_OUT]);
      ::DrawTextW(dc, text.c_str(), -1, &centred, DT_WORDBREAK | DT_CENTER);
    }
  }

  if (m_focused && (!m_flat || m_drawFlatFocus)) {
    RECT focus = focusBase;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
  return TRUE;
}
