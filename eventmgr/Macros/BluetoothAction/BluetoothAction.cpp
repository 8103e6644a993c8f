// BluetoothAction.dll: the system-change trigger and the screen actions of
// devices with a display, with its customisation parser and the three
// exports the event manager binds.

#include "DisplayHandlers.h"
#include "MacroClasses.h"
#include "OrnXML.h"
#include "PluginCustomization.h"
#include "SystemChangeTrigger.h"

namespace {

HMODULE g_module = nullptr;

ornxml::CXMLParser& Parser() {
  static ornxml::CXMLParser parser;
  return parser;
}

const orn::MacroClassRow kClasses[] = {
    {L"SystemChanges", orn::NewMacro<orn::CTriggerSystemChange>},
    {L"ClearScreen", orn::NewMacro<orn::CHandlerClearScreen>},
    {L"UpdateDateTime", orn::NewMacro<orn::CHandlerUpdateDateTime>},
    {L"MuteIcon", orn::NewMacro<orn::CHandlerMuteIcon>},
    {L"DisReset", orn::NewMacro<orn::CHandlerDisplayReset>},
    {L"", nullptr},
};

}  // namespace

extern "C" {

// Points the parser at "BluetoothAction.xml" beside the library; false when
// the file is missing or malformed (the host then unloads the library).
__declspec(dllexport) bool Initialize() {
  return orn::LoadPluginCustomization(Parser(), g_module, L"BluetoothAction");
}

__declspec(dllexport) bool Shutdown() { return true; }

// A new object of the class; null for an unknown name. The caller owns it.
__declspec(dllexport) orn::IMacro* CreateMacro(const wchar_t* name) {
  return orn::CreateMacroFromTable(kClasses, name);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

}  // extern "C"
