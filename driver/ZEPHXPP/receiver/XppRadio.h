// Device-information change, radio link and channel check (XppRadio.cpp).
#pragma once

#include "XppTypes.h"

ULONG XPPProcessDeviceInfoChange(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
ULONG XPPProcessRFLinkChange(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
// Device-list walk: a child of the receiver whose DUID is the value is told
// whether its channel is the receiver's.
BOOL XPPDeviceCheckChannelCallback(tDevice* pDevice, ULONG_PTR ulReceiver, void* pContext);

constexpr ULONG QD_STATUS_CHANNEL_ERROR = 4;    // value 2 differs from the receiver's, 3 agrees again
constexpr ULONG QD_STATUS_RCV_LOCK = 0x301;     // value 1 open, 2 closed
constexpr DWORD QD_DATA_VALID_RADIO = 0x1;
