#include "TextProgressCtrl.h"

#include <algorithm>
#include <cwchar>

BEGIN_MESSAGE_MAP(CTextProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(PBM_SETPOS, OnSetPos)
END_MESSAGE_MAP()

CTextProgressCtrl::CTextProgressCtrl()
    : m_bar(::GetSysColor(COLOR_HIGHLIGHT)), m_background(::GetSysColor(COLOR_WINDOW)), m_text(RGB(0, 0, 0)) {}

CTextProgressCtrl::~CTextProgressCtrl() = default;

void CTextProgressCtrl::SetBarColor(COLORREF colour) {
  m_bar = colour;
  if (m_hWnd) Invalidate();
}

void CTextProgressCtrl::SetBgColor(COLORREF colour) {
  m_background = colour;
  if (m_hWnd) Invalidate();
}

void CTextProgressCtrl::SetTextColor(COLORREF colour) {
  m_text = colour;
  if (m_hWnd) Invalidate();
}

void CTextProgressCtrl::SetShowPercent(BOOL show) {
  m_showPercent = show;
  if (m_hWnd) Invalidate();
}

CString CTextProgressCtrl::GetPercentText() const {
  if (!m_showPercent || m_marquee || !m_hWnd) return CString();
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const int span = upper - lower;
  const int percent = span > 0 ? (GetPos() - lower) * 100 / span : 0;
  wchar_t text[16];
  swprintf(text, 16, L"%d%%", percent);
  return CString(text);
}

void CTextProgressCtrl::SetMarqueeOptions(int blockPercent) { m_blockPercent = std::clamp(blockPercent, 1, 100); }

void CTextProgressCtrl::SetMarquee(BOOL on, UINT intervalMs) {
  m_marquee = on;
  m_marqueeAt = 0;
  if (!m_hWnd) return;
  KillTimer(kMarqueeTimer);
  if (on) SetTimer(kMarqueeTimer, intervalMs, nullptr);
  Invalidate();
}

LRESULT CTextProgressCtrl::OnSetPos(WPARAM, LPARAM) {
  const LRESULT previous = Default();
  Invalidate(FALSE);
  return previous;
}

BOOL CTextProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CTextProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  HBRUSH background = CreateSolidBrush(m_background);
  FillRect(dc.m_hDC, &client, background);
  DeleteObject(background);

  const int width = client.right - client.left;
  RECT bar = client;
  if (m_marquee) {
    bar.left = client.left + width * m_marqueeAt / 100;
    bar.right = std::min<LONG>(client.right, bar.left + width * m_blockPercent / 100);
  } else {
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    const int span = upper - lower;
    const int done = span > 0 ? std::clamp(GetPos() - lower, 0, span) : 0;
    bar.right = client.left + (span > 0 ? static_cast<int>(static_cast<long long>(width) * done / span) : 0);
  }
  HBRUSH fill = CreateSolidBrush(m_bar);
  FillRect(dc.m_hDC, &bar, fill);
  DeleteObject(fill);

  const CString text = GetPercentText();
  if (!text.IsEmpty()) {
    HGDIOBJ oldFont = SelectObject(dc.m_hDC, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0)));
    SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, m_text);
    RECT textRect = client;
    ::DrawTextW(dc.m_hDC, text, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc.m_hDC, oldFont);
  }
}

void CTextProgressCtrl::OnTimer(UINT_PTR id) {
  if (id != kMarqueeTimer) {
    CProgressCtrl::OnTimer(id);
    return;
  }
  m_marqueeAt = (m_marqueeAt + 2) % 100;
  Invalidate(FALSE);
}

void CTextProgressCtrl::OnDestroy() {
  KillTimer(kMarqueeTimer);
  CProgressCtrl::OnDestroy();
}
