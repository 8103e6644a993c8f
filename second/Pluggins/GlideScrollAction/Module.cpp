// GlideScrollAction's name table and module rules.
#include "AutoScrollHandler.h"
#include "PluginFrame.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"AutoScroll", &CAutoScrollHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = true;

void OnLibraryUnload(bool processEnding) { CAutoScrollHandler::OnUnload(processEnding); }

}  // namespace pluggins
