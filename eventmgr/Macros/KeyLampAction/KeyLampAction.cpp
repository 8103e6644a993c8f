// KeyLampAction.dll: the lock-key icons of the notification area and the
// lock-key pop-up, with the three exports the event manager binds.

#include "KeyLampModule.h"
#include "LockPopup.h"
#include "MacroClasses.h"
#include "PluginCustomization.h"
#include "TrayLockIcon.h"

namespace {

const orn::MacroClassRow kClasses[] = {
    {L"TrayLockIcon", orn::NewMacro<orn::CHandlerTrayLockIcon>},
    {L"LockPopup", orn::NewMacro<orn::CHandlerLockPopup>},
    {L"", nullptr},
};

}  // namespace

extern "C" {

// Points the parser at "KeyLampAction.xml" beside the library; false when
// the file is missing or malformed (the host then unloads the library).
__declspec(dllexport) bool Initialize() {
  return orn::LoadPluginCustomization(orn::KeyLampParser(), orn::KeyLampModule(), L"KeyLampAction");
}

__declspec(dllexport) bool Shutdown() { return true; }

// A new object of the class; null for an unknown name. The caller owns it.
__declspec(dllexport) orn::IMacro* CreateMacro(const wchar_t* name) {
  return orn::CreateMacroFromTable(kClasses, name);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) orn::SetKeyLampModule(instance);
  return TRUE;
}

}  // extern "C"
