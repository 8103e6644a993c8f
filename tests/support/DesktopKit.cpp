#include "DesktopKit.h"

#include <algorithm>

namespace zephtest {

namespace {

struct WindowQuery {
  DWORD pid;
  bool visibleOnly;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM lp) {
  auto* query = reinterpret_cast<WindowQuery*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == query->pid && (!query->visibleOnly || IsWindowVisible(window))) query->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly) {
  WindowQuery query = {pid, visibleOnly, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND FindProcessWindow(DWORD pid, const std::wstring& title, const wchar_t* className) {
  for (HWND window : TopLevelWindows(pid, false)) {
    wchar_t cls[256] = {};
    GetClassNameW(window, cls, 256);
    if (WindowText(window) == title && (!className || wcscmp(cls, className) == 0)) return window;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  wchar_t text[1100] = {};
  SendAndWait(window, WM_GETTEXT, 1100, reinterpret_cast<LPARAM>(text));
  return text;
}

RECT WindowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

RECT ScreenArea() {
  RECT r = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

bool StartTestWindows(ChildProcess& child, const std::wstring& program, const std::vector<std::wstring>& windows) {
  std::wstring commandLine = L"\"" + program + L"\"";
  size_t visible = 0;
  for (const auto& w : windows) {
    commandLine += L" \"" + w + L"\"";
    if (w.size() > 1 && w[0] != L'h') ++visible;
  }
  if (!child.Start(program, commandLine)) return false;
  const DWORD pid = child.Pid();
  return WaitFor([&] {
    size_t n = 0;
    for (HWND window : TopLevelWindows(pid)) {
      wchar_t cls[64] = {};
      GetClassNameW(window, cls, 64);
      if (wcscmp(cls, L"ZephTestWindow") == 0) ++n;
    }
    return n == visible;
  });
}

namespace {

std::vector<DWORD> g_creators;

void CALLBACK OnCreate(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  DWORD pid = 0;
  if (object == OBJID_WINDOW && GetWindowThreadProcessId(window, &pid)) g_creators.push_back(pid);
}

}  // namespace

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  return WaitFor(
      [&] {
        PumpMessages();
        return condition();
      },
      timeoutMs);
}

void PumpFor(DWORD ms) {
  const double end = PreciseMs() + ms;
  for (double now; (now = PreciseMs()) < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now) + 1, QS_ALLINPUT);
    PumpMessages();
  }
}

WindowCreations::WindowCreations() {
  g_creators.clear();
  hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnCreate, 0, 0, WINEVENT_OUTOFCONTEXT);
}

WindowCreations::~WindowCreations() {
  if (hook_) UnhookWinEvent(hook_);
}

bool WindowCreations::PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  return zephtest::PumpUntil(condition, timeoutMs);
}

size_t WindowCreations::By(DWORD pid) {
  PumpMessages();
  return static_cast<size_t>(std::count(g_creators.begin(), g_creators.end(), pid));
}

bool WindowCreations::Working() {
  if (!hook_) return false;
  HWND probe = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const bool seen = PumpUntil([&] { return By(GetCurrentProcessId()) > 0; });
  DestroyWindow(probe);
  return seen;
}

bool ForegroundHasFocus() {
  GUITHREADINFO info = {sizeof(info)};
  return GetGUIThreadInfo(0, &info) && info.hwndFocus;
}

std::vector<HWND> OwnedWindows(HWND window) {
  struct Query {
    HWND window;
    std::vector<HWND> found;
  } query{window, {}};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* q = reinterpret_cast<Query*>(lp);
        if (!IsWindowVisible(w)) return TRUE;
        for (HWND owner = GetWindow(w, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
          if (owner == q->window) {
            q->found.push_back(w);
            break;
          }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

std::vector<HWND> OwnedDialogs(HWND window) {
  std::vector<HWND> found;
  for (HWND w : OwnedWindows(window)) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (wcscmp(cls, L"#32770") == 0) found.push_back(w);
  }
  return found;
}

bool CloseOwnedDialogs(HWND window) {
  for (std::vector<HWND> left = OwnedDialogs(window); !left.empty(); left = OwnedDialogs(window)) {
    // The innermost: one that owns none of the others (a box over its dialog).
    const auto owns = [&left](HWND w) {
      return std::any_of(left.begin(), left.end(), [w](HWND other) { return GetWindow(other, GW_OWNER) == w; });
    };
    const auto found = std::find_if_not(left.begin(), left.end(), owns);
    const HWND innermost = found == left.end() ? left.front() : *found;
    PostMessageW(innermost, WM_COMMAND, IDCANCEL, 0);
    if (!PumpUntil([innermost] { return !IsWindow(innermost) || !IsWindowVisible(innermost); })) return false;
  }
  return true;
}

HWND FileNameBox(HWND dialog) {
  if (HWND box = GetDlgItem(dialog, 0x480)) return box;
  HWND combo = GetDlgItem(dialog, 0x47C), box = nullptr;
  if (!combo) return nullptr;
  EnumChildWindows(
      combo,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (_wcsicmp(name, L"Edit") != 0) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  return box;
}

}  // namespace zephtest
