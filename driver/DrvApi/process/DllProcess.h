// Load and unload of ZEPHAPI in a process: role, named objects, the shared
// global memory, configuration and the start of the main process.
#pragma once

#include "DrvGlobals.h"

// The load sequence; FALSE makes the library refuse to load (everything it
// made is released again before it returns).
BOOL DllProcessInit(HMODULE hModule);
// The unload sequence; safe to call after a failed or without a load.
void DllProcessExit();

// Puts g_pMainShare into its reset state.
void DllResetMainShare();
// Starts "ZEPHMNPR.EXE" from the library's folder; run by a client that holds
// "QD_ZEPH_ClientProcessMutex" and has just reset the shared memory.
BOOL DllCreateMainProcess();
// Fills g_pGbl->ulOsVersion; FALSE when the system call fails.
BOOL GetPreciseOsVersion();
// Fills g_pGbl->ulFlags from the registry and the process command line.
void DllGetRegistryConfig();

// The pieces of the load that depend only on their inputs.

// Role named by a command line: PROCESS_MAIN, PROCESS_SERVICE or PROCESS_CLIENT.
ULONG DllGetProcessType(const char* sCommandLine);
// "Flags" of the machine-wide key (8 when missing or not a DWORD), plus
// ZEPH_FLAG_ENCRYPT_INI when the command line holds "/ECRPT".
ULONG DllReadRegistryFlags(const char* sCommandLine);
// Operating-system code for a reported version; ulPrevious when the version
// is none that the code table knows.
ULONG DllOsVersionCode(DWORD dwPlatformId, DWORD dwMajorVersion, DWORD dwMinorVersion,
                       WORD wServicePackMajor, ULONG ulPrevious);
// Priority class that the flags ask for (0 for none).
DWORD DllWantedPriorityClass(ULONG ulFlags);
// The class to switch to from dwCurrentClass for these flags, 0 when the
// process already runs at least as high (or the class is unknown).
DWORD DllPriorityClassToRaise(DWORD dwCurrentClass, ULONG ulFlags);
