#include "Dwm.h"

#include "WindowsHelper.h"

namespace taskhop {

namespace {

HMODULE Library() {
  static HMODULE module = LoadLibraryW(L"dwmapi.dll");
  return module;
}

template <class Fn>
Fn Bind(const char* name) {
  return Library() ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Library(), name))) : nullptr;
}

bool SystemComposition() {
  cVistaHelper helper;
  return helper.IsDWMCompositionEnabled();
}

HRESULT WINAPI SystemRegister(HWND destination, HWND source, HTHUMBNAIL* thumbnail) {
  static auto fn = Bind<decltype(&DwmRegisterThumbnail)>("DwmRegisterThumbnail");
  return fn ? fn(destination, source, thumbnail) : E_NOTIMPL;
}
HRESULT WINAPI SystemUnregister(HTHUMBNAIL thumbnail) {
  static auto fn = Bind<decltype(&DwmUnregisterThumbnail)>("DwmUnregisterThumbnail");
  return fn ? fn(thumbnail) : E_NOTIMPL;
}
HRESULT WINAPI SystemUpdate(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties) {
  static auto fn = Bind<decltype(&DwmUpdateThumbnailProperties)>("DwmUpdateThumbnailProperties");
  return fn ? fn(thumbnail, properties) : E_NOTIMPL;
}
HRESULT WINAPI SystemSourceSize(HTHUMBNAIL thumbnail, SIZE* size) {
  static auto fn = Bind<decltype(&DwmQueryThumbnailSourceSize)>("DwmQueryThumbnailSourceSize");
  return fn ? fn(thumbnail, size) : E_NOTIMPL;
}

const DwmFunctions kSystem = {&SystemComposition, &SystemRegister, &SystemUnregister, &SystemUpdate,
                              &SystemSourceSize};
const DwmFunctions* g_current = &kSystem;

}  // namespace

const DwmFunctions& Dwm() { return *g_current; }
void SetDwmFunctions(const DwmFunctions* functions) { g_current = functions ? functions : &kSystem; }

}  // namespace taskhop
