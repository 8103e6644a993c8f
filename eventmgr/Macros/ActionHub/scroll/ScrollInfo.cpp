#include "ScrollInfo.h"

#include <commctrl.h>

#include <cwchar>
#include <initializer_list>

namespace orn {

namespace {

ScrollMetrics g_metrics;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD ExStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)); }

bool Usable(DWORD style) { return (style & WS_VISIBLE) && !(style & WS_DISABLED); }

SIZE BorderFor(DWORD style) {
  if (style & WS_THICKFRAME) return {g_metrics.frameX, g_metrics.frameY};
  if (style & WS_DLGFRAME) return {g_metrics.dlgFrameX, g_metrics.dlgFrameY};
  return {g_metrics.borderX, g_metrics.borderY};
}

bool ScreenClientRect(HWND window, RECT* rect) {
  if (!GetClientRect(window, rect)) return false;
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  if (!ClientToScreen(window, &corners[0]) || !ClientToScreen(window, &corners[1])) return false;
  *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return true;
}

bool Near(LONG a, LONG b, LONG tolerance) { return a >= b - tolerance && a <= b + tolerance; }

// The gap between two intervals (0 when they overlap) and their overlap.
LONG Gap(LONG a0, LONG a1, LONG b0, LONG b1) {
  if (a1 < b0) return b0 - a1;
  if (b1 < a0) return a0 - b1;
  return 0;
}
LONG Overlap(LONG a0, LONG a1, LONG b0, LONG b1) {
  const LONG lo = a0 > b0 ? a0 : b0;
  const LONG hi = a1 < b1 ? a1 : b1;
  return hi > lo ? hi - lo : 0;
}

bool PointIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// How a child of a walk window counts in the search.
enum class ChildKind { kIgnored, kCornerBox, kSizeGrip, kRightEndGrip, kControl, kOwnBar };

struct Classified {
  ChildKind kind = ChildKind::kIgnored;
  bool alwaysVertical = false;
};

Classified Classify(HWND child, DWORD style, const wchar_t* cls) {
  Classified c;
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    c.kind = ChildKind::kCornerBox;
    return c;
  }
  auto is = [cls](const wchar_t* name) { return _wcsicmp(cls, name) == 0; };
  if (is(L"SCROLLBAR")) {
    c.kind = (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) ? ChildKind::kSizeGrip : ChildKind::kControl;
  } else if (is(L"123WSCROLLBAR") || is(L"LEGO.SCROLLBAR") || is(L"INDESIGN_SCROLLBAR") || is(L"NUISCROLLBAR") ||
             is(L"THUNDERHSCROLLBAR")) {
    c.kind = ChildKind::kControl;
  } else if (is(L"THUNDERVSCROLLBAR")) {
    c.kind = ChildKind::kControl;
    c.alwaysVertical = true;
  } else if (is(L"msctls_statusbar32")) {
    if ((style & SBARS_SIZEGRIP) && !(style & CCS_TOP)) c.kind = ChildKind::kRightEndGrip;
  } else if (is(L"AFXCONTROLBAR") || is(L"EXCEL8")) {
    c.kind = ChildKind::kRightEndGrip;
  } else if (style & WS_VSCROLL) {
    c.kind = ChildKind::kOwnBar;
    c.alwaysVertical = true;
  } else if (style & WS_HSCROLL) {
    c.kind = ChildKind::kOwnBar;
  }
  (void)child;
  return c;
}

}  // namespace

const ScrollMetrics& ReadScrollMetrics() {
  g_metrics.vbarWidth = GetSystemMetrics(SM_CXVSCROLL);
  g_metrics.hbarHeight = GetSystemMetrics(SM_CYHSCROLL);
  g_metrics.varrowHeight = GetSystemMetrics(SM_CYVSCROLL);
  g_metrics.harrowWidth = GetSystemMetrics(SM_CXHSCROLL);
  g_metrics.hthumbWidth = GetSystemMetrics(SM_CXHTHUMB);
  g_metrics.vthumbHeight = GetSystemMetrics(SM_CYVTHUMB);
  g_metrics.dlgFrameX = GetSystemMetrics(SM_CXDLGFRAME);
  g_metrics.dlgFrameY = GetSystemMetrics(SM_CYDLGFRAME);
  g_metrics.frameX = GetSystemMetrics(SM_CXFRAME);
  g_metrics.frameY = GetSystemMetrics(SM_CYFRAME);
  g_metrics.borderX = GetSystemMetrics(SM_CXBORDER);
  g_metrics.borderY = GetSystemMetrics(SM_CYBORDER);
  return g_metrics;
}

