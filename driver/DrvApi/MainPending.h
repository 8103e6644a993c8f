// Entry points of the main process's units that are still to come, as the
// start-up, the shut-down and the main window call them. MainPendingStubs.cpp
// holds stand-ins with nothing to do; each goes when its unit is written.
#pragma once

#include "DevMgrApi.h"

struct tDevice;
struct tHWEvent;

// The device-model table and the watcher of the INI repository.
ULONG DeviceLoadModelTable();  // the number of models loaded
void DeviceFreeModelTable();
void StartIniRepositoryWatcher();
void StopIniRepositoryWatcher();
BOOL ReloadIniFiles();
BOOL DeviceReportUnknown(ULONG unknownType, const char* ident, void* reserved);

// Event dispatch and feature lists (DevMgrApi services).
ULONG DeviceDispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra,
                          ULONG extraSize);
QD_STATUS LoadFeatureListFile(const char* path, void** ppList, BOOL bVisibleOnly);

// The keyboard class's F-Lock thread; it ends when
// g_pMain->hStopMainProcessThreadEvent is set.
DWORD WINAPI KeyboardFLockThread(LPVOID pIgnored);

// The mouse cohabitation monitor, one object per process reached through
// its accessor: raw mouse input of the main window, and the start and stop
// of its mouse-switching monitor.
void MainCohabProcessRawInput(LPARAM hRawInput);
BOOL MainCohabStartMouseSwitching(ULONG ulMode);
void MainCohabStopMouseSwitching(ULONG ulDisable);
