// SteadyScrollAction's name table and module rules: the library keeps its
// module for its two pictures; at unload the picture window and its class
// in the host's module go with it, while the process ends nothing is called.
#include "CruiseHandler.h"
#include "PluginFrame.h"

namespace pluggins {

extern const MacroEntry kMacroTable[] = {{L"Cruise", &CCruiseHandler::Create}, {nullptr, nullptr}};
extern const bool kKeepsModule = true;

void OnLibraryUnload(bool processEnding) {
  if (!processEnding) ForgetCruiseWindowClass();
}

}  // namespace pluggins
