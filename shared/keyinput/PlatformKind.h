// The key injectors' classification of the running Windows: which families
// inject through SendInput (every kind but 0) and which through keybd_event.
#pragma once

#include <windows.h>

namespace keyinput {

enum PlatformKind : int {
  kKind9x40 = 0,     // 9x 4.0: keybd_event only
  kKind9x410 = 1,
  kKind9x490 = 2,
  kKindNT3 = 3,
  kKindNT4 = 4,
  kKindNT50 = 5,
  kKindNT51 = 6,
  kKindLater = 7,    // any version the list above does not name
};

// Fills the record (its size field set) and returns the kind; *is9x tells
// the platform family.
PlatformKind ProbePlatform(OSVERSIONINFOW* info, bool* is9x);

}  // namespace keyinput
