// Regions and the device contexts of a window's client area and of its
// whole window, released with the object.
#pragma once

#include "Afx.h"

class CRgn : public CGdiObject {
 public:
  CRgn() = default;
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  BOOL CreateRectRgn(int left, int top, int right, int bottom) {
    DeleteObject();
    return Attach(::CreateRectRgn(left, top, right, bottom));
  }
  BOOL CreateRectRgnIndirect(const RECT* rect) { return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
  // NULLREGION, SIMPLEREGION, COMPLEXREGION or ERROR, as CombineRgn answers.
  int CombineRgn(const CRgn* first, const CRgn* second, int mode) {
    return ::CombineRgn(*this, *first, second ? static_cast<HRGN>(*second) : nullptr, mode);
  }
  int CopyRgn(const CRgn* source) { return ::CombineRgn(*this, *source, nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  int GetRgnBox(RECT* rect) const { return ::GetRgnBox(*this, rect); }
};

// GetDC of the window on construction, ReleaseDC on destruction.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr) { Attach(::GetDC(m_hWnd)); }
  ~CClientDC() override { ::ReleaseDC(m_hWnd, Detach()); }

 protected:
  HWND m_hWnd;
};

// GetWindowDC: the whole window, frame included.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr) {
    Attach(::GetWindowDC(m_hWnd));
  }
  ~CWindowDC() override { ::ReleaseDC(m_hWnd, Detach()); }

 protected:
  HWND m_hWnd;
};
