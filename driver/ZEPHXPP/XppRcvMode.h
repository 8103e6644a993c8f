// A receiver's modes, radios, pairing lock and software-present bit
// (XppRcvMode.cpp), and the reconfiguration of a device that came back
// (XppReconfigure.cpp).
#pragma once

#include "XppModule.h"

// Capability: the number of radios of a multi-radio receiver.
constexpr ULONG XPP_CAP_RX = 41;
constexpr ULONG XPP_MAX_RADIO = 8;

// rcv.dwProtocol bits; the pairing lock is served for exactly 27 MHz or
// exactly eWeave.
constexpr DWORD XPP_RCV_PROTOCOL_BT = 0x1;
constexpr DWORD XPP_RCV_PROTOCOL_27MHZ = 0x2;
constexpr DWORD XPP_RCV_PROTOCOL_WEAVE = 0x4;

// The driver flag that allows full-embedded receivers.
constexpr ULONG XPP_FLG_ENABLE_FULLEMBEDDED = 0x08;

// Lock values of QD_SET_RCV_LOCK_STATE and of the lock-state event.
constexpr ULONG QD_RCV_LOCK_OPEN = 1;
constexpr ULONG QD_RCV_LOCK_CLOSED = 2;
// Receiver status codes the information change sends.
constexpr ULONG QD_STATUS_RCV_LOCK = 0x0301;
constexpr ULONG QD_STATUS_RCV_LOCK_CODE = 0x0304;
constexpr ULONG QD_STATUS_RCV_THIRD_CODE = 0x0305;
constexpr ULONG QD_STATUS_RCV_SECOND_CODE = 0x0306;

constexpr ULONG LOCK_XPPRcvProcessModeChange = 77;
constexpr ULONG LOCK_XPPReconfigureWrite = 85;

// Mode start-ups: 1, or 0 when a virtual receiver could not be made.
ULONG XPPRcvInitEmbedded(tDevice* pReceiver, ULONG ulMode);
ULONG XPPRcvInitHCI(tDevice* pReceiver);
BOOL XPPConnectHCIModeDevice(tDevice* pDevice, ULONG_PTR ulReceiver, void* pIgnored);
// 1 for a receiver without Bluetooth, 0 when the mode could not be read.
ULONG XPPRcvDetectModeChange(tDevice* pReceiver);
// The mode is byte 3 of the notification (sub-id 0x44).
ULONG XPPRcvProcessModeChange(tDevice* pReceiver, BYTE* pNotification, ULONG ulLength);
BOOL XPPRcvSearchCallback(tDevice* pDevice, ULONG_PTR ulIgnored, void* pContext);
// Bytes 3 to 6 of the information change (sub-id 0x4A), little-endian.
ULONG XPPRcvProcessInfoChange(tDevice* pReceiver, ULONG ulValue, ULONG ulLength);

// The receiver's device scan: 1 when it completed or was not needed.
ULONG XPPRcvScanDevices(tDevice* pReceiver);

// The reconfiguration work item (a device's DUID); 0.
DWORD WINAPI XPPReconfiguratorThread(LPVOID pParameter);
BOOL XPPFindSleepingChilds(tDevice* pDevice, ULONG_PTR ulValue, void* pContext);
