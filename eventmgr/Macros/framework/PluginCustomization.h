// The customisation file an action plug-in reads its texts, options and
// dialog layouts from: "<name>.xml" in the folder of the plug-in's own file.
#pragma once

#include <windows.h>

#include "OrnXML.h"

namespace orn {

// Binds the parser to "<name>.xml" beside the module and makes white the
// default background of the plug-in's XML dialogs; false when the file is
// missing or malformed (the host then unloads the plug-in).
bool LoadPluginCustomization(ornxml::CXMLParser& parser, HMODULE module, const wchar_t* name);

}  // namespace orn
