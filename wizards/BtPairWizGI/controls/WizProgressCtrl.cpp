/*
 * Draws a progress bar beneath a picture whose colour-0 pixels let the bar show through.
 * PreSubclassWindow loads the picture when the control is attached, and OnPaint composes white
 * ground, bar and picture in memory before one copy to the screen, so no half-drawn stage is seen.
 */
#include "WizProgressCtrl.h"

#include <algorithm>

#include "Shared.h"
#include "resource.h"

namespace btwiz {

BEGIN_MESSAGE_MAP(CWizProgressCtrl, CProgressCtrl)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CWizProgressCtrl::LoadOverlay() {
  if (!m_loaded) m_loaded = m_overlay.loadResource(Module(), IDB_PROGRESS_OVERLAY, FALSE, TRUE);
  const LONG_PTR exStyle = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  // The flat look needs the edge style gone; SWP_FRAMECHANGED makes the system work out the frame
  // again.
  if (exStyle & WS_EX_STATICEDGE) {
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_STATICEDGE));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void CWizProgressCtrl::PreSubclassWindow() {
  CProgressCtrl::PreSubclassWindow();
  LoadOverlay();
}

BOOL CWizProgressCtrl::OnEraseBkgnd(CDC* dc) {
  RECT area = {0, 0, m_overlay.getWidth(), m_overlay.getHeight()};
  FillRect(dc->m_hDC, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return TRUE;
}

void CWizProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  const int overlayWidth = m_overlay.getWidth();
  const int overlayHeight = m_overlay.getHeight();
  const int x0 = std::max(0, static_cast<int>(client.right - overlayWidth) / 2);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT left = {0, 0, x0, client.bottom};
  RECT right = {x0 + overlayWidth, 0, client.right, client.bottom};
  FillRect(dc.m_hDC, &left, white);
  FillRect(dc.m_hDC, &right, white);
  // With no picture, x0 is half the client width, so the two white fills have already covered the
  // whole control.
  if (!overlayWidth || !overlayHeight) return;

  CImageDC image(&dc, overlayWidth, overlayHeight, FALSE);
  RECT all = {0, 0, overlayWidth, overlayHeight};
  FillRect(image.m_hDC, &all, white);
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const int span = upper - lower;
  // Multiplies before dividing to keep the fraction. With a picture 275 wide, range 0..255 and
  // position 51, this is 255 * 51 / 255 = 51, so the bar runs from 8 to 59.
  const int filled = span != 0 ? (overlayWidth - 20) * GetPos() / span : 0;
  RECT bar = {8, 0, 8 + filled, overlayHeight};
  HBRUSH colour = CreateSolidBrush(kBarColour);
  FillRect(image.m_hDC, &bar, colour);
  DeleteObject(colour);
  m_overlay.drawTransparent(image.m_hDC, all, kOverlayTransparent);
  BitBlt(dc.m_hDC, x0, 0, overlayWidth, overlayHeight, image.m_hDC, 0, 0, SRCCOPY);
}

}  // namespace btwiz
