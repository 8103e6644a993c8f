/*
 * Runs a slider with one or more thumbs on a horizontal track. A thumb holds a rectangle, an
 * anchor point inside it and a value, and positions and values are converted into each other with
 * rounding to the tick frequency. Caption, track and ticks are painted once into a cached bitmap,
 * and the thumbs go on top at each paint. A mouse press picks a thumb, moves drag it, and the
 * release tells the parent. The flex slider replaces the hit order and the drag rules. Changing
 * range or ticks neither moves the thumbs nor renews the cached bitmap.
 */
#include "MultiSlider.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CMultiSlider, CButton)

BEGIN_MESSAGE_MAP(CMultiSlider, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// The caller owns the picture; DeletePictures frees the four that Initialize loads.
cPicture* LoadPicture(const wchar_t* name) { return new cPicture(CStdStr<wchar_t>(GetImageFilePath(name).c_str())); }

RECT Raised(RECT r, int by) {
  r.top -= by;
  return r;
}

}  // namespace

CMultiSlider::CMultiSlider()
    : m_trackLeft(GetImageFilePath(L"slider_track_X_left.png")),
      m_trackMid(GetImageFilePath(L"slider_track_X_mid.png")),
      m_trackRight(GetImageFilePath(L"slider_track_X_right.png")),
      m_thinFont(CreateFontSimple(L"Microsoft Sans Serif", 10, 100, false)),
      m_normalFont(CreateFontSimple(L"Microsoft Sans Serif", 10, 400, false)),
      m_boldFont(CreateFontSimple(L"Microsoft Sans Serif", 12, 700, false)) {}

CMultiSlider::~CMultiSlider() {
  DeletePictures();
  for (HFONT f : {m_thinFont, m_normalFont, m_boldFont})
    if (f) DeleteObject(f);
  if (m_background) DeleteObject(m_background);
}

void CMultiSlider::DeletePictures() {
  for (cPicture** p : {&m_normal, &m_pressedPicture, &m_over, &m_disabled}) {
    delete *p;
    *p = nullptr;
  }
}

void CMultiSlider::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CMultiSlider::DrawItem(DRAWITEMSTRUCT* item) { Draw(item->hDC); }

// Loads the thumb pictures, measures the track and puts the thumbs at the minimum. The window
// should exist and the range be set beforehand, because the track length comes from the client
// width and the positions from the range. Too large a count is refused before anything changes.
bool CMultiSlider::Initialize(UINT count, UINT minimumGap) {
  if (count > kMaxThumbs) return false;
  DeletePictures();
  m_normal = LoadPicture(L"slider_X_down_normal.png");
  m_pressedPicture = LoadPicture(L"slider_X_down_pressed.png");
  m_over = LoadPicture(L"slider_X_down_over.png");
  m_disabled = LoadPicture(L"slider_X_down_disabled.png");
  m_minGap = minimumGap;
  RECT client{};
  if (m_hWnd) GetClientRect(&client);
  // A client width of 330 gives a track of 300 pixels.
  m_trackSize.cx = client.right - 30;
  m_count = count;
  for (UINT i = 0; i < count; ++i) {
    SliderThumb& thumb = m_thumbs[i];
    thumb.rect = {0, 0, 0, 0};
    if (m_normal) thumb.rect = {0, 0, m_normal->GetWidth(), m_normal->GetHeight()};
    // This point of the picture is what sits on the track position; it has to be set before the
    // move below, which is computed from it.
    thumb.anchor = {7, 12};
    thumb.value = m_min;
    MoveThumbAnchorTo(thumb, ValueToPoint(m_min));
  }
  return true;
}

// An empty or reversed range is ignored, since the conversions divide by m_range.
void CMultiSlider::SetRange(UINT minimum, UINT maximum) {
  if (maximum <= minimum) return;
  m_min = minimum;
  m_range = maximum - minimum;
}

