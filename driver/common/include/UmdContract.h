// The contract between the driver main process and a device module: the
// entry points every module exports with its prefix in front
// ("XrppMainInit", "HidMouseDeviceControl") and the Control codes.
#pragma once

#include "DevMgrApi.h"
#include "QdTypes.h"

struct tDevice;
struct tHWEvent;
struct QD_EVENT_REGISTRATION;

typedef BOOL (*PFN_UMD_MAIN_INIT)(DevMgrApi* pDevMgrApi, ULONG_PTR reserved1, ULONG_PTR reserved2);
typedef BOOL (*PFN_UMD_MAIN_EXIT)(ULONG_PTR reserved1, ULONG_PTR reserved2);
typedef BOOL (*PFN_UMD_CONTROL)(ULONG code, void* pData, ULONG_PTR reserved1, ULONG_PTR reserved2);
typedef BOOL (*PFN_UMD_EVALUATE_EVENT_COMPATIBILITY)(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                                     tHWEvent* pHWEvent, ULONG_PTR reserved);
typedef QD_STATUS (*PFN_UMD_REGISTER_EVENT)(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
typedef QD_STATUS (*PFN_UMD_UNREGISTER_EVENT)(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
// phase: 1 prepare, 2 execute, 3 undo (several modules serve the function).
typedef QD_STATUS (*PFN_UMD_DEVICE_CONTROL)(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                            ULONG phase, void* reserved);
typedef BOOL (*PFN_UMD_DEVICE_STOP)(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);
typedef BOOL (*PFN_UMD_DEVICE_CLEANUP)(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);

// One row of the main process's module table; a row of zeros is an absent
// module. A module counts as loaded when MainInit..DeviceControl are present.
struct tHwApi {
  HMODULE hModule;  // none for the built-in device manager (module 0)
  PFN_UMD_MAIN_INIT MainInit;
  PFN_UMD_MAIN_EXIT MainExit;
  PFN_UMD_CONTROL Control;
  PFN_UMD_EVALUATE_EVENT_COMPATIBILITY EvaluateEventCompatibility;
  PFN_UMD_REGISTER_EVENT RegisterEvent;
  PFN_UMD_UNREGISTER_EVENT UnregisterEvent;
  PFN_UMD_DEVICE_CONTROL DeviceControl;
  PFN_UMD_DEVICE_STOP DeviceStop;        // optional
  PFN_UMD_DEVICE_CLEANUP DeviceCleanup;  // optional
};
static_assert(sizeof(tHwApi) == 80);

// Control codes.
constexpr ULONG QD_API_GET_VERSION = 0;  // data: {major, minor} the module fills in
constexpr ULONG QD_API_RESUME      = 1;
constexpr ULONG QD_API_SUSPEND     = 2;
constexpr ULONG QD_API_DISCONNECT  = 3;
constexpr ULONG QD_API_CONNECT     = 4;
constexpr ULONG QD_API_REMOVE_ALL  = 5;  // before the device-model files are reloaded
constexpr ULONG QD_API_ENUMERATE   = 6;  // ends with DevMgrSignalRefreshComplete
constexpr ULONG QD_API_DRIVER_VERSION = 7;  // data: {char* buffer, ULONG size}

// The answer of a module to QD_API_GET_VERSION: version 0.1.
inline BOOL UmdAnswerVersion(void* pData) {
  if (pData != nullptr) {
    static_cast<ULONG*>(pData)[0] = 0;
    static_cast<ULONG*>(pData)[1] = 1;
  }
  return TRUE;
}

// DeviceControl phases.
constexpr ULONG QD_PHASE_PREPARE = 1;
constexpr ULONG QD_PHASE_EXECUTE = 2;
constexpr ULONG QD_PHASE_UNDO    = 3;
