// A receiver's radios, pairing lock and software-present bit and the mode
// changes beyond those XppReceiver.h declares (XppRcvMode.cpp), and the
// reconfiguration of a device that came back (XppReconfigure.cpp).
#pragma once

#include "XppReceiver.h"

// Capability: the number of radios of a multi-radio receiver.
constexpr ULONG XPP_CAP_RX = 41;
constexpr ULONG XPP_MAX_RADIO = 8;

// Lock values of QD_SET_RCV_LOCK_STATE and of the lock-state event.
constexpr ULONG QD_RCV_LOCK_OPEN = 1;
constexpr ULONG QD_RCV_LOCK_CLOSED = 2;
// Receiver status codes the information change sends.
constexpr ULONG QD_STATUS_RCV_LOCK_CODE = 0x0304;
constexpr ULONG QD_STATUS_RCV_THIRD_CODE = 0x0305;
constexpr ULONG QD_STATUS_RCV_SECOND_CODE = 0x0306;

constexpr ULONG LOCK_XPPRcvProcessModeChange = 77;
constexpr ULONG LOCK_XPPReconfigureWrite = 85;

// The embedded and HCI start-ups (1, or 0 when a virtual receiver could not
// be made), the mode detection, the mode change of byte 3 of a 0x44
// notification and the information change of bytes 3 to 6 of a 0x4A one are
// declared in XppReceiver.h.

BOOL XPPConnectHCIModeDevice(tDevice* pDevice, ULONG_PTR ulReceiver, void* pIgnored);
BOOL XPPRcvSearchCallback(tDevice* pDevice, ULONG_PTR ulIgnored, void* pContext);

// The reconfiguration work item (a device's DUID); 0.
DWORD WINAPI XPPReconfiguratorThread(LPVOID pParameter);

// The receiver's mode, pairing lock and software-present bit (XppRcvMode.cpp).
QD_STATUS XPPRcvGetSetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulDirection);
QD_STATUS XPPSetReceiverLockState(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPRcvSetSoftwarePresent(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
