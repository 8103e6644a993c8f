// A shown top-level window of the test for a handler's settings panel.
#pragma once

#include <windows.h>

#include "Afx.h"

class PanelOwner : public CWnd {
 public:
  PanelOwner() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScrPanelOwner";
    RegisterClassW(&wc);
    CreateEx(0, L"ScrPanelOwner", L"panel owner", WS_POPUP | WS_VISIBLE, 100, 100, 420, 240, nullptr, nullptr);
  }
  ~PanelOwner() override { DestroyWindow(); }
};
