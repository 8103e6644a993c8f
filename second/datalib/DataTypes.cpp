#include "DataTypes.h"

#include <cstdlib>

namespace datalib {

int TextToInt(const std::wstring& text) { return _wtoi(text.c_str()); }

std::wstring IntToText(int value) {
  wchar_t buf[16];
  swprintf(buf, 16, L"%d", value);
  return buf;
}

std::wstring JoinPath(const std::wstring& a, const std::wstring& b) { return a + L"\\" + b; }

}  // namespace datalib
