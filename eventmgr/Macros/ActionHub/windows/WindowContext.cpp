#include "WindowContext.h"

#include <cwchar>
#include <cwctype>

namespace orn {

namespace {

constexpr UINT kHungTimeoutMs = 3000;
constexpr DWORD kRepeatWindowMs = 1000;
constexpr int kMaxRepeats = 2;

// The library's one foreground-switch guard: the window and time of the
// last switch that went ahead and how often it was repeated since.
struct ForegroundSwitchGuard {
  HWND lastWindow = nullptr;
  DWORD lastTime = 0;
  int repeats = 0;
  bool inProgress = false;
} g_switch;

bool ClassIs(HWND window, const wchar_t* name) {
  wchar_t cls[256] = {};
  GetClassNameW(window, cls, 256);
  return _wcsicmp(cls, name) == 0;
}

bool SameNoCase(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD ExStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)); }

bool Is16BitApp(HWND window) { return (GetWindowLongPtrW(window, GWLP_HINSTANCE) & 0xFFF) != 0; }

// The window is the foreground window, or its child or parent.
bool RelatedToForeground(HWND window) {
  HWND foreground = GetForegroundWindow();
  if (!foreground || !window) return false;
  return window == foreground || IsChild(foreground, window) || IsChild(window, foreground);
}

bool CommandEnabled(HMENU menu, UINT command) {
  const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

bool MenuHasItems(HWND window) {
  HMENU menu = window ? GetMenu(window) : nullptr;
  return menu && GetMenuItemCount(menu) > 0;
}

}  // namespace

bool SwitchForegroundChecked(HWND window, bool check) {
  if (!RelatedToForeground(window)) {
    const DWORD now = GetTickCount();
    if (window == g_switch.lastWindow && now - g_switch.lastTime < kRepeatWindowMs)
      ++g_switch.repeats;
    else
      g_switch.repeats = 0;
    if (g_switch.repeats > kMaxRepeats) return false;
    g_switch.lastWindow = window;
    g_switch.lastTime = now;
    if (!SetForegroundGuarded(window, true)) return false;
  }
  if (!check) return true;
  RECT rect{};
  GetWindowRect(window, &rect);
  LRESULT hit = 0;
  return SendMessageAbortIfHung(window, WM_NCHITTEST, 0, MAKELPARAM(rect.left, rect.top), &hit) &&
         hit != HTERROR && RelatedToForeground(window);
}

namespace {

// Step 2 of an activation: the guarded switch, then whether the window
// answers and is in front.
bool SwitchAndTest(HWND window) { return SwitchForegroundChecked(window, true); }

const struct {
  DWORD bit;
  UINT command;
} kMenuQueries[] = {{0x2, SC_RESTORE},  {0x4, SC_MOVE},          {0x8, SC_SIZE},
                    {0x10, SC_MINIMIZE}, {0x20, SC_MAXIMIZE},     {0x40, SC_CLOSE},
                    {0x80, SC_NEXTWINDOW}, {0x100, SC_PREVWINDOW}};

}  // namespace

bool SendMessageAbortIfHung(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DWORD_PTR answer = 0;
  const LRESULT sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kHungTimeoutMs, &answer);
  if (result) *result = static_cast<LRESULT>(answer);
  return sent != 0;
}

bool SetForegroundGuarded(HWND window, bool force) {
  if (g_switch.inProgress || !window || !IsWindow(window)) return false;
  g_switch.inProgress = true;
  const bool switched = SetForegroundWindow(window) != FALSE;
  g_switch.inProgress = false;
  return switched || force;
}

HMENU PrepareSystemMenu(HWND window, DWORD classMarks) {
  HMENU system = GetSystemMenu(window, FALSE);
  if (!system) return nullptr;
  if (!(StyleOf(window) & WS_CHILD))
    if (HMENU bar = GetMenu(window)) SendMessageAbortIfHung(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0, nullptr);
  SendMessageAbortIfHung(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system), 0x10000, nullptr);
  if ((classMarks & CurWindowContext::kMarkWordProcessor) && Is16BitApp(window))
    SendMessageAbortIfHung(window, WM_MENUSELECT, 0xFFFF0000, 0, nullptr);
  return system;
}

HWND FindVisibleMenuWindow() {
  HWND menu = FindWindowW(L"#32768", nullptr);
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

bool IsMenuShowing(HWND window, HMENU bar, HWND* popup) {
  HWND visible = FindVisibleMenuWindow();
  if (popup) *popup = visible;
  if (visible) return true;
  if (!window || (StyleOf(window) & WS_CHILD)) return false;
  if (!bar) bar = GetMenu(window);
  if (!bar) return false;
  const int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i)
    if (GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) return true;
  return false;
}

