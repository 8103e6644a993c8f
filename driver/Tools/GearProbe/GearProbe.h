// GearProbe: the diagnostic report of the maker's devices, their Windows
// drivers and the driver layer. Plain procedural code on 8-bit text: every
// check writes its findings into the one report stream and goes on with the
// next check, whatever failed before.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "DrvInstalled.h"

// ---------------------------------------------------------------------------
// The program's version, written in the report's header.
constexpr int GP_VERSION_MAJOR = 5;
constexpr int GP_VERSION_MINOR = 20;
constexpr int GP_VERSION_BUILD = 49;

constexpr char GP_REPORT_FILE_NAME[] = "Velmaris Report.txt";
inline constexpr const char* GP_ZEPH_KEY = kDrvZephKey;
inline constexpr const char* GP_ZEPH_LIBRARY = kDrvZephLibrary;

// Problem codes of the catalogue.
enum : ULONG {
  ProblemNone = 1000,
  ProblemZephOld = 1010,
  ProblemHidGuidIncorrect = 1020,
  ProblemDeviceNoLongerPresent = 1030,
  ProblemDeviceFlaggedWithError = 1040,
  ProblemNoDevicesPluggedIn = 1050,
  ProblemZephNotAvailable = 1070,
  ProblemNoZephRegistryPath = 1080,
  ProblemNoZephApiFile = 1090,
  ProblemNoUmdsTalkingToDevice = 1100,
  ProblemDeviceNotStarted = 1110,
  ProblemMissingUmdDevice = 1140,
  ProblemDeviceNotVisible = 1200,
  ProblemNotEnumeratable = 1210,
  ProblemNotSeenByClient = 1220,
  ProblemHidServiceNotRunning = 1230,
  ProblemSvcConfigFaulty = 1240,
};

// ---------------------------------------------------------------------------
// Command-line state (GpCommandLine.cpp).
struct tGpOptions {
  bool bHaveOutputFolder = false;
  std::string sOutputFolder;
  std::vector<ULONGLONG> deviceIds;     // newest first
  bool bDeviceIdsGiven = false;         // set by "-duid=" even when its list is invalid
  std::vector<std::string> appended;    // newest first
  bool bQuick = false;
  bool bTruncate = true;
  bool bShowText = false;
};
extern tGpOptions g_Options;

// One parse of the text after the program name. The first (bReport false)
// passes over "-duid=", "-append=" and unknown tokens silently; the second
// fills the lists and writes parse errors to the report.
void ParseCommandLine(const char* sCommandLine, bool bReport);

// A time in milliseconds from the environment variable sName, for tests on
// a loaded machine or that must not wait; dwDefault when the variable is
// absent, not a number, or outside dwMin to dwMax.
DWORD EnvMilliseconds(const char* sName, DWORD dwDefault, DWORD dwMin, DWORD dwMax);

// ---------------------------------------------------------------------------
// The report and the progress display (GpReport.cpp).
extern FILE* g_pReport;

// printf-style output to the report; nothing when no report is open.
void Out(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// One problem block; 1000 writes "No Problems Detected" when no block was
// written yet.
void ReportProblem(ULONG code);
// Every catalogue entry's block, in catalogue order ("-showtext").
void ShowAllProblemTexts();
// Advances the progress display; true when the user cancelled.
bool StepProgress(ULONG steps);
// Before the setup-log scan: scales position and total so that the range
// left matches the counted work.
void RescaleProgress(ULONG ulCountedWork);

// The progress dialog's life (the flow's start and end).
void StartProgress(const std::wstring& sFileNameText);
bool ProgressCancelled();
void FinishProgress();
void StopProgress();

// ---------------------------------------------------------------------------
// Devices as Windows sees them: one record per device instance, filled by
// the device enumeration and read by the dump analysis and the log scan.
struct tGpDevice {
  ULONG ulDevInst = 0;           // 0 for a device known only as another's bus child
  std::string sInstanceId;
  bool bHaveInterfacePath = false;
  std::string sInterfacePath;    // the first interface found for the device
  bool bHaveInterfaceKind = false;
  std::string sInterfaceKind;
  USHORT usProductId = 0;        // the maker's product id; 0 for other devices
  tGpDevice* pFirstChild = nullptr;
  tGpDevice* pNextSibling = nullptr;
  tGpDevice* pNext = nullptr;    // list of all records
  tGpDevice* pParent = nullptr;
  tGpDevice* pBusParent = nullptr;
  ULONG ulStatusResult = 0;
  ULONG ulStatusFlags = 0;
  ULONG ulProblemNumber = 0;
  LONG lPresentCount = 0;        // 0 = not present
  bool bLogsWanted = false;
  bool bHaveService = false;
  std::string sService;
  bool bHaveUpperFilters = false;
  std::string sUpperFilters;
  bool bHaveLowerFilters = false;
  std::string sLowerFilters;
};
// Newest first; kept until the program ends.
extern tGpDevice* g_pDeviceList;

// ---------------------------------------------------------------------------
// The checks, in the order the flow calls them.

// Driver-layer installation: key, "Flags", "Path" and the client library's
// file version (GpZeph.cpp).
void CheckZephInstallation();
// HID service: whether it runs, and a configuration fault code (0 = none)
// (GpHidService.cpp).
void CheckHidService(bool* pbRunning, ULONG* pulConfigFault);
// Where the HID service check writes its log ("CheckSvc.log" in the user's
// temporary folder), read there by the log scan (GpHidService.cpp).
std::string ServiceLogPath();
// Driver-layer connection, device announcements and the dump (GpZeph.cpp).
void ConnectToZeph();
// Device enumeration: clears the device list, passes over every device of
// every class, then over the present ones, then collects bus relations
// (GpDevices.cpp).
void EnumerateDevices();
// The configuration manager's view of the maker's devices (GpDevices.cpp).
void ConfigManagerPass();
// The system's HID interface class; false (with the message of a missing
// library or entry point) when it cannot be read (GpDevices.cpp).
bool ReadHidClassGuid(GUID* pGuid);
// A class identifier as "{%08X-...}", "{NULL GUID}" for none (GpDevices.cpp).
std::string GuidText(const GUID* pGuid);
// The interface passes; pHidGuid is null when the HID class is unknown
// (GpDevices.cpp).
void InterfacePasses(const GUID* pHidGuid);
// Whether a maker product was seen present (GpDevices.cpp).
bool MakerProductSeenPresent();
// Device-manager state of every present maker product (GpDevices.cpp).
void CheckDeviceStates();
// Maker products no longer present (GpDevices.cpp).
void CheckPhantoms();
// The names of a set of module bits ("XPP*HIDM"), "NONE" for none.
std::string ModuleNames(ULONG bits);
// Joins the Windows view and the driver layer's dump (GpAnalysis.cpp).
void AnalyseZephDump();

// Closing part.
// "ZEPH path", file version, flags and the version text the layer reported
// (GpZeph.cpp).
void ListZephInstallation();
// The HID and USB classes' filters (GpHidService.cpp).
void ListClassFilters();
// "ZEPH devices:" (GpZeph.cpp).
void ListZephDevices();
// The device tree and the products no longer present (GpDevices.cpp).
void ListDeviceTree();
// "ZEPH dumpfile:" (GpZeph.cpp).
void ListZephDump();
// The setup logs and the appended files (GpSetupLog.cpp).
void ScanSetupLogs();
