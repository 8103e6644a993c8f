// PageFlipAction's name table and module rules: no resources; a flip still
// open at unload is ended by its handler's destruction.
#include "DocumentFlipHandler.h"
#include "PluginFrame.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"DocumentFlip", &CDocumentFlipHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = false;

void OnLibraryUnload(bool) {}

}  // namespace pluggins
