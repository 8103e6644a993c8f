// AnyScrollAction's name table and module rules.
#include "PluginFrame.h"
#include "UniversalScrollHandler.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"UniversalScroll", &CUniversalScrollHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = true;

void OnLibraryUnload(bool processEnding) { CUniversalScrollHandler::OnUnload(processEnding); }

}  // namespace pluggins
