// The module frame: its globals and the records of the main process it
// holds, its remove-lock owners and window requests, and its start and end.
#pragma once

#include "DevMgrApi.h"
#include "XppTypes.h"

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
constexpr ULONG LOCK_XPPFindDeviceFromNode = 60;
constexpr ULONG LOCK_XPPCreateChildDevice = 73;
constexpr ULONG LOCK_XPPRefreshDevice = 78;
constexpr ULONG LOCK_XPPProcessHidDevice = 79;

// The global flag word's bit that takes every Bluetooth device as connected.
constexpr ULONG XPP_FLG_IGNORE_TBTSERV = 0x20;
// The register slot (XPP_NAMED_REGISTERS) of the device-state register that
// holds the external audio state.
constexpr ULONG XPP_SLOT_AUDIO = 4;

// Requests to the module window's own thread, which owns its timers:
// wParam the device's DUID, lParam the period in ms (set only).
constexpr UINT XPP_WM_SET_POWERDOWN_TIMER = WM_APP + 0x101;
constexpr UINT XPP_WM_KILL_POWERDOWN_TIMER = WM_APP + 0x102;

BOOL XrppProcessAttach();
void XrppProcessDetach();
LRESULT CALLBACK XPPWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
