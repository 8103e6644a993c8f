// A test host of QJCU.dll that calls RunQJCU in its own process, with its own
// peer window on the run's thread, and writes what it saw to a file:
//   qjcurunhost run <displayMode> <language> <out>
//                                         one run that the peer ends as soon as
//                                         the sheet shows (mode 0: after a show
//                                         request), then a second run with this
//                                         language code
//   qjcurunhost nolistener <out>          one run whose listener window cannot
//                                         be created
// The peer's messages are dispatched by the run's own modal loop, so the
// hidden state's entry is seen before anything can show the sheet.
#include <windows.h>
#include <prsht.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ProcAddress.h"

namespace {

using RunQJCUFn = void (*)(int, HWND, int);

constexpr wchar_t kListener[] = L"QJ_LISTENER_WINDOW_2";
constexpr UINT kShowRequest = 0x81FE, kCloseRequest = 0x8200, kEntered = 0x8800, kEnumerationComplete = 0x880C;
constexpr int kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025, kTitle = 1012;

int g_mode = 0;
HWND g_sheet = nullptr;
bool g_initialised = false;  // the hidden state's entry came
bool g_closeSent = false;
int g_dialogs = 0;           // dialogs created on this thread
std::wstring g_out;

void Line(const std::wstring& text) { g_out += text + L"\n"; }

std::wstring Size(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top);
}

std::wstring Text(HWND window) {
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

std::wstring Hex(unsigned value) {
  wchar_t text[16];
  swprintf(text, 16, L"%04X", value);
  return text;
}

// The sheet: a dialog of this thread with the wizard's Next button.
BOOL CALLBACK FindSheet(HWND window, LPARAM) {
  if (GetDlgItem(window, kNext)) {
    g_sheet = window;
    return FALSE;
  }
  return TRUE;
}

void PostToListener(UINT message) { PostMessageW(FindWindowW(kListener, nullptr), message, 0, 0); }

// Every show of the sheet after its initialisation, with its size then.
LRESULT CALLBACK AfterWindowProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && g_initialised && call->hwnd == g_sheet && call->message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW)) {
    Line(L"shown=" + Size(g_sheet));
    if (!g_closeSent) {
      g_closeSent = true;
      Line(L"icons=" + std::to_wstring(SendMessageW(g_sheet, WM_GETICON, ICON_BIG, 0) != 0) +
           std::to_wstring(SendMessageW(g_sheet, WM_GETICON, ICON_SMALL, 0) != 0));
      Line(L"buttons=" + Text(GetDlgItem(g_sheet, kBack)) + L"|" + Text(GetDlgItem(g_sheet, kNext)) + L"|" +
           Text(GetDlgItem(g_sheet, kFinish)));
      // The shown page's title, from the page's own template.
      const HWND page = reinterpret_cast<HWND>(SendMessageW(g_sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      Line(L"title=" + Text(GetDlgItem(page, kTitle)));
      PostToListener(kCloseRequest);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CountDialogs(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
    if (wcscmp(name, L"#32770") == 0) ++g_dialogs;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kEntered && static_cast<int>(w) == -1 && !g_initialised) {
    EnumThreadWindows(GetCurrentThreadId(), FindSheet, 0);
    if (g_sheet) Line(L"hidden=" + std::to_wstring(IsWindowVisible(g_sheet) != 0) + L" " + Size(g_sheet));
    g_initialised = true;
    return 0;
  }
  if (message == kEnumerationComplete && g_mode == 0) {
    PostToListener(kShowRequest);
    return 0;
  }
  if (message >= 0x8800 && message <= 0x8900) return 0;
  return DefWindowProcW(window, message, w, l);
}

// Stands in for the listener's class: no window of it can be created.
LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) return FALSE;
  return DefWindowProcW(window, message, w, l);
}

HWND CreatePeer() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PeerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QjcuRunHostPeer";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring what = argv[1];
  const wchar_t* outPath = argv[argc - 1];
  HMODULE library = LoadLibraryW(L"QJCU.dll");
  const auto run = BindExport<RunQJCUFn>(library, "RunQJCU");
  if (!run) return 3;
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  Line(L"windows=" + std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion) + L"." +
       std::to_wstring(version.wProductType));
  Line(L"locale_before=" + Hex(LANGIDFROMLCID(GetThreadLocale())));
  HHOOK counter = SetWindowsHookExW(WH_CBT, CountDialogs, nullptr, GetCurrentThreadId());
  if (what == L"run" && argc == 5) {
    g_mode = _wtoi(argv[2]);
    HHOOK shows = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProc, nullptr, GetCurrentThreadId());
    run(g_mode, CreatePeer(), 0);
    UnhookWindowsHookEx(shows);
    Line(L"first_run_returned");
    Line(L"locale_first=" + Hex(LANGIDFROMLCID(GetThreadLocale())));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\BellwynUtility", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[3]),
                     static_cast<DWORD>((wcslen(argv[3]) + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
    run(2, nullptr, 0);
    Line(L"second_run_returned");
  } else if (what == L"nolistener") {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RefuseCreation;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kListener;
    RegisterClassW(&wc);
    run(2, nullptr, 0);
    Line(L"run_returned");
  } else {
    return 2;
  }
  UnhookWindowsHookEx(counter);
  Line(L"dialogs=" + std::to_wstring(g_dialogs));
  Line(L"locale_after=" + Hex(LANGIDFROMLCID(GetThreadLocale())));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, g_out.data(), static_cast<int>(g_out.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, g_out.data(), static_cast<int>(g_out.size()), utf8.data(), bytes, nullptr, nullptr);
  FILE* file = _wfopen(outPath, L"wb");
  if (!file) return 4;
  fwrite(utf8.data(), 1, utf8.size(), file);
  fclose(file);
  return 0;
}
