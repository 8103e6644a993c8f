// Helpers shared by the test programs: folders, registry values restored at
// the end of a test, child processes ended by their id.
#pragma once

#include <windows.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephtest {

// Folder of the running test program (testbin), with a trailing backslash.
std::wstring TestDir();
// The product folder beside it (bin), with a trailing backslash.
std::wstring ProductDir();
// Full path of the running program.
std::wstring SelfPath();

std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);

// Saves a registry value at construction and puts it back (or deletes it when
// it did not exist) at destruction.
class RegValueGuard {
 public:
  RegValueGuard(HKEY root, const wchar_t* subKey, const wchar_t* valueName);
  ~RegValueGuard();
  RegValueGuard(const RegValueGuard&) = delete;
  RegValueGuard& operator=(const RegValueGuard&) = delete;

  bool SetDword(DWORD value);
  bool SetString(const std::wstring& value);
  bool Delete();

 private:
  HKEY root_;
  std::wstring subKey_, name_;
  bool existed_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

// Whether Wine hands the windows of the program `exeName` (as "QJCUHost.exe")
// to the window manager, from its next start, while the object lives. With
// no window manager, hiding a shown managed window waits two seconds for a
// withdrawal that never comes; unmanaged windows are not waited for, and
// Wine gives them the keyboard focus itself when they come to the front.
class ManagedWindows {
 public:
  ManagedWindows(const std::wstring& exeName, bool managed);
  bool Ok() const { return ok_; }

 private:
  RegValueGuard managed_;
  bool ok_;
};

// The driver layer's trace settings of a test, each put back when the object
// goes: every line of every module to `logFile`, and a live-trace flag word
// ("TsZeph") that sends warnings and other lines to the debugger only, so no
// live ring fills and no viewer is launched.
class TraceSettings {
 public:
  TraceSettings();
  bool Apply(const std::wstring& logFile);
  // Only the lines of these level bits, from the next process that starts.
  bool SetLevel(DWORD level) { return level_.SetDword(level); }
  // Another live-trace flag word, from the next process that starts.
  bool SetLiveFlags(DWORD flags) { return ts_.SetDword(flags); }

 private:
  RegValueGuard level_, flags_, file_, ts_;
};

// A process started by a test, ended by its id when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with the full command line `commandLine` (which names
  // the program first). Standard streams go to NUL so that nothing holds the
  // test runner's pipe; extra environment entries "NAME=value" are added
  // (replacing inherited ones of the same name). On failure the last error
  // is CreateProcess's.
  bool Start(const std::wstring& program, const std::wstring& commandLine,
             const std::vector<std::wstring>& extraEnv = {});
  // Waits for the end; returns the exit code, or nullopt on time-out.
  std::optional<DWORD> Wait(DWORD timeoutMs);
  void Kill();
  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return process_; }

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Ends the process with this id if it still runs (by id, never by name).
void KillProcessById(DWORD pid);

struct ProcessEntry {
  DWORD pid, parent;
};
// The processes of this prefix whose program file has this name.
std::vector<ProcessEntry> ProcessesNamed(const wchar_t* exe);
// The handles a process holds, from the system's handle table (0 when it
// cannot be read): Wine gives no handle count of a process itself.
DWORD HandlesOfProcess(DWORD pid);

// Names of the DLLs a loaded module imports, in lower case.
std::vector<std::string> ImportedModules(HMODULE module);

// A fresh folder under %TEMP%, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::wstring& Path() const { return path_; }  // trailing backslash
 private:
  std::wstring path_;
};

// A name that no other run takes: the prefix and a new GUID. For files in
// the folders every Wine prefix shares (the program's own), where process
// ids repeat from one prefix to the next.
std::wstring UniqueName(const std::wstring& prefix);

// How many files (not folders) a folder (given with a trailing backslash)
// holds.
size_t FilesIn(const std::wstring& dir);

// Removes a folder (given with a trailing backslash) and everything in it.
void RemoveTree(const std::wstring& dir);
// Copies a folder and everything in it (both given with a trailing
// backslash); the target's folders are made, its files overwritten.
bool CopyTree(const std::wstring& from, const std::wstring& to);
// Every file below a folder (given with a trailing backslash), by its path,
// with its bytes: two readings compared tell whether anything was written.
std::map<std::wstring, std::string> FilesBelow(const std::wstring& dir);

// How long a test waits for something that must happen before it gives up:
// long enough for a loaded machine, and it costs nothing when all is well.
constexpr DWORD kLongWaitMs = 60000;

// Milliseconds from the performance counter, for "never early" bounds:
// under load Wine's tick count can lag the timers it is compared with.
double PreciseMs();

// Polls the condition every 20 ms until it holds (true) or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kLongWaitMs);

// Sends the message and waits for the window's answer: none once the time
// is up or the window has gone. A thread that has taken no message for five
// seconds is waited for too: the system counts it as hung, but on a loaded
// machine that is a program still busy (making a window, loading a
// library), and the answer comes.
std::optional<LRESULT> SendAndWait(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                   DWORD timeoutMs = kLongWaitMs);

// Reads a whole file; empty when missing.
std::string ReadFileBytes(const std::wstring& path);
// Creates or replaces a file with exactly these bytes; false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

// How often part occurs in text (overlapping occurrences count).
size_t Occurrences(const std::string& text, const std::string& part);

}  // namespace zephtest
