// MagnifyAction's name table and module rules: no resources; a wheel-zoom
// still on at unload is ended by its handler's destruction.
#include "PluginFrame.h"
#include "ZoomHandler.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"zoom", &CZoomHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = false;

void OnLibraryUnload(bool) {}

}  // namespace pluggins
