// OpenFileAction's name table and module rules: no resources, nothing to
// undo at unload.
#include "FileLauncherHandler.h"
#include "PluginFrame.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"FileLauncher", &CFileLauncherHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = false;

void OnLibraryUnload(bool) {}

}  // namespace pluggins
