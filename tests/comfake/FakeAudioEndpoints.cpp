// The audio endpoint fake of zephfakecom.dll: an enumerator whose one
// default playback device has a friendly name and an endpoint volume. The
// volume and mute state belong to the library, so that every object made
// from the class (the product's and the test's) sees one device. Each
// change is logged and reaches every registered callback from a thread of
// its own, which has ended when the setter returns.
#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>

#include <mmdeviceapi.h>
#include <endpointvolume.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeLog.h"
#include "FakeServerConfig.h"

namespace zephfake {

namespace {

// Each object hands a copy of these settings to the objects it creates, from the enumerator down
// to the volume, so a child needs nothing from its parent once it exists.
struct AudioConfig {
  std::wstring name;  // the log's name of the class
  std::wstring log;
  std::wstring friendlyName = L"Fake Speakers";
  DWORD endpoints = 1;

  void Log(const std::wstring& call) const { AppendLogLine(log, name + L" " + call); }
};

// The one device's state.
std::mutex g_mutex;
// g_mutex guards this value, g_muted and g_callbacks. The scalar runs from 0.0 to 1.0 and serves
// both as the master level and as the level of the single channel.
float g_scalar = 0.5f;
BOOL g_muted = FALSE;
// Holds one reference per entry. A callback registered twice has two entries and is called twice
// for a change.
std::vector<IAudioEndpointVolumeCallback*> g_callbacks;

// Copies the state and the callback list under g_mutex, then calls out with the mutex released, so
// a callback may read the volume or unregister itself without blocking. Callers must not hold
// g_mutex, which is not recursive.
void Notify(const AudioConfig& config) {
  std::vector<IAudioEndpointVolumeCallback*> callbacks;
  AUDIO_VOLUME_NOTIFICATION_DATA data{};
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    callbacks = g_callbacks;
    // The extra reference keeps a callback alive when it is unregistered between the copy and its
    // call.
    for (auto* callback : callbacks) callback->AddRef();
    data.bMuted = g_muted;
    data.fMasterVolume = g_scalar;
    // afChannelVolumes is declared with one element, which is enough for one channel. The event
    // context given to a setter is not passed on.
    data.nChannels = 1;
    data.afChannelVolumes[0] = g_scalar;
  }
  if (callbacks.empty()) return;
  // Capturing by reference works because join waits here until the thread has finished with the
  // locals. A callback must not wait for the thread that called the setter, since that thread is
  // inside join.
  std::thread service([&] {
    for (auto* callback : callbacks) {
      config.Log(L"OnNotify thread " + std::to_wstring(GetCurrentThreadId()));
      callback->OnNotify(&data);
    }
  });
  service.join();
  for (auto* callback : callbacks) callback->Release();
}

// The counted base of the fake objects: one interface each besides IUnknown.
template <class Interface>
class Counted : public Interface {
 public:
  // Every living object counts in ServerLocks, which FakeDllCanUnloadNow tests, so the library
  // reports itself in use until the last one is gone.
  explicit Counted(const AudioConfig& config) : config_(config) { ++ServerLocks(); }
  virtual ~Counted() { --ServerLocks(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Nothing beyond IUnknown and the one template interface is answered: a FakeDevice asked for
    // IMMEndpoint gives E_NOINTERFACE and a null pointer.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(Interface))) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  AudioConfig config_;

 private:
  // Starts at 1 for the creator, whose reference Hand gives up.
  std::atomic<ULONG> refs_{1};
};

// Passes a new object to the caller through the interface asked for. On success the count goes 1,
// 2, 1 and the caller owns what is left; when the interface is refused, Release takes it from 1 to
// 0 and the object deletes itself.
template <class Object>
HRESULT Hand(Object* object, REFIID iid, void** out) {
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

class FakeEndpointVolume : public Counted<IAudioEndpointVolume> {
 public:
  using Counted::Counted;

  HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override {
    if (!callback) return E_POINTER;
    config_.Log(L"RegisterControlChangeNotify");
    callback->AddRef();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_callbacks.push_back(callback);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override {
    config_.Log(L"UnregisterControlChangeNotify");
    std::lock_guard<std::mutex> lock(g_mutex);
    // Removes one entry per call, so each registration needs its own unregistration. A pointer
    // that is not in the list, null included, gives E_INVALIDARG.
    for (auto it = g_callbacks.begin(); it != g_callbacks.end(); ++it)
      if (*it == callback) {
        (*it)->Release();
        g_callbacks.erase(it);
        return S_OK;
      }
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float level, LPCGUID) override {
    // A level out of range is refused before the state, the log or the callbacks are touched.
    if (level < 0.0f || level > 1.0f) return E_INVALIDARG;
    {
      // The inner block ends the lock before Notify, which takes the same mutex.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_scalar = level;
    }
    // Logged as a whole number on a scale of 65535: 1.0 gives 65535, and 0.5 gives 32767.5, which
    // lround takes to 32768.
    config_.Log(L"SetMasterVolumeLevelScalar " + std::to_wstring(std::lround(level * 65535.0)));
    Notify(config_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* level) override {
    if (!level) return E_POINTER;
    std::lock_guard<std::mutex> lock(g_mutex);
    *level = g_scalar;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, float, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, float*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL mute, LPCGUID) override {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // Any nonzero value is stored as TRUE. Callbacks are called even when the state stays the
      // same.
      g_muted = mute ? TRUE : FALSE;
    }
    config_.Log(std::wstring(L"SetMute ") + (mute ? L"1" : L"0"));
    Notify(config_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* mute) override {
    if (!mute) return E_POINTER;
    std::lock_guard<std::mutex> lock(g_mutex);
    *mute = g_muted;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVolumeRange(float*, float*, float*) override { return E_NOTIMPL; }
};

class FakePropertyStore : public Counted<IPropertyStore> {
 public:
  using Counted::Counted;

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    PropVariantInit(value);
    // The friendly name, {A45C254E-DF1C-4EFD-8020-67D146A850E0} 14.
    static const GUID kName = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
    if (!IsEqualGUID(key.fmtid, kName) || key.pid != 14) return S_OK;  // VT_EMPTY, as for a missing value
    // The size includes the terminating null: "Fake Speakers" has 13 characters, so 14 * 2 = 28
    // bytes. The memory comes from CoTaskMemAlloc because the caller frees it with
    // PropVariantClear.
    const size_t bytes = (config_.friendlyName.size() + 1) * sizeof(wchar_t);
    value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!value->pwszVal) return E_OUTOFMEMORY;
    memcpy(value->pwszVal, config_.friendlyName.c_str(), bytes);
    // The type is set last, so a failed allocation leaves the value VT_EMPTY.
    value->vt = VT_LPWSTR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }
};

class FakeDevice : public Counted<IMMDevice> {
 public:
  using Counted::Counted;

  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, __uuidof(IAudioEndpointVolume))) return E_NOINTERFACE;
    return Hand(new FakeEndpointVolume(config_), iid, out);
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** out) override {
    if (!out) return E_POINTER;
    return Hand(new FakePropertyStore(config_), __uuidof(IPropertyStore), reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
    if (!id) return E_POINTER;
    // Every device reports this same id, whatever its index in the collection.
    static const wchar_t kId[] = L"{0.0.0.00000000}.{fake-speakers}";
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kId)));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, kId, sizeof(kId));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
    if (!state) return E_POINTER;
    *state = DEVICE_STATE_ACTIVE;
    return S_OK;
  }
};

