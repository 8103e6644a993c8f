#include "PipeIo.h"

BOOL PipeWriteAll(HANDLE hPipe, const void* pData, DWORD dwSize) {
  const BYTE* p = static_cast<const BYTE*>(pData);
  while (dwSize != 0) {
    DWORD dwDone = 0;
    if (!hPipe || !WriteFile(hPipe, p, dwSize, &dwDone, nullptr)) return FALSE;
    p += dwDone;
    dwSize -= dwDone;
  }
  return TRUE;
}

BOOL PipeReadAll(HANDLE hPipe, void* pData, DWORD dwSize) {
  BYTE* p = static_cast<BYTE*>(pData);
  while (dwSize != 0) {
    DWORD dwDone = 0;
    if (!hPipe || !ReadFile(hPipe, p, dwSize, &dwDone, nullptr) || dwDone == 0) return FALSE;
    p += dwDone;
    dwSize -= dwDone;
  }
  return TRUE;
}

BOOL PipeDiscard(HANDLE hPipe, DWORD dwSize) {
  BYTE scratch[4096];
  while (dwSize != 0) {
    const DWORD dwChunk = dwSize < sizeof scratch ? dwSize : static_cast<DWORD>(sizeof scratch);
    if (!PipeReadAll(hPipe, scratch, dwChunk)) return FALSE;
    dwSize -= dwChunk;
  }
  return TRUE;
}