const ScrollMetrics& CurrentScrollMetrics() { return g_metrics; }

// ---------------------------------------------------------------------------
bool WindowGeometry::Compute(HWND of) {
  if (valid && window == of) return true;
  window = of;
  valid = false;
  if (!of) return false;
  if (!style) style = StyleOf(of);
  border = BorderFor(style);
  if (!GetWindowRect(of, &windowRect) || !ScreenClientRect(of, &clientRect)) return false;
  valid = true;
  return true;
}

// ---------------------------------------------------------------------------
bool ScrollBarRecord::InitStandardBar(HWND bar, bool isVertical, DWORD style, int* narrow) {
  if (narrow) *narrow = 0;
  if (!bar) return false;
  const SIZE border = BorderFor(style);
  RECT windowRect{}, client{};
  if (!GetWindowRect(bar, &windowRect) || !ScreenClientRect(bar, &client)) return false;
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  if (!GetScrollBarInfo(bar, isVertical ? OBJID_VSCROLL : OBJID_HSCROLL, &info)) return false;
  const DWORD parts[] = {info.rgstate[1], info.rgstate[2], info.rgstate[4], info.rgstate[5]};
  bool allUnavailable = true;
  for (DWORD part : parts)
    if (!(part & STATE_SYSTEM_UNAVAILABLE)) allUnavailable = false;
  if (allUnavailable) return false;
  window = bar;
  barKind = isVertical ? SB_VERT : SB_HORZ;
  barRect = {};
  const LONG width = windowRect.right - windowRect.left;
  const LONG height = windowRect.bottom - windowRect.top;
  if (isVertical) {
    if (width >= g_metrics.vbarWidth) {
      if (ExStyleOf(bar) & WS_EX_LEFTSCROLLBAR)
        barRect = {client.left - g_metrics.vbarWidth, client.top, client.left, client.bottom};
      else
        barRect = {client.right, client.top, client.right + g_metrics.vbarWidth, client.bottom};
      if (narrow && width < 3 * border.cx + g_metrics.vbarWidth) *narrow = 1;
    }
  } else if (height >= g_metrics.hbarHeight) {
    barRect = {client.left, client.bottom, client.right, client.bottom + g_metrics.hbarHeight};
    if (narrow && height < 3 * border.cy + g_metrics.hbarHeight) *narrow = 1;
  }
  InflateHitRect(isVertical);
  return true;
}

bool ScrollBarRecord::InitControl(HWND control, bool isVertical, const RECT* rect) {
  if (!control) return false;
  window = control;
  barKind = SB_CTL;
  if (rect)
    barRect = *rect;
  else if (!GetWindowRect(control, &barRect))
    barRect = {};
  InflateHitRect(isVertical);
  return true;
}

void ScrollBarRecord::InflateHitRect(bool isVertical) {
  hitRect = barRect;
  if (isVertical) {
    const LONG width = barRect.right - barRect.left;
    InflateRect(&hitRect, 2 * width, 2 * g_metrics.vthumbHeight);
  } else {
    const LONG height = barRect.bottom - barRect.top;
    InflateRect(&hitRect, 2 * g_metrics.hthumbWidth, 2 * height);
  }
}

bool ScrollBarRecord::ReadScrollInfo(bool isVertical) {
  infoValid = minimum = maximum = position = 0;
  page = 0;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  info.nMin = info.nMax = info.nPos = -1;
  info.nPage = 0;
  if (!GetScrollInfo(window, barKind, &info)) return false;
  if (info.nMax - static_cast<int>(info.nPage) < info.nMin) return false;
  if (info.nPos < info.nMin || info.nPos > info.nMax) return false;
  maximum = info.nMax;
  position = info.nPos;
  infoValid = 1;
  minimum = info.nMin;
  page = info.nPage;
  return ComputeThumb(isVertical);
}

