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

struct Registry {
  Registry() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<Running> threads;
  bool unloading = false;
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
  // The reference keeps the code mapped until the thread has left it; an
  // unload that began meanwhile holds the loader and waits for this thread.
  HMODULE module = nullptr;
  if (!Unloading() && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                         reinterpret_cast<LPCWSTR>(&LibraryThread), &module))
    FreeLibraryAndExitThread(module, result);
  EndSelf(result);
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
