// The driver main process: its set-up at load, the run of QD_Main, the
// binding of the system functions the modules need, the loading of the
// device modules and its shut-down.
//
// The load runs MainInit under the loader lock, so MainInit only allocates,
// creates unnamed objects and creates its threads suspended. What needs a
// library load, a wait or a running thread (the system binding, the global
// objects, the work-item lists, the start of the threads) is done by QD_Main
// before anything of it can be seen by a client.
#pragma once

#include "DrvGlobals.h"
#include "MainData.h"

// One device module: its table row, library, entry-point prefix and the
// interface version its Control code 0 must report.
struct tUmdDescription {
  ULONG ulIndex;
  const char* sFile;
  const char* sPrefix;
  ULONG ulMajor;
  ULONG ulMinor;
};
constexpr ULONG QD_UMD_LIBRARY_COUNT = 12;
// In load order.
extern const tUmdDescription g_UmdLoadOrder[QD_UMD_LIBRARY_COUNT];

// The descriptor of the main process's global objects: everyone may wait on
// them and set them, nobody but their creator may change their security.
constexpr char MAIN_GLOBAL_SECURITY_DESCRIPTOR[] = "D:(A;OICI;GRGWGX;;;WD)";

constexpr char MAIN_BEEP_ENABLED_EVENT_NAME[]   = "Global\\TarvelloVelmarisBeepEnabled";
constexpr char MAIN_CPL_OPENED_EVENT_NAME[]     = "Global\\TarvelloVelmarisMouseCPLOpened";
constexpr char MAIN_CPL_CLOSED_EVENT_NAME[]     = "Global\\TarvelloVelmarisMouseCPLClosed";
constexpr char MAIN_MOUSE_IN_USE_EVENT_NAME[]   = "Global\\TarvelloVelmarisTarvMouseInUse";
constexpr char MAIN_PROCESS_MUTEX_NAME[]        = "QD_ZEPH_MainProcessMutex";
constexpr char MAIN_SESSION_MUTEX_NAME[]        = "Global\\QD_ZEPH_MainSessionMutex";

// Where the outside Bluetooth service library is found.
constexpr char MAIN_BLUETOOTH_KEY[]        = "SOFTWARE\\Tarvello\\Bluetooth";
constexpr char MAIN_BLUETOOTH_FILE[]       = "TBTServ.dll";
constexpr char MAIN_BLUETOOTH_NOTIFY_KEY[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\TBTServ";

constexpr DWORD MAIN_SESSION_MUTEX_WAIT_MS = 10000;

// The session functions, bound by name for this library only.
typedef BOOL(WINAPI* PFN_WTSRegisterSessionNotification)(HWND hWnd, DWORD dwFlags);
typedef BOOL(WINAPI* PFN_WTSUnRegisterSessionNotification)(HWND hWnd);
typedef DWORD(WINAPI* PFN_WTSGetActiveConsoleSessionId)();
struct tMainSessionApi {
  PFN_WTSRegisterSessionNotification pWTSRegisterSessionNotification;
  PFN_WTSUnRegisterSessionNotification pWTSUnRegisterSessionNotification;
  PFN_WTSGetActiveConsoleSessionId pWTSGetActiveConsoleSessionId;
};
extern tMainSessionApi g_MainSessionApi;

// ---------------------------------------------------------------------------
// Set-up and shut-down.

// Run by the load in the main role, under the loader lock. FALSE when the
// data, the stop event or the client manager thread could not be made;
// everything made is given back first.
BOOL MainInit();
// The part of the set-up that needs library loads: the system binding, the
// descriptor of the global objects and the four global events. Run by
// QD_Main once it knows it is the one main process.
void MainInitSystemObjects();
// Starts the work-item lists and lets the threads that MainInit created run.
void MainStartWorkers();
// Gives back g_pMain and whatever of it is left: at the end of QD_Main
// after MainExit, or for a main process whose workers never ran, whose
// threads (created suspended, so they hold nothing) are then ended. Safe
// under the loader lock as long as MainInitSystemObjects has not run.
void MainDiscard();
// The shut-down, run by the kill thread. FALSE when there was nothing to do.
BOOL MainExit();

// ---------------------------------------------------------------------------
// System binding and device modules.
void MainLoadSystemDll();
void MainFreeSystemDll();
BOOL MainLoadUMD(ULONG ulUMDtype, const char* sFile, const char* sPrefix, ULONG ulMajor, ULONG ulMinor);
BOOL MainTestUMD(ULONG ulUMDtype);
void MainClearUMD(ULONG ulUMDtype);
void MainLoadUMDDlls();
void MainFreeUMDDlls();
// Control(code, none, 0, 0) of every module, one broadcast at a time; the
// three middle arguments are not used.
void MainAPIBroadcastControl(ULONG ulCode, ULONG_PTR reserved1, ULONG_PTR reserved2, ULONG_PTR reserved3,
                             BOOL bContinueOnFailure);
