// The framework's modal state: while a modal dialog runs over a window,
// every child window of that window's top-level window hears
// WM_AFX_MODALSTATE, wParam TRUE when the dialog starts and FALSE when it
// has ended. A panel that must not be used meanwhile (a plug-in's settings
// panel in the settings window) disables itself.
#pragma once

#include <windows.h>

#include "Afx.h"

#define WM_AFX_MODALSTATE 0x036C

// Tells the children of the top-level window that holds `window`.
AFXLITE_API void AfxSetModalState(HWND window, BOOL modal);
