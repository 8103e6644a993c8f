#include "FakeEarth.h"

#include <objbase.h>

#include <cstdio>

#include "SlotFake.h"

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

template <class Derived>
using EarthObject = SlotObject<FakeEarth, Derived>;

class Camera final : public EarthObject<Camera> {
 public:
  explicit Camera(FakeEarth* owner) : SlotObject(owner, "camera", kEarthCamera) {}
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
  explicit Application(FakeEarth* owner) : SlotObject(owner, "app", kEarthApp) {}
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

}  // namespace

FakeEarth::FakeEarth() { Register(kEarthClass, new SlotFactory<FakeEarth, Application>(this)); }

}  // namespace zephtest