HWND FindFrameWindow(HWND window, int kind, DWORD& marks) {
  if (kind == 4) return GetForegroundWindow();
  HWND last = nullptr;
  for (HWND w = window; w;) {
    const DWORD style = StyleOf(w);
    if ((style & WS_DISABLED) || !(style & WS_VISIBLE)) return last;
    last = w;
    wchar_t cls[256] = {};
    GetClassNameW(w, cls, 256);
    if (SameNoCase(cls, L"aJavaAppletWinClass") || SameNoCase(cls, L"AwtGenericWindowClass"))
      marks |= CurWindowContext::kMarkApplet;
    if (SameNoCase(cls, L"OpusApp") || SameNoCase(cls, L"OpusMwd")) marks |= CurWindowContext::kMarkWordProcessor;
    if (!(style & WS_CHILD) && (SameNoCase(cls, L"#32770") || (ExStyleOf(w) & WS_EX_DLGMODALFRAME))) return w;
    if (style & WS_SYSMENU) {
      if (kind == 2) return w;
      if (kind == 32) {
        if ((style & WS_MINIMIZEBOX) && !(SameNoCase(cls, L"OpusMwd") && !(style & WS_THICKFRAME))) return w;
        if ((style & WS_CAPTION) == WS_CAPTION) {
          HMENU system = PrepareSystemMenu(w, marks);
          if (system && CommandEnabled(system, SC_CLOSE)) return w;
        }
      }
    } else if (SameNoCase(cls, L"ComboLBox") && (style & WS_CHILD) &&
               (ExStyleOf(w) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) == (WS_EX_TOOLWINDOW | WS_EX_TOPMOST) &&
               GetAncestor(w, GA_PARENT) == GetDesktopWindow()) {
      // A dropped list belongs to the window in front.
      marks |= kDropDownMark;
      HWND foreground = GetForegroundWindow();
      if (foreground == w) return last;
      w = foreground;
      continue;
    }
    HWND parent = GetParent(w);
    if (parent && parent == GetWindow(w, GW_OWNER) && !(style & WS_CHILD)) return w;
    w = parent;
  }
  return last;
}

bool CurWindowContext::InitFromWindow(HWND window, DWORD menuQuery, DWORD searchFlags, bool activate) {
  m_initial = window;
  m_flags = m_mainMenuState = m_mainQuery = m_frameMenuState = m_frameQuery = m_marks = 0;
  m_mainStyle = 0;
  m_main = m_frame = m_pending = nullptr;
  if (!window) return false;
  m_flags = kInitialised;
  if (searchFlags & 0x18) return false;
  if (ClassIs(window, L"#32768")) {
    m_flags |= kWatchMenus | kMenuShowing | kPopupIsInitial;
    return true;
  }
  DWORD marks = 0;
  HWND main = nullptr, frame = nullptr;
  if (searchFlags & (kMainTopLevel | kMainForeground))
    main = FindFrameWindow(window, (searchFlags & kMainTopLevel) ? 1 : 4, marks);
  if (searchFlags & (kFrameSysMenu | kFrameMinimisable))
    frame = FindFrameWindow(window, (searchFlags & kFrameMinimisable) ? 32 : 2, marks);
  m_marks = marks & (kMarkApplet | kMarkWordProcessor);
  if (marks & kMarkApplet) m_flags |= kAppletPassed;
  if (marks & kMarkWordProcessor) m_flags |= kWordProcessorPassed;
  if (marks & kDropDownMark) m_flags |= kDropDownPassed | kMenuQueriesOff;
  return Init(main, menuQuery, frame, menuQuery, (searchFlags & kCheckMenus) != 0, activate);
}

