// The driver layer's process roles, its named objects, the shared global
// memory "QD_ZEPH_SharedGblMem" and the process globals that the device
// modules reach through DevMgrApi (pMainShare, pGbl).
//
// The shared memory is mapped at a different address in every process, so
// nothing in it is a pointer: records refer to each other by list position.
#pragma once

#include "QdTypes.h"
#include "ShareFifo.h"
#include "ShareList.h"

struct tDevice;
struct tSWEvent;
struct QD_EVENT_REGISTRATION;

// ---------------------------------------------------------------------------
// Process roles (ulProcessType), chosen from the host's command line.
constexpr ULONG PROCESS_CLIENT  = 0;
constexpr ULONG PROCESS_MAIN    = 1;  // the host "ZEPHMNPR.EXE"
constexpr ULONG PROCESS_SERVICE = 2;  // an outside service host "ZEPHSRV.EXE"; behaves as main

constexpr char MAIN_PROCESS_EXE_NAME[]    = "ZEPHMNPR.EXE";
constexpr char SERVICE_PROCESS_EXE_NAME[] = "ZEPHSRV.EXE";
constexpr char MAIN_PROCESS_COMMAND_LINE[] = "ZEPHMNPR.EXE /API";

// Only this much of the command line is looked at for the role.
constexpr size_t ROLE_COMMAND_LINE_CHARS = 259;

// Descriptor of the objects made by a service host: guests and anonymous
// users are denied, authenticated users may read, write and execute,
// administrators have all access.
constexpr char SERVICE_SECURITY_DESCRIPTOR[] =
    "D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)";

// lMainProcessState.
constexpr LONG QD_MAINPROC_STOPPED     = 0;
constexpr LONG QD_MAINPROC_STARTING    = 1;
constexpr LONG QD_MAINPROC_RUNNING     = 2;
constexpr LONG QD_MAINPROC_STOPPING    = 3;
constexpr LONG QD_MAINPROC_SESSION_END = 4;

// Configuration word "Flags" (ulFlags).
constexpr ULONG ZEPH_FLAGS_DEFAULT        = 0x8;
constexpr ULONG ZEPH_FLAG_KEEP_RUNNING    = 0x1;    // main process stays when the last client leaves
constexpr ULONG ZEPH_FLAG_PRIORITY_MASK   = 0x300;  // 1: above normal, 2: high
constexpr ULONG ZEPH_FLAG_PRIORITY_SHIFT  = 8;
constexpr ULONG ZEPH_FLAG_ENCRYPT_INI     = 0x400;  // write enciphered device INI copies and end
constexpr char  ZEPH_ENCRYPT_SWITCH[]     = "/ECRPT";

// ---------------------------------------------------------------------------
// Named objects of the driver layer (session namespace).
constexpr char QD_SHARED_GBL_MEM_NAME[]          = "QD_ZEPH_SharedGblMem";
constexpr char QD_DEVICE_LIST_MUTEX_NAME[]       = "QD_ZEPH_DeviceListWriterMutex";
constexpr char QD_CLIENT_LIST_MUTEX_NAME[]       = "QD_ZEPH_ClientListWriterMutex";
constexpr char QD_IOFCT_FIFO_MUTEX_NAME[]        = "QD_ZEPH_MainIoFctFifoApiMutex";
constexpr char QD_FLOCK_CHANGE_EVENT_NAME[]      = "QD_ZEPH_FLockChangeEvent";
constexpr char QD_KEYBOARD_CFG_EVENT_NAME[]      = "QD_ZEPH_KeyboardCgfChangeEvent";
constexpr char QD_CLIENT_PROCESS_MUTEX_NAME[]    = "QD_ZEPH_ClientProcessMutex";
constexpr char QD_MAIN_PROC_START_EVENT_NAME[]   = "QD_ZEPH_MainProcStartEvent";
constexpr char QD_CLIENT_MANAGER_EVENT_NAME[]    = "QD_ZEPH_ClientManagerEvent";
constexpr char QD_IOCONTROL_THREAD_EVENT_NAME[]  = "QD_ZEPH_IoControlThreadApiEvent";
constexpr char QD_NOTIFICATION_PIPE_FORMAT[]     = "\\\\.\\Pipe\\QD_ZEPH_Notification%08X";
constexpr char QD_UNLOAD_EVENT_FORMAT[]          = "QD_ZEPH_UNLOAD%08X";
constexpr char QD_NOTIFICATION_DONE_FORMAT[]     = "QD_ZEPH_EVENT_%X_%X";
constexpr char QD_MAIN_WINDOW_NAME[]             = "ZEPHMainProcessWindow";

