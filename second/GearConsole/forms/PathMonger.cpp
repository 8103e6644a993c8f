#include "PathMonger.h"

#include <cwchar>
#include <cwctype>

#include "MainFrame.h"
#include "PageFunctions.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CPathMonger, CButton)

BEGIN_MESSAGE_MAP(CPathMonger, CButton)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::vector<std::wstring> CPathMonger::Split(const std::wstring& path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = path.find(L',', start);
    if (comma == std::wstring::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, comma - start));
    start = comma + 1;
  }
}

void CPathMonger::ParseSegment(const std::wstring& segment, std::wstring& text, int& id) {
  id = 0;
  text.clear();
  const size_t open = segment.find(L'<');
  const size_t close = segment.find(L'>');
  if (open != std::wstring::npos && open >= 1 && close != std::wstring::npos && close >= open + 3)
    id = static_cast<int>(std::wcstol(segment.substr(open + 1, close - open - 1).c_str(), nullptr, 10));
  if (open == std::wstring::npos && close == std::wstring::npos) {
    text = segment;
    return;
  }
  size_t later = 0;
  if (open != std::wstring::npos) later = open;
  if (close != std::wstring::npos && (open == std::wstring::npos || close > open)) later = close;
  text = segment.substr(later + 1);
}

void CPathMonger::ParsePath(const std::wstring& path, std::vector<std::wstring>& names) {
  names.clear();
  if (path.empty()) return;
  for (const std::wstring& part : Split(path)) {
    std::wstring text;
    int id = 0;
    ParseSegment(part, text, id);
    if (!text.empty()) names.push_back(Trim(text));
  }
}

std::wstring CPathMonger::FormatPath(const std::wstring& root, const std::wstring& level1, const std::wstring& level2,
                                     const std::wstring& level3) {
  const std::wstring head = L"<" + std::to_wstring(kHomeCommand) + L"> " + root;
  if (!level3.empty()) return head + L", <1000>, " + level1 + L", <2000>, " + level2 + L", <3000>, " + level3;
  if (!level2.empty()) return head + L", <1000>, " + level1 + L", <2000>, " + level2;
  if (!level1.empty()) return head + L", <1000>, " + level1;
  return root.empty() ? std::wstring() : head;
}

CPathMonger::CPathMonger() : m_font(CreateFontSimple(L"Microsoft Sans Serif", 14, 100, false)) {
  m_dwm.Load();
  m_closedArrow.LoadFromResource(IDB_ARROW_CLOSED);
  m_openArrow.LoadFromResource(IDB_ARROW_OPEN);
  m_overflowImage.LoadFromResource(IDB_OVERFLOW);
}

CPathMonger::~CPathMonger() {
  if (m_font) DeleteObject(m_font);
  m_segments.clear();
  m_dwm.Unload();
}