bool CurWindowContext::Init(HWND main, DWORD mainQuery, HWND frame, DWORD frameQuery, bool checkMenus,
                            bool activate) {
  m_main = main;
  m_frame = frame;
  bool mainIsFrame = false;
  if (main) {
    m_flags |= Is16BitApp(main) ? kApp16 : kApp32;
    m_mainStyle = StyleOf(main);
    const bool sysMenu = (m_mainStyle & WS_SYSMENU) != 0;
    if (sysMenu && !frame) mainQuery |= frameQuery;
    m_mainMenuState = (m_flags & kMenuQueriesOff) ? 0 : SystemMenuState(main, mainQuery);
    m_mainQuery = mainQuery;
    m_flags |= kMainValid | kMainMenuRead;
    if (sysMenu && !frame) {
      mainIsFrame = true;
      m_frame = main;
      m_frameMenuState = m_mainMenuState;
      m_frameQuery = mainQuery;
      m_flags |= 0x3E;
    }
  } else {
    m_flags &= ~(kMainValid | kMainMenuRead);
  }
  if (frame) {
    m_frameQuery = frameQuery;
    m_frameMenuState = (m_flags & kMenuQueriesOff) ? 0 : SystemMenuState(frame, frameQuery);
    m_flags |= kFrameValid | kFrameMenuRead;
  } else if (!mainIsFrame) {
    m_flags &= ~(kFrameValid | kFrameMenuRead);
  }
  if (activate && (m_main || m_frame)) Activate(m_main ? m_main : m_frame, false);
  if (checkMenus) CheckMenuMode();
  return true;
}

bool CurWindowContext::Reinit(bool checkMenus, bool activate) {
  HWND main = IsWindow(m_main) ? m_main : nullptr;
  HWND frame = IsWindow(m_frame) ? m_frame : nullptr;
  // The main window that stood in as frame is found again as such.
  if (frame == main) frame = nullptr;
  return Init(main, m_mainQuery, frame, m_frameQuery, checkMenus, activate);
}

DWORD CurWindowContext::SystemMenuState(HWND window, DWORD query) {
  if (query & 0x200) {
    m_flags |= kMenuQueriesOff;
    return 0;
  }
  if ((m_flags & (kMainValid | 0x8)) == (kMainValid | 0x8) && window == m_main && !(query & ~m_mainQuery))
    return m_mainMenuState;
  if ((m_flags & (kFrameValid | kFrameMenuRead)) == (kFrameValid | kFrameMenuRead) && window == m_frame &&
      !(query & ~m_frameQuery))
    return m_frameMenuState;
  HMENU system = PrepareSystemMenu(window, m_marks);
  if (!system) return 0;
  DWORD state = 1;
  for (const auto& q : kMenuQueries)
    if ((query & q.bit) && CommandEnabled(system, q.command)) state |= q.bit;
  return state;
}

void CurWindowContext::CheckMenuMode() {
  m_flags &= ~(kMenuBar | kMenuShowing | kPopupIsInitial | kWatchMenus);
  HMENU bar = nullptr;
  HWND main = (m_flags & kMainValid) ? m_main : nullptr;
  if (main && !(StyleOf(main) & WS_CHILD)) {
    bar = GetMenu(main);
    if (bar) m_flags |= kMenuBar;
  }
  HWND popup = nullptr;
  if (IsMenuShowing(main, bar, &popup)) {
    m_flags |= kWatchMenus | kMenuShowing;
    if (popup && popup == m_initial) m_flags |= kPopupIsInitial;
  }
}

bool CurWindowContext::Activate(HWND window, bool keepValidity) {
  if (m_flags & kDropDownPassed) {
    if (window && window == GetForegroundWindow()) {
      m_flags |= kForeground;
      return true;
    }
    return false;
  }
  if (window && IsWindow(window) && SwitchAndTest(window)) {
    m_flags |= kForeground;
    return true;
  }
  m_savedFlags = m_flags;
  m_pending = window;
  m_flags |= kPending;
  if (!keepValidity) {
    if (window == m_main) m_flags &= ~kMainValid;
    if (window == m_frame) m_flags &= ~kFrameValid;
  }
  return false;
}

bool CurWindowContext::Refresh() {
  if (!m_wanted) return true;
  if (m_wanted & kNeverReady) return false;
  if (m_wanted & m_flags & kPending) {
    if (!m_pending) return true;
    if (!IsWindow(m_pending)) {
      // The window went away: nothing is left to wait for; its validity
      // stays cleared and the context is rebuilt without it below.
      m_pending = nullptr;
      m_flags &= ~kPending;
    } else if (SwitchAndTest(m_pending)) {
      m_pending = nullptr;
      m_flags = (m_savedFlags & 0x3E) | (m_flags & ~(0x3E | kPending)) | kForeground;
    }
  }
  bool menusChecked = false;
  if (m_wanted & m_flags & kWatchMenus) {
    CheckMenuMode();
    menusChecked = true;
  }
  if (m_wanted & m_flags) return false;
  Reinit(!menusChecked, false);
  return true;
}

