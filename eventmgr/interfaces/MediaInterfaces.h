#pragma once
// The media-application interface table: eleven interface ids in one fixed
// order, compiled into the event manager, the action library and the server
// directory alike. An index means the same interface to all of them, and a
// server names the ids it serves in the registry, so the order and every id
// stay exactly as they are.
//
// Six interfaces have type information and come from VelmarisMedia.idl
// (link orn_media_interfaces); the other five are declared here by hand.
#include <windows.h>
#include <unknwn.h>

#include "VelmarisMedia.h"

// View control of an image or document viewer; its slots are fixed by the
// zoom and rotate handlers that call it.
struct IVelmarisViewControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ResetView() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ViewValue(long* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ViewValue(long newVal) = 0;
};
__CRT_UUID_DECL(IVelmarisViewControl, 0x6623656f, 0x24c2, 0x4942, 0x9e, 0x73, 0xc8, 0x31, 0x75, 0x0f, 0xdf, 0x4f)

// Places in the table that no server serves and no caller asks for.
struct IVelmarisReserved1 : public IUnknown {};
struct IVelmarisReserved5 : public IUnknown {};
struct IVelmarisReserved6 : public IUnknown {};
struct IVelmarisReserved7 : public IUnknown {};
__CRT_UUID_DECL(IVelmarisReserved1, 0x6621656f, 0x24c2, 0x4942, 0x9e, 0x73, 0xc8, 0x31, 0x75, 0x0f, 0xdf, 0x4f)
__CRT_UUID_DECL(IVelmarisReserved5, 0x6623646f, 0x24c2, 0x4942, 0x9e, 0x73, 0xc8, 0x31, 0x75, 0x0f, 0xdf, 0x4f)
__CRT_UUID_DECL(IVelmarisReserved6, 0x6623636f, 0x24c2, 0x4942, 0x9e, 0x73, 0xc8, 0x31, 0x75, 0x0f, 0xdf, 0x4f)
__CRT_UUID_DECL(IVelmarisReserved7, 0x66247436, 0x24c2, 0x4942, 0x9e, 0x73, 0xc8, 0x31, 0x75, 0x0f, 0xdf, 0x4f)

// Indices into the table.
enum MediaInterfaceIndex : int {
  kMediaApp = 0,
  kMediaReserved1 = 1,
  kMediaInfo = 2,
  kMediaPresets = 3,
  kMediaViewControl = 4,
  kMediaReserved5 = 5,
  kMediaReserved6 = 6,
  kMediaReserved7 = 7,
  kMediaMode = 8,
  kMediaScan = 9,
  kMediaLibrary = 10,
};
inline constexpr int kMediaInterfaceCount = 11;

// The id at an index of 0 .. kMediaInterfaceCount - 1 (callers check the range).
inline const IID& MediaInterfaceId(int index) {
  static const IID* const ids[kMediaInterfaceCount] = {
      &__uuidof(IVelmarisApp),          &__uuidof(IVelmarisReserved1),    &__uuidof(IVelmarisMediaInfo),
      &__uuidof(IVelmarisMediaPresets), &__uuidof(IVelmarisViewControl),  &__uuidof(IVelmarisReserved5),
      &__uuidof(IVelmarisReserved6),    &__uuidof(IVelmarisReserved7),    &__uuidof(IVelmarisMediaMode),
      &__uuidof(IVelmarisMediaScan),    &__uuidof(IVelmarisMediaLibrary),
  };
  return *ids[index];
}
