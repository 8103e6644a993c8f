// A driver client library that records every call of its caller and passes
// it on to the real one. It stands in the folder that "Path" names; the
// real library's full path is in the environment variable
// VMTEST_REAL_ZEPHAPI, the record file in VMTEST_DRIVER_LOG (one line a
// call, appended and flushed before the call returns).
#include <windows.h>
#include <cstdarg>
#include <cstdio>

#include "QdApi.h"

static HMODULE g_real;
static CRITICAL_SECTION g_lock;

static void* Real(const char* name) {
  if (!g_real) {
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA("VMTEST_REAL_ZEPHAPI", path, sizeof path);
    g_real = LoadLibraryA(path);
  }
  return g_real ? reinterpret_cast<void*>(GetProcAddress(g_real, name)) : nullptr;
}

static void Record(const char* format, ...) {
  char path[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("VMTEST_DRIVER_LOG", path, sizeof path)) return;
  EnterCriticalSection(&g_lock);
  FILE* f = fopen(path, "a");
  if (f) {
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
  }
  LeaveCriticalSection(&g_lock);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
  return TRUE;
}

#define CALL(type, name, ...) \
  (reinterpret_cast<type>(Real(#name)) ? reinterpret_cast<type>(Real(#name))(__VA_ARGS__) : QD_DLL_OR_FUNCTION_NOT_FOUND)

extern "C" __declspec(dllexport) QD_STATUS QD_Open(void) {
  QD_STATUS s = CALL(PFN_QD_Open, QD_Open);
  Record("open status=0x%08lX", (unsigned long)s);
  return s;
}
extern "C" __declspec(dllexport) QD_STATUS QD_Close(void) {
  QD_STATUS s = CALL(PFN_QD_Close, QD_Close);
  Record("close status=0x%08lX", (unsigned long)s);
  return s;
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetDeviceCount(ULONG* count) {
  return CALL(PFN_QD_GetDeviceCount, QD_GetDeviceCount, count);
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetFirstDevicePosition(QD_POSITION* pos) {
  return CALL(PFN_QD_GetFirstDevicePosition, QD_GetFirstDevicePosition, pos);
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetNextDevicePosition(QD_POSITION* pos) {
  return CALL(PFN_QD_GetNextDevicePosition, QD_GetNextDevicePosition, pos);
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* info) {
  return CALL(PFN_QD_GetDeviceInfo, QD_GetDeviceInfo, pos, info);
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetDeviceDetails(QD_DUID duid, void* details) {
  return CALL(PFN_QD_GetDeviceDetails, QD_GetDeviceDetails, duid, details);
}
extern "C" __declspec(dllexport) QD_HANDLE QD_RegisterEvent(QD_EVENT_REGISTRATION* reg) {
  PFN_QD_RegisterEvent f = reinterpret_cast<PFN_QD_RegisterEvent>(Real("QD_RegisterEvent"));
  QD_HANDLE h = f ? f(reg) : QD_INVALID_HANDLE_VALUE;
  Record("register duid=0x%llX type=0x%lX param=0x%lX user=0x%llX flags=0x%lX msg=0x%X status=0x%08lX handle=0x%llX",
         (unsigned long long)reg->DUID, (unsigned long)reg->EventType, (unsigned long)reg->Param,
         (unsigned long long)reg->UserData, (unsigned long)reg->Flags, reg->Message, (unsigned long)reg->Status,
         (unsigned long long)h);
  return h;
}
extern "C" __declspec(dllexport) QD_STATUS QD_UnregisterEvent(QD_HANDLE handle) {
  QD_STATUS s = CALL(PFN_QD_UnregisterEvent, QD_UnregisterEvent, handle);
  Record("unregister handle=0x%llX status=0x%08lX", (unsigned long long)handle, (unsigned long)s);
  return s;
}
extern "C" __declspec(dllexport) QD_STATUS QD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* data) {
  // The record as it went, up to 16 bytes of the size its first field gives.
  char hex[40] = "-";
  if (data) {
    ULONG size = *static_cast<const ULONG*>(data);
    if (size < 4 || size > 16) size = 4;
    for (ULONG i = 0; i < size; ++i) snprintf(hex + 2 * i, 3, "%02x", static_cast<const BYTE*>(data)[i]);
  }
  QD_STATUS s = CALL(PFN_QD_DeviceControl, QD_DeviceControl, duid, function, data);
  Record("control duid=0x%llX function=0x%lX data=%s status=0x%08lX", (unsigned long long)duid,
         (unsigned long)function, hex, (unsigned long)s);
  return s;
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetDeviceName(QD_DUID duid, char* name, ULONG size) {
  return CALL(PFN_QD_GetDeviceName, QD_GetDeviceName, duid, name, size);
}
extern "C" __declspec(dllexport) QD_STATUS QD_GetDriverVersionString(char* text, ULONG size) {
  return CALL(PFN_QD_GetDriverVersionString, QD_GetDriverVersionString, text, size);
}
