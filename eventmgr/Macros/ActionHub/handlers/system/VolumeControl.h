// The system's playback volume and mute state, in 16-bit mixer units
// (0-65535), over two back ends: the audio endpoint interfaces where the
// system has them, else the legacy waveform mixers. The maker's own
// speakerphone is never touched by the mixers' system-volume operations.
// While the endpoint back end is open the library's one endpoint callback
// is registered: it tells the system-change monitor window of mute changes.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <mmsystem.h>

#include <string>

#include "MixerCalls.h"

namespace orn {

inline constexpr DWORD kWaveOutLine = 0x1008;     // MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
inline constexpr DWORD kSpeakersLine = 0x0004;    // MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
inline constexpr DWORD kMicrophoneLine = 0x1003;  // MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
inline constexpr DWORD kVolumeControl = 0x50030001;
inline constexpr DWORD kMuteControl = 0x20010002;
inline constexpr DWORD kVolumeStep = 2047;
inline constexpr DWORD kWaveOutFloor = 5000;
inline constexpr DWORD kWaveOutRaised = 35000;
inline constexpr UINT kMuteChangeMessage = 0x3D1;  // MM_MIXM_CONTROL_CHANGE
inline constexpr wchar_t kSystemMonitorClass[] = L"ORN_SYSMONITOR";


// The endpoint back end: the default console playback endpoint only,
// whatever index a caller passes.
class cVolumeEndpoint {
 public:
  cVolumeEndpoint() = default;
  ~cVolumeEndpoint() { Close(); }
  cVolumeEndpoint(const cVolumeEndpoint&) = delete;
  cVolumeEndpoint& operator=(const cVolumeEndpoint&) = delete;

  // Enumerates the active endpoints of the capture or render flow (there
  // must be some), takes the default playback endpoint's volume and
  // registers the callback. On failure everything is released again.
  bool Open(bool capture);
  void Close();
  bool IsOpen() const { return m_volume != nullptr; }
  // The mute state (0 or 1) or the master volume in mixer units; the
  // device's friendly name into name. 0 on any failure.
  DWORD GetValue(std::wstring& name, UINT index, bool mute);
  bool SetValue(UINT index, DWORD value, bool mute);
  HRESULT LastResult() const { return m_result; }

 private:
  IMMDevice* Device(UINT index);

  IMMDeviceEnumerator* m_enumerator = nullptr;
  IMMDeviceCollection* m_collection = nullptr;
  IMMDevice* m_default = nullptr;
  UINT m_count = 0;
  IAudioEndpointVolume* m_volume = nullptr;
  HRESULT m_result = S_OK;
  wchar_t m_name[512] = {};
};

class cVolumeControl {
 public:
  cVolumeControl() = default;
  ~cVolumeControl() { CloseMixer(); }
  cVolumeControl(const cVolumeControl&) = delete;
  cVolumeControl& operator=(const cVolumeControl&) = delete;

  static UINT MixerCount();
  // True with a mixer other than the speakerphone open.
  bool OpenMixer(UINT index);
  // The first mixer whose product name contains the name, without case.
  bool OpenMixerByName(const std::wstring& name);
  void CloseMixer();
  bool HasMixer() const { return m_mixer != nullptr; }
  // The line of the component type and its control of the control type.
  bool SelectControl(DWORD componentType, DWORD controlType);
  bool GetControlValue(DWORD& value);
  bool SetControlValue(DWORD value);
  // Raises the wave-out line to 35000 when it is below 5000.
  void RaiseWaveOutFloor();

  cVolumeEndpoint& Endpoint() { return m_endpoint; }

 private:
  void ClearMixer();
  bool ControlDetails(bool set, DWORD& value);

  HMIXER m_mixer = nullptr;
  MIXERCAPSW m_caps{};
  std::wstring m_lineName, m_controlName;
  DWORD m_minimum = 0, m_maximum = 0, m_controlId = 0;
  cVolumeEndpoint m_endpoint;
};

// The library's one endpoint callback. OnNotify runs on a thread of the
// audio service: it touches only its own cached window and last state.
class CAudioEndpointVolumeCallback : public IAudioEndpointVolumeCallback {
 public:
  static CAudioEndpointVolumeCallback& Instance();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Posts kMuteChangeMessage with the mute state to the monitor window when
  // the state differs from the one posted last; the window is looked up
  // again when the cached one has gone.
  HRESULT STDMETHODCALLTYPE OnNotify(AUDIO_VOLUME_NOTIFICATION_DATA* data) override;

 private:
  CAudioEndpointVolumeCallback() = default;

  volatile LONG m_count = 1;
};

}  // namespace orn
