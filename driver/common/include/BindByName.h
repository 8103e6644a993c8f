// Binding a function of a loaded library by its exported name.
#pragma once

#include <windows.h>

// The function, or null when the library is none or lacks the name.
template <typename Fn>
Fn BindByName(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Binds into `slot`; whether the name was found.
template <typename Fn>
bool BindByName(Fn& slot, HMODULE module, const char* name) {
  slot = BindByName<Fn>(module, name);
  return slot != nullptr;
}
