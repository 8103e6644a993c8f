// Whole transfers on a pipe opened without overlapped I/O: a block is
// written or read in as many pieces as the pipe takes, until all of it has
// gone or the pipe fails.
#pragma once

#include <windows.h>

// FALSE when the pipe failed (or, reading, was closed) before the last byte.
BOOL PipeWriteAll(HANDLE hPipe, const void* pData, DWORD dwSize);
BOOL PipeReadAll(HANDLE hPipe, void* pData, DWORD dwSize);
// Reads and drops dwSize bytes.
BOOL PipeDiscard(HANDLE hPipe, DWORD dwSize);