// ---------------------------------------------------------------------------
namespace {


// Answers whether the enumeration goes on.
bool Visit(HWND window, WindowSearchSpec& spec) {
  const DWORD options = spec.options;
  if (spec.parent && !(options & WindowSearchSpec::kAnyDescendant) && GetAncestor(window, GA_PARENT) != spec.parent)
    return true;
  auto titleMatches = [&](bool& stop) {
    if (spec.titleLength == 0) {
      stop = true;
      return false;
    }
    wchar_t title[521] = {};
    const int n = GetWindowTextW(window, title, 520);
    return n == spec.titleLength && _wcsicmp(title, spec.title) == 0;
  };
  bool stop = false;
  if (options & (WindowSearchSpec::kClass | WindowSearchSpec::kClassOrTitle)) {
    if (spec.classLength == 0) return false;
    wchar_t cls[257] = {};
    const int n = GetClassNameW(window, cls, 256);
    if (n != spec.classLength || _wcsicmp(cls, spec.className) != 0) {
      if (!(options & WindowSearchSpec::kClassOrTitle)) return true;
      if (!titleMatches(stop)) return !stop;
    }
  }
  if (options & WindowSearchSpec::kTitle) {
    if (!titleMatches(stop)) return !stop;
  }
  if (options & WindowSearchSpec::kNonEmptyRect) {
    RECT rect{};
    GetWindowRect(window, &rect);
    if (IsRectEmpty(&rect)) return true;
  }
  if (options & WindowSearchSpec::kStyles) {
    const DWORD style = StyleOf(window);
    if ((style & spec.styleSet) != spec.styleSet || (style & spec.styleClear)) return true;
  }
  // A callback is asked whenever there is one; its acceptance counts only
  // with option 0x20 (without it every window that passed is accepted),
  // its stop and past-maximum bits always.
  DWORD answer = spec.callback ? spec.callback(window, &spec) : 0;
  if (!(options & WindowSearchSpec::kCallback)) answer |= WindowSearchSpec::kAccept;
  if (!(answer & WindowSearchSpec::kAccept)) return !(answer & WindowSearchSpec::kStop);
  ++spec.count;
  if (!spec.first) spec.first = window;
  spec.last = window;
  if (answer & WindowSearchSpec::kStop) return false;
  return !(spec.maximum >= 0 && spec.count >= spec.maximum && !(answer & WindowSearchSpec::kPastMaximum));
}

BOOL CALLBACK SearchProc(HWND window, LPARAM parameter) {
  return Visit(window, *reinterpret_cast<WindowSearchSpec*>(parameter)) ? TRUE : FALSE;
}

}  // namespace

void FindWindowBySpec(WindowSearchSpec& spec) {
  spec.count = 0;
  spec.first = spec.last = nullptr;
  spec.classLength = spec.className ? static_cast<int>(wcslen(spec.className)) : 0;
  spec.titleLength = spec.title ? static_cast<int>(wcslen(spec.title)) : 0;
  const LPARAM parameter = reinterpret_cast<LPARAM>(&spec);
  if (spec.options & WindowSearchSpec::kThreadWindows)
    EnumThreadWindows(spec.threadId, SearchProc, parameter);
  else if (spec.parent)
    EnumChildWindows(spec.parent, SearchProc, parameter);
  else
    EnumWindows(SearchProc, parameter);
}

DWORD ClassifyBrowserWindow(HWND window, const wchar_t* className, HWND main, const wchar_t* mainClassName) {
  DWORD bits = 0;
  const bool server = SameNoCase(className, L"Internet Explorer_Server");
  const bool html = SameNoCase(className, L"HTML_Internet Explorer");
  bool inShellView = false;
  if (server || html) {
    bits |= 0x100;
    for (HWND a = GetAncestor(window, GA_PARENT); a && a != GetDesktopWindow(); a = GetAncestor(a, GA_PARENT)) {
      wchar_t cls[256] = {};
      GetClassNameW(a, cls, 256);
      if (SameNoCase(cls, L"SHELLDLL_DefView")) inShellView = true;
      if (SameNoCase(cls, L"ReBarWindow32")) bits |= 0x200;
      if (wcsstr(cls, L"AOL")) bits |= 0x400;
    }
    if (html) return bits + 1;
  }
  if (SameNoCase(mainClassName, L"IEFrame")) return bits + (MenuHasItems(main) ? 1 : 6);
  if (SameNoCase(mainClassName, L"CabinetWClass") || SameNoCase(mainClassName, L"ExplorerWClass") ||
      SameNoCase(mainClassName, L"ExploreWClass")) {
    if (MenuHasItems(main)) return bits;
    return bits + (server ? (inShellView ? 0x22 : 0x12) : 0xA);
  }
  if (server) return bits + (inShellView ? 0x42 : 2);
  return bits;
}

}  // namespace orn
