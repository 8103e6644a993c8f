/*
 * Finds and reads the mute switch of the audible output through the table of calls that Mixer()
 * returns. Open, FindSpeakersLine and FindMuteControl must run in that order, since each uses the
 * handle or identifier the one before stored. GetMute can then be called repeatedly, until Close
 * gives the handle back.
 */
#include "MixerMuteReader.h"

#include "MixerCalls.h"

namespace orn {

CMixerMuteReader::CMixerMuteReader() : m_line{}, m_control{} {
  // The mixer functions tell a structure's version by cbStruct, so both sizes are set once, before
  // any query.
  m_line.cbStruct = sizeof(m_line);
  m_control.cbStruct = sizeof(m_control);
}

bool CMixerMuteReader::Open(HWND window) {
  Close();
  const MixerCalls& calls = Mixer();
  const DWORD notify = window ? CALLBACK_WINDOW : 0;
  const auto callback = reinterpret_cast<DWORD_PTR>(window);
  // The mixer that serves the wave-output mapper is the one the user hears.
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  // One 16-bit mono sample takes 1 * 16 / 8 = 2 bytes, and 22050 samples of 2 bytes make 44100
  // bytes a second; in a PCM format these fields must agree.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 44100;
  HWAVEOUT wave = nullptr;
  if (calls.waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) {
    const MMRESULT opened = calls.open(&m_mixer, static_cast<UINT>(reinterpret_cast<UINT_PTR>(wave)), callback, 0,
                                       MIXER_OBJECTF_HWAVEOUT | notify);
    // The wave handle is needed only to identify the mixer, so it is closed whether or not that
    // open succeeded.
    calls.waveOutClose(wave);
    if (opened == MMSYSERR_NOERROR) return true;
    m_mixer = nullptr;
  }
  if (calls.open(&m_mixer, 0, callback, 0, MIXER_OBJECTF_MIXER | notify) == MMSYSERR_NOERROR) return true;
  m_mixer = nullptr;
  return false;
}

bool CMixerMuteReader::FindSpeakersLine() {
  m_haveControl = false;
  // -1 marks no line, so a failed search cannot leave an earlier line's identifier for
  // FindMuteControl.
  m_lineId = static_cast<DWORD>(-1);
  if (!m_mixer) return false;
  m_line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  if (Mixer().getLineInfo(reinterpret_cast<HMIXEROBJ>(m_mixer), &m_line,
                          MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
    return false;
  m_lineId = m_line.dwLineID;
  return true;
}

bool CMixerMuteReader::FindMuteControl() {
  m_haveControl = false;
  if (!m_mixer || m_lineId == static_cast<DWORD>(-1)) return false;
  MIXERLINECONTROLSW controls{};
  controls.cbStruct = sizeof(controls);
  controls.dwLineID = m_lineId;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
  // One control is asked for, so the single m_control is room enough for the answer.
  controls.cControls = 1;
  controls.cbmxctrl = sizeof(m_control);
  controls.pamxctrl = &m_control;
  m_haveControl = Mixer().getLineControls(reinterpret_cast<HMIXEROBJ>(m_mixer), &controls,
                                         MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
  return m_haveControl;
}

bool CMixerMuteReader::GetMute() {
  // Without the control, its identifier would name another control.
  if (!m_mixer || !m_haveControl) return false;
  DWORD value = 0;
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof(details);
  details.dwControlID = m_control.dwControlID;
  details.cChannels = 1;
  details.cbDetails = sizeof(value);
  details.paDetails = &value;
  if (Mixer().getControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &details,
                                MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
    return false;
  return value != 0;
}

void CMixerMuteReader::Close() {
  if (m_mixer) Mixer().close(m_mixer);
  m_mixer = nullptr;
  m_haveControl = false;
}

}  // namespace orn
