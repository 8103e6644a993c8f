// The music player's application and its current playlist in the test's
// own process, reached by their slots as its automation interfaces lay
// them out: the application's slot 63 gives the playlist, whose slots 22
// and 23 read and write its shuffle flag. While the object lives,
// CoCreateInstance of the application's class makes it.
#pragma once

#include "SlotFake.h"

namespace zephtest {

class FakeMusicPlayer : public SlotFakeServer {
 public:
  FakeMusicPlayer();
  // The calls in order: "create", "playlist", "get shuffle",
  // "put shuffle -1" (the value written), "release playlist", "release app".
  VARIANT_BOOL shuffle = VARIANT_FALSE;
};

}  // namespace zephtest
