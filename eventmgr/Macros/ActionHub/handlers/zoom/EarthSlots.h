// The Earth viewer's automation objects as the zoom and rotate rules call
// them: by their class and interface ids and their virtual-table slots.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace orn::earth {

inline constexpr CLSID kApplicationClass = {0xAFD07A5E, 0x3E20, 0x4D77, {0x82, 0x5C, 0x2F, 0x6D, 0x1A, 0x50, 0xBE, 0x5B}};
inline constexpr IID kApplication = {0x80A43F86, 0xE2CD, 0x4671, {0xA7, 0xFA, 0xE5, 0x62, 0x7B, 0x51, 0x97, 0x11}};

template <class Fn>
Fn Slot(IUnknown* object, int slot) {
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

// Application slot 7: the camera of a kind; slot 16: the camera handed back
// with a kind and a speed. Camera slot 12: the viewing range; 15 and 16:
// the heading read and written.
inline HRESULT GetCamera(IUnknown* app, IUnknown** camera) {
  return Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, int, IUnknown**)>(app, 7)(app, 0, camera);
}
inline HRESULT SetCamera(IUnknown* app, IUnknown* camera) {
  return Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, IUnknown*, int, double)>(app, 16)(app, camera, 0, 100.0);
}
inline HRESULT PutRange(IUnknown* camera, double range) {
  return Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, double)>(camera, 12)(camera, range);
}
inline HRESULT GetHeading(IUnknown* camera, double* heading) {
  return Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, double*)>(camera, 15)(camera, heading);
}
inline HRESULT PutHeading(IUnknown* camera, double heading) {
  return Slot<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, double)>(camera, 16)(camera, heading);
}

}  // namespace orn::earth
