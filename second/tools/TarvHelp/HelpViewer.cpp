// TarvHelp: one help page in a borderless pop-up at the mouse cursor. A later
// start hands its page and title to the running viewer.
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <string>

#include "HandoverBlock.h"
#include "HelpHost.h"
#include "HelpRules.h"
#include "ProcessImage.h"
#include "RawInputEvent.h"
#include "StringParser.h"

namespace tarvhelp {
namespace {

constexpr wchar_t kClassName[] = L"TARV__HELP";
constexpr wchar_t kStartPage[] = L"about:blank";
constexpr int kClosedExitCode = 18;

struct Viewer {
  IOleObject* browserObject = nullptr;
  IWebBrowser2* browser = nullptr;
  HMODULE user32 = nullptr;
  decltype(&SetLayeredWindowAttributes) setLayered = nullptr;
  UINT helpMessage = 0;
  UINT closeMessage = 0;
  HandoverBlock* handover = nullptr;
};
Viewer g;

// The hand-over block stays mapped for the life of the process, so that the
// running viewer's copy outlives the starts that write into it.
HandoverBlock* OpenHandoverBlock() {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HandoverBlock),
                                      kHandoverName);
  if (!mapping) return nullptr;
  return static_cast<HandoverBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(HandoverBlock)));
}

void CopyCut(wchar_t (&to)[kHandoverChars], const wchar_t* from) {
  size_t i = 0;
  for (; from && from[i] && i < kHandoverChars - 1; ++i) to[i] = from[i];
  to[i] = 0;
}

int HandOver(const wchar_t* target, const wchar_t* title) {
  if (g.handover) {
    CopyCut(g.handover->target, target);
    CopyCut(g.handover->title, title);
  }
  PostMessageW(HWND_BROADCAST, g.helpMessage, 0, 0);
  return 0;
}

void BindLayeredAttributes() {
  if (g.setLayered) return;
  g.user32 = LoadLibraryW(L"user32.dll");
  if (g.user32)
    g.setLayered = reinterpret_cast<decltype(&SetLayeredWindowAttributes)>(
        reinterpret_cast<void*>(GetProcAddress(g.user32, "SetLayeredWindowAttributes")));
}

void UnbindLayeredAttributes() {
  g.setLayered = nullptr;
  if (g.user32) FreeLibrary(g.user32);
  g.user32 = nullptr;
}

void SetOpacity(BYTE alpha) {
  g.setLayered(g_host.window, 0, alpha, LWA_ALPHA);
  RedrawWindow(g_host.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void SetBrowserRects(const RECT& rect) {
  if (!g.browserObject) return;
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(g.browserObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->SetObjectRects(&rect, &rect);
    inPlace->Release();
  }
}

void Navigate(const wchar_t* address) {
  if (!g.browser) return;
  BSTR url = SysAllocString(address);
  VARIANT empty;
  VariantInit(&empty);
  g.browser->Navigate(url, &empty, &empty, &empty, &empty);
  SysFreeString(url);
}

void ConnectEvents() {
  IConnectionPointContainer* container = nullptr;
  if (FAILED(g.browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) return;
  IConnectionPoint* point = nullptr;
  if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(&g_sink), &cookie);
    point->Release();
  }
  container->Release();
}

bool CreateBrowser() {
  if (FAILED(OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr,
                       static_cast<IOleClientSite*>(&g_site), &g_storage,
                       reinterpret_cast<void**>(&g.browserObject))) ||
      !g.browserObject)
    return false;
  g.browserObject->SetHostNames(L"TarvHelpBrowserHost", L"TarvHelpBrowserView");
  RECT client = {};
  GetClientRect(g_host.window, &client);
  g.browserObject->DoVerb(OLEIVERB_SHOW, nullptr, static_cast<IOleClientSite*>(&g_site), -1, g_host.window, &client);
  if (FAILED(g.browserObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&g.browser))) ||
      !g.browser)
    return false;
  ConnectEvents();
  SetBrowserRects(client);
  Navigate(kStartPage);
  return true;
}

