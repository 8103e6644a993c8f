/*
 * Looks up texts by key in one parser, built at its first use, and hands them out wide, narrow or
 * split into lines.
 */
#include "Localization.h"

#include <string>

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

// Lines past the limit are dropped: A, B and C with a limit of 2 give A and B. An empty text still
// gives one empty line, unless the limit is 0.
std::vector<cNarrow> LocalizedLines(const wchar_t* key, size_t most) {
  std::wstring text = LocalizedWide(key).c_str();
  for (size_t at; (at = text.find(L"\\n")) != std::wstring::npos;) text.replace(at, 2, L"\n");
  std::vector<cNarrow> lines;
  for (size_t from = 0; lines.size() < most;) {
    const size_t end = text.find(L'\n', from);
    lines.push_back(ToNarrow(text.substr(from, end == std::wstring::npos ? end : end - from).c_str()));
    if (end == std::wstring::npos) break;
    from = end + 1;
  }
  return lines;
}

}  // namespace qk
