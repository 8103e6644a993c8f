// Entry points of the main process's units that live elsewhere, as the
// start-up, the shut-down and the main window call them.
#pragma once

#include "DevMgrApi.h"

struct tDevice;
struct tHWEvent;

// Feature lists (FeatureLists.h; the reader is a DevMgrApi service).
#include "FeatureLists.h"

// The keyboard class's F-Lock thread (KeyboardClass.cpp); it ends when
// g_pMain->hStopMainProcessThreadEvent is set.
DWORD WINAPI KeyboardFLockThread(LPVOID pIgnored);

// The mouse cohabitation monitor (CursorCohab.h).
#include "CursorCohab.h"
