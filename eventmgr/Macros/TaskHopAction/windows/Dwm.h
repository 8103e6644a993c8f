// The desktop composition calls of the switcher, bound by name from
// "dwmapi.dll" on first use, in one table that a test may replace.
#pragma once

#include <windows.h>
#include <dwmapi.h>

namespace taskhop {

struct DwmFunctions {
  bool (*isCompositionEnabled)();
  HRESULT(WINAPI* registerThumbnail)(HWND destination, HWND source, HTHUMBNAIL* thumbnail);
  HRESULT(WINAPI* unregisterThumbnail)(HTHUMBNAIL thumbnail);
  HRESULT(WINAPI* updateThumbnailProperties)(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties);
  HRESULT(WINAPI* queryThumbnailSourceSize)(HTHUMBNAIL thumbnail, SIZE* size);
};

// The table in use: the system's functions (E_NOTIMPL where one is missing)
// unless a test set its own.
const DwmFunctions& Dwm();
// Null restores the system's.
void SetDwmFunctions(const DwmFunctions* functions);

}  // namespace taskhop
