// A flash update's argument and its two notices (kind 14): one when the
// worker starts writing, one when it has finished, with its result.
#pragma once

#include <cstdint>

#include "HostInterfaces.h"

namespace qk {

// mode 0: every resource sector; 1: the sectors whose checksum differs from
// the keyboard's; any other: the sectors changed since they were written.
struct FlashUpdateType {
  int32_t mode;
  int32_t reason;
};

class cUpdateFlashEvent : public orn::cEventNotification {
 public:
  static constexpr LONG kKind = 14;
  enum Phase : int32_t { kStarted = 0, kFinished = 1 };
  cUpdateFlashEvent(int32_t phase, int64_t reason, bool result, const void* source = nullptr)
      : cEventNotification(kKind, CStdStr<wchar_t>()), phase(phase), reason(reason), result(result), source(source) {}
  int32_t phase;
  int64_t reason;
  bool result;
  // The resource manager whose worker sent it: every display's manager
  // hears every keyboard's notices.
  const void* source;
};

}  // namespace qk
