// What the display's tests read of its window.
#pragma once

#include <windows.h>

namespace osdtest {

inline HWND FindOsd() { return FindWindowW(L"TARVOSDMODELEX", L"TARVOSDMODELEX"); }

inline BYTE Opacity(HWND window) {
  BYTE alpha = 0;
  DWORD flags = 0;
  GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
  return alpha;
}

}  // namespace osdtest
