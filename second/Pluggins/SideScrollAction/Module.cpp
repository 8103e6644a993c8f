// SideScrollAction's name table and module rules: no resources; handlers
// end their scroll as they go.
#include "HorizontalScrollHandler.h"
#include "PluginFrame.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"HorizontalScroll", &CHorizontalScrollHandler::Create},
                                         {nullptr, nullptr}};
extern const bool kKeepsModule = false;

void OnLibraryUnload(bool) {}

}  // namespace pluggins
