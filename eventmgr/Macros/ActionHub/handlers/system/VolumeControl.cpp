#include "VolumeControl.h"

#include <objbase.h>
#include <propidl.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

namespace orn {

namespace {

// The friendly-name property of an endpoint.
const PROPERTYKEY kFriendlyNameKey = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

constexpr wchar_t kSpeakerphone[] = L"tarvello callwell";

// With it every endpoint operation addresses the default console playback
// endpoint, whatever index it is given.
constexpr bool kDefaultEndpointOnly = true;

UINT MixerGetNumDevs() { return Mixer().getNumDevs(); }
MMRESULT MixerOpen(HMIXER* mixer, UINT index) { return Mixer().open(mixer, index, 0, 0, MIXER_OBJECTF_MIXER); }
MMRESULT MixerGetDevCaps(HMIXER mixer, MIXERCAPSW* caps) {
  return Mixer().getDevCaps(reinterpret_cast<UINT_PTR>(mixer), caps, sizeof(*caps));
}
MMRESULT MixerGetLineInfo(HMIXER mixer, MIXERLINEW* line, DWORD flags) {
  return Mixer().getLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), line, flags);
}
MMRESULT MixerGetLineControls(HMIXER mixer, MIXERLINECONTROLSW* controls, DWORD flags) {
  return Mixer().getLineControls(reinterpret_cast<HMIXEROBJ>(mixer), controls, flags);
}
MMRESULT MixerGetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return Mixer().getControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), details, flags);
}
MMRESULT MixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return Mixer().setControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), details, flags);
}
MMRESULT MixerClose(HMIXER mixer) { return Mixer().close(mixer); }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

template <class T>
void ReleaseAndClear(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

// "avrt.dll" with its five functions: the test that the system has the
// endpoint interfaces (the functions are not called).
bool HasMultimediaScheduler() {
  HMODULE avrt = LoadLibraryW(L"avrt.dll");
  if (!avrt) return false;
  bool all = true;
  for (const char* name : {"AvRtCreateThreadOrderingGroup", "AvRtDeleteThreadOrderingGroup",
                           "AvRtWaitOnThreadOrderingGroup", "AvSetMmThreadCharacteristicsA", "AvSetMmThreadPriority"})
    all = all && GetProcAddress(avrt, name) != nullptr;
  FreeLibrary(avrt);
  return all;
}

// The monitor window the callback posts to and the state it posted last.
std::atomic<HWND> g_monitor{nullptr};
std::atomic<LONG> g_lastPosted{0};

}  // namespace

// ---------------------------------------------------------------------------
bool cVolumeEndpoint::Open(bool capture) {
  Close();
  if (!HasMultimediaScheduler()) return false;
  // A second call on the same thread answers S_FALSE: the apartment stays.
  m_result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  m_result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&m_enumerator));
  if (SUCCEEDED(m_result))
    m_result = m_enumerator->EnumAudioEndpoints(capture ? eCapture : eRender, DEVICE_STATE_ACTIVE, &m_collection);
  if (SUCCEEDED(m_result)) m_result = m_collection->GetCount(&m_count);
  if (SUCCEEDED(m_result) && m_count == 0) m_result = E_NOTFOUND;
  if (SUCCEEDED(m_result)) m_result = m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &m_default);
  if (SUCCEEDED(m_result))
    m_result = m_default->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(&m_volume));
  if (SUCCEEDED(m_result)) m_result = m_volume->RegisterControlChangeNotify(&CAudioEndpointVolumeCallback::Instance());
  if (SUCCEEDED(m_result)) return true;
  const HRESULT failure = m_result;
  ReleaseAndClear(m_volume);  // the callback was not registered
  Close();
  m_result = failure;
  return false;
}

