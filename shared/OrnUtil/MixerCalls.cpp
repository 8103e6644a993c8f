#include "MixerCalls.h"

namespace orn {

namespace {

MixerCalls g_given;

MixerCalls Resolve(const MixerCalls& given) {
  MixerCalls calls;
  calls.getNumDevs = given.getNumDevs ? given.getNumDevs : mixerGetNumDevs;
  calls.open = given.open ? given.open : mixerOpen;
  calls.getDevCaps = given.getDevCaps ? given.getDevCaps : mixerGetDevCapsW;
  calls.getLineInfo = given.getLineInfo ? given.getLineInfo : mixerGetLineInfoW;
  calls.getLineControls = given.getLineControls ? given.getLineControls : mixerGetLineControlsW;
  calls.getControlDetails = given.getControlDetails ? given.getControlDetails : mixerGetControlDetailsW;
  calls.setControlDetails = given.setControlDetails ? given.setControlDetails : mixerSetControlDetails;
  calls.close = given.close ? given.close : mixerClose;
  calls.waveOutOpen = given.waveOutOpen ? given.waveOutOpen : ::waveOutOpen;
  calls.waveOutClose = given.waveOutClose ? given.waveOutClose : ::waveOutClose;
  return calls;
}

MixerCalls& InForce() {
  static MixerCalls calls = Resolve({});
  return calls;
}

}  // namespace

MixerCalls SetMixerCalls(const MixerCalls& calls) {
  const MixerCalls previous = g_given;
  g_given = calls;
  InForce() = Resolve(calls);
  return previous;
}

const MixerCalls& Mixer() { return InForce(); }

}  // namespace orn
