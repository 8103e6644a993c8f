// Entry points of the main process's units that are still to come, as the
// start-up, the shut-down and the main window call them. MainPendingStubs.cpp
// holds stand-ins with nothing to do; each goes when its unit is written.
#pragma once

#include "DevMgrApi.h"

struct tDevice;
struct tHWEvent;

// Feature lists (FeatureLists.h; the reader is a DevMgrApi service).
#include "FeatureLists.h"

// The keyboard class's F-Lock thread; it ends when
// g_pMain->hStopMainProcessThreadEvent is set.
DWORD WINAPI KeyboardFLockThread(LPVOID pIgnored);

// The mouse cohabitation monitor (CursorCohab.h).
#include "CursorCohab.h"
