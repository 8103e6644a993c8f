// What the units of the report-protocol module share: the module globals, the
// records of the main process it reads, and the operations of each unit.
#pragma once

#include "DevMgrApi.h"
#include "XppTypes.h"

// ---------------------------------------------------------------------------
// Module globals (XppMain.cpp).
extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tGlobalData* g_pGbl;
extern tMainData* g_pMain;
extern HANDLE g_hHeap;
// Where a device's pCommand points while no request is outstanding.
extern BYTE g_XppIdleCommand[XPP_REPORT_SIZE];

constexpr ULONG XPP_TRACE_MASK = 0x20000000;
constexpr ULONG XPP_BT_CONNECT_MSG = 0xEBC;

// Owner ids of remove locks that have no name of their own.
constexpr ULONG LOCK_XPPProcessResponse = 50;
constexpr ULONG LOCK_XPPRemoveFromDUID = 53;

// Requests to the module window's own thread, which owns its timers:
// wParam the device's DUID, lParam the period in ms (set only).
constexpr UINT XPP_WM_SET_POWERDOWN_TIMER = WM_APP + 0x101;
constexpr UINT XPP_WM_KILL_POWERDOWN_TIMER = WM_APP + 0x102;

BOOL XrppProcessAttach();
void XrppProcessDetach();
LRESULT CALLBACK XPPWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// The main process's records that the module reads (XppHost.cpp).
DWORD XppSessionState();   // SESSION_... bits
BOOL XppMainClosing();     // the main window has received WM_CLOSE
HINSTANCE XppMainInstance();
ULONG XppDriverFlags();    // the machine-wide "Flags"
constexpr ULONG XPP_FLG_NO_FIRST_COMMAND_DELAY = 0x10;

// ---------------------------------------------------------------------------
// The clock of requests and answers: the performance counter when it runs at
// 10000 counts a second or more, else the millisecond clock.
BOOL XppHighResClock();
ULONGLONG XppNow();

// ---------------------------------------------------------------------------
// Command engine (XppCommand.cpp).
QD_STATUS XPPSendCommand(tDevice* pDevice, tColInfo* pColInfo, BYTE* pReport, ULONG ulTimeout, DWORD dwCompareSize);

// ---------------------------------------------------------------------------
// Report processing (XppReport.cpp).
void XPPProcessRead(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessResponse(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessSpontaneous(tDevice* pDevice, tColInfo* pColInfo);
// Copies the element into the queue and wakes the queue thread when the
// queue went from empty to one. The count, or -1 when the report was lost.
LONG XppQueueSpontaneous(const tSpontaneousEntry* pEntry);

// ---------------------------------------------------------------------------
// Connection state and searches (XppState.cpp).
BOOL XPPSetConnectedState(tDevice* pDevice);
void XPPSetDisconnectedState(tDevice* pDevice);
void XPPUpdateActivityStatus(tDevice* pDevice);
void XPPPowerDownTimerCallback(UINT_PTR timerId, LPARAM lParam);
tDevice* XPPFindChildDeviceWithIndex(QD_DUID parentDuid, ULONG ulIndex, ULONG lockOwner);
tDevice* XPPFindDeviceFromPersistentName(const char* sName, ULONG lockOwner);
tDevice* XPPFindDeviceFromNode(DEVINST diDeviceNode, ULONG lockOwner);
tDevice* XPPFindDeviceFromHandle(HANDLE hHandle, ULONG lockOwner);

// ---------------------------------------------------------------------------
// Reader and queue threads, removal by handle (XppReader.cpp).
BOOL XPPStartReadThread(tDevice* pDevice);
void XPPStopReadThread(tDevice* pDevice, HANDLE hRemovedHandle);
DWORD WINAPI XPPReadThread(LPVOID pParameter);
DWORD WINAPI XPPFifoThread(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromHandle(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromDUID(LPVOID pParameter);
// The reader's hex dump, with a keyboard's link key left out.
void XppDumpReport(const tDevice* pDevice, const BYTE* pReport, ULONG ulSize);

// ---------------------------------------------------------------------------
// Operations of later parts of the module; they do nothing yet beyond what
// is said (XppSeams.cpp).
DWORD WINAPI XPPEnumerateDevicesWorkItem(LPVOID pParameter);  // an enumeration pass
BOOL XppQueueEnumeration();
void XPPReconfigureDevice(tDevice* pDevice);
void XPPRefreshBatteryStatus(tDevice* pDevice);
void XPPRcvRemoveGhostChildren(tDevice* pReceiver);
ULONG XPPRcvDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
BOOL bProcessHOTNotification(tDevice* pDevice, tColInfo* pColInfo);
BOOL bProcessHOTInput(tDevice* pDevice, tColInfo* pColInfo);
void vHOTCleanUp(tDevice* pDevice);
void HOTDeviceInit(tDevice* pDevice);
QD_STATUS XPPRestoreRegister(tDevice* pDevice, ULONG ulRegister, ULONG ulFlags);
BOOL XPPSuspendCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPResumeCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPDisconnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPConnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
void XPPRemoveAllDevices(DWORD dwFlags);
