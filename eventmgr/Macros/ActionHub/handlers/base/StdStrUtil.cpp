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

}  // namespace orn
