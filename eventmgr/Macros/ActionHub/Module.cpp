// The library's customisation parser, which every dialog and text look-up
// of the library goes through.
#include "ActionHubModule.h"

#include <cwchar>

namespace orn {

ornxml::CXMLParser* GetXMLParser() {
  static ornxml::CXMLParser parser;
  return &parser;
}

CStdStr<wchar_t> LibraryText(const wchar_t* id, const wchar_t* fallback) {
  const wchar_t* text = GetXMLParser()->LoadStringW(id);
  return text && *text && wcscmp(text, id) != 0 ? text : fallback;
}

}  // namespace orn
