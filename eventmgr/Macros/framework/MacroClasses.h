// An action library's class table: the class names its CreateMacro answers,
// each with the factory of its object, searched in table order.
#pragma once

#include <new>

#include "ActionInterfaces.h"

namespace orn {

struct MacroClassRow {
  const wchar_t* name;
  IMacro* (*factory)();  // null while the class is not in the library
};

// The object of the first row whose name equals the text without case;
// null for a null or unknown name, for a row without a factory and when
// the factory fails. The rows end with a row whose name is empty.
IMacro* CreateMacroFromTable(const MacroClassRow* rows, const wchar_t* name);

// A factory: a new T as its IMacro part, null when memory runs out.
template <class T>
IMacro* NewMacro() {
  T* object = new (std::nothrow) T;
  return object ? static_cast<IMacro*>(object) : nullptr;
}

}  // namespace orn
