// Text helpers of the configuration model.
#pragma once

#include "StdStr.h"

namespace orn {

// Copies [first, last) to out and closes it with a zero; of every run of
// backslashes the first, third, fifth ... are kept, so each pair becomes
// one. out needs room for (last - first) + 1 characters.
void CollapseDoubleBackslashes(const wchar_t* first, const wchar_t* last, wchar_t* out);
CStdStr<wchar_t> CollapseDoubleBackslashes(const CStdStr<wchar_t>& text);
// Its counterpart for writing: every backslash twice.
CStdStr<wchar_t> DoubleBackslashes(const CStdStr<wchar_t>& text);

}  // namespace orn
