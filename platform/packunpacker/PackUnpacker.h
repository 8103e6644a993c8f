// PackUnpacker.dll: where the device-description files lie and their
// unpacking. The root folder is "DeviceXML" in the program's folder, or the
// folder HKLM "SOFTWARE\Tarvello\PackUnpacker" "Root" names; below it one
// folder per device class ("Devices\PointingDevice\", "Devices\Keyboard\",
// "Devices\Receiver\", "Devices\Display\", "Devices\Audio\"), then
// "<model>\<model>.xml" with the model in lower-case hexadecimal.
#pragma once

#include <windows.h>

#include "StdStr.h"

#ifdef PACKUNPACKER_BUILD
#define PACKUNPACKER_API __declspec(dllexport)
#else
#define PACKUNPACKER_API __declspec(dllimport)
#endif

// The full path of a model's description; 0 (and an empty path) for a class
// without a folder.
PACKUNPACKER_API int GetDeviceXMLFullPath(LONG deviceClass, const wchar_t* model, CStdStr<wchar_t>& path);
// The class's folder below the root, with its trailing backslash; 0 for a
// class without one.
PACKUNPACKER_API int GetDeviceXMLRelativePath(LONG deviceClass, CStdStr<wchar_t>& path);
// The root folder, without a trailing backslash.
PACKUNPACKER_API CStdStr<wchar_t> GetPathToRootDevicesXMLDirectory();
// Nonzero when the plain description of the model is in place (the stand-in
// keeps descriptions plain: there is nothing to unpack).
PACKUNPACKER_API int DecryptDeviceFile(const wchar_t* model, LONG deviceClass);
