// Types shared by the profile data library's classes and its callers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "StdStr.h"

namespace datalib {

// Attribute, parameter and settings maps, ordered by plain code-unit order.
using StringMap = std::map<std::wstring, std::wstring>;
using StringIntMap = std::map<std::wstring, int>;
using StringList = std::vector<std::wstring>;

// Decimal text as the C run time reads wide strings: leading blanks, an
// optional sign, digits up to the first other character, 0 when none.
int TextToInt(const std::wstring& text);
std::wstring IntToText(int value);

// "A" + "\" + "b" for every part.
std::wstring JoinPath(const std::wstring& a, const std::wstring& b);

// Letter-case comparison of file names, profile flags and models.
inline bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return CStdStr<wchar_t>(a).CompareNoCase(b.c_str()) == 0;
}

}  // namespace datalib
