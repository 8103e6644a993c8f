// The frame of a device module over the filter-module manager: what every
// such module's MainInit, MainExit, Control, EvaluateEventCompatibility and
// DeviceControl do alike. A module describes itself in one UmdModuleFrame
// (its prefix, index, tag, block size, interface class, window and manager
// callbacks) and hands it to these calls; the frame keeps the manager
// instance and the main process's records that MainInit received.
#pragma once

#include <windows.h>

#include "DevMgrApi.h"
#include "UmdContract.h"
#include "UmdMgr.h"

struct tDevice;
struct tHWEvent;
struct tMainShare;
struct tGlobalData;
struct tMainData;
struct QD_EVENT_REGISTRATION;

struct UmdModuleFrame {
  const char* sPrefix;  // of the exports and the start-up's trace lines: "Usb"
  ULONG DeviceUMD;
  const char* sTag;  // "USB", met in the models' MINTERM
  ULONG ulDevInfoSize;
  const GUID* pInterfaceGuid;
  const char* sWindowClass;
  ULONG DefaultDeviceType;
  PFN_UMD_CALLBACK_DEVICE_INIT pDeviceInit;
  PFN_UMD_CALLBACK_DEVICE_START pDeviceStart;
  PFN_UMD_CALLBACK_GET_DEV_INFO pGetDevInfo;
  PFN_UMD_CALLBACK_PROCESS_EVENT pProcessEvent;
  // Filled by UmdFrameMainInit.
  UmdGlobal* pUmdGlobal;
  DevMgrApi* pDevMgrApi;
  tMainShare* pMainShare;
  tGlobalData* pGbl;
  tMainData* pMain;
};

// A module's attach at load: its trace under its name and default mask, and
// the process heap into *phHeap; FALSE (the load fails) without a heap.
BOOL UmdFrameProcessAttach(const char* sModuleName, DWORD dwTraceMask, HANDLE* phHeap);

// Keeps the record and its first three members, then starts the manager
// instance; FALSE (traced "<prefix>MainInit - Exit NULL ...") when the record
// or one of them is null or the manager does not start.
BOOL UmdFrameMainInit(UmdModuleFrame* pFrame, DevMgrApi* pDevMgrApi);
BOOL UmdFrameMainExit(UmdModuleFrame* pFrame);
// Control 0 to 6: the version, a resume (pResume when given, else an
// enumeration unless the session is locked), disconnect and connect
// through the module's unregister and register entries over every hardware
// event, remove all, enumerate. FALSE for other codes.
BOOL UmdFrameControl(UmdModuleFrame* pFrame, ULONG code, void* pData, PFN_UMD_EVENT_CALLBACK pUnregister,
                     PFN_UMD_EVENT_CALLBACK pRegister, void (*pResume)(UmdModuleFrame* pFrame) = nullptr);
// The hardware event is the device's, served by this module, of the
// registration's type.
BOOL UmdFrameEventCompatible(const UmdModuleFrame* pFrame, tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                             tHWEvent* pHWEvent);
// The functions the main process sends every module of a device outside
// its list: the time stamp and the device dump. TRUE when the function was
// one of them, with its status in *pStatus.
BOOL UmdFrameCommonFunction(UmdModuleFrame* pFrame, tDevice* pDevice, ULONG function, void* pData,
                            QD_STATUS* pStatus);

// The library entry of a module: its attach at load (a failure fails the
// load) and its detach at unload.
#define UMD_MODULE_DLL_MAIN(attach, detach)                                      \
  BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, LPVOID /*reserved*/) { \
    if (dwReason == DLL_PROCESS_ATTACH) return attach();                         \
    if (dwReason == DLL_PROCESS_DETACH) return detach();                         \
    return TRUE;                                                                 \
  }