void CMultiSlider::SetTickFrequency(UINT frequency) {
  m_tickFrequency = frequency;
  // Worked out once, at the scale of this moment, and used later as a least gap by the flex
  // slider's drag.
  m_tickPixels = static_cast<int>(static_cast<float>(frequency) * PixelsPerValue());
}

void CMultiSlider::SetTickInterval(UINT interval) {
  // Both ends count: a range of 100 with an interval of 25 gives 5 ticks, and DrawTicks divides
  // the track into 4 steps.
  if (interval) m_tickCount = m_range / interval + 1;
}

// Limits the value to the range, rounds it and moves the thumb. Neighbours are not looked at, so
// order and gaps are left to SortThumbs, and the parent is not notified.
void CMultiSlider::SetThumbValue(UINT n, UINT value) {
  if (n >= m_count) return;
  if (value > m_min + m_range) value = m_min + m_range;
  if (value <= m_min) value = m_min;
  SliderThumb& thumb = m_thumbs[n];
  thumb.value = SnapValue(value);
  MoveThumbAnchorTo(thumb, ValueToPoint(thumb.value));
  if (m_hWnd) Invalidate(TRUE);
}

// Drops the cached bitmap so that the next OnPaint builds it anew; needed after a change to
// anything drawn into it.
void CMultiSlider::ResetBackground() {
  if (m_background) DeleteObject(m_background);
  m_background = nullptr;
  if (m_hWnd) Invalidate(FALSE);
}

// Rounds to the nearest multiple of the tick frequency, halves upwards: with 10, 14 becomes 10 and
// 15 becomes 20. A frequency of 0 turns rounding off.
UINT CMultiSlider::SnapValue(UINT value) const {
  const UINT f = m_tickFrequency;
  if (!f) return value;
  const UINT q = (value / f) * f, r = value % f;
  return static_cast<float>(r) / static_cast<float>(f) >= 0.5f ? q + f : q;
}

// With a minimum of 0, a range of 100 and a track of 300 pixels, 50 lands 150 pixels from the
// origin. The value must not be below m_min, because the unsigned difference would wrap.
POINT CMultiSlider::ValueToPoint(UINT value) const {
  const UINT s = SnapValue(value - m_min);
  const float t = static_cast<float>(s) / static_cast<float>(m_range);
  return {m_trackOrigin.x + static_cast<int>(static_cast<float>(m_trackSize.cx) * t),
          m_trackOrigin.y + static_cast<int>(static_cast<float>(m_trackSize.cy) * t)};
}

// Uses x alone and limits it to the track, so a point beyond an end gives that end. On a 300 pixel
// track with a minimum of 0 and a range of 100, an offset of 100 gives 33.3, then 33, and 30 at a
// frequency of 10. The track length must not be 0.
UINT CMultiSlider::PointToValue(POINT point) const {
  const int dx = std::clamp(static_cast<int>(point.x - m_trackOrigin.x), 0, static_cast<int>(m_trackSize.cx));
  const float f = static_cast<float>(m_range) * (static_cast<float>(dx) / static_cast<float>(m_trackSize.cx));
  UINT n = static_cast<UINT>(f);
  if (f - static_cast<float>(n) >= 0.5f) ++n;
  return SnapValue(m_min + n);
}

POINT CMultiSlider::GetThumbAnchor(UINT n) const {
  const SliderThumb& t = m_thumbs[n];
  return {t.rect.left + t.anchor.x, t.rect.top + t.anchor.y};
}

// Shifts the rectangle only; the thumb's value is the caller's business.
void CMultiSlider::MoveThumbAnchorTo(SliderThumb& thumb, POINT point) {
  ::OffsetRect(&thumb.rect, point.x - (thumb.rect.left + thumb.anchor.x), point.y - (thumb.rect.top + thumb.anchor.y));
}

// The leftmost place for thumb n that leaves room for the n thumbs before it. With a gap of 10 and
// ticks 15 pixels apart the step is 15, so thumb 2 may go down to origin + 30.
POINT CMultiSlider::GetLowestAnchor(int n) const {
  const float step = std::max(static_cast<float>(m_minGap), static_cast<float>(m_tickFrequency) * PixelsPerValue());
  return {m_trackOrigin.x + static_cast<int>(static_cast<float>(n) * step), m_trackOrigin.y};
}

