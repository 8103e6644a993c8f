// The main process's threads that connect it with its clients: the client
// manager (clients joining and leaving the client list), one watchdog per
// client (the end of the client's process) and the four request threads
// (device requests from the request FIFO and the clients' request pipes).
#pragma once

#include "DrvClient.h"
#include "DrvRequest.h"

struct tDevice;

// ---------------------------------------------------------------------------
// Limits of the request path. A request's data travels from a client that
// the main process does not trust: its size is bounded before any buffer is
// sized from it, and the block size is never computed by adding to it.
constexpr ULONG QD_MAX_REQUEST_DATA_SIZE = 0x100000;  // 1 MiB of data behind the 16-byte header
constexpr ULONG QD_INITIAL_REQUEST_BUFFER = sizeof(tIoFctData);
constexpr ULONG QD_MAX_FUNCTION_MATCHES = 14;  // modules serving one function on one device

// How long the client manager gives a watchdog to end before it is ended.
constexpr DWORD QD_WATCHDOG_STOP_WAIT_MS = 5000;

// Remove-lock owner identifier of the clean-up of a departed client.
constexpr ULONG LOCK_ClientRestoreOriginalSettings = 114;

// ---------------------------------------------------------------------------
// Threads.

// Creates the client manager thread into g_pMain->hClientManagerThread; the
// caller has created hStopMainProcessThreadEvent, which stops it. With
// CREATE_SUSPENDED the caller lets it run later (ResumeThread).
BOOL MainStartClientManager(DWORD dwCreationFlags = 0);
DWORD WINAPI MainClientManagerThread(void* ignored);
// Argument: the position of the client's record in clientList.
DWORD WINAPI MainClientWatchdogThread(void* pClientPos);

void MainStartIOThreads();
void MainStopIOThreads();
// Argument: the thread's index 0 to QD_IO_THREAD_COUNT - 1.
DWORD WINAPI MainDeviceIoControlThread(void* pIndex);

// Writes the reply of a request read from a client's slot: the block's
// 16-byte header and ulReturnedSize bytes of its data.
void MainCompleteIoRequest(const tIoFct* pIoFct, tIoFctData* pIoFctData, tClient* pClient, void* ignored);

// Ends the main process: marks it stopping and closes its main window (or,
// without one, ends the process at once).
void MainKill();

// The record at `pos` when it is a live item of clientList, else none. A
// position read from the request FIFO or from a client is checked with it
// before anything in the record is read.
// The index in the client storage of a valid client position.
ULONG MainClientIndexOf(QD_POSITION pos);
tClient* MainClientAtPosition(QD_POSITION pos);

// ---------------------------------------------------------------------------
// Clean-up of a departed client, run by the main process (ClientCleanup.cpp).

// Unregisters every software event of the client on the device `duid` (any
// device for QD_GLOBAL_DUID). Every caller passes bCleanup TRUE.
void ClientUnregisterAllEvents(tClient* pClient, BOOL bCleanup, QD_DUID duid);
// Restores the resolution of every started device (`duid`, or any for
// QD_GLOBAL_DUID) whose resolution this client was the first to change.
void ClientRestoreOriginalSettings(tClient* pClient, QD_DUID duid);
