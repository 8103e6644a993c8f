// VelmarisII as its tests meet it: the program in a folder of its own with
// the settings program's stand-in, the driver layer staged with the
// debugging module, a recording driver library in the folder "Path" names,
// the data library's test installation, and runs of the program ended by
// their process id.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "E2eHarness.h"
#include "TestSupport.h"

namespace vmtest {

using namespace zephtest;
using namespace zephtest::e2e;

inline constexpr wchar_t kMainClass[] = L"DOVEDIVAZAD";

// One line of the recording library: "kind key=value ...".
struct DriverCall {
  std::string kind;
  Fields fields;
};

// The stage shared by the program's tests.
class Stage {
 public:
  Stage();
  bool ok() const { return ok_; }
  const std::wstring& ProgramDir() const { return program_.Path(); }
  std::wstring Program() const { return ProgramDir() + L"VelmarisII.exe"; }
  const Install& Driver() const { return install_; }
  const std::wstring& RecorderDir() const { return recorder_.Path(); }
  // "Path" names the recording library's folder.
  bool UseRecorder() { return path_.SetString(RecorderDir().substr(0, RecorderDir().size() - 1)); }
  bool UseFolder(const std::wstring& folder) { return path_.SetString(folder); }
  std::wstring RealLibrary() const { return install_.Dir() + L"ZEPHAPI.dll"; }

 private:
  Install install_;
  TempDir program_, recorder_;
  TraceSettings trace_;
  RegValueGuard path_{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZEPH", L"Path"};
  bool ok_ = false;
};

// One run of the program.
class VelmarisRun {
 public:
  explicit VelmarisRun(const Stage& stage) : stage_(stage) {}
  ~VelmarisRun() { Kill(); }

  // Starts it with these arguments; false when it did not start.
  bool Start(const std::wstring& args = {}, const std::wstring& program = {});
  // Until its main window exists (false when it ended first).
  bool WaitForWindow();
  // Until start-up has asked the driver to announce every device.
  bool WaitForStarted();
  std::optional<DWORD> WaitExit(DWORD timeoutMs = kLongWaitMs) { return process_.Wait(timeoutMs); }
  void Kill() { process_.Kill(); }
  HWND Window() const { return window_; }
  DWORD Pid() const { return process_.Pid(); }
  bool Running() { return process_.Handle() && WaitForSingleObject(process_.Handle(), 0) == WAIT_TIMEOUT; }

  // The driver calls it made so far.
  std::vector<DriverCall> Calls() const;
  std::vector<DriverCall> Calls(const std::string& kind) const;
  bool WaitForCall(const std::function<bool(const DriverCall&)>& match, size_t count = 1) const;
  std::string Log() const { return ReadFileBytes(log_); }
  // Posts to the main window and waits until the window has handled it
  // (a sent message behind it comes back).
  void PostAndSync(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  const Stage& stage_;
  TempDir dir_;
  std::wstring log_ = dir_.Path() + L"driver.log";
  ChildProcess process_;
  HWND window_ = nullptr;
};

std::string Hex64(ULONGLONG v);
// The device objects a run made: a device object's initialisation asks the
// driver for the pointer speed twice.
size_t ObjectsMadeFor(const VelmarisRun& run, QD_DUID duid);
// A run's status registrations of a device (each checked for its form).
size_t StatusRegistrations(const VelmarisRun& run, QD_DUID duid);
// Until the run has made `count` status registrations in all.
bool WaitForStatusRegistrations(const VelmarisRun& run, size_t count);
// How often a run asked the driver to announce every device.
size_t AnnouncementsAsked(const VelmarisRun& run);
// HKCU "Software\Tarvello\Info" "VM5Devices", or "<none>".
std::wstring SeenModels();
// A DWORD of HKCU "Software\Tarvello\Velmaris" (the battery notices'
// books), -1 when missing.
LONGLONG VelmarisDword(const wchar_t* name);

// Closes the driver's main process once its clients are gone and waits for
// its end (attached first when `attach`, to the one still there, if any).
void EndMainProcess(MainProcess& main, bool attach);

// The stage and the data library's test installation a test program keeps
// for all of its cases.
struct ProgramStage {
  std::unique_ptr<Stage> stage;
  std::unique_ptr<datatest::Installation> installation;
  // Both made, the standard streams kept to this process; false when the
  // stage could not be made.
  bool Make();
  void Drop();
};

// Starts the run over a world whose mouse is there, until start-up is done
// and the mouse's status is registered; the mouse's id is the last one
// registered so.
::testing::AssertionResult StartWithMouse(VelmarisRun& run, const Stage& stage, ULONGLONG& duid);
// Closes a run and expects it to end with exit code 0.
void CloseRun(std::unique_ptr<VelmarisRun>& run);

// The program's main window of this process, or null.
HWND MainWindowOf(DWORD pid);
// Top-level windows of a process with this class.
std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* windowClass);

}  // namespace vmtest
