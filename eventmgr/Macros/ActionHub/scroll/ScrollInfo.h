// The scroll bars that move the content under a point: a window's own bars,
// scroll-bar controls of the system and of several application families,
// and windows that are little more than a bar, found by walking up from the
// window under the cursor; their range and position, where their thumb is
// drawn, and the window's sizing corner as a by-product.
#pragma once

#include <windows.h>

#include "WindowContext.h"

namespace orn {

// One snapshot of the system metrics a search uses, shared by the library
// and refreshed by every search.
struct ScrollMetrics {
  int vbarWidth = 0;     // SM_CXVSCROLL
  int hbarHeight = 0;    // SM_CYHSCROLL
  int varrowHeight = 0;  // SM_CYVSCROLL
  int harrowWidth = 0;   // SM_CXHSCROLL
  int hthumbWidth = 0;   // SM_CXHTHUMB
  int vthumbHeight = 0;  // SM_CYVTHUMB
  int dlgFrameX = 0, dlgFrameY = 0;
  int frameX = 0, frameY = 0;
  int borderX = 0, borderY = 0;
};
const ScrollMetrics& ReadScrollMetrics();
const ScrollMetrics& CurrentScrollMetrics();

struct ScrollBarRecord {
  HWND window = nullptr;  // the window passed to GetScrollInfo
  int barKind = 0;        // SB_HORZ, SB_VERT or SB_CTL
  int infoValid = 0;
  int minimum = 0, maximum = 0, position = 0;
  UINT page = 0;
  RECT barRect{};    // screen coordinates
  RECT hitRect{};    // the bar rectangle widened
  RECT thumbRect{};  // where the thumb is drawn

  void Clear() { *this = ScrollBarRecord{}; }
  // A window's own bar; fails when it has none or all its parts are
  // unavailable. *narrow: the window is little more than that bar.
  bool InitStandardBar(HWND bar, bool vertical, DWORD style, int* narrow);
  bool InitControl(HWND control, bool vertical, const RECT* rect);
  void InflateHitRect(bool vertical);
  // True when the bar can scroll and its thumb shows where computed.
  bool ReadScrollInfo(bool vertical);
  bool ComputeThumb(bool vertical);
  bool ThumbLooksDrawn() const;
};

// One window as a search sees it.
struct WindowGeometry {
  bool valid = false;
  HWND window = nullptr;
  DWORD style = 0;  // 0: not read yet
  SIZE border{};
  RECT windowRect{};
  RECT clientRect{};  // screen coordinates
  bool Compute(HWND of);
};

class ScrollInfo : public virtual CurWindowContext {
 public:
  enum : DWORD {
    kSearched = 0x1,
    kVerticalFound = 0x2,
    kHorizontalFound = 0x4,
    kCornerAtChild = 0x8,
    kCornerAtFrame = 0x10,
  };

  // 1, or 0 for a null start window; point null: no point (the start
  // window's rectangle is the probe).
  int FindScrollBars(HWND start, const POINT* point);

  DWORD barFlags = 0;
  HWND startWindow = nullptr;
  HWND verticalOwner = nullptr, horizontalOwner = nullptr;
  HWND cornerWindow = nullptr;
  HWND verticalTarget = nullptr, horizontalTarget = nullptr;
  HWND cornerChild = nullptr;
  RECT cornerRect{};
  POINT cornerPoint{-1, -1};
  ScrollBarRecord vertical, horizontal;
  RECT probeRect{};
  int overlayCount = 0;
  HWND overlays[2] = {};

 private:
  struct BarSearchState;
  bool ScanChildren(BarSearchState& state, HWND window, int depth);
  bool AcceptBar(BarSearchState& state, HWND child, int depth, bool isVertical, bool ownBar, DWORD style);
  bool PreferBar(const ScrollBarRecord& existing, const ScrollBarRecord& candidate, bool isVertical) const;
  void CheckFrameCorner(BarSearchState& state);
  bool FindCornerBox(BarSearchState& state, HWND child, RECT* box, POINT* hit);
  bool ProbeCornerAt(BarSearchState& state, HWND child, const RECT& rect, POINT* hit);
  bool ProbeSizingPoint(HWND a, HWND b, const RECT& rect, POINT* hit);
  bool IsSizingHit(HWND a, HWND b, POINT at);
  void AddOverlay(HWND window);
};

}  // namespace orn