void CPathMonger::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CPathMonger::SetPath(const std::wstring& path) {
  m_segments.clear();
  m_overflowShown = false;
  m_firstVisible = m_lastVisible = 0;
  PathSegment overflow;
  overflow.kind = PathSegment::kOverflow;
  overflow.text = L"...";
  m_segments.push_back(overflow);
  if (!path.empty()) {
    for (const std::wstring& part : Split(path)) {
      PathSegment segment;
      ParseSegment(part, segment.text, segment.id);
      segment.kind = segment.text.empty() ? PathSegment::kArrow : PathSegment::kText;
      m_segments.push_back(segment);
    }
    RecalcLayout();
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPathMonger::CloseOpenMenu() {
  if (m_openMenuIndex == 2) SendEscape();
}

void CPathMonger::SendEscape() {
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
}

// ---------------------------------------------------------------------------
// Layout.
void CPathMonger::RecalcLayout() {
  if (m_segments.empty() || !m_hWnd) return;
  RECT r;
  GetClientRect(&r);
  InflateRect(&r, -1, -1);
  const int W = r.right - r.left, H = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  if (!screen) return;  // the segments stay unmeasured
  HGDIOBJ oldFont = m_font ? ::SelectObject(screen, m_font) : nullptr;
  unsigned total = 0;
  for (size_t i = 0; i < m_segments.size(); ++i) {
    PathSegment& s = m_segments[i];
    s.imageOffsetX = 0;
    if (s.kind == PathSegment::kOverflow) {
      s.rect = RECT{0, 0, m_overflowImage.Width(), H};
      s.imageOffsetY = (H - m_overflowImage.Height()) >> 1;
    } else if (s.kind == PathSegment::kArrow) {
      s.rect = RECT{0, 1, m_closedArrow.Width(), H + 1};
      s.imageOffsetY = (H - m_closedArrow.Height()) >> 1;
    } else {
      RECT text{0, 1, W, H + 1};
      ::DrawTextW(screen, s.text.c_str(), static_cast<int>(s.text.size()), &text, DT_CALCRECT | DT_VCENTER);
      text.right += 6;
      text.top = r.top;
      text.bottom = r.bottom;
      s.rect = text;
    }
    if (i > 0) total += static_cast<unsigned>(s.rect.right - s.rect.left);
  }
  if (oldFont) ::SelectObject(screen, oldFont);
  ::ReleaseDC(nullptr, screen);

  const unsigned count = static_cast<unsigned>(m_segments.size());
  for (PathSegment& s : m_segments) s.visible = false;
  int x = m_segments[0].rect.right;
  if (total <= static_cast<unsigned>(W)) {
    m_overflowShown = false;
    m_firstVisible = 1;
    m_lastVisible = count - 1;
  } else {
    int avail = W;
    const int w0 = m_segments[0].rect.right - m_segments[0].rect.left;
    m_firstVisible = m_lastVisible = count - 1;
    for (unsigned i = count - 1; i >= 1; --i) {
      const int width = m_segments[i].rect.right - m_segments[i].rect.left;
      if (!(avail > w0 + width + 1)) break;
      m_firstVisible = i;
      avail -= width;
    }
    m_overflowShown = true;
    m_segments[0].visible = true;
  }
  for (unsigned i = m_firstVisible; i <= m_lastVisible && i < count; ++i) {
    PathSegment& s = m_segments[i];
    const int width = s.rect.right - s.rect.left;
    s.rect.left = x;
    s.rect.right = x + width;
    s.visible = true;
    x = s.rect.right;
  }
}

void CPathMonger::GetSegmentPair(int index, int& arrow, int& text) const {
  arrow = text = -1;
  const int count = static_cast<int>(m_segments.size());
  if (index <= 0 || index >= count) return;
  if (m_segments[index].kind == PathSegment::kArrow) {
    arrow = index;
    if (index + 1 < count && m_segments[index + 1].kind == PathSegment::kText) text = index + 1;
  } else if (m_segments[index].kind == PathSegment::kText) {
    text = index;
    if (m_segments[index - 1].kind == PathSegment::kArrow) arrow = index - 1;
  }
}

int CPathMonger::HitTest(POINT point) const {
  if (m_segments.empty()) return -1;
  if (m_overflowShown && PtInRect(&m_segments[0].rect, point)) return 0;
  for (unsigned i = m_firstVisible; i <= m_lastVisible && i < m_segments.size(); ++i)
    if (i > 0 && PtInRect(&m_segments[i].rect, point)) return static_cast<int>(i);
  return -1;
}

void CPathMonger::OnSize(UINT, int, int) {
  Default();
  const bool overflow = m_overflowShown;
  const unsigned first = m_firstVisible, last = m_lastVisible;
  RecalcLayout();
  if (overflow == m_overflowShown && first == m_firstVisible && last == m_lastVisible) {
    RECT client;
    GetClientRect(&client);
    client.left = client.right - 4;
    InvalidateRect(&client, FALSE);
  } else {
    Invalidate(FALSE);
  }
}

// ---------------------------------------------------------------------------
// Mouse, timers and menus.
void CPathMonger::InvalidateSegment(int index, bool erase) {
  if (index >= 0 && index < static_cast<int>(m_segments.size())) InvalidateRect(&m_segments[index].rect, erase);
}

void CPathMonger::PairUnderCursor(int& arrow, int& text) const {
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  GetSegmentPair(HitTest(cursor), arrow, text);
}

void CPathMonger::OnMouseMove(UINT, CPoint point) {
  int arrow, text;
  GetSegmentPair(HitTest(point), arrow, text);
  if (!m_buttonDown) {
    for (int i : {arrow, text}) {
      if (i < 0 || m_segments[i].hoverLevel != 0) continue;
      m_segments[i].hoverLevel = 1;
      SetTimer(kHoverTimerBase + i, kTimerPeriod, nullptr);
      InvalidateSegment(i, true);
    }
    return;
  }
  if (m_openMenuIndex != -1 && arrow != m_openMenuIndex) SendEscape();
  if (arrow >= 0 && m_segments[arrow].pressLevel < kPressMax) {
    m_segments[arrow].pressLevel = 1;
    SetTimer(kPressTimerBase + arrow, kTimerPeriod, nullptr);
    InvalidateSegment(arrow, true);
    OpenMenu(arrow);
  }
  if (text >= 0 && text < static_cast<int>(m_segments.size()) && m_segments[text].pressLevel < kPressMax) {
    m_segments[text].pressLevel = 1;
    SetTimer(kPressTimerBase + text, kTimerPeriod, nullptr);
    InvalidateSegment(text, true);
  }
}

void CPathMonger::OnLButtonDown(UINT, CPoint point) {
  m_buttonDown = true;
  int arrow, text;
  GetSegmentPair(HitTest(point), arrow, text);
  if (arrow >= 0 && m_segments[arrow].pressLevel == 0) {
    SetTimer(kPressTimerBase + arrow, kTimerPeriod, nullptr);
    OpenMenu(arrow);
  }
  // The menu may have changed the path meanwhile.
  if (text >= 0 && text < static_cast<int>(m_segments.size()) && m_segments[text].pressLevel == 0)
    SetTimer(kPressTimerBase + text, kTimerPeriod, nullptr);
}

void CPathMonger::OnLButtonUp(UINT, CPoint point) {
  m_buttonDown = false;
  const int hit = HitTest(point);
  if (hit < 0) return;
  if (hit == 0 || hit == 1 || m_segments[hit].id == kHomeCommand)
    if (CWnd* main = AfxGetMainWnd())
      main->SendMessage(WM_COMMAND, kHomeCommand, reinterpret_cast<LPARAM>(m_hWnd));
}

void CPathMonger::OnTimer(UINT_PTR id) { StepTimer(id); }

void CPathMonger::StepTimer(UINT_PTR id) {
  const bool hover = id >= kHoverTimerBase && id < kPressTimerBase;
  const bool press = id >= kPressTimerBase && id < kPressTimerBase + 1000;
  if (!hover && !press) return;
  const size_t index = id - (hover ? kHoverTimerBase : kPressTimerBase);
  if (index >= m_segments.size()) return;
  int arrow, text;
  PairUnderCursor(arrow, text);
  const bool inPair = static_cast<int>(index) == arrow || static_cast<int>(index) == text;
  unsigned& level = hover ? m_segments[index].hoverLevel : m_segments[index].pressLevel;
  const unsigned top = hover ? kHoverMax : kPressMax;
  const bool down = hover ? (m_buttonDown || !inPair) : (!m_buttonDown || !inPair);
  if (down) {
    if (level > 0) --level;
    InvalidateSegment(static_cast<int>(index), false);
    if (level == 0) KillTimer(id);
  } else if (level < top) {
    ++level;
    InvalidateSegment(static_cast<int>(index), false);
  }
}

void CPathMonger::OpenMenu(int index) {
  int arrow, text;
  GetSegmentPair(index, arrow, text);
  if (arrow < 0) return;
  m_openMenuIndex = arrow;
  POINT at{m_segments[arrow].rect.left, m_segments[arrow].rect.bottom};
  ClientToScreen(&at);
  const int level = m_segments[arrow].id;
  CMenu menu;
  menu.CreatePopupMenu();
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
    frame->FillPathMenu(level, &menu);
    menu.TrackPopupMenu(TPM_LEFTBUTTON, at.x, at.y, frame);
  } else {
    menu.TrackPopupMenu(TPM_LEFTBUTTON, at.x, at.y, this);
  }
  m_openMenuIndex = -1;
  m_buttonDown = false;
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// ---------------------------------------------------------------------------
// Painting.
void DrawPathSegmentFrame(HDC dc, const RECT& rect, unsigned pressLevel, unsigned hoverLevel) {
  struct Colours {
    COLORREF upper, lower, frame;
  };
  static const Colours kHover[4] = {{0xFEFFFA, 0xFEFAEA, 0xF5EACE},
                                    {0xFEFDF4, 0xFDF4D6, 0xEDD69C},
                                    {0xFEFBEE, 0xFDEEC2, 0xE4C26A},
                                    {0xFEF9E8, 0xFCE8AE, 0xDBAE38}};
  Colours c;
  if (pressLevel >= 2)
    c = {0xE1E1E1, 0xE1E1E1, 0x000000};
  else if (pressLevel == 1)
    c = {0xE8E8E8, 0xDDDDDD, 0x000000};
  else if (hoverLevel >= 1)
    c = kHover[(hoverLevel > 4 ? 4 : hoverLevel) - 1];
  else
    return;
  RECT inner = rect;
  InflateRect(&inner, -2, -2);
  const int cut = (inner.bottom - inner.top) / 2 + 2;
  RECT upper{inner.left, inner.top, inner.right, cut}, lower{inner.left, cut, inner.right, inner.bottom};
  auto fill = [dc](const RECT& part, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &part, brush);
    DeleteObject(brush);
  };
  fill(upper, c.upper);
  fill(lower, c.lower);
  HBRUSH frame = CreateSolidBrush(c.frame);
  FrameRect(dc, &rect, frame);
  DeleteObject(frame);
}

void CPathMonger::DrawSegment(HDC dc, int index) {
  const PathSegment& s = m_segments[index];
  int arrow, text;
  GetSegmentPair(index, arrow, text);
  const bool menuOpen = m_openMenuIndex != -1 && arrow == m_openMenuIndex;
  if (menuOpen)
    DrawPathSegmentFrame(dc, s.rect, kPressMax, s.hoverLevel);
  else if (s.hoverLevel > 0 || s.pressLevel > 0)
    DrawPathSegmentFrame(dc, s.rect, s.pressLevel, s.hoverLevel);
  if (s.kind == PathSegment::kOverflow) {
    m_overflowImage.Draw(dc, s.rect.left + s.imageOffsetX, s.rect.top + s.imageOffsetY);
  } else if (s.kind == PathSegment::kText) {
    RECT rect = s.rect;
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, s.text.c_str(), static_cast<int>(s.text.size()), &rect, DT_SINGLELINE | DT_VCENTER);
  } else {
    CImgHolder2& image = (menuOpen || s.pressLevel > 0) ? m_openArrow : m_closedArrow;
    image.Draw(dc, s.rect.left + s.imageOffsetX, s.rect.top + s.imageOffsetY);
  }
}

void CPathMonger::Paint(HDC dc) {
  RECT client;
  GetClientRect(&client);
  HBRUSH background = CreateSolidBrush(kBackgroundColor);
  FillRect(dc, &client, background);
  DeleteObject(background);
  DrawEdge(dc, &client, BDR_SUNKENINNER, BF_RECT);
  if (m_segments.empty()) return;
  if (m_overflowShown) DrawSegment(dc, 0);
  const int saved = SaveDC(dc);
  if (m_font) SelectObject(dc, m_font);
  SetTextColor(dc, kTextColor);
  for (unsigned i = m_firstVisible; i <= m_lastVisible && i < m_segments.size(); ++i)
    if (i > 0) DrawSegment(dc, static_cast<int>(i));
  RestoreDC(dc, saved);
}

void CPathMonger::OnPaint() {
  CPaintDC dc(this);
  if (m_dwm.IsCompositionEnabled()) {
    RECT client;
    GetClientRect(&client);
    DrawBuffered(dc, client, [this](HDC buffer) { Paint(buffer); });
    return;
  }
  Paint(dc);
}

void CPathMonger::DrawItem(DRAWITEMSTRUCT* item) { Paint(item->hDC); }

}  // namespace gearconsole
