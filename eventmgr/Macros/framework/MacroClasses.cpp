#include "MacroClasses.h"

#include <cwchar>

namespace orn {

IMacro* CreateMacroFromTable(const MacroClassRow* rows, const wchar_t* name) {
  if (!rows || !name) return nullptr;
  for (const MacroClassRow* row = rows; row->name && *row->name; ++row) {
    if (_wcsicmp(row->name, name) != 0) continue;
    return row->factory ? row->factory() : nullptr;
  }
  return nullptr;
}

}  // namespace orn
