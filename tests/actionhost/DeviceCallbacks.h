// The device layer's event callbacks as the test devices keep them: every
// registration with all its arguments, and the delivery of the test's
// 40-byte records from a thread of its own, as the driver client's
// notification thread delivers them.
#pragma once

#include <windows.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "DeviceFamily.h"

namespace zephhost {

enum class CallbackKind { kButton, kMove, kWheel, kHScroll };

struct CallbackRegistration {
  CallbackKind kind;
  int button;  // RegisterButtonCallback's button; the wheel's value
  int state;   // RegisterButtonCallback's state mask
  orn::DeviceEventCallback callback;
  ULONGLONG context;
  ULONG flags;
  orn::RegistrationHandle handle;
  bool live;
};

constexpr ULONG kButtonEventKind = 0x1000000;
constexpr ULONG kMoveEventKind = 0x1000001;
constexpr ULONG kWheelEventKind = 0x1000002;
constexpr ULONG kHScrollEventKind = 0x1000005;

// A record as the device layer fills it.
inline orn::DeviceEventRecord EventRecord(ULONG kind, orn::DeviceHandle device, ULONG param) {
  orn::DeviceEventRecord record;
  std::memset(&record, 0, sizeof(record));
  record.Size = sizeof(record);
  record.EventType = static_cast<decltype(record.EventType)>(kind);
  record.DUID = device;
  record.Param = param;
  return record;
}
// Button number (bits 0-15), state 1 press or 2 release, extra byte.
inline ULONG ButtonParam(int button, int state, int extra = 0) {
  return (static_cast<ULONG>(button) & 0xFFFF) | (static_cast<ULONG>(state & 0xFF) << 16) |
         (static_cast<ULONG>(extra & 0xFF) << 24);
}
inline ULONG MoveParam(int dx, int dy) {
  return static_cast<ULONG>(static_cast<USHORT>(dx)) | (static_cast<ULONG>(static_cast<USHORT>(dy)) << 16);
}
inline ULONG WheelParam(int count) { return static_cast<ULONG>(static_cast<USHORT>(count)) << 16; }
// The signed 8-bit tilt amount at byte 18 of the record.
inline ULONG HScrollParam(int amount) { return static_cast<ULONG>(static_cast<BYTE>(amount)) << 16; }

class DeviceCallbacks {
 public:
  orn::RegistrationHandle Add(CallbackKind kind, int button, int state, orn::DeviceEventCallback callback,
                              ULONGLONG context, ULONG flags, orn::RegistrationHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.push_back({kind, button, state, callback, context, flags, handle, handle != 0});
    return handle;
  }
  // True when the handle was a live callback registration.
  bool Remove(orn::RegistrationHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CallbackRegistration& r : all_)
      if (r.handle == handle && r.live) {
        r.live = false;
        return true;
      }
    return false;
  }
  std::vector<CallbackRegistration> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }
  size_t LiveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const CallbackRegistration& r : all_) n += r.live;
    return n;
  }

  // Calls, on a thread of its own and in registration order, every live
  // registration the record is for: button records those of their button
  // (or button 0) whose state mask has the record's state, movements the
  // move callbacks, wheel records the wheel callbacks. Returns once the
  // thread has ended; the number of calls made.
  int Deliver(const orn::DeviceEventRecord& record) { return Run(record, 0); }
  // The same for one registration whatever the record's kind (the device
  // layer hands a button callback wheel records too).
  int DeliverTo(orn::RegistrationHandle handle, const orn::DeviceEventRecord& record) { return Run(record, handle); }

 private:
  struct Delivery {
    DeviceCallbacks* self;
    orn::DeviceEventRecord record;
    orn::RegistrationHandle only;
    int calls;
  };
  static bool Matches(const CallbackRegistration& r, const orn::DeviceEventRecord& record) {
    const auto kind = static_cast<ULONG>(record.EventType);
    const auto param = static_cast<ULONG>(record.Param);
    switch (r.kind) {
      case CallbackKind::kButton:
        return kind == kButtonEventKind && (r.button == 0 || r.button == static_cast<int>(param & 0xFFFF)) &&
               (r.state & ((param >> 16) & 0xFF)) != 0;
      case CallbackKind::kMove:
        return kind == kMoveEventKind;
      case CallbackKind::kWheel:
        return kind == kWheelEventKind;
      case CallbackKind::kHScroll:
        return kind == kHScrollEventKind;
    }
    return false;
  }
  static DWORD WINAPI Thread(void* parameter) {
    auto* d = static_cast<Delivery*>(parameter);
    std::vector<CallbackRegistration> now = d->self->All();
    for (const CallbackRegistration& r : now) {
      if (!r.live || (d->only ? r.handle != d->only : !Matches(r, d->record))) continue;
      // The record is valid only during the call, as the device layer's.
      orn::DeviceEventRecord copy = d->record;
      r.callback(r.context, &copy);
      ++d->calls;
    }
    return 0;
  }
  int Run(const orn::DeviceEventRecord& record, orn::RegistrationHandle only) {
    Delivery d{this, record, only, 0};
    HANDLE thread = CreateThread(nullptr, 0, &Thread, &d, 0, nullptr);
    if (!thread) return -1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return d.calls;
  }

  mutable std::mutex mutex_;
  std::vector<CallbackRegistration> all_;
};

}  // namespace zephhost
