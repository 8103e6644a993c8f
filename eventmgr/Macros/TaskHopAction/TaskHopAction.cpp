// TaskHopAction.dll's entry: an extension library of the window framework
// (its mode dialog joins the host's resource look-ups while it is loaded),
// and the two exports the event manager binds. There is no Shutdown: the
// switcher's services go when the library is unloaded.

#include "AppSwitchHandler.h"
#include "CaptureWindows.h"
#include "MacroClasses.h"
#include "Module.h"
#include "PluginCustomization.h"
#include "Settings.h"
#include "Dwm.h"

namespace {

AFX_EXTENSION_MODULE g_extension;

// Without composition the capture service starts with the first handler, so
// that pictures are ready when the switcher first opens.
// A failed allocation leaves no handler to end the service with: it ends
// here, on the window thread, not at the library's unload under the
// loader's lock.
orn::IMacro* NewAppSwitchHandler() {
  if (!taskhop::Dwm().isCompositionEnabled()) taskhop::CaptureWindows::Instance();
  orn::IMacro* made = orn::NewMacro<taskhop::CHandlerAppSwitch>();
  if (!made && taskhop::HandlerCount() == 0) taskhop::CaptureWindows::Destroy();
  return made;
}

const orn::MacroClassRow kClasses[] = {
    {L"HandlerAppSwitch", &NewAppSwitchHandler},
    {L"", nullptr},
};

}  // namespace

extern "C" {

// Binds "TaskHopAction.xml" beside the library; false when it is missing or
// malformed (the host then unloads the library).
__declspec(dllexport) bool Initialize() {
  return orn::LoadPluginCustomization(taskhop::Parser(), taskhop::ModuleInstance(), L"TaskHopAction");
}

// A new handler for "HandlerAppSwitch" (any letter case); null otherwise.
__declspec(dllexport) orn::IMacro* CreateMacro(const wchar_t* name) {
  return orn::CreateMacroFromTable(kClasses, name);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_extension, instance)) return FALSE;
    new CDynLinkLibrary(g_extension);
    taskhop::SetModuleInstance(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // The capture service went with the last handler; at the process's end
    // (reserved set) its thread is gone already and nothing waits for it.
    if (!reserved) taskhop::CaptureWindows::Destroy();
    taskhop::Settings::Destroy();
    AfxTermExtensionModule(g_extension);
  }
  return TRUE;
}

}  // extern "C"
