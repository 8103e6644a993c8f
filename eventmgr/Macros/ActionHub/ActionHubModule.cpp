// The module state every unit of the library reaches: the instance handle
// the library's entry stores and the one customisation parser. A program
// that links the units itself (the tests) has a parser of its own, empty
// until it loads a file, and no instance: its paths lie beside the program.

#include "ActionHubModule.h"

namespace orn {

namespace {
HINSTANCE g_instance = nullptr;
}  // namespace

HINSTANCE GetModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

ornxml::CXMLParser* GetXMLParser() {
  static ornxml::CXMLParser parser;
  return &parser;
}

}  // namespace orn
