// Web-browser commands for the button handlers: each export picks a command
// object by the executable name of the process that owns the window (null:
// the foreground window) and lets it choose the means (an application
// command, key strokes, an X-button click, DDE or the address bar).
#pragma once

#include <windows.h>

#include "StdStr.h"

#ifdef BROWSERBRIDGE_BUILD
#define BROWSERBRIDGE_API __declspec(dllexport)
#else
#define BROWSERBRIDGE_API __declspec(dllimport)
#endif

// What GetLocationInfo reads of the current page.
struct BrowserUrlData {
  CStdStr<wchar_t> title;
  CStdStr<wchar_t> address;
};

// Opens the address with the system's handler for it.
BROWSERBRIDGE_API void GoToWebAddress(const CStdStr<wchar_t>& address, HWND window);
BROWSERBRIDGE_API void BrowserBack(HWND window, bool useAppCommand);
BROWSERBRIDGE_API void BrowserForward(HWND window, bool useAppCommand);
BROWSERBRIDGE_API void BrowserHome(HWND window);
BROWSERBRIDGE_API void BrowserSearch(HWND window);
BROWSERBRIDGE_API void BrowserRefresh(HWND window);
BROWSERBRIDGE_API void BrowserShowFavorites(HWND window);
// Leaves data as it was when the location cannot be read.
BROWSERBRIDGE_API void GetLocationInfo(HWND window, BrowserUrlData& data);
BROWSERBRIDGE_API bool IsForgroundWindowWebBrowser();
