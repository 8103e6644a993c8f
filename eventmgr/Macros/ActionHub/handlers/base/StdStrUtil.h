// Wide-string helpers the handlers share.
#pragma once

#include <vector>

#include "StdStr.h"

namespace orn {

// Lower-cases the text in place by the locale's classification; the text.
CStdStr<wchar_t>& StdStrMakeLower(CStdStr<wchar_t>& text);
// Replaces every occurrence of the needle, searching on after each
// replacement; the number replaced (0 for a null or empty needle).
int StdStrReplace(CStdStr<wchar_t>& text, const wchar_t* needle, const wchar_t* replacement);
// The text without white space at either end.
CStdStr<wchar_t> StdStrTrimmed(const CStdStr<wchar_t>& text);
// The names of a comma list, each trimmed, up to the first empty one. With
// commaRuns a run of commas is one separator (so only a blank name ends
// the list); without, two adjacent commas end it too.
std::vector<CStdStr<wchar_t>> CommaNames(const CStdStr<wchar_t>& list, bool commaRuns = true);

// Fields of a "|"-separated parameter value ("MessengerDetails",
// "ActionDetails"), each written followed by " | ": a "|" inside a field is
// written as "\\|". Splitting cuts at the other "|"s and turns "\\|" back
// into "|"; every other backslash stays as it is, so values stored without
// escapes (paths with doubled backslashes among them) read as before.
CStdStr<wchar_t> EscapeField(const CStdStr<wchar_t>& field);
std::vector<CStdStr<wchar_t>> SplitEscapedFields(const CStdStr<wchar_t>& text);

}  // namespace orn
