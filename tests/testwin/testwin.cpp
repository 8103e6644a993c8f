// Test program with top-level windows of the kinds the small programs sort
// out. Each argument is one window, "kind:title" or "kind:title@x,y,w,h",
// either followed by "#RRGGBB" for a client area in that flat colour (also
// in what the window prints):
//   n  normal window          t  tool window
//   o  owned by the window before it
//   h  hidden window          m  minimised window
//   p  pop-up window without frame (of any size, a pixel high too)
//   l  minimised layered window at alpha 128
//   f  normal window with the label-fit check's sample controls (FitSamples.h)
//   g  minimised window whose thread stops answering: it handles nothing
//      from the first message another thread sends it on (the event
//      "ZephTestWinHung" is set then: a sender waits for it for good)
//   d  normal window to drag on: it records where the pointer's moves put
//      it while its left button is held (client points, "x,y" each, in the
//      text of its hidden child 1 once the button is let go); as a release
//      comes, before the system queues it, a window of the program comes
//      and goes over it and its thread reads its X events (see DragPad)
// A window minimised again after a restore sets the event
// "ZephTestWinReminimised:<title>" (another program that restores a
// minimised window for a moment, to picture it, has done so then).
// It runs until it is ended by its process id, also when its windows close. Built twice: with an icon in
// its program file and without one.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "FitSamples.h"