bool ScrollBarRecord::ComputeThumb(bool isVertical) {
  const LONG lo = isVertical ? barRect.top : barRect.left;
  const LONG hi = isVertical ? barRect.bottom : barRect.right;
  const int arrow = isVertical ? g_metrics.varrowHeight : g_metrics.harrowWidth;
  const int frame = isVertical ? g_metrics.frameY : g_metrics.frameX;
  const int thumb = isVertical ? g_metrics.vthumbHeight : g_metrics.hthumbWidth;
  if (arrow >= (hi - lo) / 2) return false;
  // Wide: another program's bar may span the whole int range, whose count
  // does not fit in 32 bits.
  const long long range = static_cast<long long>(maximum) - minimum + 1;
  if (range <= 0) return false;
  const LONG track = (hi - lo) - 2 * arrow;
  const LONG trackStart = lo + arrow;
  long long usedPage = page;
  LONG size = 0;
  if (page) {
    size = static_cast<LONG>((static_cast<long long>(page) * track + range / 2) / range);
    const LONG least = arrow < 2 * frame ? arrow : 2 * frame;
    if (size < least) size = least;
  } else {
    size = thumb;
    usedPage = 1;
  }
  if (usedPage >= range || size >= track) return false;
  const long long span = range - usedPage;
  const LONG start = trackStart + static_cast<LONG>((span / 2 + (static_cast<long long>(position) - minimum) * (track - size)) / span);
  thumbRect = barRect;
  if (isVertical) {
    thumbRect.top = start;
    thumbRect.bottom = start + size;
  } else {
    thumbRect.left = start;
    thumbRect.right = start + size;
  }
  return ThumbLooksDrawn();
}

bool ScrollBarRecord::ThumbLooksDrawn() const {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  const RECT& t = thumbRect;
  const int cx = t.left + (t.right - t.left) / 2, cy = t.top + (t.bottom - t.top) / 2;
  const COLORREF c1 = GetPixel(screen, cx, cy);
  const COLORREF c2 = GetPixel(screen, cx + 1, cy);
  auto differs = [&](int x, int y) {
    const COLORREF c = GetPixel(screen, x, y);
    return c != c1 && c != c2;
  };
  const bool topLeft =
      differs(t.left + 1, t.top + 1) || differs(t.left + 2, t.top + 1) || differs(t.left + 1, t.top + 2);
  const bool bottomRight = differs(t.right - 1, t.bottom - 1) || differs(t.right - 2, t.bottom - 1) ||
                           differs(t.right - 1, t.bottom - 2);
  ReleaseDC(nullptr, screen);
  return topLeft || bottomRight;
}

// ---------------------------------------------------------------------------
struct ScrollInfo::BarSearchState {
  WindowGeometry current, previous;
  bool cornerSearchWanted = true;
  bool cornerArmed = false;
  bool insideResizableChild = false;
  bool cornerDisabled = false;
  bool verticalWanted = true, horizontalWanted = true;
  int maxDepth = 3;
  bool verticalFound = false, horizontalFound = false;
  bool hasPoint = false;
  POINT point{};
  wchar_t className[260] = {};
  HWND classOf = nullptr;
  int classLength = 0;

  const wchar_t* CacheClassName(HWND window) {
    if (classOf == window && classLength) return className;
    classOf = window;
    classLength = GetClassNameW(window, className, 260);
    if (classLength <= 0 || classLength >= 259) {
      classLength = 0;
      className[0] = 0;
    }
    return className;
  }
};

void ScrollInfo::AddOverlay(HWND window) {
  if (overlayCount < 2) overlays[overlayCount++] = window;
}

