// The mouse filter module: its per-device block, the library-wide state and
// the device functions that MouDeviceControl dispatches to.
#pragma once

#include <windows.h>

#include "DevMgrApi.h"
#include "UmdMgr.h"

struct tDevice;
struct tHWEvent;
struct tMainData;

struct MOUDEVINFO {
  UmdDevInfo umd;
  tHWEvent* pChordingHWEvent;  // while the chording event is registered with the driver
  // The device's curve slots and the driver's copy of the curve in use move
  // together under it; another mouse's requests do not wait for it.
  CRITICAL_SECTION curveLock;
  LONG bCurveLockReady;
};

extern DevMgrApi* g_pDevMgrApi;
extern tMainData* g_pMain;
extern UmdGlobal* pUmdGlobal;

// Driver parameters of the mouse filter.
constexpr ULONG ID_PARAMETER_SPEED              = 3102;
constexpr ULONG ID_PARAMETER_ORIENTATION        = 3103;
constexpr ULONG ID_PARAMETER_PROCESSING         = 3105;
constexpr ULONG ID_PARAMETER_WHEEL_ACCELERATION = 3106;
constexpr ULONG ID_PARAMETER_WHEEL_SPEED        = 3107;
constexpr ULONG ID_PARAMETER_WHEEL_FILTER       = 3108;
constexpr ULONG ID_PARAMETER_CHORDING_DELAY     = 3109;
constexpr ULONG ID_PARAMETER_ACCELERATION       = 3111;
constexpr ULONG ID_EVENT_CHORDING_BUTTON        = 3112;
constexpr ULONG ID_PARAMETER_REPORT_RATE        = 3114;
constexpr ULONG ID_PARAMETER_WHEEL_RESOLUTION   = 3116;
constexpr ULONG ID_PARAMETER_IN_USE_EVENT       = 3117;

// The conversions between request records and the driver's words.
ULONG MouSpeedWord(ULONG x, ULONG y);
void MouSpeedFromWord(ULONG word, ULONG* x, ULONG* y);

// Device functions; phase only for the wheel resolution.
QD_STATUS MouDispatchFunction(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned, ULONG phase);
BOOL MouIoSetProcessing(tDevice* pDevice, ULONG_PTR ulContext, void* pContext);
QD_STATUS MouIoSetDriverType(void* pData);
void MouSettingsInit();
