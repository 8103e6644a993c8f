#include "ForegroundAttentionGrabber.h"

#include "Foreground.h"

namespace qjcu {

// Every system the utility runs on is of the NT platform.
ForegroundAttentionGrabber::ForegroundAttentionGrabber() {
  keyinput::GrabForeground(true, attached_, foregroundThread_, selfThread_);
}

ForegroundAttentionGrabber::~ForegroundAttentionGrabber() {
  keyinput::ReleaseForeground(attached_, foregroundThread_, selfThread_);
}

}  // namespace qjcu
