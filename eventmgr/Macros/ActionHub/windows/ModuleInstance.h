// The module a library that compiles the window and scroll units in loads
// its own resources (pictures, cursors) from: stored once by the library's
// entry on process attach.
#pragma once

#include <windows.h>

namespace orn {

HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);

}  // namespace orn
