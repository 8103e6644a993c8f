#include "PluginCustomization.h"

#include "FileName.h"

namespace orn {

bool LoadPluginCustomization(ornxml::CXMLParser& parser, HMODULE module, const wchar_t* name) {
  const CFileName path(module, name, L".xml");
  const BOOL taken = parser.SetCustomizationFile(path.c_str(), nullptr);
  // 0x02 in the top byte: a palette-relative white.
  ornxml::CXMLDialog::SetBackgroundColor(0x02FFFFFF);
  return taken != FALSE;
}

}  // namespace orn
