// The module's part of the device dump (XppDump.cpp).
#pragma once

#include "XppTypes.h"

// The device dump (XppDump.cpp).
struct tDeviceDumpContext;
// Whether a report buffer (of XPP_REPORT_SIZE bytes) holds a link key.
bool XppHoldsLinkKey(const BYTE* pReport);
QD_STATUS XPPDeviceDump(tDevice* pDevice, const tDeviceDumpContext* pContext);
QD_STATUS XPPDeviceDumpControl(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
