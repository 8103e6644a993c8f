// Device features, the high-resolution wheel and the wheel mode
// (XppDeviceFeatures.cpp).
#pragma once

#include "XppTypes.h"

// Device features, the high-resolution wheel and the wheel mode
// (XppDeviceFeatures.cpp); ulGet 1 reads, 0 writes; ulPass the request's
// phase in the main process's routing (1 to 3).
QD_STATUS XPPGetSetFeature(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet);
QD_STATUS XPPGetSetWheelResolution(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet, ULONG ulPass);
QD_STATUS XPPGetSet3GWheelState(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulGet);
