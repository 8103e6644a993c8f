#include "PluginFrame.h"

#include <cwctype>

#include "ModuleInstance.h"

namespace pluggins {

bool CompareNoCase(const wchar_t* given, const wchar_t* tableName) {
  if (!given || !tableName) return false;
  for (;; ++given, ++tableName) {
    if (!*given) return !*tableName;
    if (std::towlower(*given) != std::towlower(*tableName)) return false;
  }
}

const MacroEntry* FindEntry(const wchar_t* name) {
  for (const MacroEntry* entry = kMacroTable; entry->name; ++entry)
    if (CompareNoCase(name, entry->name)) return entry;
  return nullptr;
}

}  // namespace pluggins

extern "C" {

bool Initialize() { return true; }

int GetCapability(const wchar_t*) { return 1; }

bool IsMacroSupported(const wchar_t* className) { return pluggins::FindEntry(className) != nullptr; }

velmarisii::IMacro* CreateMacro(const wchar_t* className) {
  const pluggins::MacroEntry* entry = pluggins::FindEntry(className);
  return entry && entry->factory ? entry->factory() : nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_ATTACH && pluggins::kKeepsModule) orn::SetModuleInstance(instance);
  if (reason == DLL_PROCESS_DETACH) pluggins::OnLibraryUnload(reserved != nullptr);
  return TRUE;
}

}  // extern "C"
