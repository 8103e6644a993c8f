// What the scroll plug-ins' library-wide state goes with: its one critical
// section (recursive, so that a stop inside a start is safe), taken by the
// main thread, the raw-input listener's thread and the driver client's
// notification thread alike; and the class-name test all of them use.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

namespace pluggins {

class LibraryLock {
 public:
  LibraryLock() { InitializeCriticalSection(&m_section); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  void Enter() { EnterCriticalSection(&m_section); }
  void Leave() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};

class Locked {
 public:
  explicit Locked(LibraryLock& lock) : m_lock(lock) { m_lock.Enter(); }
  ~Locked() { m_lock.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  LibraryLock& m_lock;
};

// The window's class, read up to `length` characters; empty for none.
inline std::wstring ClassOf(HWND window, int length = 260) {
  wchar_t name[260] = {};
  if (window) GetClassNameW(window, name, length < 260 ? length : 260);
  return name;
}

inline bool SameNoCase(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

}  // namespace pluggins
