/*
 * Composes a picture in a memory device context and copies the result to a target. A pass runs
 * BeginDraw, one DrawBitmap per layer from back to front, Flush and then EndDraw. These steps
 * share one memory context and its bitmap, and DrawBitmap and Flush return early when BeginDraw
 * did not leave a context behind.
 */
#include "TransparentBitmap.h"

namespace ornui {

CTransparentBitmap::CTransparentBitmap()
    : m_background(::GetSysColor(COLOR_3DLIGHT)), m_borderColour(::GetSysColor(COLOR_3DLIGHT)) {}

CTransparentBitmap::~CTransparentBitmap() {
  // The wrapper lets go of the handle first: the window is not ours.
  m_window.m_hWnd = nullptr;
  EndDraw();
}

bool CTransparentBitmap::Attach(CWnd* window) {
  m_window.m_hWnd = window ? window->GetSafeHwnd() : nullptr;
  RECT client{};
  if (m_window.m_hWnd) ::GetClientRect(m_window.m_hWnd, &client);
  SetRects(client);
  return true;
}

// The image area is the drawing area inset by the border: a 100 by 60 client with a border of 2
// gives {2, 2, 98, 58}. SetBorder does not recompute this, so the border has to be set before
// Attach or SetRects.
void CTransparentBitmap::SetRects(const RECT& client) {
  m_client = client;
  const int w = client.right - client.left, h = client.bottom - client.top, b = m_borderWidth;
  m_draw = {0, 0, w, h};
  m_image = {b, b, w - b, h - b};
}

bool CTransparentBitmap::BeginDraw(CDC* target) {
  EndDraw();
  // Only the pointer is kept, so the target must stay valid until Flush has run.
  m_target = target;
  m_memory = ::CreateCompatibleDC(target->GetSafeHdc());
  m_width = m_draw.right - m_draw.left;
  m_height = m_draw.bottom - m_draw.top;
  // The bitmap is made from the target because a fresh memory context holds a monochrome bitmap
  // and would yield another monochrome one. An empty drawing area takes the failure path below.
  m_bitmap = m_width > 0 && m_height > 0 ? ::CreateCompatibleBitmap(target->GetSafeHdc(), m_width, m_height) : nullptr;
  if (!m_bitmap) {
    ::DeleteDC(m_memory);
    m_memory = nullptr;
    return false;
  }
  m_previous = ::SelectObject(m_memory, m_bitmap);
  HBRUSH brush = ::CreateSolidBrush(m_background);
  RECT all = {0, 0, m_width, m_height};
  ::FillRect(m_memory, &all, brush);
  ::DeleteObject(brush);
  return true;
}

// Stretches the layer over the image area and merges it through two one-bit masks: one keeps the
// picture so far where the layer has the key colour, the other keeps the layer everywhere else.
// The bitmap stays the caller's, and a null one is skipped with true.
bool CTransparentBitmap::DrawBitmap(CBitmap* bitmap) {
  if (!m_memory || !bitmap || !bitmap->GetSafeHandle()) return true;
  BITMAP info{};
  bitmap->GetBitmap(&info);
  POINT at = {m_image.left, m_image.top};
  SIZE size = {m_image.right - m_image.left, m_image.bottom - m_image.top};
  ::DPtoLP(m_memory, &at, 1);
  ::DPtoLP(m_memory, reinterpret_cast<POINT*>(&size), 1);
  const int w = size.cx, h = size.cy;
  if (w <= 0 || h <= 0) return true;

  HDC source = ::CreateCompatibleDC(m_memory);
  ::SetMapMode(source, ::GetMapMode(m_memory));
  HGDIOBJ oldSource = ::SelectObject(source, bitmap->GetSafeHandle());
  HDC mask = ::CreateCompatibleDC(m_memory), inverse = ::CreateCompatibleDC(m_memory);
  HDC image = ::CreateCompatibleDC(m_memory), work = ::CreateCompatibleDC(m_memory);
  HBITMAP maskBits = ::CreateBitmap(w, h, 1, 1, nullptr), inverseBits = ::CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP imageBits = ::CreateCompatibleBitmap(m_memory, w, h), workBits = ::CreateCompatibleBitmap(m_memory, w, h);
  HGDIOBJ oldMask = ::SelectObject(mask, maskBits), oldInverse = ::SelectObject(inverse, inverseBits);
  HGDIOBJ oldImage = ::SelectObject(image, imageBits), oldWork = ::SelectObject(work, workBits);
  ::SetMapMode(image, ::GetMapMode(m_memory));

  ::SetStretchBltMode(image, COLORONCOLOR);
  ::StretchBlt(image, 0, 0, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // A copy from colour to one bit turns pixels of the source's background colour into 1, so key
  // pixels become 1 in the mask. The old colour must be back before the inverse mask is ANDed into
  // the image, since one-bit sources expand to the destination's colours.
  const COLORREF oldBack = ::SetBkColor(image, m_key);
  ::BitBlt(mask, 0, 0, w, h, image, 0, 0, SRCCOPY);
  ::SetBkColor(image, oldBack);
  ::BitBlt(inverse, 0, 0, w, h, mask, 0, 0, NOTSRCCOPY);
  ::BitBlt(work, 0, 0, w, h, m_memory, at.x, at.y, SRCCOPY);
  ::BitBlt(work, 0, 0, w, h, mask, 0, 0, SRCAND);
  ::BitBlt(image, 0, 0, w, h, inverse, 0, 0, SRCAND);
  ::BitBlt(work, 0, 0, w, h, image, 0, 0, SRCPAINT);
  ::BitBlt(m_memory, at.x, at.y, w, h, work, 0, 0, SRCCOPY);

  ::SelectObject(mask, oldMask);
  ::SelectObject(inverse, oldInverse);
  ::SelectObject(image, oldImage);
  ::SelectObject(work, oldWork);
  ::SelectObject(source, oldSource);
  for (HBITMAP b : {maskBits, inverseBits, imageBits, workBits}) ::DeleteObject(b);
  for (HDC dc : {mask, inverse, image, work, source}) ::DeleteDC(dc);
  return true;
}

bool CTransparentBitmap::Flush() {
  if (!m_memory || !m_target) return true;
  HDC target = m_target->GetSafeHdc();
  // The position is read from the drawing area now, but the size is the one BeginDraw took.
  if (m_borderWidth == 0) {
    ::BitBlt(target, m_draw.left, m_draw.top, m_width, m_height, m_memory, 0, 0, SRCCOPY);
    return true;
  }
  const int cw = m_client.right - m_client.left, ch = m_client.bottom - m_client.top;
  HDC framed = ::CreateCompatibleDC(target);
  HBITMAP bits = cw > 0 && ch > 0 ? ::CreateCompatibleBitmap(target, cw, ch) : nullptr;
  if (!bits) {
    ::DeleteDC(framed);
    return true;
  }
  HGDIOBJ oldBits = ::SelectObject(framed, bits);
  ::StretchBlt(framed, m_client.left, m_client.top, cw, ch, m_memory, 0, 0, m_width, m_height, SRCCOPY);
  RECT r = m_client;
  if (m_window.m_hWnd) ::GetClientRect(m_window.m_hWnd, &r);
  HPEN pen = ::CreatePen(PS_SOLID, m_borderWidth, m_borderColour);
  HGDIOBJ oldPen = ::SelectObject(framed, pen);
  // Right and bottom are exclusive, hence the minus one; the fifth point closes the frame.
  const POINT line[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                        {r.left, r.top}};
  ::Polyline(framed, line, 5);
  ::BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, framed, r.left, r.top, SRCCOPY);
  ::SelectObject(framed, oldPen);
  ::SelectObject(framed, oldBits);
  ::DeleteObject(pen);
  ::DeleteObject(bits);
  ::DeleteDC(framed);
  return true;
}

void CTransparentBitmap::EndDraw() {
  if (m_memory) {
    // A bitmap cannot be deleted while it is selected, so the earlier object goes back first.
    // Clearing the members afterwards lets EndDraw run again without freeing twice.
    if (m_previous) ::SelectObject(m_memory, m_previous);
    ::DeleteDC(m_memory);
  }
  if (m_bitmap) ::DeleteObject(m_bitmap);
  m_memory = nullptr;
  m_bitmap = nullptr;
  m_previous = nullptr;
  m_target = nullptr;
}

}  // namespace ornui
