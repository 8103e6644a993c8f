// The test's own way to the default playback device of the system's
// audio endpoint enumerator (the fake's, when a test registered it), through
// the same class the product creates. The calling thread must be in a COM
// apartment.
#pragma once

#include <windows.h>

#include <endpointvolume.h>
#include <mmdeviceapi.h>

namespace zephtest {

class TestEndpoint {
 public:
  TestEndpoint() {
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))) &&
        SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)))
      device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume_));
    if (device) device->Release();
    if (enumerator) enumerator->Release();
  }
  ~TestEndpoint() {
    if (volume_) volume_->Release();
  }
  bool Ready() const { return volume_ != nullptr; }
  void SetVolume(DWORD units) { volume_->SetMasterVolumeLevelScalar(units / 65535.0f, nullptr); }
  void SetMute(bool on) { volume_->SetMute(on, nullptr); }
  bool Muted() {
    BOOL muted = FALSE;
    volume_->GetMute(&muted);
    return muted != FALSE;
  }
  DWORD Volume() {
    float scalar = 0;
    volume_->GetMasterVolumeLevelScalar(&scalar);
    return static_cast<DWORD>(scalar * 65535.0f);
  }

 private:
  IAudioEndpointVolume* volume_ = nullptr;
};

}  // namespace zephtest
