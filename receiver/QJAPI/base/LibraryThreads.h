// The library's own threads. None holds a reference on the module while it
// runs: a client's FreeLibrary of its last reference unloads the library,
// and the unload ends every thread first. A thread that ends in normal
// operation takes a reference and leaves through FreeLibraryAndExitThread;
// one that ends during the unload terminates itself, so that its handle is
// signalled without the loader's lock, which the unload holds.
#pragma once

#include <windows.h>

namespace qj {

// Starts a thread of the library; none once the unload has begun.
HANDLE StartLibraryThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD* id = nullptr);
// Waits up to 5000 ms for a thread and ends it after that; closes its handle.
void StopThread(HANDLE* thread);
// The unload's first step: no thread starts any more, and one that ends
// from now on ends without the loader.
void BeginLibraryUnload();
// Waits up to the deadline for the threads that run a routine; true when
// none is left.
bool WaitLibraryThreads(LPTHREAD_START_ROUTINE routine, DWORD timeoutMs);
// After the threads were asked to stop: those that have not begun are
// ended, the others are waited for until the deadline and ended after it.
// True when every thread ended by itself (none was cut, so none left a lock
// held).
bool EndLibraryThreads(DWORD timeoutMs);

}  // namespace qj