// The mirror image from the right end: of 3 thumbs on 300 pixels with a step of 15, thumb 0 may go
// up to origin + 270.
POINT CMultiSlider::GetHighestAnchor(int n) const {
  const float step = std::max(static_cast<float>(m_minGap), static_cast<float>(m_tickFrequency) * PixelsPerValue());
  return {m_trackOrigin.x + m_trackSize.cx - static_cast<int>(static_cast<float>(static_cast<int>(m_count) - 1 - n) * step),
          m_trackOrigin.y};
}

void CMultiSlider::SortThumbs() {
  if (m_count == 0) return;
  if (m_count == 1) {
    if (m_thumbs[0].value < m_min) {
      m_thumbs[0].value = m_min;
      MoveThumbAnchorTo(m_thumbs[0], ValueToPoint(m_min));
      if (m_hWnd) Invalidate(FALSE);
    }
    return;
  }
  // Whole thumbs are swapped, so rectangle and value stay together. The signed comparison agrees
  // with the signed printing of the values.
  for (int i = static_cast<int>(m_count) - 1; i >= 1; --i)
    for (int j = 0; j < i; ++j)
      if (static_cast<int>(m_thumbs[j].value) > static_cast<int>(m_thumbs[i].value)) std::swap(m_thumbs[j], m_thumbs[i]);
  auto moveTo = [this](UINT n, POINT p) {
    MoveThumbAnchorTo(m_thumbs[n], p);
    m_thumbs[n].value = PointToValue(p);
  };
  const int gap = static_cast<int>(m_minGap);
  if (GetThumbAnchor(0).x < m_trackOrigin.x) moveTo(0, m_trackOrigin);
  // Walks right and pushes a thumb that is too close to its left neighbour: with a gap of 10,
  // anchors 50, 55 and 58 become 50, 60 and 70.
  for (UINT j = 0; j + 1 < m_count; ++j) {
    const POINT a = GetThumbAnchor(j);
    const POINT want{a.x + gap, a.y};
    if (want.x > GetThumbAnchor(j + 1).x) moveTo(j + 1, want);
  }
  const UINT last = m_count - 1;
  const POINT end{m_trackOrigin.x + m_trackSize.cx, m_trackOrigin.y + m_trackSize.cy};
  if (GetThumbAnchor(last).x > end.x) moveTo(last, end);
  // The walk right may have pushed the last thumb past the end, so after pulling it back the gaps
  // are restored leftwards: with the end at 300, anchors 295 and 305 become 290 and 300.
  for (UINT k = last; k >= 1; --k) {
    const POINT a = GetThumbAnchor(k);
    const POINT want{a.x - gap, a.y};
    if (want.x < GetThumbAnchor(k - 1).x) moveTo(k - 1, want);
  }
}

// The message carries no value, just the header. Its wParam is the window handle; the control id
// is in the header's idFrom. SendMessage returns after the parent has handled it, so the header
// can live on the stack.
void CMultiSlider::NotifyParent() {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  NMHDR header{m_hWnd, kNotifyId, static_cast<UINT>(GetDlgCtrlID())};
  ::SendMessageW(parent, WM_NOTIFY, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&header));
}

int CMultiSlider::HitTest(POINT point) {
  for (UINT i = 0; i < m_count; ++i)
    if (::PtInRect(&m_thumbs[i].rect, point)) return static_cast<int>(i);
  return -1;
}

