#include "LibraryThreads.h"

#include <vector>

namespace qj {

namespace {

struct Running {
  HANDLE thread;  // the registry's own handle
  DWORD id;
  LPTHREAD_START_ROUTINE routine;
  bool begun;
};

// The loader's own lock, taken only when it is free (ntdll's
// LdrLockLoaderLock with its try flag), bound once before any thread runs.
using LoaderLockFn = LONG(NTAPI*)(ULONG flags, ULONG* state, ULONG_PTR* cookie);
using LoaderUnlockFn = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);
constexpr ULONG kLoaderTryOnly = 0x2, kLoaderAcquired = 1;

struct Registry {
  Registry() {
    InitializeCriticalSection(&lock);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    lockLoader = reinterpret_cast<LoaderLockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    unlockLoader =
        reinterpret_cast<LoaderUnlockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
  }
  CRITICAL_SECTION lock;
  std::vector<Running> threads;
  bool unloading = false;
  LoaderLockFn lockLoader = nullptr;
  LoaderUnlockFn unlockLoader = nullptr;
};

Registry& Threads() {
  static Registry* registry = new Registry;  // outlives every thread; never freed
  return *registry;
}

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

// Ends the calling thread where it stands: no code of the module runs after
// this call, and the thread's handle is signalled without the loader.
[[noreturn]] void EndSelf(DWORD code) {
  TerminateThread(GetCurrentThread(), code);
  ExitThread(code);  // not reached
}

bool Unloading() {
  Registry& r = Threads();
  EnterCriticalSection(&r.lock);
  const bool unloading = r.unloading;
  LeaveCriticalSection(&r.lock);
  return unloading;
}

// A thread whose routine has returned leaves the module. Through the loader
// it needs a reference that keeps the code mapped until it is out; an
// unload holds the loader's lock while it waits for this thread, so the
// reference is taken only with that lock in hand, and only tried for: the
// unload begins under the same lock, so it cannot begin between the look
// at the flag and the reference, and one that holds the lock is seen by
// its flag, and this thread then ends without the loader.
[[noreturn]] void LeaveLibrary(DWORD result) {
  Registry& r = Threads();
  for (;;) {
    if (Unloading() || !r.lockLoader || !r.unlockLoader) EndSelf(result);
    ULONG state = 0;
    ULONG_PTR cookie = 0;
    if (r.lockLoader(kLoaderTryOnly, &state, &cookie) >= 0 && state == kLoaderAcquired) {
      HMODULE module = nullptr;
      const bool kept = !Unloading() && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                                           reinterpret_cast<LPCWSTR>(&LeaveLibrary), &module);
      r.unlockLoader(0, cookie);
      if (kept) FreeLibraryAndExitThread(module, result);
      EndSelf(result);
    }
    // Another thread loads or unloads a module: briefly.
    Sleep(1);
  }
}

DWORD WINAPI LibraryThread(LPVOID p) {
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  Registry& r = Threads();
  EnterCriticalSection(&r.lock);
  const bool unloading = r.unloading;
  for (Running& t : r.threads)
    if (t.id == GetCurrentThreadId()) t.begun = true;
  LeaveCriticalSection(&r.lock);
  if (unloading) EndSelf(1);
  const DWORD result = start.routine(start.parameter);
  LeaveLibrary(result);
}

// Under the lock: forgets threads that have ended.
void ForgetEnded(Registry& r) {
  for (size_t i = 0; i < r.threads.size();) {
    if (WaitForSingleObject(r.threads[i].thread, 0) == WAIT_OBJECT_0) {
      CloseHandle(r.threads[i].thread);
      r.threads.erase(r.threads.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace

HANDLE StartLibraryThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD* id) {
  Registry& r = Threads();
  auto* start = new ThreadStart{routine, parameter};
  DWORD tid = 0;
  HANDLE thread = nullptr, kept = nullptr;
  EnterCriticalSection(&r.lock);
  ForgetEnded(r);
  if (!r.unloading) thread = CreateThread(nullptr, 0, LibraryThread, start, CREATE_SUSPENDED, &tid);
  if (thread && !DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &kept, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS)) {
    TerminateThread(thread, 1);
    CloseHandle(thread);
    thread = nullptr;
  }
  if (thread) r.threads.push_back({kept, tid, routine, false});
  LeaveCriticalSection(&r.lock);
  if (thread) {
    ResumeThread(thread);
  } else {
    delete start;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (id) *id = tid;
  return thread;
}

void StopThread(HANDLE* thread) {
  if (!*thread) return;
  if (WaitForSingleObject(*thread, 5000) != WAIT_OBJECT_0) TerminateThread(*thread, 1);
  CloseHandle(*thread);
  *thread = nullptr;
}

void BeginLibraryUnload() {
  Registry& r = Threads();
  EnterCriticalSection(&r.lock);
  r.unloading = true;
  LeaveCriticalSection(&r.lock);
}

bool WaitLibraryThreads(LPTHREAD_START_ROUTINE routine, DWORD timeoutMs) {
  Registry& r = Threads();
  std::vector<HANDLE> waits;
  EnterCriticalSection(&r.lock);
  for (const Running& t : r.threads)
    if (t.routine == routine && t.id != GetCurrentThreadId()) waits.push_back(t.thread);
  LeaveCriticalSection(&r.lock);
  const DWORD deadline = GetTickCount() + timeoutMs;
  bool all = true;
  for (HANDLE h : waits) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    all = WaitForSingleObject(h, left) == WAIT_OBJECT_0 && all;
  }
  return all;
}

bool EndLibraryThreads(DWORD timeoutMs) {
  Registry& r = Threads();
  EnterCriticalSection(&r.lock);
  r.unloading = true;
  const std::vector<Running> threads = r.threads;
  LeaveCriticalSection(&r.lock);
  const DWORD deadline = GetTickCount() + timeoutMs;
  bool clean = true;
  for (const Running& t : threads) {
    if (t.id == GetCurrentThreadId()) continue;  // an unload from inside a callback
    if (!t.begun) {
      // Still held by the loader before its routine: it never runs any.
      TerminateThread(t.thread, 1);
      continue;
    }
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    if (WaitForSingleObject(t.thread, left) != WAIT_OBJECT_0) {
      TerminateThread(t.thread, 1);
      clean = false;
    }
  }
  for (const Running& t : threads) WaitForSingleObject(t.thread, 1000);
  return clean;
}

}  // namespace qj
