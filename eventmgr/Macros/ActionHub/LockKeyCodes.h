// The change codes the lock-key trigger hands its notice and beep handlers
// as argument text.
#pragma once

namespace orn {

enum LockKeyCode {
  kCapsOn = 1,
  kCapsOff = 2,
  kNumsOn = 3,
  kNumsOff = 4,
  kScrollOn = 5,
  kScrollOff = 6,
};

}  // namespace orn
