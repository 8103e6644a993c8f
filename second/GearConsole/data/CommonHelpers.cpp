/*
 * Joins paths and asks the system about desktop composition, buffered painting and a search
 * engine's registry value. The composition and theme functions are looked up by name in libraries
 * that each call loads and frees again, so a missing library or function gives false instead of
 * stopping the program. CDwmHelper keeps the result of Load, and IsCompositionEnabled answers
 * false until a Load has found both composition and glowing text, unless the forced flag is set.
 */
#include "CommonHelpers.h"

#include <cstdlib>

#include "BindByName.h"

namespace gearconsole {

namespace {

using CompositionQuery = HRESULT(WINAPI*)(BOOL*);

// Composition is asked of a library loaded only for the question, so the
// program also starts where the library is missing.
bool CompositionOn(HMODULE library) {
  auto query = reinterpret_cast<CompositionQuery>(reinterpret_cast<void*>(GetProcAddress(library, "DwmIsCompositionEnabled")));
  BOOL on = FALSE;
  // A missing function, a failed query and composition turned off all give the same false.
  return query && SUCCEEDED(query(&on)) && on;
}

}  // namespace

void AppendFileName(CStdStr<wchar_t>& path, const wchar_t* fileName) {
  // The result is built in a separate buffer because path is itself the folder being read.
  wchar_t made[MAX_PATH] = {};
  if (_wmakepath_s(made, MAX_PATH, nullptr, path.c_str(), fileName, nullptr) != 0) made[0] = 0;
  path = made;
}

CStdStr<wchar_t>& BuildFilePath(CStdStr<wchar_t>& out, const wchar_t* folder, const wchar_t* name,
                                const wchar_t* extension) {
  out = datalib::MakeFileName(folder, name, extension);
  return out;
}

void CDwmHelper::Load() {
  bool composition = false;
  if ((module_ = LoadLibraryW(L"dwmapi.dll")) != nullptr) {
    composition = CompositionOn(module_);
    FreeLibrary(module_);
    // Cleared at once, or Unload, which the destructor also calls, would free the same library a
    // second time.
    module_ = nullptr;
  }
  bool glowingText = false;
  if (composition) {
    if (HMODULE theme = LoadLibraryW(L"uxtheme.dll")) {
      glowingText = GetProcAddress(theme, "DrawThemeTextEx") != nullptr;
      FreeLibrary(theme);
    }
  }
  available_ = composition && glowingText;
}

bool CDwmHelper::IsCompositionEnabled() const {
  // Tested before available_, so forcing works even when Load never ran or found nothing.
  if (s_forced) return true;
  if (!available_) return false;
  // Load's answer can be out of date, since composition can be switched while the program runs.
  HMODULE library = LoadLibraryW(L"dwmapi.dll");
  if (!library) return false;
  const bool on = CompositionOn(library);
  FreeLibrary(library);
  return on;
}

bool CDwmHelper::ExtendFrameIntoClientArea(HWND window, const MARGINS& margins) const {
  HMODULE library = LoadLibraryW(L"dwmapi.dll");
  if (!library) return false;
  using Extend = HRESULT(WINAPI*)(HWND, const MARGINS*);
  const auto extend = BindByName<Extend>(library, "DwmExtendFrameIntoClientArea");
  const bool ok = extend && SUCCEEDED(extend(window, &margins));
  FreeLibrary(library);
  return ok;
}

void CDwmHelper::Unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

bool DrawBuffered(HDC dc, const RECT& rect, const std::function<void(HDC)>& draw) {
  HMODULE theme = LoadLibraryW(L"uxtheme.dll");
  if (!theme) return false;
  using Init = HRESULT(WINAPI*)();
  using Begin = HPAINTBUFFER(WINAPI*)(HDC, const RECT*, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC*);
  using SetAlpha = HRESULT(WINAPI*)(HPAINTBUFFER, const RECT*, BYTE);
  using End = HRESULT(WINAPI*)(HPAINTBUFFER, BOOL);
  using Bits = HRESULT(WINAPI*)(HPAINTBUFFER, RGBQUAD**, int*);
  const auto init = BindByName<Init>(theme, "BufferedPaintInit");
  const auto uninit = BindByName<Init>(theme, "BufferedPaintUnInit");
  const auto begin = BindByName<Begin>(theme, "BeginBufferedPaint");
  const auto setAlpha = BindByName<SetAlpha>(theme, "BufferedPaintSetAlpha");
  const auto end = BindByName<End>(theme, "EndBufferedPaint");
  const auto bits = BindByName<Bits>(theme, "GetBufferedPaintBits");
  bool drawn = false;
  // GetBufferedPaintBits is not required here, because only the fallback for a failed alpha call
  // uses it.
  if (init && uninit && begin && setAlpha && end && SUCCEEDED(init())) {
    BP_PAINTPARAMS params{};
    params.cbSize = sizeof params;
    params.dwFlags = BPPF_ERASE;
    HDC buffer = nullptr;
    if (HPAINTBUFFER paint = begin(dc, &rect, BPBF_TOPDOWNDIB, &params, &buffer); paint && buffer) {
      draw(buffer);
      // Where the system does not set the alpha itself, the buffer's bits
      // take it directly.
      RGBQUAD* pixels = nullptr;
      // Counted in pixels, and it can be larger than the rectangle's width: with 104 to a row, x 5
      // in row 2 is pixel 2 * 104 + 5 = 213.
      int rowWidth = 0;
      if (FAILED(setAlpha(paint, &rect, 255)) && bits && SUCCEEDED(bits(paint, &pixels, &rowWidth)) && pixels)
        for (int y = 0; y < rect.bottom - rect.top; ++y)
          for (int x = 0; x < rect.right - rect.left; ++x) pixels[static_cast<size_t>(y) * rowWidth + x].rgbReserved = 255;
      // TRUE copies the buffer to dc, so the alpha has to be complete before this call.
      end(paint, TRUE);
      drawn = true;
    }
    // Pairs with the successful init only, and must come before the library is freed.
    uninit();
  }
  FreeLibrary(theme);
  return drawn;
}

bool IsDesktopSearchInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop\\API", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  BYTE value[1025];
  DWORD size = sizeof value;
  // The value's type is not checked and an empty value counts as present; one longer than the
  // buffer fails with ERROR_MORE_DATA and counts as absent.
  const bool present = RegQueryValueExW(key, L"search_url", nullptr, nullptr, value, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

}  // namespace gearconsole