namespace {

constexpr UINT kCheckActivation = WM_APP + 1;
constexpr LONG_PTR kColoured = 0x1000000;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ACTIVATE:
      // Wine activates a window of another thread through a message to that
      // thread. When another program takes the foreground before this
      // thread has handled it, nobody tells this thread to deactivate again:
      // it keeps its window active, with the focus, while another program is
      // in front, and Wine then activates nothing when the window is
      // clicked, as it takes it for active already. Such an activation is
      // dropped, after this one has run its course; it comes before any
      // input that is waiting, as posted messages do.
      if (LOWORD(wp) != WA_INACTIVE) PostMessageW(hwnd, kCheckActivation, 0, 0);
      break;
    case kCheckActivation:
      if (GetActiveWindow() == hwnd && GetForegroundWindow() != hwnd) SetActiveWindow(nullptr);
      return 0;
    case WM_ERASEBKGND:
      if (const LONG_PTR colour = GetWindowLongPtrW(hwnd, GWLP_USERDATA)) {
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour & 0xFFFFFF));
        FillRect(reinterpret_cast<HDC>(wp), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      break;
    case WM_SIZE: {
      // "ZephState": 1 minimised, 2 restored after that.
      const auto state = reinterpret_cast<INT_PTR>(GetPropW(hwnd, L"ZephState"));
      if (wp == SIZE_RESTORED && state == 1) {
        SetPropW(hwnd, L"ZephState", reinterpret_cast<HANDLE>(2));
      } else if (wp == SIZE_MINIMIZED) {
        SetPropW(hwnd, L"ZephState", reinterpret_cast<HANDLE>(1));
        wchar_t title[256] = {};
        GetWindowTextW(hwnd, title, 256);
        HANDLE event = state == 2 ? CreateEventW(nullptr, TRUE, FALSE,
                                                 (std::wstring(L"ZephTestWinReminimised:") + title).c_str())
                                  : nullptr;
        if (event) {
          SetEvent(event);
          CloseHandle(event);
        }
      }
      break;
    }
    case WM_NCDESTROY:
      RemovePropW(hwnd, L"ZephState");
      break;
    case WM_PRINTCLIENT:
      SendMessageW(hwnd, WM_ERASEBKGND, wp, 0);
      return 0;
  }
  // WM_CLOSE destroys the window, so that a test sees who was told to close.
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The drag pad's release as a window that comes and goes under the pointer
// makes it, while the button is still held: the X server gives the pad a
// crossing at the X pointer's place when the cover leaves, and its thread,
// made to read its X events then, turns it into a move there, queued before
// the release (held by the low-level hook until the move has passed it). A
// drag whose X pointer lags its moves ends where the X pointer is.
namespace DragPad {

constexpr int kRecord = 1;
HWND g_pad = nullptr, g_cover = nullptr;
std::wstring g_moves;
bool g_held = false;
bool g_takingRelease = false, g_moveTaken = false;

LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
  const auto* in = reinterpret_cast<const MSLLHOOKSTRUCT*>(lp);
  if (code != HC_ACTION) return CallNextHookEx(nullptr, code, wp, lp);
  if (!(in->flags & LLMHF_INJECTED)) {
    if (g_takingRelease) g_moveTaken = true;
  } else if (wp == WM_LBUTTONUP && !g_takingRelease) {
    RECT pad;
    GetWindowRect(g_pad, &pad);
    g_takingRelease = true;
    g_moveTaken = false;
    SetWindowPos(g_cover, HWND_TOPMOST, pad.left, pad.top, pad.right - pad.left, pad.bottom - pad.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ShowWindow(g_cover, SW_HIDE);
    // Its requests sent, the X server asked a question (it answers once it
    // has taken them in), the crossings read.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    HDC screen = GetDC(nullptr);
    GetPixel(screen, 0, 0);
    ReleaseDC(nullptr, screen);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    // The move passes this hook too (the call comes as a sent message).
    const DWORD start = GetTickCount();
    while (!g_moveTaken && GetTickCount() - start < 10000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_SENDMESSAGE);
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    g_takingRelease = false;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK PadProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      g_held = true;
      g_moves.clear();
      return 0;
    case WM_MOUSEMOVE:
      if (g_held)
        g_moves += std::to_wstring(static_cast<short>(LOWORD(lp))) + L"," +
                   std::to_wstring(static_cast<short>(HIWORD(lp))) + L" ";
      return 0;
    case WM_LBUTTONUP:
      if (!g_held) break;
      g_held = false;
      ReleaseCapture();
      SetDlgItemTextW(hwnd, kRecord, g_moves.empty() ? L"none" : g_moves.c_str());
      return 0;
  }
  return WndProc(hwnd, msg, wp, lp);
}

void Make(HWND window, HINSTANCE instance) {
  g_pad = window;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PadProc));
  CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, window, reinterpret_cast<HMENU>(kRecord), instance,
                  nullptr);
  WNDCLASSW cover = {};
  cover.lpfnWndProc = DefWindowProcW;
  cover.hInstance = instance;
  cover.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cover.lpszClassName = L"ZephTestCover";
  RegisterClassW(&cover);
  g_cover = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, cover.lpszClassName, L"", WS_POPUP,
                            0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
  SetWindowsHookExW(WH_MOUSE_LL, Hook, instance, 0);
}

}  // namespace DragPad

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"ZephTestWindow";
  RegisterClassW(&wc);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  HWND previous = nullptr;
  bool hangs = false;
  for (int i = 1; argv && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.size() < 2 || arg[1] != L':') continue;
    const wchar_t kind = arg[0];
    std::wstring title = arg.substr(2);
    int x = 600 + 20 * i, y = 420 + 20 * i, w = 220, h = 140;
    LONG_PTR colour = 0;  // 0: the class's background
    const size_t hash = title.rfind(L'#');
    if (hash != std::wstring::npos && title.size() - hash == 7) {
      const unsigned long rgb = wcstoul(title.c_str() + hash + 1, nullptr, 16);
      colour = kColoured | RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      title.resize(hash);
    }
    const size_t at = title.rfind(L'@');
    if (at != std::wstring::npos &&
        swscanf(title.c_str() + at + 1, L"%d,%d,%d,%d", &x, &y, &w, &h) == 4)
      title.resize(at);
    DWORD exStyle = kind == L't' ? WS_EX_TOOLWINDOW : kind == L'l' ? WS_EX_LAYERED : 0;
    HWND owner = kind == L'o' ? previous : nullptr;
    const DWORD style = kind == L'p' ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    HWND window =
        CreateWindowExW(exStyle, wc.lpszClassName, title.c_str(), style, x, y, w, h, owner, nullptr, instance, nullptr);
    if (!window) return 1;
    SetWindowLongPtrW(window, GWLP_USERDATA, colour);
    if (kind == L'f') zephtest::MakeFitSamples(window);
    if (kind == L'l') SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA);
    if (kind == L'g') hangs = true;
    if (kind == L'd') DragPad::Make(window, instance);
    if (kind == L'm' || kind == L'l' || kind == L'g')
      ShowWindow(window, SW_SHOWMINNOACTIVE);
    else if (kind != L'h')
      ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (kind != L'o') previous = window;
  }
  LocalFree(argv);

  if (hangs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
    if (HANDLE hung = CreateEventW(nullptr, TRUE, FALSE, L"ZephTestWinHung")) SetEvent(hung);
    Sleep(INFINITE);
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
