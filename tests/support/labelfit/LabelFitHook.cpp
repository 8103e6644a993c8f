// zephlabelfit.dll: loaded into another program's window thread by a
// WH_CALLWNDPROC hook of the test, it measures a window's children there,
// in their own fonts, when the test sends the window the measuring message,
// and writes the results into the test's file mapping before the window
// procedure sees the message, so they are there once SendMessage returns.
#include <windows.h>

#include "LabelFitMeasure.h"

using namespace zephtest;

extern "C" __declspec(dllexport) LRESULT CALLBACK LabelFitHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT measure = RegisterWindowMessageW(kFitMessage);
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent && sent->message == measure) {
    wchar_t name[64];
    FitMappingName(static_cast<DWORD>(sent->wParam), sent->lParam, name);
    if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name)) {
      if (auto* results = static_cast<FitResults*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FitResults)))) {
        MeasureChildren(sent->hwnd, *results);
        UnmapViewOfFile(results);
      }
      CloseHandle(mapping);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
