// What the library's own code reaches of its module: the instance handle
// stored at load and the customisation parser every dialog and text look-up
// of the library goes through.
#pragma once

#include <windows.h>

#include "HostInterfaces.h"
#include "MacroClasses.h"
#include "ModuleInstance.h"
#include "OrnXML.h"

namespace orn {

ornxml::CXMLParser* GetXMLParser();
// A text of the library's file, or the fall-back when it has none (the
// parser answers a missing text with its identifier).
CStdStr<wchar_t> LibraryText(const wchar_t* id, const wchar_t* fallback);

// The class-name table behind CreateMacro: 87 rows in their fixed order.
const MacroClassRow* MacroClassTable();  // closed by a row with an empty name
// The object of the first row whose name equals the text without case;
// null for a null or unknown name and for a row without its class.
IMacro* CreateMacroByName(const wchar_t* name);

}  // namespace orn
