// The command engine (XppCommand.cpp) and a client's raw output report
// (XppDeviceWrite.cpp).
#pragma once

#include "XppTypes.h"

// Command engine (XppCommand.cpp).
QD_STATUS XPPSendCommand(tDevice* pDevice, tColInfo* pColInfo, BYTE* pReport, ULONG ulTimeout, DWORD dwCompareSize);

// A client's raw output report (XppDeviceWrite.cpp).
QD_STATUS XPPDeviceWrite(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
