#include "AnimationOff.h"

#include "Timer.h"

namespace taskhop {

namespace {

const AnimationCalls kSystem = {
    [](ANIMATIONINFO* info) { return SystemParametersInfoW(SPI_GETANIMATION, sizeof(*info), info, 0); },
    [](const ANIMATIONINFO* info) {
      ANIMATIONINFO copy = *info;
      return SystemParametersInfoW(SPI_SETANIMATION, sizeof(copy), &copy, SPIF_SENDCHANGE);
    },
};
const AnimationCalls* g_calls = &kSystem;

// A kernel mutex: the window thread handles sent messages while it waits,
// since the holder's change is broadcast to every top-level window.
HANDLE Lock() {
  static const HANDLE lock = CreateMutexW(nullptr, FALSE, nullptr);
  return lock;
}
int g_holders = 0;
ANIMATIONINFO g_saved{sizeof(ANIMATIONINFO), 0};

class Held {
 public:
  Held() { m_owned = WaitHandlingSentMessages(Lock()); }
  ~Held() {
    if (m_owned) ReleaseMutex(Lock());
  }

 private:
  bool m_owned;
};

}  // namespace

void SetAnimationCalls(const AnimationCalls* calls) { g_calls = calls ? calls : &kSystem; }

AnimationOff::AnimationOff() {
  Held held;
  if (g_holders++ > 0) return;
  g_saved.cbSize = sizeof(g_saved);
  g_calls->get(&g_saved);
  const ANIMATIONINFO off{sizeof(off), 0};
  g_calls->set(&off);
}

void AnimationOff::End() {
  Held held;
  if (!m_holding) return;
  m_holding = false;
  if (--g_holders > 0) return;
  g_calls->set(&g_saved);
}

}  // namespace taskhop
