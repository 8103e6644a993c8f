// The user-interface, roller and status events (XppEvents.cpp).
#pragma once

#include "XppTypes.h"

ULONG XppStatusParam(ULONG ulCode, ULONG ulValue);
// A status event on the device's status registration, when there is one.
void XppSendStatus(tDevice* pDevice, ULONG ulCode, ULONG ulValue);
ULONG XPPProcessUserEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
ULONG XPPProcessWheel(tDevice* pDevice, BYTE* pReport, ULONG ulParam);
void XPPScrollModifier(tDevice* pDevice, SHORT* pRoller, tScrollModifier* pModifier);
// The modifier's arithmetic on its own: the count rewritten, with the
// roller divisor and the millisecond tick of this notification.
void XppScrollModify(tScrollModifier* pModifier, LONG* plCount, ULONG ulDivisor, ULONG ulNow);
// count x 2500 / (dt x divisor), in 64 bits.
LONG XppScrollSpeed(LONG lCount, ULONG ulDeltaMs, ULONG ulDivisor);
