#include "FreeScroll.h"

#include <cwchar>
#include <initializer_list>

#include "WindowContext.h"

namespace orn {

namespace {

bool IsOneOf(const wchar_t* cls, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names)
    if (_wcsicmp(cls, name) == 0) return true;
  return false;
}

}  // namespace

BOOL CALLBACK FullScreenChildProc(HWND child, LPARAM) {
  WindowSearchSpec spec;
  spec.parent = child;
  spec.options = WindowSearchSpec::kClass;
  spec.className = L"ScrollBar";
  spec.maximum = 3;
  FindWindowBySpec(spec);
  return spec.count < 3 ? 4 : 3;
}

bool IsFullScreenTopmostWindow(HWND window) {
  RECT rect{};
  if (!window || !GetWindowRect(window, &rect)) return false;
  if (rect.left != 0 || rect.top != 0 || rect.right < GetSystemMetrics(SM_CXSCREEN) ||
      rect.bottom < GetSystemMetrics(SM_CYSCREEN))
    return false;
  if (window == GetDesktopWindow()) return false;
  if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
  if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE)) return false;
  EnumChildWindows(window, &FullScreenChildProc, 0);
  wchar_t cls[20] = {};
  GetClassNameW(window, cls, 20);
  return _wcsicmp(cls, L"SysListView32") != 0;
}

bool IsMozillaWindow(HWND window) {
  wchar_t cls[260] = {};
  GetClassNameW(window, cls, 260);
  return _wcsicmp(cls, L"MozillaWindowClass") == 0;
}

bool FreeScrollInfo::ResolveUnderPoint(HWND& window, POINT point, int mode) {
  wchar_t cls[260] = {};
  GetClassNameW(window, cls, 260);
  if (IsOneOf(cls, {L"tooltips_class32", L"_WwM"})) {
    HWND start = GetWindow(window, GW_OWNER);
    if (!start) start = GetForegroundWindow();
    while (start) {
      POINT local = point;
      ScreenToClient(start, &local);
      HWND next = ChildWindowFromPoint(start, local);
      if (!next || next == start) break;
      start = next;
    }
    if (!start) return false;
    window = start;
  }
  InitFromWindow(window, 0x200, kMainTopLevel | kFrameSysMenu, false);
  if (rules.classify) return rules.classify(*this, window, cls) != 0;
  return Classify(window, mode, cls) != 0;
}

int FreeScrollInfo::Classify(HWND window, int mode, const wchar_t* className) {
  HWND main = (Flags() & kMainValid) ? MainWindow() : nullptr;
  wchar_t mainClass[260] = {};
  if (main) GetClassNameW(main, mainClass, 260);
  if (IsOneOf(className, {L"MSHTML40_Origin_Class", L"MSHTML_Origin_Class", L"ComboLBox", L"msime"}) ||
      IsFullScreenTopmostWindow(window))
    return 0;
  classification = ClassifyBrowserWindow(window, className, main, mainClass);
  const DWORD b = classification;
  const bool browser = (b & 0x100) != 0;
  if ((b & 8) || ((b & 0x400) && !browser) || ((b & (4 | 0x10)) && !browser) || (b & 0x20) ||
      (!(b & 0x40) && (b & (1 | 2)) && !browser))
    return 1;
  if (!(b & (1 | 2 | 0x40))) return 1;
  return mode == 0 ? 1 : 0;
}

int CFreeScrollMacro::Locate(HWND window, POINT point) {
  m_target = window;
  m_foreground = GetForegroundWindow();
  if (!m_bars.ResolveUnderPoint(window, point, m_mode)) return 0;
  HWND main = (m_bars.Flags() & CurWindowContext::kMainValid) ? m_bars.MainWindow() : nullptr;
  // The event manager's own windows are never scrolled.
  if (m_bars.rules.refuseOwnThread && GetWindowThreadProcessId(main, nullptr) == GetCurrentThreadId()) return 0;
  if (m_option == 2) return 0;
  m_bars.FindScrollBars(window, &point);
  m_bars.Activate(main, true);
  if (!(m_bars.Flags() & CurWindowContext::kForeground)) return 0;
  if (m_bars.vertical.window || m_bars.horizontal.window) {
    m_bars.vertical.ReadScrollInfo(true);
    m_bars.horizontal.ReadScrollInfo(false);
    return 1;
  }
  if (!(m_bars.classification & (0x10 | 0x20))) return 0;
  HWND child = GetWindow(window, GW_CHILD);
  wchar_t cls[32] = {};
  if (!child || !GetClassNameW(child, cls, 32) || wcscmp(cls, L"Shell Embedding") != 0) return 0;
  RECT childRect{}, client{};
  GetWindowRect(child, &childRect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&childRect), 2);
  GetClientRect(window, &client);
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  if (childRect.left > cx && client.bottom - childRect.top > cy) {
    const int x = (childRect.left - cx) / 2;
    const int y = (client.bottom - childRect.top - cy) / 2 + childRect.top;
    const LPARAM at = MAKELPARAM(x & 0xFFFF, y & 0xFFFF);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
  }
  return 0;
}

}  // namespace orn
