// Suspend, resume and the console session's going and coming (XppSession.cpp).
#pragma once

#include "XppTypes.h"

// Suspend, resume and the console session's going and coming (XppSession.cpp):
// device-list callbacks of Control, each always going on with the walk.
BOOL XPPSuspendCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPResumeCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPDisconnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPStopReadThreadCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPStartReadThreadCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
BOOL XPPConnectCallback(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
