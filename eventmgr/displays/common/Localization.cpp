#include "Localization.h"

#include "OrnXML.h"

namespace qk {

ornxml::CXMLParser& Localization() {
  static ornxml::CXMLParser parser;
  return parser;
}

CStdStr<wchar_t> LocalizedWide(const wchar_t* key) {
  const wchar_t* text = Localization().LoadStringW(key);
  return CStdStr<wchar_t>(text ? text : L"");
}

cNarrow LocalizedText(const wchar_t* key) { return ToNarrow(LocalizedWide(key).c_str()); }

cNarrow LocalizedText(const char* key) { return LocalizedText(CStdStr<wchar_t>(key).c_str()); }

}  // namespace qk