int ScrollInfo::FindScrollBars(HWND start, const POINT* point) {
  barFlags = kSearched;
  startWindow = start;
  verticalOwner = horizontalOwner = cornerWindow = nullptr;
  verticalTarget = horizontalTarget = cornerChild = nullptr;
  vertical.Clear();
  horizontal.Clear();
  cornerRect = {};
  cornerPoint = {-1, -1};
  overlayCount = 0;
  overlays[0] = overlays[1] = nullptr;
  probeRect = {};
  if (point)
    probeRect = {point->x, point->y, point->x + 1, point->y + 1};
  else if (start)
    GetWindowRect(start, &probeRect);
  ReadScrollMetrics();

  BarSearchState state;
  if (!start) return 0;
  HWND window = start;

  if (point) {
    state.hasPoint = true;
    state.point = *point;
    for (;;) {
      const wchar_t* cls = state.CacheClassName(window);
      const DWORD style = StyleOf(window);
      const bool overlay =
          (_wcsicmp(cls, L"Button") == 0 && (style & 7) != 0) || _wcsicmp(cls, L"Static") == 0;
      if (!overlay) break;
      HWND sibling = nullptr;
      for (HWND w = GetWindow(window, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r{};
        if ((StyleOf(w) & WS_VISIBLE) && GetWindowRect(w, &r) && PointIn(r, *point)) {
          sibling = w;
          break;
        }
      }
      if (!sibling) break;
      AddOverlay(window);
      HWND inner = nullptr;
      for (HWND w = GetWindow(sibling, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r{};
        if ((StyleOf(w) & WS_VISIBLE) && GetWindowRect(w, &r) && PointIn(r, *point)) {
          inner = w;
          break;
        }
      }
      if (inner) {
        AddOverlay(sibling);
        window = inner;
      } else {
        window = sibling;
      }
    }
  }

  while (window) {
    state.current = WindowGeometry{};
    state.cornerDisabled = false;
    const DWORD style = StyleOf(window);
    if (!Usable(style)) break;
    if (state.verticalWanted && (style & WS_VSCROLL)) {
      barFlags |= kVerticalFound;
      state.verticalWanted = false;
      state.verticalFound = true;
      if (vertical.InitStandardBar(window, true, style, nullptr)) verticalOwner = verticalTarget = window;
    }
    if (state.horizontalWanted && (style & WS_HSCROLL)) {
      barFlags |= kHorizontalFound;
      state.horizontalWanted = false;
      state.horizontalFound = true;
      if (horizontal.InitStandardBar(window, false, style, nullptr)) horizontalOwner = horizontalTarget = window;
    }
    state.current.window = window;
    if (state.cornerSearchWanted) CheckFrameCorner(state);
    if (state.verticalWanted || state.horizontalWanted || state.cornerSearchWanted || window == cornerWindow)
      ScanChildren(state, window, 0);
    if (!state.verticalWanted && !state.horizontalWanted && !state.cornerSearchWanted) break;
    if (!(style & WS_CHILD) && (ExStyleOf(window) & WS_EX_DLGMODALFRAME)) break;
    if ((style & WS_CAPTION) == WS_CAPTION &&
        ((style & (WS_VSCROLL | WS_HSCROLL)) || GetWindow(window, GW_CHILD)))
      break;
    if (!state.cornerSearchWanted) state.cornerArmed = false;
    state.previous = state.current;
    if ((Flags() & kMainValid) && window == MainWindow()) break;
    window = GetParent(window);
  }
  return 1;
}

bool ScrollInfo::ScanChildren(BarSearchState& state, HWND window, int depth) {
  const DWORD windowStyle = StyleOf(window);
  if (!Usable(windowStyle)) return false;
  const bool savedInside = state.insideResizableChild;
  struct Restore {
    BarSearchState& s;
    bool v;
    ~Restore() { s.insideResizableChild = v; }
  } restore{state, savedInside};
  if (window != state.current.window && (windowStyle & WS_THICKFRAME)) state.insideResizableChild = true;
  const bool entryVertical = state.verticalFound, entryHorizontal = state.horizontalFound;

  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const DWORD style = StyleOf(child);
    if (!Usable(style)) continue;
    const Classified c = Classify(child, style, state.CacheClassName(child));
    if (c.kind == ChildKind::kIgnored) continue;
    if ((c.kind == ChildKind::kOwnBar || depth > 0) && !state.current.Compute(state.current.window)) return false;

    if (c.kind == ChildKind::kCornerBox || c.kind == ChildKind::kSizeGrip || c.kind == ChildKind::kRightEndGrip) {
      if ((style & WS_THICKFRAME) || !state.cornerArmed || state.insideResizableChild || state.cornerDisabled)
        continue;
      RECT rect{};
      POINT hit{};
      bool found = false;
      if (c.kind == ChildKind::kCornerBox) {
        found = FindCornerBox(state, child, &rect, &hit);
      } else {
        if (!GetWindowRect(child, &rect)) continue;
        if (c.kind == ChildKind::kRightEndGrip) {
          if (rect.right - rect.left < rect.bottom - rect.top) continue;
          rect.left = rect.right - (rect.bottom - rect.top);
        }
        found = ProbeCornerAt(state, child, rect, &hit);
      }
      if (found) {
        state.cornerArmed = false;
        state.cornerSearchWanted = false;
        barFlags |= kCornerAtChild;
        cornerWindow = state.current.window;
        cornerChild = child;
        cornerRect = rect;
        cornerPoint = hit;
      }
      continue;
    }

    const bool ownBar = c.kind == ChildKind::kOwnBar;
    if (c.alwaysVertical || ((style & SBS_VERT) && state.verticalWanted))
      AcceptBar(state, child, depth, true, ownBar, style);
    else if (!(style & SBS_VERT) && state.horizontalWanted)
      AcceptBar(state, child, depth, false, ownBar, style);
  }

  if (state.verticalFound && !entryVertical) state.verticalWanted = false;
  if (state.horizontalFound && !entryHorizontal) state.horizontalWanted = false;
  if (!state.verticalWanted && !state.horizontalWanted && !state.cornerArmed) return true;
  if (depth + 1 < state.maxDepth) {
    const bool wantV = state.verticalWanted, wantH = state.horizontalWanted;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      state.verticalWanted = wantV;
      state.horizontalWanted = wantH;
      ScanChildren(state, child, depth + 1);
    }
  }
  if (state.verticalFound) state.verticalWanted = false;
  if (state.horizontalFound) state.horizontalWanted = false;
  return true;
}

