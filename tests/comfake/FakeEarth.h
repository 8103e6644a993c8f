// The Earth viewer's application and camera in the test's own process,
// reached by their slots as its automation interfaces lay them out: the
// application's camera (slot 7) and the camera handed back (slot 16), the
// camera's viewing range (slot 12) and heading (slots 15 and 16). While
// the object lives, CoCreateInstance of the application's class makes it.
#pragma once

#include "SlotFake.h"

namespace zephtest {

class FakeEarth : public SlotFakeServer {
 public:
  FakeEarth();  // registers the class object for this process; revoked at the end
  // The calls in order: "create", "camera", "range 6371000.0",
  // "heading 181.5", "set camera 0 100.0", "release app", "release camera".
  double heading = 0;
  double range = 0;
};

}  // namespace zephtest
