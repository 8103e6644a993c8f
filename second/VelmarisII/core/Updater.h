// The burn-fail warning and the launch of the maker's outside updater:
// two duties of the program that touch the user and the outside world.
#pragma once

#include <windows.h>

#include <vector>

#include "Interfaces.h"
#include "ScaledWait.h"
#include "UpdaterLaunch.h"

namespace datalib {
class cStringsXML;
}

namespace velmarisii {

class CEventMgr;


// Dialog 130 of `instance`, modal and without owner, unless the user turned
// it off ("DoNotShowBurnFailWarning" "1"); the strings give its texts.
void ShowBurnFailWarning(HINSTANCE instance, datalib::cStringsXML* strings);

// The updater's parameters: the product version, the language, the model
// texts of the devices in list order, and the configuration file of
// `configFolder` (none when `hasConfigFolder` is false).
text UpdaterParameters(const text& version, const text& language, const std::vector<text>& models,
                       bool hasConfigFolder, const text& configFolder);

// The updater thread: waits up to 10 s on the update event (set when
// shutdown begins), then starts the updater with the devices the event
// manager holds; its result is whether the shell started it.
struct tUpdaterStart {
  CEventMgr* eventMgr;
  HANDLE updateEvent;
};
DWORD WINAPI UpdaterThread(void* start);

}  // namespace velmarisii