class FakeCollection : public Counted<IMMDeviceCollection> {
 public:
  using Counted::Counted;

  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = config_.endpoints;
    return S_OK;
  }
  // Each valid index gives a new object for the same device. With endpoints at 2, items 0 and 1
  // share name, id and volume, and item 2 is refused.
  HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= config_.endpoints) return E_INVALIDARG;
    return Hand(new FakeDevice(config_), __uuidof(IMMDevice), reinterpret_cast<void**>(out));
  }
};

class FakeEnumerator : public Counted<IMMDeviceEnumerator> {
 public:
  using Counted::Counted;

  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD, IMMDeviceCollection** out) override {
    if (!out) return E_POINTER;
    // The flow changes only the log line, where everything but eCapture, eAll included, is written
    // as render; the collection is the same.
    config_.Log(std::wstring(L"EnumAudioEndpoints ") + (flow == eCapture ? L"capture" : L"render"));
    return Hand(new FakeCollection(config_), __uuidof(IMMDeviceCollection), reinterpret_cast<void**>(out));
  }
  // Only the render flow has a default device, and the role makes no difference.
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // What the system answers without a device: ERROR_NOT_FOUND.
    if (flow != eRender || config_.endpoints == 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return Hand(new FakeDevice(config_), __uuidof(IMMDevice), reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
  // Accepted but not stored, so the client is never called.
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }
};

}  // namespace

HRESULT CreateAudioEnumerator(const AudioClass& audio, REFIID iid, void** out) {
  AudioConfig config;
  config.name = audio.name;
  config.log = audio.log;
  // An empty name keeps the default "Fake Speakers".
  if (!audio.friendlyName.empty()) config.friendlyName = audio.friendlyName;
  config.endpoints = audio.endpoints;
  // Written before the interface is checked, so the line appears even when Hand then refuses the
  // request.
  config.Log(L"created");
  return Hand(new FakeEnumerator(config), iid, out);
}

}  // namespace zephfake
