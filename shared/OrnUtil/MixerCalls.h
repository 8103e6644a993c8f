// The waveform mixer and wave-output functions, replaceable so that a test
// stands in for the system's audio devices. One table per process: every
// library that reads the mixers goes through it.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "OrnUtilApi.h"

namespace orn {

// A null member stands for the system's function.
struct MixerCalls {
  UINT(WINAPI* getNumDevs)() = nullptr;
  MMRESULT(WINAPI* open)(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = nullptr;
  MMRESULT(WINAPI* getDevCaps)(UINT_PTR id, MIXERCAPSW* caps, UINT size) = nullptr;
  MMRESULT(WINAPI* getLineInfo)(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) = nullptr;
  MMRESULT(WINAPI* getLineControls)(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) = nullptr;
  MMRESULT(WINAPI* getControlDetails)(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) = nullptr;
  MMRESULT(WINAPI* setControlDetails)(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) = nullptr;
  MMRESULT(WINAPI* close)(HMIXER mixer) = nullptr;
  MMRESULT(WINAPI* waveOutOpen)(HWAVEOUT* wave, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                                DWORD_PTR instance, DWORD flags) = nullptr;
  MMRESULT(WINAPI* waveOutClose)(HWAVEOUT wave) = nullptr;
};

// Returns the previous calls; MixerCalls{} restores the system's.
ORNUTIL_API MixerCalls SetMixerCalls(const MixerCalls& calls);
// The calls in force, every member set: the replacement's where it has
// one, the system's elsewhere.
ORNUTIL_API const MixerCalls& Mixer();

}  // namespace orn
