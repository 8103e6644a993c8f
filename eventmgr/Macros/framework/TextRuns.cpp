#include "TextRuns.h"

#include <vector>

namespace orn {

void CollapseDoubleBackslashes(const wchar_t* first, const wchar_t* last, wchar_t* out) {
  bool dropNext = false;
  for (; first != last; ++first) {
    if (*first != L'\\') {
      dropNext = false;
      *out++ = *first;
    } else if (dropNext) {
      dropNext = false;
    } else {
      dropNext = true;
      *out++ = *first;
    }
  }
  *out = L'\0';
}

CStdStr<wchar_t> CollapseDoubleBackslashes(const CStdStr<wchar_t>& text) {
  std::vector<wchar_t> buffer(text.size() + 1);
  CollapseDoubleBackslashes(text.data(), text.data() + text.size(), buffer.data());
  return CStdStr<wchar_t>(buffer.data());
}

CStdStr<wchar_t> DoubleBackslashes(const CStdStr<wchar_t>& text) {
  CStdStr<wchar_t> doubled;
  doubled.reserve(text.size() * 2);
  for (wchar_t c : text) {
    doubled += c;
    if (c == L'\\') doubled += c;
  }
  return doubled;
}

}  // namespace orn
