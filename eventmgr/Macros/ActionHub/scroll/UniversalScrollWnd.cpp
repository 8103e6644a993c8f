#include "UniversalScrollWnd.h"

#include <new>

namespace orn {

namespace {

CUniversalScrollWnd* g_shared = nullptr;
int g_references = 0;

}  // namespace

CUniversalScrollWnd* AcquireUniversalScrollWnd() {
  if (!g_shared) g_shared = new (std::nothrow) CUniversalScrollWnd;
  if (!g_shared) return nullptr;
  ++g_references;
  return g_shared;
}

CUniversalScrollWnd* ReleaseUniversalScrollWnd(CUniversalScrollWnd* window) {
  if (!window || window != g_shared) return window;
  if (--g_references <= 0) {
    delete g_shared;
    g_shared = nullptr;
    g_references = 0;
  }
  return window;
}

CUniversalScrollWnd::CUniversalScrollWnd() { m_className = L"QvUniversalWindow"; }

LRESULT CUniversalScrollWnd::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_USER + 120:
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace orn
