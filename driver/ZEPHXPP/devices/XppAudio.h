// Audio devices (XppAudio.cpp).
#pragma once

#include "XppTypes.h"

// Audio devices (XppAudio.cpp): the event processor, its jack notification
// (the notification's four parameter bytes as one word) and the jack state.
ULONG XPPAudioDispatchEvent(tDevice* pAudio, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
void XPPAudioProcessUserIntfEvent(tDevice* pAudio, DWORD dwFlags, ULONG ulParam);
QD_STATUS XPPAudioGetExtDeviceState(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
