#include "FakeEarth.h"

#include <objbase.h>

#include <cstdio>

namespace zephtest {

namespace {

const CLSID kEarthClass = {0xAFD07A5E, 0x3E20, 0x4D77, {0x82, 0x5C, 0x2F, 0x6D, 0x1A, 0x50, 0xBE, 0x5B}};
const IID kEarthApp = {0x80A43F86, 0xE2CD, 0x4671, {0xA7, 0xFA, 0xE5, 0x62, 0x7B, 0x51, 0x97, 0x11}};
const IID kEarthCamera = {0x45F89E39, 0x7A46, 0x4CA4, {0x97, 0xE3, 0x8C, 0x5A, 0xA2, 0x52, 0x53, 0x1C}};

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

// Unused slots answer E_NOTIMPL.
#define ZEPH_UNUSED_SLOT(n) \
  virtual HRESULT STDMETHODCALLTYPE Unused##n() { return E_NOTIMPL; }

// One object of the fake: its one interface besides IUnknown, counted,
// its end recorded as "release NAME".
// No virtual destructor: the slots after IUnknown's are the fake's.
template <class Derived>
class EarthObject : public IUnknown {
 public:
  EarthObject(FakeEarth* owner, const char* name, const IID& iid) : owner_(owner), name_(name), iid_(iid) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != iid_) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      owner_->Record(std::string("release ") + name_);
      delete static_cast<Derived*>(this);
    }
    return static_cast<ULONG>(left);
  }

 protected:
  ~EarthObject() = default;
  FakeEarth* owner_;

 private:
  const char* name_;
  IID iid_;
  LONG refs_ = 1;
};

class Camera final : public EarthObject<Camera> {
 public:
  explicit Camera(FakeEarth* owner) : EarthObject(owner, "camera", kEarthCamera) {}
  ZEPH_UNUSED_SLOT(3) ZEPH_UNUSED_SLOT(4) ZEPH_UNUSED_SLOT(5) ZEPH_UNUSED_SLOT(6) ZEPH_UNUSED_SLOT(7)
  ZEPH_UNUSED_SLOT(8) ZEPH_UNUSED_SLOT(9) ZEPH_UNUSED_SLOT(10) ZEPH_UNUSED_SLOT(11)
  virtual HRESULT STDMETHODCALLTYPE PutRange(double value) {  // slot 12
    owner_->range = value;
    owner_->Record("range " + Number(value));
    return S_OK;
  }
  ZEPH_UNUSED_SLOT(13) ZEPH_UNUSED_SLOT(14)
  virtual HRESULT STDMETHODCALLTYPE GetHeading(double* value) {  // slot 15
    *value = owner_->heading;
    return S_OK;
  }
  virtual HRESULT STDMETHODCALLTYPE PutHeading(double value) {  // slot 16
    owner_->heading = value;
    owner_->Record("heading " + Number(value));
    return S_OK;
  }
};

class Application final : public EarthObject<Application> {
 public:
  explicit Application(FakeEarth* owner) : EarthObject(owner, "app", kEarthApp) {}
  ZEPH_UNUSED_SLOT(3) ZEPH_UNUSED_SLOT(4) ZEPH_UNUSED_SLOT(5) ZEPH_UNUSED_SLOT(6)
  virtual HRESULT STDMETHODCALLTYPE GetCamera(int kind, IUnknown** camera) {  // slot 7
    owner_->Record("camera " + std::to_string(kind));
    *camera = new Camera(owner_);
    return S_OK;
  }
  ZEPH_UNUSED_SLOT(8) ZEPH_UNUSED_SLOT(9) ZEPH_UNUSED_SLOT(10) ZEPH_UNUSED_SLOT(11)
  ZEPH_UNUSED_SLOT(12) ZEPH_UNUSED_SLOT(13) ZEPH_UNUSED_SLOT(14) ZEPH_UNUSED_SLOT(15)
  virtual HRESULT STDMETHODCALLTYPE SetCamera(IUnknown* camera, int kind, double speed) {  // slot 16
    owner_->Record(std::string(camera ? "set camera " : "set null ") + std::to_string(kind) + " " + Number(speed));
    return S_OK;
  }
};

class Factory : public IClassFactory {
 public:
  explicit Factory(FakeEarth* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    owner_->Record("create");
    auto* app = new Application(owner_);
    const HRESULT hr = app->QueryInterface(iid, out);
    app->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  virtual ~Factory() = default;
  FakeEarth* owner_;
  LONG refs_ = 1;
};

}  // namespace

FakeEarth::FakeEarth() {
  auto* factory = new Factory(this);
  factory_ = factory;
  if (FAILED(CoRegisterClassObject(kEarthClass, factory, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie_)))
    cookie_ = 0;
}

FakeEarth::~FakeEarth() {
  if (cookie_) CoRevokeClassObject(cookie_);
  factory_->Release();
}

std::vector<std::string> FakeEarth::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

void FakeEarth::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
}

void FakeEarth::Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

}  // namespace zephtest
