#include "StdStrUtil.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace orn {

CStdStr<wchar_t>& StdStrMakeLower(CStdStr<wchar_t>& text) {
  std::wstring lowered = text.c_str();
  for (wchar_t& c : lowered) c = static_cast<wchar_t>(towlower(c));
  text = lowered.c_str();
  return text;
}

int StdStrReplace(CStdStr<wchar_t>& text, const wchar_t* needle, const wchar_t* replacement) {
  if (!needle || !*needle) return 0;
  const std::wstring with = replacement ? replacement : L"";
  const size_t length = wcslen(needle);
  std::wstring s = text.c_str();
  int count = 0;
  for (size_t at = s.find(needle); at != std::wstring::npos; at = s.find(needle, at + with.size())) {
    s.replace(at, length, with);
    ++count;
  }
  if (count) text = s.c_str();
  return count;
}

CStdStr<wchar_t> StdStrTrimmed(const CStdStr<wchar_t>& text) {
  const std::wstring s = text.c_str();
  size_t begin = 0, end = s.size();
  while (begin < end && std::iswspace(s[begin])) ++begin;
  while (end > begin && std::iswspace(s[end - 1])) --end;
  return s.substr(begin, end - begin).c_str();
}

std::vector<CStdStr<wchar_t>> CommaNames(const CStdStr<wchar_t>& list, bool commaRuns) {
  std::vector<CStdStr<wchar_t>> names;
  const std::wstring text = list.c_str();
  size_t start = 0;
  while (start < text.size()) {
    if (commaRuns)
      while (start < text.size() && text[start] == L',') ++start;
    if (start >= text.size()) break;
    size_t end = text.find(L',', start);
    if (end == std::wstring::npos) end = text.size();
    const CStdStr<wchar_t> name = StdStrTrimmed(text.substr(start, end - start).c_str());
    if (name.empty()) break;
    names.push_back(name);
    start = end + (commaRuns ? 0 : 1);
  }
  return names;
}

CStdStr<wchar_t> EscapeField(const CStdStr<wchar_t>& field) {
  std::wstring out;
  for (const wchar_t c : std::wstring(field.c_str())) {
    if (c == L'|') out += L'\\';
    out += c;
  }
  return out.c_str();
}

std::vector<CStdStr<wchar_t>> SplitEscapedFields(const CStdStr<wchar_t>& text) {
  std::vector<CStdStr<wchar_t>> fields;
  const std::wstring s = text.c_str();
  std::wstring field;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\\' && i + 1 < s.size() && s[i + 1] == L'|') {
      field += s[++i];
    } else if (s[i] == L'|') {
      fields.push_back(field.c_str());
      field.clear();
    } else {
      field += s[i];
    }
  }
  fields.push_back(field.c_str());
  return fields;
}

}  // namespace orn