// ---------------------------------------------------------------------------
// Shared global memory.
constexpr ULONG QD_MAX_DEVICES         = 64;    // the global device included
constexpr ULONG QD_MAX_CLIENTS         = 32;    // the main process's own entry included
constexpr ULONG QD_MAX_IOFCT_ENTRIES   = 128;   // one always stays free
constexpr ULONG QD_DEVICE_RECORD_SIZE  = 2088;  // sizeof(tDevice)
constexpr ULONG QD_CLIENT_RECORD_SIZE  = 96;    // sizeof(tClient)
constexpr ULONG QD_IOFCT_ENTRY_SIZE    = 48;    // one request entry of the FIFO
constexpr ULONG QD_MAIN_SHARE_SIZE     = 145360;

struct tMainShare {
  ::shareHeader shareHeader;  // lSize = QD_MAIN_SHARE_SIZE, lCounter = position generations
  DWORD dwMainProcessId;      // 0 when no main process runs
  LONG lMainProcessState;     // QD_MAINPROC_...
  LONG lFLockState;           // keyboard F-Lock state, 0 or 1
  DWORD dwFLockTime;          // tick count of the last F-Lock change
  QD_DUID FLockSource;        // device of the last F-Lock change, -1 for none
  ULONG ulDriverType;         // mouse driver type
  LONG lIoRequestCounter;     // request identifiers, incremented atomically
  tList deviceList;
  BYTE devicesStorage[QD_MAX_DEVICES * (sizeof(tListItem) + QD_DEVICE_RECORD_SIZE)];
  QD_DUID GlobalDUID;
  QD_POSITION GlobalDevicePos;  // -1 while there is no global device
  tList clientList;
  BYTE clientsStorage[QD_MAX_CLIENTS * (sizeof(tListItem) + QD_CLIENT_RECORD_SIZE)];
  tFifo ioFctFifo;
  BYTE IoFctStorage[QD_MAX_IOFCT_ENTRIES * QD_IOFCT_ENTRY_SIZE];
  DWORD dwDebugLevel;       // trace level recorded by the last process to load
  DWORD dwDebugModuleFlag;  // module trace mask recorded by the last process to load
};
static_assert(offsetof(tMainShare, shareHeader) == 0);
static_assert(offsetof(tMainShare, shareHeader.lCounter) == 4);
static_assert(offsetof(tMainShare, dwMainProcessId) == 8);
static_assert(offsetof(tMainShare, lMainProcessState) == 12);
static_assert(offsetof(tMainShare, lFLockState) == 16);
static_assert(offsetof(tMainShare, dwFLockTime) == 20);
static_assert(offsetof(tMainShare, FLockSource) == 24);
static_assert(offsetof(tMainShare, ulDriverType) == 32);
static_assert(offsetof(tMainShare, lIoRequestCounter) == 36);
static_assert(offsetof(tMainShare, deviceList) == 40);
static_assert(offsetof(tMainShare, devicesStorage) == 96);
static_assert(sizeof(tMainShare::devicesStorage) == 135168);
static_assert(offsetof(tMainShare, GlobalDUID) == 135264);
static_assert(offsetof(tMainShare, GlobalDevicePos) == 135272);
static_assert(offsetof(tMainShare, clientList) == 135280);
static_assert(offsetof(tMainShare, clientsStorage) == 135336);
static_assert(sizeof(tMainShare::clientsStorage) == 3840);
static_assert(offsetof(tMainShare, ioFctFifo) == 139176);
static_assert(offsetof(tMainShare, IoFctStorage) == 139208);
static_assert(sizeof(tMainShare::IoFctStorage) == 6144);
static_assert(offsetof(tMainShare, dwDebugLevel) == 145352);
static_assert(offsetof(tMainShare, dwDebugModuleFlag) == 145356);
static_assert(sizeof(tMainShare) == QD_MAIN_SHARE_SIZE);

