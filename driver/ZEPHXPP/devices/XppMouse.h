// Mice (XppMouse.cpp) and their settings (XppMouseSettings.cpp); the
// functions and events the module serves.
#pragma once

#include "IniDb.h"
#include "XppTypes.h"

const ULONG* XppServedFunctions();  // ends with QD_LAST_FUNCTION
const ULONG* XppServedEvents();     // ends with QD_EVENT_LAST_EVENT
// The driver layer's start result: 1 when started.
ULONG XPPMseInit(tDevice* pMouse, tModelInfo* pModel);
ULONG XPPMseDispatchEvent(tDevice* pMouse, BYTE* pReport, ULONG ulLength, tColInfo* pColInfo);
ULONG XPPProcessMouseExtraButtons(tDevice* pMouse, BYTE* pReport, ULONG ulLength);
ULONG XPPProcessProfileEvent(tDevice* pMouse, BYTE* pReport, ULONG ulLength);
ULONG XPPProcessGestureEvent(tDevice* pMouse, BYTE* pParameters, ULONG ulLength);

// Mouse settings (XppMouseSettings.cpp). Like every device-control handler
// (XrppDeviceControl, XppControl.cpp) each takes the device, the request's
// data block and the returned size, and where the function both reads and
// writes a direction (1 get, 0 set unless said).
QD_STATUS XPPMseSetKeenscroll(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetResChangeBtn(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSensorResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSensorResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSensorToggle(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSensorToggle(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetReportRate(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetReportRate(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetSleepSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetSleepSettings(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetHScrollAcceleration(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetHScrollSpeed(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseGetAirFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPMseSetAirFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
