// The main process's hidden window "ZEPHMainProcessWindow": the end of the
// user's session, session lock and unlock, console connect and disconnect,
// suspend and resume, raw mouse input and the WM_CLOSE that ends the main
// process. The window procedure runs on QD_Main's thread and hands the work
// to the work-item lists of g_pMain.
#pragma once

#include "MainData.h"

struct tDevice;

// Parameter of the user-session event QD_EVENT_USER_SESSION.
constexpr ULONG QD_USER_SESSION_LOCKED        = 1;
constexpr ULONG QD_USER_SESSION_UNLOCKED      = 2;
constexpr ULONG QD_USER_SESSION_DISCONNECTING = 3;
constexpr ULONG QD_USER_SESSION_CONNECTED     = 4;
constexpr ULONG QD_USER_SESSION_ENDING        = 5;

// Reasons handed to the device types' RestoreAllSettings.
constexpr ULONG MAIN_RESTORE_CONSOLE_CONNECTED    = 0;
constexpr ULONG MAIN_RESTORE_CONSOLE_DISCONNECTED = 1;
constexpr ULONG MAIN_RESTORE_RESUMED              = 3;
constexpr ULONG MAIN_RESTORE_STOPPING             = 4;

constexpr DWORD MAIN_END_SESSION_WAIT_MS          = 2000;
constexpr ULONG MAIN_SESSION_REGISTRATION_ATTEMPTS = 11;
constexpr DWORD MAIN_SESSION_RETRY_WAIT_MS        = 30000;  // also the wait for the terminal services
constexpr char MAIN_TERMSRV_READY_EVENT_NAME[]    = "Global\\TermSrvReadyEvent";

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The registration for session notifications, on DelayedWorkItemList.
DWORD WINAPI MainDelayedInitialization(PVOID pIgnored);

void MainOnSessionChange(WPARAM wParam, LPARAM lParam);
void MainOnPowerBroadcast(WPARAM wParam, LPARAM lParam);

// Work items on WorkItemList.
DWORD WINAPI MainOnConsoleConnectThread(PVOID pIgnored);
// The context is an event to set when done (the work item owns and closes
// it), or none.
DWORD WINAPI MainOnConsoleDisconnectThread(PVOID hDoneEvent);
DWORD WINAPI MainOnSuspendThread(PVOID pIgnored);
DWORD WINAPI MainOnResumeThread(PVOID wParam);

// Started by the first WM_CLOSE: restores the devices' settings, leaves the
// client list, runs MainExit and closes the window again.
DWORD WINAPI MainKillThread(PVOID pIgnored);

void MainRestoreAllSettings(ULONG ulReason);
BOOL MainRestoreSettingsCallback(tDevice* pDevice, ULONG_PTR ulReason, void* pIgnored);
