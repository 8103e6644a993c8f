// Texts broken into lines of a given width (the small screens of display
// keyboards).
#pragma once

#include <vector>

#include "OrnUtilApi.h"
#include "StdStr.h"

// Lines break at blanks, line feeds and carriage returns; a word longer
// than the width keeps its first width-3 characters followed by "...".
// An empty text gives one empty line.
ORNUTIL_API std::vector<CStdStr<wchar_t>> StringCut(const CStdStr<wchar_t>& text, int width);
// Keeps at most the first length characters.
ORNUTIL_API void SetStringLength(CStdStr<wchar_t>& text, int length);