bool ScrollInfo::AcceptBar(BarSearchState& state, HWND child, int depth, bool isVertical, bool ownBar, DWORD style) {
  ScrollBarRecord candidate;
  auto edgeTest = [&](const RECT& bar) {
    for (WindowGeometry* g : {&state.current, &state.previous}) {
      if (!g->window || !g->Compute(g->window)) continue;
      const RECT& c = g->clientRect;
      const bool pass =
          isVertical ? (Near(bar.left, c.right, g->border.cx) || Near(bar.right, c.right, g->border.cx) ||
                        Near(bar.right, c.left, g->border.cx) || Near(bar.left, c.left, g->border.cx))
                     : (Near(bar.top, c.bottom, g->border.cy) || Near(bar.bottom, c.bottom, g->border.cy) ||
                        Near(bar.top, c.top, g->border.cy) || Near(bar.bottom, c.top, g->border.cy));
      if (pass) return true;
    }
    return false;
  };
  if (ownBar) {
    int narrow = 0;
    if (!candidate.InitStandardBar(child, isVertical, style, &narrow) || !narrow) return false;
    RECT windowRect{};
    GetWindowRect(child, &windowRect);
    if (!edgeTest(windowRect)) return false;
  } else {
    RECT rect{};
    if (!GetWindowRect(child, &rect)) return false;
    if (depth > 0 && !edgeTest(rect)) return false;
    if (!candidate.InitControl(child, isVertical, &rect)) return false;
  }
  const bool already = isVertical ? state.verticalFound : state.horizontalFound;
  ScrollBarRecord& stored = isVertical ? vertical : horizontal;
  if (already && !PreferBar(stored, candidate, isVertical)) return false;
  stored = candidate;
  HWND target = ownBar ? child : GetParent(child);
  if (isVertical) {
    verticalOwner = state.current.window;
    verticalTarget = target;
    barFlags |= kVerticalFound;
    state.verticalFound = true;
  } else {
    horizontalOwner = state.current.window;
    horizontalTarget = target;
    barFlags |= kHorizontalFound;
    state.horizontalFound = true;
  }
  return true;
}

// True when the candidate beats the existing bar.
bool ScrollInfo::PreferBar(const ScrollBarRecord& existing, const ScrollBarRecord& candidate,
                           bool isVertical) const {
  const RECT& p = probeRect;
  const RECT& e = existing.barRect;
  const RECT& c = candidate.barRect;
  const LONG pLead = isVertical ? p.left : p.top;
  const LONG eTrail = isVertical ? e.right : e.bottom;
  const LONG cTrail = isVertical ? c.right : c.bottom;
  if (pLead < eTrail && pLead >= cTrail) return false;
  if (pLead >= eTrail && pLead < cTrail) return true;
  auto along = [&](const RECT& r, bool yAxis, bool overlap) {
    const LONG p0 = yAxis ? p.top : p.left, p1 = yAxis ? p.bottom : p.right;
    const LONG r0 = yAxis ? r.top : r.left, r1 = yAxis ? r.bottom : r.right;
    return overlap ? Overlap(p0, p1, r0, r1) : Gap(p0, p1, r0, r1);
  };
  const bool lengthAxis = isVertical;  // vertical bars run along y
  const LONG eGap = along(e, lengthAxis, false), cGap = along(c, lengthAxis, false);
  if (eGap != cGap) return cGap < eGap;
  const LONG eOver = along(e, lengthAxis, true), cOver = along(c, lengthAxis, true);
  if (eOver != cOver) return cOver > eOver;
  const LONG eCross = along(e, !lengthAxis, false), cCross = along(c, !lengthAxis, false);
  return cCross < eCross;
}

