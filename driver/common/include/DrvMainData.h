// The main process's data (DevMgrApi's pMain): module table, the record
// handed to the modules, threads, work-item lists and the global objects of
// the main process. Allocated zero-filled by MainInit, freed at the end of
// QD_Main. ZEPHAPI alone writes it; the fields the modules read are pinned.
#pragma once

#include "DevMgrApi.h"
#include "UmdContract.h"
#include "WndWorkItem.h"

struct tModelInfo;
struct tHWEventNode;

constexpr ULONG QD_IO_THREAD_COUNT        = 4;
constexpr ULONG QD_SUSPENDED_LIST_SIZE    = 64;
constexpr ULONG QD_UNKNOWN_DEVICE_LIST_SIZE = 128;

// An empty slot of the held-back arrival and removal lists. No device has
// the position 0: the device storage starts well inside the shared memory.
constexpr QD_DUID QD_SUSPENDED_SLOT_EMPTY = 0;

// dwSessionState bits.
constexpr DWORD SESSION_LOCKED       = 0x1;
constexpr DWORD SESSION_DISCONNECTED = 0x2;
constexpr DWORD SESSION_SUSPENDED    = 0x4;

// The global hardware-event list {head, count}; guarded by hHWListMutex.
struct CHWEventList {
  tHWEventNode* pHead;
  ULONG ulCount;
};

struct tMainData {
  // The record starts like a storage block (size, then a position counter in
  // the padding) so that the work-item FIFOs inside it can be addressed by
  // positions relative to it.
  ULONG ulSize;
  LONG lPositionCounter;
  HINSTANCE hInstance;
  HWND hMainWindow;
  BOOL bSessionNotificationEnabled;
  DWORD dwSessionState;  // SESSION_... bits, changed with interlocked operations only
  DWORD dwConsoleSessionId;
  HANDLE hGlobalSessionMutex;  // "Global\QD_ZEPH_MainSessionMutex"
  HANDLE hSupressBeepEvent;
  HANDLE hTarvelloMouseInUseEvent;
  HANDLE hMouseCPLOpened;
  HANDLE hMouseCPLClosed;
  LONG bClosing;  // the first WM_CLOSE was received

  // Hardware events and the mutex that also guards the event handle tables
  // (the tables live with their functions).
  CHWEventList HWEventList;
  HANDLE hHWListMutex;

  WndWorkItemListWithStorage WorkItemList;
  WndWorkItemListWithStorage DelayedWorkItemList;

  HANDLE hClientManagerThread;
  HANDLE hKeyboardFLockThread;
  HANDLE hIniRepositoryWatcherThread;
  HANDLE hStopMainProcessThreadEvent;  // manual reset
  HANDLE hBroadcastMutex;
  LONG lPendingRefresh;
  HANDLE hDeviceIoControlThread[QD_IO_THREAD_COUNT];
  HANDLE hStopDeviceIoControlThreadEvent[QD_IO_THREAD_COUNT];

  tHwApi HwApi[QD_UMD_COUNT];
  ::DevMgrApi DevMgrApi;

  // Arrivals and removals held back while the console is disconnected, in
  // slot order; QD_SUSPENDED_SLOT_EMPTY marks a free slot. Guarded by the
  // device-list mutex.
  QD_DUID SuspendedArrivals[QD_SUSPENDED_LIST_SIZE];
  QD_DUID SuspendedRemovals[QD_SUSPENDED_LIST_SIZE];

  // Device-model table and the identities already reported as unknown.
  tModelInfo* ModelTable;
  ULONG ulModelCount;
  ULONG UnknownDevices[QD_UNKNOWN_DEVICE_LIST_SIZE];
  ULONG ulUnknownDeviceCount;

  // Libraries of the system binding. The HID library and the configuration
  // manager belong to the device port, which binds them for the process.
  HMODULE hSessionModule;
  HMODULE hKernel32Module;
  HMODULE hAdvapiModule;
  HMODULE hBluetoothModule;

  SECURITY_ATTRIBUTES SecurityAttributes;  // the global objects' descriptor
  HANDLE hMainExitEvent;                   // manual reset, set first by MainExit

  // The shut-down: the kill thread started by the first WM_CLOSE, and the
  // mark it sets once MainExit is over. The window is destroyed only then.
  HANDLE hKillThread;
  LONG lKillThreadDone;
  // The set-up that cannot run under the loader lock (system libraries,
  // global objects, work-item lists, the start of the threads) has run.
  LONG bSystemObjectsCreated;
  LONG bWorkersStarted;
  LONG bExitDone;  // MainExit ran
};
static_assert(offsetof(tMainData, lPositionCounter) == 4);  // shareHeader::lCounter
static_assert(offsetof(tMainData, hInstance) == 8);
// The work-item FIFOs are addressed by 20-bit offsets from the record.
static_assert(sizeof(tMainData) < (1u << 20));
// Read by the device modules.
static_assert(offsetof(tMainData, hMainWindow) == 16);
static_assert(offsetof(tMainData, HWEventList) == 88);
static_assert(offsetof(tMainData, hHWListMutex) == 104);
static_assert(offsetof(tMainData, HwApi) == 2432);
static_assert(offsetof(tMainData, DevMgrApi) == 3472);
static_assert(offsetof(tMainData, hMainExitEvent) == 5512);
