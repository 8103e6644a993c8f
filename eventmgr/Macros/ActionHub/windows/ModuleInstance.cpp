#include "ModuleInstance.h"

namespace orn {

namespace {
HINSTANCE g_instance = nullptr;
}

HINSTANCE GetModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

}  // namespace orn
