// The volume handler as the event manager drives it after making
// "VolumeMonitor" by name: the mute state for a media pad's light, the
// volume in 33 steps, and a run with or without the volume message.
#pragma once

#include "ActionInterfaces.h"

namespace orn {

class IHandlerVolumeMonitor {
 public:
  virtual void SetAction(const CStdStr<wchar_t>& action) = 0;
  // Stores the message flag and runs Go with no argument and the trigger.
  virtual int Run(const wchar_t* argument, ITrigger* trigger, int messageFlag) = 0;
  // The volume in steps 0-32; 1 on success, 0 when no device answers.
  virtual int GetVolume(int& level) = 0;
  // Sets level x 2047; 1, or 0 without endpoints and mixers.
  virtual int SetVolume(int level) = 0;
  // 1 when muted.
  virtual int IsMuted() = 0;

 protected:
  ~IHandlerVolumeMonitor() = default;
};

}  // namespace orn
