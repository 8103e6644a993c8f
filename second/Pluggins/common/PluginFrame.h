// The frame every action plug-in library of the older line shares: its name
// table, the four exports the event manager binds by name, and the module
// entry. Each library defines its table and its two module rules below.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace pluggins {

using velmarisii::IMacro;

struct MacroEntry {
  const wchar_t* name;
  IMacro* (*factory)();  // null when the allocation fails
};

// One real entry, then an entry whose name is null.
extern const MacroEntry kMacroTable[];
// Whether the library keeps its module handle at load, to load its cursors
// and bitmaps from.
extern const bool kKeepsModule;
// Called when the library is unloaded, before it goes; processEnding: the
// process is ending and nothing of the host may be called any more.
void OnLibraryUnload(bool processEnding);

// Both names walked together, each character lower-cased by the default
// locale; equal when they end together.
bool CompareNoCase(const wchar_t* given, const wchar_t* tableName);
// The entry of the name, or null.
const MacroEntry* FindEntry(const wchar_t* name);

}  // namespace pluggins

extern "C" {
__declspec(dllexport) bool Initialize();
__declspec(dllexport) int GetCapability(const wchar_t* className);
__declspec(dllexport) bool IsMacroSupported(const wchar_t* className);
__declspec(dllexport) velmarisii::IMacro* CreateMacro(const wchar_t* className);
}