void cVolumeEndpoint::Close() {
  if (m_volume) m_volume->UnregisterControlChangeNotify(&CAudioEndpointVolumeCallback::Instance());
  ReleaseAndClear(m_volume);
  ReleaseAndClear(m_default);
  ReleaseAndClear(m_collection);
  ReleaseAndClear(m_enumerator);
  m_count = 0;
}

IMMDevice* cVolumeEndpoint::Device(UINT index) {
  IMMDevice* device = nullptr;
  if (kDefaultEndpointOnly || !m_collection) {
    if (m_default) {
      device = m_default;
      device->AddRef();
    }
    return device;
  }
  m_result = m_collection->Item(index, &device);
  return SUCCEEDED(m_result) ? device : nullptr;
}

DWORD cVolumeEndpoint::GetValue(std::wstring& name, UINT index, bool mute) {
  IMMDevice* device = Device(index);
  if (!device) return 0;
  DWORD value = 0;
  IPropertyStore* properties = nullptr;
  m_result = device->OpenPropertyStore(STGM_READ, &properties);
  if (SUCCEEDED(m_result)) {
    PROPVARIANT text;
    PropVariantInit(&text);
    m_result = properties->GetValue(kFriendlyNameKey, &text);
    if (SUCCEEDED(m_result) && text.vt == VT_LPWSTR && text.pwszVal) {
      lstrcpynW(m_name, text.pwszVal, 512);
      name = m_name;
    }
    PropVariantClear(&text);
    properties->Release();
  }
  IAudioEndpointVolume* volume = nullptr;
  if (SUCCEEDED(m_result))
    m_result = device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
  if (SUCCEEDED(m_result)) {
    if (mute) {
      BOOL muted = FALSE;
      m_result = volume->GetMute(&muted);
      if (SUCCEEDED(m_result)) value = muted ? 1 : 0;
    } else {
      float scalar = 0;
      m_result = volume->GetMasterVolumeLevelScalar(&scalar);
      // Single precision: in double 62047 would come back as 62046.
      if (SUCCEEDED(m_result)) value = static_cast<DWORD>(scalar * 65535.0f);
    }
  }
  if (volume) volume->Release();
  device->Release();
  return value;
}

bool cVolumeEndpoint::SetValue(UINT index, DWORD value, bool mute) {
  IMMDevice* device = Device(index);
  if (!device) return false;
  IAudioEndpointVolume* volume = nullptr;
  m_result = device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
  if (SUCCEEDED(m_result)) {
    if (mute) {
      m_result = volume->SetMute(value != 0, nullptr);
    } else {
      value = std::min<DWORD>(value, 65535);
      m_result = volume->SetMasterVolumeLevelScalar(value == 0 ? 0.0f : value / 65535.0f, nullptr);
    }
    volume->Release();
  }
  device->Release();
  return SUCCEEDED(m_result);
}

// ---------------------------------------------------------------------------
UINT cVolumeControl::MixerCount() { return MixerGetNumDevs(); }

void cVolumeControl::ClearMixer() {
  CloseMixer();
  m_caps = MIXERCAPSW{};
  m_lineName.clear();
  m_controlName.clear();
  m_minimum = m_maximum = m_controlId = 0;
}

bool cVolumeControl::OpenMixer(UINT index) {
  ClearMixer();
  if (MixerOpen(&m_mixer, index) != MMSYSERR_NOERROR) {
    m_mixer = nullptr;
    return false;
  }
  if (MixerGetDevCaps(m_mixer, &m_caps) != MMSYSERR_NOERROR ||
      Lower(m_caps.szPname).find(kSpeakerphone) != std::wstring::npos) {
    CloseMixer();
    return false;
  }
  return true;
}

bool cVolumeControl::OpenMixerByName(const std::wstring& name) {
  const std::wstring wanted = Lower(name);
  const UINT count = MixerGetNumDevs();
  for (UINT index = 0; index < count; ++index) {
    ClearMixer();
    if (MixerOpen(&m_mixer, index) != MMSYSERR_NOERROR) {
      m_mixer = nullptr;
      continue;
    }
    if (MixerGetDevCaps(m_mixer, &m_caps) == MMSYSERR_NOERROR &&
        Lower(m_caps.szPname).find(wanted) != std::wstring::npos)
      return true;
    CloseMixer();
  }
  return false;
}

