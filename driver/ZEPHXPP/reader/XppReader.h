// The reader and queue threads of a device and the processing of what they
// read (XppReader.cpp, XppReport.cpp).
#pragma once

#include "XppTypes.h"

// Report processing (XppReport.cpp).
void XPPProcessRead(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessResponse(tDevice* pDevice, tColInfo* pColInfo);
BOOL XPPProcessSpontaneous(tDevice* pDevice, tColInfo* pColInfo);
// Copies the element into the queue and wakes the queue thread when the
// queue went from empty to one. The count, or -1 when the report was lost.
LONG XppQueueSpontaneous(const tSpontaneousEntry* pEntry);


// Reader and queue threads, removal by handle (XppReader.cpp).
BOOL XPPStartReadThread(tDevice* pDevice);
void XPPStopReadThread(tDevice* pDevice, HANDLE hRemovedHandle);
DWORD WINAPI XPPReadThread(LPVOID pParameter);
DWORD WINAPI XPPFifoThread(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromHandle(LPVOID pParameter);
DWORD WINAPI XPPRemoveFromDUID(LPVOID pParameter);
// The reader's hex dump, with a keyboard's link key left out.
void XppDumpReport(const tDevice* pDevice, const BYTE* pReport, ULONG ulSize);
