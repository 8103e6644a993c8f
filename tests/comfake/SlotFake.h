// The pieces of the in-process fakes reached by virtual-table slots (no
// dispatch): an object with one interface besides IUnknown whose end is
// recorded, and the class factory that makes the application object.
// `Owner` records calls with Record(std::string).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <mutex>
#include <string>
#include <vector>

namespace zephtest {

// A fake's record of calls and the registration of its class object for
// this process (CoCreateInstance of the class then makes its objects).
class SlotFakeServer {
 public:
  SlotFakeServer() = default;
  SlotFakeServer(const SlotFakeServer&) = delete;
  SlotFakeServer& operator=(const SlotFakeServer&) = delete;
  virtual ~SlotFakeServer() {
    if (cookie_) CoRevokeClassObject(cookie_);
    if (factory_) factory_->Release();
  }

  bool Registered() const { return cookie_ != 0; }
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(call);
  }

 protected:
  // Takes the factory's reference.
  void Register(const CLSID& classId, IUnknown* factory) {
    factory_ = factory;
    if (FAILED(CoRegisterClassObject(classId, factory, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie_)))
      cookie_ = 0;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  DWORD cookie_ = 0;
  IUnknown* factory_ = nullptr;
};

// Unused slots answer E_NOTIMPL.
#define ZEPH_UNUSED_SLOT(n) \
  virtual HRESULT STDMETHODCALLTYPE Unused##n() { return E_NOTIMPL; }

// Counted; its end recorded as "release NAME". No virtual destructor: the
// slots after IUnknown's are the fake's.
template <class Owner, class Derived>
class SlotObject : public IUnknown {
 public:
  SlotObject(Owner* owner, const char* name, const IID& iid) : owner_(owner), name_(name), iid_(iid) {}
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
  ~SlotObject() = default;
  Owner* owner_;

 private:
  const char* name_;
  IID iid_;
  LONG refs_ = 1;
};

// Makes an `App` (constructed with the owner) per request, recorded as
// "create".
template <class Owner, class App>
class SlotFactory : public IClassFactory {
 public:
  explicit SlotFactory(Owner* owner) : owner_(owner) {}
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
    auto* app = new App(owner_);
    const HRESULT hr = app->QueryInterface(iid, out);
    app->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  virtual ~SlotFactory() = default;
  Owner* owner_;
  LONG refs_ = 1;
};

}  // namespace zephtest