void cVolumeControl::CloseMixer() {
  if (m_mixer) MixerClose(m_mixer);
  m_mixer = nullptr;
}

bool cVolumeControl::SelectControl(DWORD componentType, DWORD controlType) {
  if (!m_mixer) return false;
  MIXERLINEW line{};
  line.cbStruct = sizeof(line);
  line.dwComponentType = componentType;
  if (MixerGetLineInfo(m_mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;
  MIXERCONTROLW control{};
  control.cbStruct = sizeof(control);
  MIXERLINECONTROLSW controls{};
  controls.cbStruct = sizeof(controls);
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = controlType;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof(control);
  controls.pamxctrl = &control;
  if (MixerGetLineControls(m_mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) return false;
  m_lineName = line.szName;
  m_controlName = control.szName;
  m_minimum = control.Bounds.dwMinimum;
  m_maximum = control.Bounds.dwMaximum;
  m_controlId = control.dwControlID;
  return true;
}

// The selected control as one channel of one 32-bit value.
bool cVolumeControl::ControlDetails(bool set, DWORD& value) {
  if (!m_mixer) return false;
  MIXERCONTROLDETAILS_UNSIGNED detail{};
  detail.dwValue = value;
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof(details);
  details.dwControlID = m_controlId;
  details.cChannels = 1;
  details.cbDetails = sizeof(detail);
  details.paDetails = &detail;
  const MMRESULT result = set ? MixerSetControlDetails(m_mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE)
                              : MixerGetControlDetails(m_mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE);
  if (result != MMSYSERR_NOERROR) return false;
  value = detail.dwValue;
  return true;
}

bool cVolumeControl::GetControlValue(DWORD& value) { return ControlDetails(false, value); }

bool cVolumeControl::SetControlValue(DWORD value) { return ControlDetails(true, value); }

void cVolumeControl::RaiseWaveOutFloor() {
  DWORD waveOut = 0;
  if (SelectControl(kWaveOutLine, kVolumeControl) && GetControlValue(waveOut) && waveOut < kWaveOutFloor)
    SetControlValue(kWaveOutRaised);
}

// ---------------------------------------------------------------------------
CAudioEndpointVolumeCallback& CAudioEndpointVolumeCallback::Instance() {
  // Never freed: the audio service may call it at any time.
  static auto* instance = new CAudioEndpointVolumeCallback;
  return *instance;
}

HRESULT STDMETHODCALLTYPE CAudioEndpointVolumeCallback::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IAudioEndpointVolumeCallback))) {
    *out = static_cast<IAudioEndpointVolumeCallback*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CAudioEndpointVolumeCallback::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_count));
}

ULONG STDMETHODCALLTYPE CAudioEndpointVolumeCallback::Release() {
  return static_cast<ULONG>(InterlockedDecrement(&m_count));
}

HRESULT STDMETHODCALLTYPE CAudioEndpointVolumeCallback::OnNotify(AUDIO_VOLUME_NOTIFICATION_DATA* data) {
  if (!data) return E_INVALIDARG;
  HWND window = g_monitor.load();
  // The monitor's program may have ended or restarted since the last post.
  if (!window || !IsWindow(window)) {
    window = FindWindowW(kSystemMonitorClass, nullptr);
    if (!window) return S_OK;
    g_monitor.store(window);
  }
  const LONG muted = data->bMuted ? 1 : 0;
  if (g_lastPosted.exchange(muted) == muted) return S_OK;
  PostMessageW(window, kMuteChangeMessage, static_cast<WPARAM>(muted), 0);
  return S_OK;
}

}  // namespace orn
