// BrowserBridge.dll: its entry and exports. Each export makes the command
// object for the window, performs its one operation and releases it.
#include <windows.h>

#include <memory>

#include "Afx.h"
#include "WebBrowser.h"

static AFX_EXTENSION_MODULE g_browserBridgeModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_browserBridgeModule, instance)) return FALSE;
    new CDynLinkLibrary(g_browserBridgeModule);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_browserBridgeModule);
  }
  return TRUE;
}

namespace {

std::unique_ptr<cGenericWebBrowser> For(HWND window) { return std::unique_ptr<cGenericWebBrowser>(CreateWebBrowser(window)); }

}  // namespace

void GoToWebAddress(const CStdStr<wchar_t>& address, HWND window) { For(window)->GoToWebAddress(address); }
void BrowserBack(HWND window, bool useAppCommand) { For(window)->Back(useAppCommand); }
void BrowserForward(HWND window, bool useAppCommand) { For(window)->Forward(useAppCommand); }
void BrowserHome(HWND window) { For(window)->Home(); }
void BrowserSearch(HWND window) { For(window)->Search(); }
void BrowserRefresh(HWND window) { For(window)->Refresh(); }
void BrowserShowFavorites(HWND window) { For(window)->ShowFavorites(); }
void GetLocationInfo(HWND window, BrowserUrlData& data) { For(window)->GetLocationInfo(data); }
bool IsForgroundWindowWebBrowser() { return IsWebBrowserInFront(); }
