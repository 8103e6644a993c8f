// Receivers of the report protocol: what their start-up, scans, notification
// dispatcher and the handling of their paired devices share.
#pragma once

#include "XppTypes.h"

// Remove-lock owners of the receiver's parts.
constexpr ULONG LOCK_XPPRcvConnectChild = 56;      // the child during a connection
constexpr ULONG LOCK_XPPRcvConnectDuplicate = 57;  // a Bluetooth child found by index only
constexpr ULONG LOCK_XPPRcvDisconnectChild = 58;   // the child during a disconnection
constexpr ULONG LOCK_XPPRcvScanDevices = 72;

// The global flag word's receiver bits.
constexpr ULONG XPP_FLG_IGNORE_RECEIVER = 0x04;      // receivers run in HCI mode, no children
constexpr ULONG XPP_FLG_ENABLE_FULLEMBEDDED = 0x08;  // full-embedded receivers are served

// rcv.dwProtocol.
constexpr DWORD XPP_RCV_PROTOCOL_BT = 0x1;
constexpr DWORD XPP_RCV_PROTOCOL_27MHZ = 0x2;
constexpr DWORD XPP_RCV_PROTOCOL_WEAVE = 0x4;

// Bits of the receiver's radio capability (WEAVE): the level in the low byte.
constexpr ULONG XPP_WEAVE_LEVEL_MASK = 0xFF;
constexpr ULONG XPP_WEAVE_DONTMESSWITHME = 0x40000000;  // no scan, no children
constexpr ULONG XPP_WEAVE_SOFTWARE_PRESENT = 0x80000000;  // understands the software-present bit

// Bits of the reporting-flags value (register 0x00) a scan sets.
constexpr ULONG XPP_RCV_REPORT_SCAN_BITS = 0x300;
constexpr ULONG XPP_RCV_REPORT_SOFTWARE_PRESENT = 0x800;

// Receiver registers.
constexpr UCHAR XPP_RCV_REG_REPORTING = 0x00;
constexpr UCHAR XPP_RCV_REG_CONNECTED = 0x02;
constexpr UCHAR XPP_RCV_REG_BT_ADDRESS1 = 0x85;  // 0x86, 0x87 for selectors 2 and 3
constexpr UCHAR XPP_RCV_REG_PAIRING_INFO = 0xB5;

// Notification sub-ids.
constexpr BYTE XPP_RCV_SUBID_DISCONNECTION = 0x40;
constexpr BYTE XPP_RCV_SUBID_CONNECTION = 0x41;
constexpr BYTE XPP_RCV_SUBID_MODE_CHANGE = 0x44;
constexpr BYTE XPP_RCV_SUBID_RF_LINK = 0x46;
constexpr BYTE XPP_RCV_SUBID_INFO_CHANGE = 0x4A;
constexpr BYTE XPP_RCV_SUBID_READ_ERROR_RECOVERY = 0x4B;

// Status codes sent on a child's status event.
constexpr ULONG QD_STATUS_CHANNEL = 0x0002;
constexpr ULONG QD_STATUS_KBD_SECURED = 0x0203;

// Identity kinds of DeviceReportUnknown for paired devices.
constexpr ULONG XPP_UNKNOWN_BT_PID = 3;
constexpr ULONG XPP_UNKNOWN_27MHZ_SUBID = 4;
constexpr ULONG XPP_UNKNOWN_QID = 5;

// Radio ids of the placeholder models.
constexpr ULONG XPP_QID_XRP20_FIRST = 0x4000;  // from here a device of protocol 2.0
constexpr ULONG XPP_QID_PLACEHOLDER = 0xFFF0;  // plus the device kind on level-4 receivers

// Start-up and scans (XppReceiver.cpp, XppRcvScan.cpp).
ULONG XPPRcvInit(tDevice* pReceiver);
ULONG XPPRcvScanDevices(tDevice* pReceiver);
BOOL XPPRcvMarkChildIndexesForDeletion(tDevice* pDevice, ULONG_PTR ulIgnored, void* pReceiver);
// How long a scan waits for the notifications it asked for, and for a scan
// already running: 5 s, or the machine-wide "ReceiverScanWait" (ms, tests).
DWORD XppRcvScanWaitMs();
void XppRcvSetScanWaitMs(DWORD dwWaitMs);

// Notifications (XppReceiver.cpp).
ULONG XPPRcvProcessConnect(tDevice* pReceiver, BYTE* pReport, ULONG ulLength);
ULONG XPPRcvProcessDisconnect(tDevice* pReceiver, BYTE* pReport, ULONG ulLength);

// Modes (XppRcvMode.cpp): the embedded and HCI
// start-ups, the mode detection on reconnection, and the mode and
// information-change notifications.
ULONG XPPRcvInitEmbedded(tDevice* pReceiver, ULONG ulMode);
ULONG XPPRcvInitHCI(tDevice* pReceiver);
ULONG XPPRcvDetectModeChange(tDevice* pReceiver);
ULONG XPPRcvProcessModeChange(tDevice* pReceiver, BYTE* pReport, ULONG ulLength);
ULONG XPPRcvProcessInfoChange(tDevice* pReceiver, ULONG ulValue, ULONG ulLength);

// The receiver's ghost children and its notifications (XppRcvScan.cpp,
// XppReceiver.cpp).
void XPPRcvRemoveGhostChildren(tDevice* pReceiver);
ULONG XPPRcvDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
