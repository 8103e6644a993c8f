// The library's module instance and its customisation parser, which every
// dialog and text look-up of the library goes through.
#include "ActionHubModule.h"

namespace orn {

namespace {
HINSTANCE g_instance = nullptr;
}

HINSTANCE GetModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

ornxml::CXMLParser* GetXMLParser() {
  static ornxml::CXMLParser parser;
  return &parser;
}

}  // namespace orn
