// Wide-string helpers the handlers share.
#pragma once

#include "StdStr.h"

namespace orn {

// Lower-cases the text in place by the locale's classification; the text.
CStdStr<wchar_t>& StdStrMakeLower(CStdStr<wchar_t>& text);
// Replaces every occurrence of the needle, searching on after each
// replacement; the number replaced (0 for a null or empty needle).
int StdStrReplace(CStdStr<wchar_t>& text, const wchar_t* needle, const wchar_t* replacement);

}  // namespace orn
