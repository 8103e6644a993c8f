// Names in this library are compared and upper-cased character by character
// with the wide-character case mapping of the process's global locale.
#pragma once

#include "StdStr.h"

namespace gameassist {

bool NamesEqual(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b);
CStdStr<wchar_t> UpperName(const CStdStr<wchar_t>& name);

}  // namespace gameassist
