// The newer camera software's in-process object as the launcher calls it:
// the interface adds five operations to IUnknown's three, and only the fifth
// is called (0, a 260-byte buffer, 0), which brings up the software's window.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {FEFFEAB8-EE62-4D67-8D0C-7CD1B4A88B82}
inline constexpr CLSID kCameraObjectClass = {0xFEFFEAB8, 0xEE62, 0x4D67, {0x8D, 0x0C, 0x7C, 0xD1, 0xB4, 0xA8, 0x8B, 0x82}};
// {D4D262D2-48F6-4A27-926B-9AB265D8C849}
inline constexpr IID kCameraObjectInterface = {0xD4D262D2, 0x48F6, 0x4A27, {0x92, 0x6B, 0x9A, 0xB2, 0x65, 0xD8, 0xC8, 0x49}};

struct ICameraObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Operation1() = 0;
  virtual HRESULT STDMETHODCALLTYPE Operation2() = 0;
  virtual HRESULT STDMETHODCALLTYPE Operation3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Operation4() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowCameraUI(LONG flags, char* buffer, LONG reserved) = 0;
};
