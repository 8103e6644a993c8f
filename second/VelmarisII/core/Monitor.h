// The co-existence monitor: a hidden window of class "VelmarisMonitor" on a
// thread of its own that sees every device arrival and, on a machine where
// only older-line devices were seen so far (the marker "gaming"), starts the
// newer event manager `Velmaris` at the first device of the newer line.
#pragma once

#include <windows.h>

#include "DrvApi.h"
#include "Interfaces.h"

namespace velmarisii {

// Starts the monitor once per process, in the older line's mode, and waits
// up to 3 s for it to be ready.
void StartMonitor();
// The monitor window, or null.
HWND GetMonitorWindow();

// Whether the device is one of the newer line: any model but the older
// gaming mice and the keyboards' display parts; false when its information
// cannot be read.
bool IsNewerLineDevice(QD_DUID duid);

// The markers "gaming" and "productivity" in the shared documents folder's
// "Tarvshrd\Velmaris\" (a folder of that name counts too).
bool CreateLineMarker(const wchar_t* name);
bool LineMarkerExists(const wchar_t* name);
// 0 neither, 1 only "productivity", 2 only "gaming", 3 both.
int GetLineMarkers();

// Starts `Velmaris.exe` from HKLM "SOFTWARE\Tarvello\ZARARU6\"
// "InstallLocation"; nothing without that folder or the file in it.
void StartNewerEventManager();

}  // namespace velmarisii
