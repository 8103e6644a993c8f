// The camera object of zephfakecom.dll: the newer camera software's object
// as the camera launcher calls it. Its one operation logs its arguments.
#include <windows.h>

#include <atomic>
#include <string>

#include "CameraObject.h"
#include "FakeLog.h"

namespace zephfake {

namespace {

class Camera final : public ICameraObject {
 public:
  Camera(const std::wstring& name, const std::wstring& log) : name_(name), log_(log) { ++ServerLocks(); }
  ~Camera() { --ServerLocks(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kCameraObjectInterface)) return E_NOINTERFACE;
    *out = static_cast<ICameraObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      AppendLogLine(log_, name_ + L" release");
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Operation1() override { return Unexpected(1); }
  HRESULT STDMETHODCALLTYPE Operation2() override { return Unexpected(2); }
  HRESULT STDMETHODCALLTYPE Operation3() override { return Unexpected(3); }
  HRESULT STDMETHODCALLTYPE Operation4() override { return Unexpected(4); }
  HRESULT STDMETHODCALLTYPE ShowCameraUI(LONG flags, char* buffer, LONG reserved) override {
    AppendLogLine(log_, name_ + L" show " + std::to_wstring(flags) + (buffer ? L" buffer " : L" none ") +
                            std::to_wstring(reserved));
    return S_OK;
  }

 private:
  HRESULT Unexpected(int n) {
    AppendLogLine(log_, name_ + L" operation " + std::to_wstring(n));
    return E_NOTIMPL;
  }
  std::wstring name_, log_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CreateCameraObject(const std::wstring& name, const std::wstring& log, REFIID iid, void** out) {
  auto* camera = new Camera(name, log);
  const HRESULT hr = camera->QueryInterface(iid, out);
  AppendLogLine(log, name + (SUCCEEDED(hr) ? L" create" : L" create refused"));
  camera->Release();
  return hr;
}

}  // namespace zephfake
