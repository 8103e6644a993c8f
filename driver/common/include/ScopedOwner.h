// Owners of one system resource each, for use inside functions: the
// resource is given back when the owner goes out of scope, so an early
// return needs no clean-up of its own. Never a member of a structure whose
// layout is pinned: such structures keep the plain handle.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "DevPort.h"

template <typename T, typename Traits>
class ScopedOwner {
 public:
  ScopedOwner() = default;
  explicit ScopedOwner(T value) : value_(value) {}
  ~ScopedOwner() { Reset(); }
  ScopedOwner(const ScopedOwner&) = delete;
  ScopedOwner& operator=(const ScopedOwner&) = delete;
  ScopedOwner(ScopedOwner&& other) noexcept : value_(other.Release()) {}
  ScopedOwner& operator=(ScopedOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  T Get() const { return value_; }
  explicit operator bool() const { return Traits::Valid(value_); }
  // For calls that return the resource through a pointer; gives back what
  // was held first.
  T* Receive() {
    Reset();
    return &value_;
  }
  // Hands the resource over to the caller, who then owns it.
  T Release() {
    T value = value_;
    value_ = Traits::Empty();
    return value;
  }
  void Reset(T value = Traits::Empty()) {
    if (Traits::Valid(value_)) Traits::Close(value_);
    value_ = value;
  }

 private:
  T value_ = Traits::Empty();
};

struct HandleTraits {
  static HANDLE Empty() { return nullptr; }
  static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
// Any kernel handle; null and INVALID_HANDLE_VALUE both mean none.
using ScopedHandle = ScopedOwner<HANDLE, HandleTraits>;

struct RegKeyTraits {
  static HKEY Empty() { return nullptr; }
  static bool Valid(HKEY h) { return h != nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
using ScopedRegKey = ScopedOwner<HKEY, RegKeyTraits>;

// A device-information set, given back through the device port that made it.
struct DevInfoTraits {
  static HDEVINFO Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HDEVINFO h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HDEVINFO h) { DevPort()->pSetupDiDestroyDeviceInfoList(h); }
};
using ScopedDevInfo = ScopedOwner<HDEVINFO, DevInfoTraits>;

// A block of the process heap.
struct HeapBlockTraits {
  static void* Empty() { return nullptr; }
  static bool Valid(void* p) { return p != nullptr; }
  static void Close(void* p) { HeapFree(GetProcessHeap(), 0, p); }
};
class ScopedHeapBlock : public ScopedOwner<void*, HeapBlockTraits> {
 public:
  ScopedHeapBlock() = default;
  explicit ScopedHeapBlock(SIZE_T bytes, DWORD flags = 0)
      : ScopedOwner(HeapAlloc(GetProcessHeap(), flags, bytes)) {}
  template <typename T>
  T* As() const {
    return static_cast<T*>(Get());
  }
};
