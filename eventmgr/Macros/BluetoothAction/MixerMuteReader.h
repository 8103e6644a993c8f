// The mute switch of the audio output through the waveform mixer: the mixer
// behind the wave-output mapper (else mixer 0), its speakers line and that
// line's mute control.
#pragma once

#include <windows.h>
#include <mmsystem.h>

namespace orn {

class CMixerMuteReader {
 public:
  CMixerMuteReader();
  ~CMixerMuteReader() { Close(); }
  CMixerMuteReader(const CMixerMuteReader&) = delete;
  CMixerMuteReader& operator=(const CMixerMuteReader&) = delete;

  // With a window the mixer posts its control changes there as
  // MM_MIXM_CONTROL_CHANGE; null: no notifications.
  bool Open(HWND window);
  bool FindSpeakersLine();
  bool FindMuteControl();
  // A failed query, no mixer, or no speakers line or mute control, counts
  // as not muted.
  bool GetMute();
  void Close();
  // Open, then the line, then its control, each only after the one before.
  bool OpenForMute(HWND window) { return Open(window) && FindSpeakersLine() && FindMuteControl(); }

 private:
  HMIXER m_mixer = nullptr;
  MIXERLINEW m_line;
  DWORD m_lineId = static_cast<DWORD>(-1);
  MIXERCONTROLW m_control;
  bool m_haveControl = false;  // FindMuteControl found the line's
};

}  // namespace orn
