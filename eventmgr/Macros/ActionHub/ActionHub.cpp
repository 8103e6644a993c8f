// ActionHub.dll's entry: an extension library of the window framework (its
// dialogs and bitmaps join the host's resource look-ups while it is loaded),
// its customisation parser and the three exports the event manager binds.

#include "ActionHubModule.h"
#include "PluginCustomization.h"
#include "GlobalOsd.h"
#include "TiltCurves.h"

namespace {

AFX_EXTENSION_MODULE g_extension;

}  // namespace

extern "C" {

// Points the parser at "ActionHub.xml" beside the library; false when the
// file is missing or malformed (the host then unloads the library).
__declspec(dllexport) bool Initialize() {
  return orn::LoadPluginCustomization(*orn::GetXMLParser(), orn::GetModuleInstance(), L"ActionHub");
}

__declspec(dllexport) bool Shutdown() {
  orn::DestroyGlobalOsd();
  return true;
}

// A new object (or the shared one) of the class; null for an unknown name.
// The caller owns it and gives it back with Release.
__declspec(dllexport) orn::IMacro* CreateMacro(const wchar_t* name) { return orn::CreateMacroByName(name); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_extension, instance)) return FALSE;
    new CDynLinkLibrary(g_extension);
    orn::SetModuleInstance(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    orn::ResetTiltCurves();
    AfxTermExtensionModule(g_extension);
  }
  return TRUE;
}

}  // extern "C"
