// The white title text of the switcher's bands: the default GUI font made
// bold, centred on one line, ending in an ellipsis when too wide.
#pragma once

#include <windows.h>

namespace taskhop {

// Fills the band with the system's grey-text colour (unless fill is false)
// and draws the text over it; opaque draws the text's background in that
// colour too.
void DrawBandText(HDC dc, const RECT& band, const wchar_t* text, int fontHeight, bool fill, bool opaque);

}  // namespace taskhop
