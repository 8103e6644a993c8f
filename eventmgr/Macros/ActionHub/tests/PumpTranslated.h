// The framework's message pump for tests: a message goes through the
// windows' PreTranslateMessage before it is dispatched, as in the event
// manager, until the condition holds or time is up.
#pragma once

#include <windows.h>

#include <functional>

#include "Afx.h"
#include "TestSupport.h"

inline bool PumpTranslatedUntil(const std::function<bool()>& condition, DWORD timeoutMs = zephtest::kLongWaitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (condition()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}
