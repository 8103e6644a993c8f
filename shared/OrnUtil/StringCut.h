// Texts broken into lines of a given width (the small screens of display
// keyboards), cut to a length, and customisation formats filled.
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
// The format with the argument in place of its first "%s": a customisation
// text is no printf format, and "%n", "%d" or a second "%s" in it stay as
// written.
ORNUTIL_API CStdStr<wchar_t> FillFirstText(const CStdStr<wchar_t>& format, const CStdStr<wchar_t>& argument);
// The same where "%S" marks the place as well as "%s", whichever comes first.
ORNUTIL_API CStdStr<wchar_t> FillFirstText(const CStdStr<wchar_t>& format, const CStdStr<wchar_t>& argument,
                                           bool upperToo);
