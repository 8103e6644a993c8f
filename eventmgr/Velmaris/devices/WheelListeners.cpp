#include "WheelListeners.h"

namespace velmaris {

bool CWheelListenerStack::AnyCallback() const {
  for (const Entry& entry : m_entries)
    if (entry.callback) return true;
  return false;
}

int CWheelListenerStack::Add(DeviceEventCallback callback, ULONGLONG context,
                             const std::function<RegistrationHandle(ULONGLONG)>& registerWheel) {
  bool needsRegistration;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    needsRegistration = m_keepRegistration ? m_entries.empty() : !AnyCallback();
  }
  if (needsRegistration) {
    const RegistrationHandle handle = registerWheel(reinterpret_cast<ULONGLONG>(this));
    if (!handle) return 0;
    m_registration = handle;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  size_t slot = 0;
  while (slot < m_entries.size() && m_entries[slot].callback) ++slot;
  if (slot == m_entries.size()) m_entries.emplace_back();
  Entry& entry = m_entries[slot];
  entry.previous = m_current;
  entry.callback = callback;
  entry.context = context;
  m_current = static_cast<int>(slot) + 1;
  return m_current;
}

BOOL CWheelListenerStack::Remove(int id, const std::function<ULONG(RegistrationHandle)>& unregisterWheel) {
  RegistrationHandle toRemove = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (id == 0) return FALSE;
    // The chain runs from the current listener through the previous ids.
    int successor = 0;
    bool found = false;
    for (int at = m_current; at != 0; at = m_entries[at - 1].previous) {
      if (at == id) {
        found = true;
        break;
      }
      successor = at;
    }
    if (!found) return FALSE;
    Entry& entry = m_entries[id - 1];
    if (successor == 0)
      m_current = entry.previous;
    else
      m_entries[successor - 1].previous = entry.previous;
    entry.callback = nullptr;
    entry.context = 0;
    entry.previous = 0;
    if (m_keepRegistration || AnyCallback()) return TRUE;
    toRemove = m_registration;
    m_registration = 0;
  }
  return unregisterWheel(toRemove) == 0;
}

RegistrationHandle CWheelListenerStack::TakeRegistration() {
  std::lock_guard<std::mutex> hold(m_lock);
  const RegistrationHandle handle = m_registration;
  m_registration = 0;
  m_entries.clear();
  m_current = 0;
  return handle;
}

ULONG CWheelListenerStack::Dispatch(ULONGLONG stack, DeviceEventRecord* event) {
  auto* self = reinterpret_cast<CWheelListenerStack*>(stack);
  if (!self) return 0;
  DeviceEventCallback callback = nullptr;
  ULONGLONG context = 0;
  {
    std::lock_guard<std::mutex> hold(self->m_lock);
    if (self->m_current == 0) return 0;
    const Entry& entry = self->m_entries[self->m_current - 1];
    callback = entry.callback;
    context = entry.context;
  }
  return callback ? callback(context, event) : 0;
}

}  // namespace velmaris