void ShowAtCursor() {
  if (g.browser) SetBrowserRects({0, 0, g_host.pageWidth, g_host.pageHeight});
  RECT frame = {};
  GetWindowRect(g_host.window, &frame);
  POINT cursor = {};
  GetCursorPos(&cursor);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const POINT at = PlaceAtCursor({frame.right - frame.left, frame.bottom - frame.top},
                                 {g_host.pageWidth, g_host.pageHeight}, cursor, work);
  SetWindowPos(g_host.window, nullptr, at.x, at.y, g_host.pageWidth, g_host.pageHeight, SWP_SHOWWINDOW);
  ShowWindow(g_host.window, SW_SHOWNORMAL);
}

// True when the click ends the viewer: the window under the pointer where
// the button went belongs to another program file (or its process cannot be
// read). The input message's own place, not the pointer's now: a viewer
// busy with its page reads the click late, when the pointer may be back on it.
bool ClickedOutside() {
  const DWORD at = GetMessagePos();
  const POINT place = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  return !tarvtools::WindowRunsImage(WindowFromPoint(place), tarvtools::OwnImagePath());
}

LRESULT CALLBACK HelpWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g.closeMessage && msg != 0) {
    PostQuitMessage(kClosedExitCode);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  if (msg == g.helpMessage && msg != 0) {
    if (g.handover) {
      wchar_t title[kHandoverChars], target[kHandoverChars];
      CopyCut(title, g.handover->title);
      CopyCut(target, g.handover->target);
      SetWindowTextW(hwnd, title);
      Navigate(target);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  switch (msg) {
    case WM_DESTROY:
      OleUninitialize();
      return 0;
    case WM_SIZE: {
      RECT client = {};
      GetClientRect(hwnd, &client);
      if (g.browser) SetBrowserRects(client);
      return 0;
    }
    case WM_CLOSE:
      PostQuitMessage(kClosedExitCode);
      return 0;
    case WM_INPUT:
      switch (DecideInput(tarvtools::ReadRawEvent(reinterpret_cast<HRAWINPUT>(lp)))) {
        case InputAction::Close:
          PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case InputAction::CheckClick:
          if (!ClickedOutside()) return 0;
          PostQuitMessage(0);
          return DefWindowProcW(hwnd, msg, wp, lp);
        case InputAction::None:
          return 0;
      }
      return 0;
    case kShowMessage:
      ShowAtCursor();
      return 0;
    case kEndMessage:
      ExitProcess(0);
    case kOpacityMessage:
      BindLayeredAttributes();
      if (g.setLayered) SetOpacity(static_cast<BYTE>(wp & 0xFF));
      UnbindLayeredAttributes();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int Run(HINSTANCE instance, const wchar_t* page, const wchar_t* title) {
  WNDCLASSEXW wc = {sizeof(wc)};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HelpWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  POINT cursor = {};
  GetCursorPos(&cursor);
  g_host.window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title, WS_POPUP | WS_VISIBLE | WS_BORDER, cursor.x,
                                  cursor.y, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!g_host.window) return 0;
  tarvtools::RegisterInputSink(g_host.window);

  OleInitialize(nullptr);
  // Without a browser there is nothing to show.
  if (!CreateBrowser()) return 0;
  Navigate(page);

  BindLayeredAttributes();
  SetWindowLongW(g_host.window, GWL_EXSTYLE, GetWindowLongW(g_host.window, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetWindowPos(g_host.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (g.setLayered) SetOpacity(255);
  ShowWindow(g_host.window, SW_HIDE);
  UpdateWindow(g_host.window);
  UnbindLayeredAttributes();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace
}  // namespace tarvhelp

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  using namespace tarvhelp;
  g.helpMessage = RegisterWindowMessageW(L"_Tarv_Help_");
  g.closeMessage = RegisterWindowMessageW(L"_Tarv_Help_Browser_Close_");
  CStringParser parser;
  const int tokens = ParseProgramArguments(commandLine, parser);
  if (tokens == 0) return 0;
  const wchar_t* page = parser.Get(0);
  const wchar_t* title = tokens > 1 ? parser.Get(1) : L"";

  g.handover = OpenHandoverBlock();
  if (FindWindowW(kClassName, L"")) return HandOver(page, title);
  CreateMutexW(nullptr, TRUE, kClassName);  // held until the process ends
  if (GetLastError() == ERROR_ALREADY_EXISTS) return HandOver(page, title);
  return Run(instance, page, title);
}
