// Lets the process take the foreground while it lives on the stack: the
// utility's own copy, over the shared foreground logic.
#pragma once

#include <windows.h>

namespace qjcu {

class ForegroundAttentionGrabber {
 public:
  ForegroundAttentionGrabber();
  ~ForegroundAttentionGrabber();
  ForegroundAttentionGrabber(const ForegroundAttentionGrabber&) = delete;
  ForegroundAttentionGrabber& operator=(const ForegroundAttentionGrabber&) = delete;

 private:
  bool attached_ = false;
  DWORD foregroundThread_ = 0;
  DWORD selfThread_ = 0;
};

}  // namespace qjcu
