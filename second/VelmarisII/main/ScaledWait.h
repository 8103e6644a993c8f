// The second line's waits of seconds, scaled for tests.
#pragma once

#include <windows.h>

namespace velmarisii {

// Scaled by HKLM "SOFTWARE\Tarvello\Velmaris II" "WaitScalePercent" (a test
// setting; 100 when absent or 0), read at each wait; never below 1.
UINT ScaledWait(UINT milliseconds);

}  // namespace velmarisii