void CMultiSlider::DragThumb(POINT point) {
  if (m_pressed < 0 || m_pressed >= static_cast<int>(m_count) || !m_dragging) return;
  const int dx = point.x - m_dragStart.x;
  if (!dx) return;
  const int end = m_trackOrigin.x + m_trackSize.cx;
  // Measured from where the drag began, not from the last move, so the grip on the thumb is kept:
  // anchor 100, press at 103, mouse at 123 gives 120.
  const POINT p{std::clamp(static_cast<int>(m_dragAnchor.x + dx), static_cast<int>(m_trackOrigin.x), end), m_trackOrigin.y};
  MoveThumbAnchorTo(m_thumbs[m_pressed], p);
  m_thumbs[m_pressed].value = PointToValue(p);
  if (m_push)
    for (UINT i = 0; i < m_count; ++i) {
      const int ax = GetThumbAnchor(i).x;
      const bool passed = (dx > 0 && static_cast<int>(i) > m_pressed && ax < p.x) ||
                          (dx < 0 && static_cast<int>(i) < m_pressed && ax > p.x);
      // A thumb that was overtaken is carried along to the same point and value; no gap is kept
      // here.
      if (passed) {
        MoveThumbAnchorTo(m_thumbs[i], p);
        m_thumbs[i].value = m_thumbs[m_pressed].value;
      }
    }
  Invalidate(TRUE);
}

cPicture* CMultiSlider::ThumbPicture(int n, bool disabled) const {
  if (disabled) return m_disabled;
  if (n == m_pressed) return m_pressedPicture;
  if (n == m_hover) return m_over;
  return m_normal;
}

void CMultiSlider::DrawThumb(HDC dc, int n, bool disabled) {
  if (n < 0 || n >= static_cast<int>(m_count) || !m_normal || !m_pressedPicture || !m_over || !m_disabled) return;
  ThumbPicture(n, disabled)->render(dc, m_thumbs[n].rect, true, true);
}

void CMultiSlider::OnPaint() {
  CPaintDC paint(this);
  RECT client;
  GetClientRect(&client);
  // The flag makes Draw paint the still parts into the bitmap; the second Draw then copies it and
  // adds the thumbs.
  if (!m_background) {
    HDC memory = ::CreateCompatibleDC(paint.m_hDC);
    m_background = ::CreateCompatibleBitmap(paint.m_hDC, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(memory, m_background);
    m_drawingBackground = true;
    Draw(memory);
    m_drawingBackground = false;
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  Draw(paint.m_hDC);
}

void CMultiSlider::Draw(HDC dc) {
  RECT client;
  GetClientRect(&client);
  if (m_drawingBackground) {
    HBRUSH brush = ::CreateSolidBrush(m_backgroundColour);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    DrawCaption(dc);
    DrawTrack(dc);
    DrawTicks(dc);
    return;
  }
  if (m_background)
    ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_background), 0, 0, 0, client.right, client.bottom,
                 DST_BITMAP);
  DrawThumbs(dc);
}

void CMultiSlider::DrawCaption(HDC dc) {
  HGDIOBJ oldFont = ::SelectObject(dc, m_boldFont);
  // An enabled control keeps the DC's own text colour. The choice ends up in the cached bitmap, so
  // a change of the enabled state shows in the caption after ResetBackground.
  const COLORREF oldColour = IsWindowEnabled() ? ::GetTextColor(dc) : ::SetTextColor(dc, m_disabledText);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  // With right alignment m_captionAt is the top right corner of the text. The old alignment must
  // come back because DrawText expects the default one.
  const UINT oldAlign = ::SetTextAlign(dc, TA_RIGHT);
  ::TextOutW(dc, m_captionAt.x, m_captionAt.y, m_caption.c_str(), static_cast<int>(m_caption.size()));
  ::SetTextAlign(dc, oldAlign);
  ::SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldColour);
  ::SelectObject(dc, oldFont);
}

void CMultiSlider::DrawTrack(HDC dc) {
  const int y = m_trackOrigin.y;
  const int x = m_trackOrigin.x, length = m_trackSize.cx;
  m_trackLeft.Draw(dc, x, y);
  m_trackRight.Draw(dc, x + length - m_trackRight.Width(), y);
  const RECT middle{x + m_trackLeft.Width(), y, x + length - m_trackRight.Width(), y + m_trackLeft.Height()};
  m_trackMid.Draw(dc, middle);
}

