// The help viewer's decisions, apart from its window and browser.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "RawInputEvent.h"

namespace tarvhelp {

enum class InputAction {
  None,
  Close,       // a key other than Enter, pressed or released
  CheckClick,  // a left press or release: outside the viewer's program it ends
};

InputAction DecideInput(const tarvtools::RawEvent& event);

// Top-left corner of the shown window: near the cursor, moved inside the work
// area by 5 pixels where the page would leave it.
POINT PlaceAtCursor(SIZE window, SIZE page, POINT cursor, const RECT& workArea);

// Leading white space, an optional sign and decimal digits; 0 without digits.
int ReadDecimal(const wchar_t* text);

// The first argument of an external-object call as an integer: text by
// ReadDecimal, a number by its value, no argument (or one of no number) 0.
int FirstArgumentAsInt(const DISPPARAMS& params);

}  // namespace tarvhelp
