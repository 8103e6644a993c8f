// The coexistence of the two event managers: a hidden monitor window of
// class "VelmarisMonitor" on a thread of its own starts the older event
// manager when a gaming mouse arrives, records in the shared marker files
// "productivity" and "gaming" which lines this computer has seen, and
// closes this event manager when it was started only for the gaming line.
// Also the PS/2 driver offer of the cordless driver package's configuration
// program.
#pragma once

#include <windows.h>

#include "DeviceFamily.h"
#include "StdStr.h"

namespace velmaris {

// Mode 2 is this event manager's. Does nothing when the monitor runs.
void StartCoexistenceMonitor(int mode);
// WM_QUIT to the monitor; a thread not ended within 300 ms is terminated.
void StopCoexistenceMonitor();
HWND GetMonitorWindow();

// A file of the shared folder ("Velmaris" in "Tarvshrd" of the common
// documents, both created when missing); false without that system folder.
bool BuildSharedFilePath(const wchar_t* name, CStdStr<wchar_t>& path);
bool SharedFileExists(const wchar_t* name);
// True only when it created the file.
bool CreateSharedFile(const wchar_t* name);
// Bit 0: "productivity" exists; bit 1: "gaming".
int GetCoexistenceMarkers();
// By the model of the driver's device information; a device whose
// information cannot be read is of neither line.
bool IsGamingDevice(orn::DeviceHandle device);
bool IsProductivityDevice(orn::DeviceHandle device);

// "open" through the shell, shown normally; the process handle when asked
// (the caller closes it).
bool ShellOpenProgram(const CStdStr<wchar_t>& file, const CStdStr<wchar_t>& parameters, HANDLE* process);

struct Ps2DriverOffer {
  bool offer = false;     // the settings interface may offer the installation
  bool mouse = false;     // the PS/2 mouse driver can be installed
  bool keyboard = false;  // the PS/2 keyboard driver can be installed
};
// HKLM "SOFTWARE\Tarvello\CWDRV" "ConfigPath" asked with "-PS2MOU:QUERY" and
// "-PS2KBD:QUERY"; the result is the offer flag.
bool CheckPs2DriverInstall(Ps2DriverOffer& offer);
bool QueryPs2DriverInstall(Ps2DriverOffer& offer, const CStdStr<wchar_t>& program);

}  // namespace velmaris