void CMultiSlider::DrawTicks(HDC dc) {
  // Also keeps the divisions by m_tickCount - 1 below from dividing by zero.
  if (m_tickCount <= 1) return;
  HGDIOBJ oldFont = ::SelectObject(dc, m_thinFont);
  const COLORREF oldColour = IsWindowEnabled() ? ::GetTextColor(dc) : ::SetTextColor(dc, m_disabledText);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const int y0 = m_trackOrigin.y + m_tickOffset + 30;
  RECT client{};
  GetClientRect(&client);
  // Centred under its tick, but kept inside the control: the track ends 10
  // pixels from its right edge, less than half a wide label.
  auto label = [&](int x0, UINT value) {
    wchar_t text[16];
    swprintf(text, 16, L"%d", static_cast<int>(value));
    RECT size{0, 0, 0, 0};
    ::DrawTextW(dc, text, -1, &size, DT_CALCRECT | DT_SINGLELINE);
    const int width = size.right - size.left;
    // In a client 330 wide, a 40 pixel label at 320 would start at 300 and is moved to 290. The
    // inner max keeps the upper bound from falling below 0 when the label is wider than the
    // control.
    const int left = std::clamp(x0 - width / 2, 0, std::max(0, static_cast<int>(client.right) - width));
    RECT r{left, y0 - 20, left + width, y0};
    ::DrawTextW(dc, text, -1, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  };
  label(m_trackOrigin.x, m_min);
  label(m_trackOrigin.x + m_trackSize.cx, m_min + m_range);
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  const COLORREF oldPenColour = ::SetDCPenColor(dc, 0x808080);
  // Kept as floats so that fractional steps add up; pixels are cut to integers only when a mark is
  // drawn.
  float x = static_cast<float>(m_trackOrigin.x), y = static_cast<float>(m_trackOrigin.y + m_tickOffset);
  const float stepX = static_cast<float>(m_trackSize.cx) / static_cast<float>(m_tickCount - 1);
  const float stepY = static_cast<float>(m_trackSize.cy) / static_cast<float>(m_tickCount - 1);
  auto mark = [&] {
    ::MoveToEx(dc, static_cast<int>(x), static_cast<int>(y), nullptr);
    ::LineTo(dc, static_cast<int>(x), static_cast<int>(y) + 3);
  };
  mark();
  for (UINT i = 1; i < m_tickCount; ++i) {
    x += stepX;
    y += stepY;
    mark();
  }
  ::SetDCPenColor(dc, oldPenColour);
  ::SelectObject(dc, oldPen);
  ::SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldColour);
  ::SelectObject(dc, oldFont);
}

// The multi-thumb base writes the values transparently; the flex slider
// leaves the background mode as the device context has it.
void CMultiSlider::DrawThumbs(HDC dc) {
  ::SetBkMode(dc, TRANSPARENT);
  DrawThumbsAndValues(dc);
}

