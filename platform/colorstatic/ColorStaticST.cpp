#include "ColorStaticST.h"

BEGIN_MESSAGE_MAP(CColorStaticST, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorStaticST::CColorStaticST() : m_textColour(::GetSysColor(COLOR_BTNTEXT)), m_blink{m_textColour, m_textColour} {}

CColorStaticST::~CColorStaticST() {
  if (m_bkBrush) DeleteObject(m_bkBrush);
}

void CColorStaticST::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  if (m_hWnd) Invalidate();
}

void CColorStaticST::SetBkColor(COLORREF colour) {
  if (m_bkBrush) DeleteObject(m_bkBrush);
  m_bkBrush = CreateSolidBrush(colour);
  m_bkColour = colour;
  m_hasBk = true;
  if (m_hWnd) Invalidate();
}

void CColorStaticST::SetBlinkTextColors(COLORREF first, COLORREF second) {
  m_blink[0] = first;
  m_blink[1] = second;
}

void CColorStaticST::StartTextBlink(BOOL start, UINT elapse) {
  if (!m_hWnd) return;
  KillTimer(kBlinkTimer);
  m_blinking = start;
  m_second = false;
  if (start) SetTimer(kBlinkTimer, elapse, nullptr);
  Invalidate();
}

COLORREF CColorStaticST::CurrentTextColor() const { return m_blinking ? m_blink[m_second ? 1 : 0] : m_textColour; }

HBRUSH CColorStaticST::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(CurrentTextColor());
  if (!m_hasBk) return nullptr;  // the parent's colouring
  dc->SetBkColor(m_bkColour);
  return m_bkBrush;
}

void CColorStaticST::OnTimer(UINT_PTR id) {
  if (id != kBlinkTimer) {
    CStatic::OnTimer(id);
    return;
  }
  m_second = !m_second;
  // The static paints its text over the parent's background again.
  CWnd* parent = GetParent();
  RECT rect;
  GetWindowRect(&rect);
  if (parent && parent->GetSafeHwnd()) {
    parent->ScreenToClient(&rect);
    parent->InvalidateRect(&rect, TRUE);
  }
  Invalidate();
}

void CColorStaticST::OnDestroy() {
  KillTimer(kBlinkTimer);
  m_blinking = false;
  CStatic::OnDestroy();
}
