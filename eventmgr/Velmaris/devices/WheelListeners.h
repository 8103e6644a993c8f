// The wheel listener stack of pointing devices and keyboards: listeners come
// and go on the window thread, the driver's wheel events reach the current
// one on the notification thread. A lock guards the entries; the listener
// itself is called outside it.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "DeviceFamily.h"

namespace velmaris {

using namespace orn;

class CWheelListenerStack {
 public:
  // keepRegistration: the wheel is registered with the first listener ever
  // and kept (the keyboard's way); otherwise it goes with the last one.
  explicit CWheelListenerStack(bool keepRegistration) : m_keepRegistration(keepRegistration) {}

  // register: registers the wheel with Dispatch and this stack as context,
  // answering the handle (0 when refused). The new listener's id, 0 when
  // the registration was refused.
  int Add(DeviceEventCallback callback, ULONGLONG context, const std::function<RegistrationHandle(ULONGLONG)>& registerWheel);
  // unregister: answers the driver's status for the wheel registration.
  BOOL Remove(int id, const std::function<ULONG(RegistrationHandle)>& unregisterWheel);
  // The driver's wheel callback: the current listener's answer, 0 without.
  static ULONG Dispatch(ULONGLONG stack, DeviceEventRecord* event);
  // The wheel registration, given up: the owner unregisters it before the
  // stack goes, so that the driver calls no freed stack. 0 without one.
  RegistrationHandle TakeRegistration();

 private:
  struct Entry {
    DeviceEventCallback callback = nullptr;
    ULONGLONG context = 0;
    int previous = 0;
  };
  bool AnyCallback() const;

  const bool m_keepRegistration;
  std::mutex m_lock;
  std::vector<Entry> m_entries;
  int m_current = 0;
  RegistrationHandle m_registration = 0;
};

}  // namespace velmaris