void CMultiSlider::DrawThumbsAndValues(HDC dc) {
  const bool disabled = !IsWindowEnabled();
  // The thumbs come first, so that no thumb covers the value of another.
  for (UINT i = 0; i < m_count; ++i) DrawThumb(dc, static_cast<int>(i), disabled);
  if (!m_showValues) return;
  HGDIOBJ oldFont = ::SelectObject(dc, m_normalFont);
  const COLORREF oldColour = disabled ? ::SetTextColor(dc, m_disabledText) : ::GetTextColor(dc);
  for (UINT i = 0; i < m_count; ++i) {
    wchar_t text[16];
    swprintf(text, 16, L"%d", static_cast<int>(m_thumbs[i].value));
    RECT r = m_thumbs[i].rect;
    ::OffsetRect(&r, 0, -10);
    ::DrawTextW(dc, text, -1, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
  }
  ::SetTextColor(dc, oldColour);
  ::SelectObject(dc, oldFont);
}

// Repaints one thumb at once, without WM_PAINT. Background patch and picture are joined off screen
// and copied in one go, which avoids flicker.
void CMultiSlider::RedrawThumb(int n) {
  if (n < 0 || n >= static_cast<int>(m_count)) return;
  cPicture* picture = ThumbPicture(n, !IsWindowEnabled());
  const RECT& r = m_thumbs[n].rect;
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC window = ::GetDC(m_hWnd);
  HDC memory = ::CreateCompatibleDC(window);
  HBITMAP bitmap = ::CreateCompatibleBitmap(window, std::max(width, 1), std::max(height, 1));
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  if (m_background) {
    HDC cache = ::CreateCompatibleDC(window);
    HGDIOBJ oldCache = ::SelectObject(cache, m_background);
    ::BitBlt(memory, 0, 0, width, height, cache, r.left, r.top, SRCCOPY);
    ::SelectObject(cache, oldCache);
    ::DeleteDC(cache);
  }
  if (picture) picture->render(memory, 0, 0);
  ::BitBlt(window, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(m_hWnd, window);
}

void CMultiSlider::OnLButtonDown(UINT flags, CPoint point) {
  m_dragging = true;
  m_pressed = HitTest(point);
  m_dragStart = {0, 0};
  m_dragAnchor = {0, 0};
  POINT at = point;
  // With a single thumb, a press beside it makes it jump there and notifies the parent at once.
  // The drag is then measured from the new anchor instead of the mouse point.
  if (m_pressed < 0 && m_count == 1) {
    m_pressed = 0;
    m_thumbs[0].value = PointToValue(point);
    MoveThumbAnchorTo(m_thumbs[0], ValueToPoint(m_thumbs[0].value));
    Invalidate(FALSE);
    NotifyParent();
    at = GetThumbAnchor(0);
  }
  if (m_pressed >= 0 && m_pressed < static_cast<int>(m_count)) {
    m_dragStart = at;
    m_dragAnchor = GetThumbAnchor(static_cast<UINT>(m_pressed));
  }
  CButton::OnLButtonDown(flags, point);
}

void CMultiSlider::OnMouseMove(UINT, CPoint point) {
  const int remembered = m_hover;
  m_hover = -1;
  if (m_dragging && m_pressed >= 0 && m_pressed < static_cast<int>(m_count)) {
    // The rectangles of all thumbs are saved, since a drag may push others too. Old and new places
    // are invalidated with 20 extra pixels on top for the value text.
    for (UINT i = 0; i < m_count; ++i) m_thumbs[i].previous = m_thumbs[i].rect;
    DragThumb(point);
    for (UINT i = 0; i < m_count; ++i)
      if (!::EqualRect(&m_thumbs[i].rect, &m_thumbs[i].previous)) {
        const RECT before = Raised(m_thumbs[i].previous, 20), now = Raised(m_thumbs[i].rect, 20);
        InvalidateRect(&before, TRUE);
        InvalidateRect(&now, TRUE);
      }
    return;
  }
  m_hover = HitTest(point);
  if (m_hover != remembered) {
    // m_hover already has its new value, so the thumb just left gets its normal picture and the
    // one entered its mouse-over picture.
    if (remembered >= 0 && remembered < static_cast<int>(m_count)) RedrawThumb(remembered);
    if (m_hover >= 0 && m_hover < static_cast<int>(m_count)) RedrawThumb(m_hover);
  }
}

void CMultiSlider::OnLButtonUp(UINT flags, CPoint point) {
  m_dragging = false;
  // Cleared before the parent hears of the release, so a repaint from its handler no longer shows
  // the thumb as pressed.
  m_pressed = -1;
  NotifyParent();
  CButton::OnLButtonUp(flags, point);
}

// ---------------------------------------------------------------------------
CFlexSlider::CFlexSlider() {
  m_push = true;
  m_tickOffset = 20;
}

// Searches from the last thumb down, because later thumbs are painted over earlier ones and the
// topmost should be picked.
int CFlexSlider::HitTest(POINT point) {
  for (int i = static_cast<int>(m_count) - 1; i >= 0; --i)
    if (::PtInRect(&m_thumbs[i].rect, point)) return i;
  return -1;
}

// Moves the thumb in steps of the tick frequency, then either pushes the neighbours or stops at
// them. Repainting is left to OnMouseMove, which compares the rectangles before and after.
void CFlexSlider::DragThumb(POINT point) {
  if (m_pressed < 0 || m_pressed >= static_cast<int>(m_count) || !m_dragging) return;
  const int dx = point.x - m_dragStart.x;
  if (!dx) return;
  const UINT n = static_cast<UINT>(m_pressed);
  SliderThumb& pressed = m_thumbs[n];
  const POINT p{m_dragAnchor.x + dx, m_dragAnchor.y};
  MoveThumbAnchorTo(pressed, ValueToPoint(PointToValue(p)));
  if (m_push && m_count > 1) {
    // These limits leave room for the thumbs on both sides, so a pushed row still fits on the
    // track.
    const POINT low = GetLowestAnchor(m_pressed), high = GetHighestAnchor(m_pressed);
    const POINT at = GetThumbAnchor(n);
    if (at.x < low.x) MoveThumbAnchorTo(pressed, low);
    if (at.x > high.x) MoveThumbAnchorTo(pressed, high);
    pressed.value = PointToValue(GetThumbAnchor(n));
    const int gap = std::max(static_cast<int>(m_minGap), m_tickPixels);
    auto place = [this](UINT i, POINT target) {
      m_thumbs[i].value = PointToValue(target);
      MoveThumbAnchorTo(m_thumbs[i], ValueToPoint(m_thumbs[i].value));
    };
    if (dx > 0) {
      // Passes the push on until a neighbour has room: with a gap of 15 and this thumb at 100, a
      // next one at 110 is sent to 115, while one at 200 ends the loop.
      for (UINT i = n; i + 1 < m_count; ++i) {
        const POINT a = GetThumbAnchor(i), b = GetThumbAnchor(i + 1);
        if (a.x <= b.x - gap) break;
        place(i + 1, {a.x + gap, a.y});
      }
    } else {
      for (UINT i = n; i >= 1; --i) {
        const POINT a = GetThumbAnchor(i), b = GetThumbAnchor(i - 1);
        if (a.x >= b.x + gap) break;
        place(i - 1, {a.x - gap, a.y});
      }
    }
    return;
  }
  // Without pushing, or with a single thumb, the neighbour or track end is a stop: with the next
  // thumb at 200 and a gap of 10, a move to 195 ends at 190.
  pressed.value = PointToValue(GetThumbAnchor(n));
  const int gap = static_cast<int>(m_minGap);
  bool moved = false;
  const POINT at = GetThumbAnchor(n);
  if (dx > 0) {
    if (n + 1 == m_count) {
      if (at.x > m_trackOrigin.x + m_trackSize.cx) {
        MoveThumbAnchorTo(pressed, {m_trackOrigin.x + m_trackSize.cx, m_trackOrigin.y + m_trackSize.cy});
        moved = true;
      }
    } else {
      const POINT next = GetThumbAnchor(n + 1);
      if (at.x > next.x - gap) {
        MoveThumbAnchorTo(pressed, {next.x - gap, next.y});
        moved = true;
      }
    }
  } else {
    if (n == 0) {
      if (at.x < m_trackOrigin.x) {
        MoveThumbAnchorTo(pressed, m_trackOrigin);
        moved = true;
      }
    } else {
      const POINT previous = GetThumbAnchor(n - 1);
      if (at.x < previous.x + gap) {
        MoveThumbAnchorTo(pressed, {previous.x + gap, previous.y});
        moved = true;
      }
    }
  }
  if (moved) pressed.value = PointToValue(GetThumbAnchor(n));
}

void CFlexSlider::DrawThumbs(HDC dc) { DrawThumbsAndValues(dc); }

}  // namespace gearconsole