void ScrollInfo::CheckFrameCorner(BarSearchState& state) {
  HWND w = state.current.window;
  const DWORD style = StyleOf(w);
  if (!(style & WS_THICKFRAME) || (style & WS_MAXIMIZE)) {
    state.cornerDisabled = true;
    return;
  }
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (wcscmp(cls, L"EXCEL9") == 0 && !(SystemMenuState(w, 0x20) & 0x20)) {
    state.cornerDisabled = true;
    return;
  }
  if (state.cornerDisabled || !state.current.Compute(w)) return;
  state.cornerArmed = true;
  RECT rect{};
  POINT hit{};
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL) && FindCornerBox(state, w, &rect, &hit)) {
    barFlags |= kCornerAtChild;
    state.cornerArmed = false;
    cornerRect = rect;
    cornerPoint = hit;
  } else {
    const RECT& r = state.current.windowRect;
    rect = {r.right - state.current.border.cx, r.bottom - state.current.border.cy, r.right, r.bottom};
    if (!ProbeSizingPoint(w, nullptr, rect, &hit)) return;
    barFlags |= kCornerAtFrame;
    cornerRect = rect;
    cornerPoint = hit;
  }
  cornerWindow = w;
  state.cornerSearchWanted = false;
}

bool ScrollInfo::FindCornerBox(BarSearchState& state, HWND child, RECT* box, POINT* hit) {
  ScrollBarRecord h, v;
  if ((barFlags & kHorizontalFound) && horizontalOwner == child && horizontal.barKind == SB_HORZ)
    h = horizontal;
  else if (!h.InitStandardBar(child, false, StyleOf(child), nullptr))
    return false;
  if ((barFlags & kVerticalFound) && verticalOwner == child && vertical.barKind == SB_VERT)
    v = vertical;
  else if (!v.InitStandardBar(child, true, StyleOf(child), nullptr))
    return false;
  const LONG t = GetSystemMetrics(SM_CXBORDER);
  if (!Near(v.barRect.bottom, h.barRect.top, t)) return false;
  if (!Near(v.barRect.right, h.barRect.left, t) && !Near(v.barRect.left, h.barRect.right, t)) return false;
  *box = {v.barRect.left, h.barRect.top, v.barRect.right, h.barRect.bottom};
  return ProbeCornerAt(state, child, *box, hit);
}

bool ScrollInfo::ProbeCornerAt(BarSearchState& state, HWND child, const RECT& rect, POINT* hit) {
  if (child != state.current.window) {
    if (!state.current.Compute(state.current.window)) return false;
    const RECT& c = state.current.clientRect;
    const SIZE b = state.current.border;
    const bool atSide = Near(rect.left, c.left, b.cx) || Near(rect.right, c.right, b.cx);
    const bool atEnd = Near(rect.top, c.top, b.cy) || Near(rect.bottom, c.bottom, b.cy);
    if (!atSide || !atEnd) return false;
  }
  return ProbeSizingPoint(state.current.window, child, rect, hit);
}

bool ScrollInfo::IsSizingHit(HWND a, HWND b, POINT at) {
  if (at.x < 0 || at.y < 0 || at.x >= GetSystemMetrics(SM_CXSCREEN) || at.y >= GetSystemMetrics(SM_CYSCREEN))
    return false;
  HWND under = WindowFromPoint(at);
  if (!under) return false;
  bool known = under == a || under == b;
  for (int i = 0; i < overlayCount && !known; ++i) known = under == overlays[i];
  if (!known) return false;
  LRESULT code = 0;
  if (!SendMessageAbortIfHung(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), &code)) return false;
  return code >= HTLEFT && code <= HTBOTTOMRIGHT;
}

bool ScrollInfo::ProbeSizingPoint(HWND a, HWND b, const RECT& rect, POINT* hit) {
  const POINT corner{rect.right - 1, rect.bottom - 1};
  if (IsSizingHit(a, b, corner)) {
    *hit = corner;
    return true;
  }
  auto halfStep = [](LONG extent) {
    LONG power = 1;
    while (extent > 0 && power <= extent) power <<= 1;
    return power / 2;
  };
  LONG sx = halfStep(rect.right - rect.left), sy = halfStep(rect.bottom - rect.top);
  while (sx > 0 || sy > 0) {
    for (LONG x = rect.right - sx - 1, y = rect.bottom - sy - 1; x >= rect.left && y >= rect.top;
         x -= 2 * sx, y -= 2 * sy) {
      if (IsSizingHit(a, b, {x, y})) {
        *hit = {x, y};
        return true;
      }
    }
    sx /= 2;
    sy /= 2;
  }
  return false;
}

}  // namespace orn
