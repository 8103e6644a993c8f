// The system's minimise and restore animation switched off while an object
// lives. Holders on any thread share one owner of the setting: the first
// saves the user's setting and switches it off, the last puts it back, so
// that overlapping holders (the capture worker restoring a window, the
// switcher opening) never leave "off" behind.
#pragma once

#include <windows.h>

namespace taskhop {

class AnimationOff {
 public:
  AnimationOff();
  ~AnimationOff() { End(); }
  AnimationOff(const AnimationOff&) = delete;
  AnimationOff& operator=(const AnimationOff&) = delete;
  // Ends this holder's hold now, from any thread; once only, so the end of
  // the object then changes nothing.
  void End();

 private:
  bool m_holding = true;  // under the holders' lock
};

// The setting's reading and writing (the change broadcast): the system's,
// or a test's stand-in (Wine keeps no animation setting). Null: the
// system's.
struct AnimationCalls {
  BOOL (*get)(ANIMATIONINFO* info);
  BOOL (*set)(const ANIMATIONINFO* info);
};
void SetAnimationCalls(const AnimationCalls* calls);

}  // namespace taskhop