// ---------------------------------------------------------------------------
// Device-type handler table: one row per QD_DEVICETYPE. An empty entry is an
// operation with nothing to do.
typedef void (*PFN_DEVICE_INIT)(tDevice* pDevice);
typedef void (*PFN_DEVICE_START)(tDevice* pDevice);
typedef void (*PFN_DEVICE_STOP)(tDevice* pDevice, ULONG ulRemovalFlags);
// 0 no match, 1 match not delivered, 2 match to deliver.
typedef ULONG (*PFN_DEVICE_COMPARE_EVENT)(tDevice* pDevice, tSWEvent* pSWEvent, ULONGLONG ulEventParam,
                                          void* pExtra);
typedef QD_STATUS (*PFN_DEVICE_PRE_CONTROL)(tDevice* pDevice, ULONG ulFunction, void** ppData,
                                            ULONG* pulDataSize);
// The post hook runs under the device-list region and gets no record when the
// device went during the request: it then only undoes what its pre hook
// staged in the caller's block.
typedef void (*PFN_DEVICE_POST_CONTROL)(tDevice* pDevice, ULONG ulFunction, void** ppData,
                                        QD_STATUS* pStatus);
typedef QD_STATUS (*PFN_DEVICE_IS_EVENT_VALID)(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration);
typedef void (*PFN_DEVICE_RESTORE_ALL)(tDevice* pDevice, ULONG ulReason);

struct tDeviceTypeHandlers {
  PFN_DEVICE_INIT Init;
  PFN_DEVICE_START Start;
  PFN_DEVICE_STOP Stop;
  PFN_DEVICE_COMPARE_EVENT CompareEvent;
  PFN_DEVICE_PRE_CONTROL PreDeviceControl;
  PFN_DEVICE_POST_CONTROL PostDeviceControl;
  PFN_DEVICE_IS_EVENT_VALID IsEventValid;
  PFN_DEVICE_RESTORE_ALL RestoreAllSettings;
};
static_assert(sizeof(tDeviceTypeHandlers) == 64);

// ---------------------------------------------------------------------------
// Process globals: one record per process, zero-filled from the process heap
// at load. Private to the process, but the device modules read it through
// DevMgrApi, so its layout is pinned as well.
struct tGlobalData {
  ULONG ulProcessType;                        // PROCESS_...
  SECURITY_ATTRIBUTES* pSecurityAttributes;   // objects this process creates; service role only
  DWORD dwDefaultPriorityClass;               // class before a boost, 0 when none was applied
  ULONG ulOsVersion;                          // operating-system code
  ULONG ulFlags;                              // "Flags"
  char sModulePath[MAX_PATH];                 // folder of ZEPHAPI.dll, ending in a backslash
  HANDLE hMapFileObject;                      // "QD_ZEPH_SharedGblMem"
  HMODULE hUser32Module;                      // owned by the main process's system binding
  BOOL bDelayedInitDone;                      // the attempt to join the client list has ended
  HANDLE hDelayedInitThread;                  // a client's joining thread
  HANDLE hFLockChangeEvent;
  HANDLE hKeyboardConfigChangeEvent;
  HANDLE hDeviceListMutex;
  HANDLE hClientListMutex;
  HANDLE hIoFctMainFifoMutex;
  tDeviceTypeHandlers DeviceTypeHandlers[QD_DEVICETYPE_COUNT];
};
static_assert(offsetof(tGlobalData, pSecurityAttributes) == 8);
static_assert(offsetof(tGlobalData, ulFlags) == 24);
static_assert(offsetof(tGlobalData, sModulePath) == 28);
static_assert(offsetof(tGlobalData, hMapFileObject) == 288);
static_assert(offsetof(tGlobalData, bDelayedInitDone) == 304);
static_assert(offsetof(tGlobalData, hFLockChangeEvent) == 320);
static_assert(offsetof(tGlobalData, hIoFctMainFifoMutex) == 352);
static_assert(offsetof(tGlobalData, DeviceTypeHandlers) == 360);
static_assert(sizeof(tGlobalData) == 744);
