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
  return query && SUCCEEDED(query(&on)) && on;
}

}  // namespace

void AppendFileName(CStdStr<wchar_t>& path, const wchar_t* fileName) {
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
  if (!available_) return false;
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

bool IsDesktopSearchInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop\\API", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  BYTE value[1025];
  DWORD size = sizeof value;
  const bool present = RegQueryValueExW(key, L"search_url", nullptr, nullptr, value, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

}  // namespace gearconsole
