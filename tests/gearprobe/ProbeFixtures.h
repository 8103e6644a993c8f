// What the diagnostic program's tests give the test prefix that Wine lacks:
// the system's HID input service "HidServ" (running, or stopped with the
// registry of a shared-process service), the filter drivers of the HID and
// USB device classes, and the device-installation logs. Every fixture puts
// back what it changed when it goes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "RegTree.h"

namespace probefix {

inline constexpr wchar_t kServiceName[] = L"HidServ";
inline constexpr wchar_t kHidClass[] = L"{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
inline constexpr wchar_t kUsbClass[] = L"{36FC9E60-C465-11CF-8056-444553540000}";

// The "HidServ" service of the test. Its service key and the "Svchost" key
// are saved first and restored last; the service itself is stopped and
// deleted.
class HidService {
 public:
  HidService();
  ~HidService();
  HidService(const HidService&) = delete;
  HidService& operator=(const HidService&) = delete;

  // Registers testbin's hidservsvc.exe as an own-process service and starts
  // it; true once the control manager reports it running.
  bool StartRunning();
  // The same program started so that it stays "start pending".
  bool StartPending();
  // Registers a stopped service of the shared kind: "ImagePath" naming
  // svchost.exe, "Start" `start`, "Parameters" "ServiceDll" naming `dll`
  // (testbin's hidservdll.dll when empty), and the "Svchost" "netsvcs" list
  // with (or without) "HidServ".
  bool RegisterStopped(DWORD start, bool listedInNetsvcs, const std::wstring& dll = L"");
  // Why the last call failed, for the test's message.
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what);
  bool Start(const wchar_t* argument, DWORD state);
  zephtest::RegKeyTreeGuard serviceKey_;
  zephtest::RegKeyTreeGuard svchostKey_;
  bool created_ = false;
  std::string error_;
};

// A filter driver: its name, and its service key's "ImagePath" and
// "Description" (a value not written when empty).
struct Filter {
  std::wstring name, imagePath, description;
};

// Filter values of device classes, with the filters' service keys.
class ClassFilters {
 public:
  ClassFilters() = default;
  ~ClassFilters();
  ClassFilters(const ClassFilters&) = delete;
  ClassFilters& operator=(const ClassFilters&) = delete;

  // Writes `value` ("UpperFilters" or "LowerFilters") of the class as a
  // multi-string of the filters' names, and each filter's service key.
  bool Set(const std::wstring& classGuid, const wchar_t* value, const std::vector<Filter>& filters);
  // Removes the value from the class.
  bool Remove(const std::wstring& classGuid, const wchar_t* value);

 private:
  zephtest::RegKeyTreeGuard& Guard(const std::wstring& path);
  std::vector<std::unique_ptr<zephtest::RegKeyTreeGuard>> guards_;
  std::vector<std::wstring> guarded_;
};

// Files below the Windows folder (the setup logs), each put back as it was,
// or removed, when the fixture goes.
class WindowsFiles {
 public:
  WindowsFiles() = default;
  ~WindowsFiles();
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  // `relative` below the Windows folder ("setupapi.log", "inf\setupapi.dev.log").
  bool Write(const std::wstring& relative, const std::string& bytes);
  static std::wstring Folder();  // with a trailing backslash

 private:
  struct Saved {
    std::wstring path;
    bool existed;
    std::string bytes;
  };
  std::vector<Saved> saved_;
};

// The filters of a sound system: "UpperFilters" of both classes with their
// images and descriptions, no "LowerFilters".
bool SetSoundFilters(ClassFilters& filters);

// The setup logs of a system where the maker's mouse "probemouse" was
// installed: its section of "setupapi.log", another device's, and a header.
inline constexpr char kSetupApiLog[] =
    "[SetupAPI Log]\n"
    "OS Version = 5.1.2600 Service Pack 3\n"
    "[2026/12/01 10:00:00 1234.5]\n"
    "#-019 Searching for hardware ID(s): usb\\vid_0bda&pid_0129\n"
    "#I022 Found \"USB\\VID_0BDA&PID_0129\" in card reader.inf\n"
    "[2026/12/01 10:00:07 1234.6]\n"
    "#-019 Searching for hardware ID(s): usb\\vid_2f1d&pid_c501&rev_0101\n"
    "#I063 Selected driver installs from section [HID_Inst] for USB\\VID_2F1D&PID_C501\\PRB-M001.\n"
    "#I121 Device install of \"USB\\VID_2F1D&PID_C501\\PRB-M001\" finished successfully.\n"
    "[2026/12/01 10:00:09 1234.7]\n"
    "#-019 Searching for hardware ID(s): hid\\vid_046d&pid_0001\n";

// Its section of "inf\setupapi.dev.log", and another device's.
inline constexpr char kSetupApiDevLog[] =
    "[Device Install Log]\n"
    "     OS Version = 6.1.7601\n"
    "\n"
    ">>>  [Device Install (Hardware initiated) - USB\\VID_2F1D&PID_C501\\PRB-M001]\n"
    ">>>  Section start 2026/12/01 10:00:07.000\n"
    "     dvi: Selected driver installs from section [HID_Inst]\n"
    "<<<  Section end 2026/12/01 10:00:08.000\n"
    "<<<  [Exit status: SUCCESS]\n"
    "\n"
    ">>>  [Device Install (Hardware initiated) - USB\\VID_0BDA&PID_0129\\20100201396000000]\n"
    ">>>  Section start 2026/12/01 10:00:09.000\n"
    "<<<  [Exit status: SUCCESS]\n";

}  // namespace probefix
