// Binding an export by name to a typed function pointer.
#pragma once

#include <windows.h>

template <typename Fn>
Fn BindExport(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
