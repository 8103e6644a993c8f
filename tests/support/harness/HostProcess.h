// Runs zephhost.exe for a test: starts it with a ready and a quit event,
// waits until it has loaded ZEPHAPI.dll, reads its report, tells it to end
// and ends it by id when the test is over.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DrvGlobals.h"
#include "TestSupport.h"

namespace zephtest {

using HostReport = std::map<std::string, std::string>;

inline HostReport ParseHostReport(const std::string& text) {
  HostReport out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

// Numeric report value; ~0 when the key is missing.
inline unsigned long long ReportValue(const HostReport& r, const std::string& key) {
  auto it = r.find(key);
  return it == r.end() ? ~0ull : std::stoull(it->second, nullptr, 0);
}
inline long long ReportSigned(const HostReport& r, const std::string& key) {
  auto it = r.find(key);
  return it == r.end() ? -999999 : std::stoll(it->second, nullptr, 0);
}

// Copies the three runtime DLLs of the test folder next to a staged program.
inline bool StageRuntime(const std::wstring& dir) {
  for (const wchar_t* dll : {L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"})
    if (!CopyFileW((TestDir() + dll).c_str(), (dir + dll).c_str(), FALSE)) return false;
  return true;
}

// ZEPHAPI.dll alone in `dir`, with its runtime: a client loading it there
// finds no main program beside it, so its start of the main process fails
// and no main process outlives the test.
inline bool StageLibraryWithoutMain(const std::wstring& dir) {
  return CopyFileW((ProductDir() + L"ZEPHAPI.dll").c_str(), (dir + L"ZEPHAPI.dll").c_str(), FALSE) &&
         StageRuntime(dir);
}

// zephhost.exe copied under another file name into `dir`, with its runtime.
inline bool StageHost(const std::wstring& dir, const std::wstring& exeName) {
  return CopyFileW((TestDir() + L"zephhost.exe").c_str(), (dir + exeName).c_str(), FALSE) && StageRuntime(dir);
}

class HostProcess {
 public:
  HostProcess() {
    static unsigned counter = 0;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    readyName_ = L"zephhost_ready_" + tag;
    quitName_ = L"zephhost_quit_" + tag;
    report_ = dir_.Path() + L"report.txt";
    dump_ = dir_.Path() + L"share.bin";
    ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName_.c_str());
    quit_ = CreateEventW(nullptr, TRUE, FALSE, quitName_.c_str());
  }
  ~HostProcess() {
    Quit();
    process_.Kill();
    CloseHandle(ready_);
    CloseHandle(quit_);
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Starts the host; `roleText` goes right behind the program so that it is
  // well inside the part of the command line the library looks at. Returns
  // once the host has loaded the library (or failed to) and written its report.
  bool Start(const std::wstring& roleText, const std::wstring& extraArgs = L"",
             const std::wstring& program = TestDir() + L"zephhost.exe") {
    // A backslash in front of the closing quote would escape it.
    std::wstring productDir = productDir_;
    productDir.pop_back();
    std::wstring cmd = L"\"" + program + L"\" --role \"" + roleText + L"\" --ready-event " + readyName_ +
                       L" --quit-event " + quitName_ + L" --report \"" + report_ + L"\" --dump \"" + dump_ +
                       L"\" --product-dir \"" + productDir + L"\" " + extraArgs;
    if (!process_.Start(program, cmd)) return false;
    HANDLE waits[] = {ready_, process_.Handle()};
    return WaitForMultipleObjects(2, waits, FALSE, kLongWaitMs) == WAIT_OBJECT_0;
  }

  // The folder the host loads ZEPHAPI.dll from (with a trailing backslash);
  // the product folder unless a test staged another.
  void SetProductDir(const std::wstring& dir) { productDir_ = dir; }

  HostReport Report() const { return ParseHostReport(ReadFileBytes(report_)); }
  std::string Dump() const { return ReadFileBytes(dump_); }
  DWORD Pid() const { return process_.Pid(); }

  // Tells the host to unload and end; its exit code, or nullopt on time-out.
  std::optional<DWORD> Quit(DWORD timeoutMs = kLongWaitMs) {
    if (!process_.Handle()) return std::nullopt;
    SetEvent(quit_);
    return process_.Wait(timeoutMs);
  }

 private:
  TempDir dir_;
  std::wstring readyName_, quitName_, report_, dump_;
  std::wstring productDir_ = ProductDir();
  HANDLE ready_ = nullptr;
  HANDLE quit_ = nullptr;
  ChildProcess process_;
};

// A read-write view of "QD_ZEPH_SharedGblMem" opened by name.
class ShareView {
 public:
  ShareView() {
    mapping_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, QD_SHARED_GBL_MEM_NAME);
    if (mapping_)
      view_ = static_cast<tMainShare*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tMainShare)));
  }
  ~ShareView() { Close(); }
  ShareView(const ShareView&) = delete;
  ShareView& operator=(const ShareView&) = delete;
  void Close() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
  }
  tMainShare* operator->() const { return view_; }
  tMainShare* get() const { return view_; }
  explicit operator bool() const { return view_ != nullptr; }
  std::string Bytes() const {
    return view_ ? std::string(reinterpret_cast<const char*>(view_), sizeof(tMainShare)) : std::string();
  }

 private:
  HANDLE mapping_ = nullptr;
  tMainShare* view_ = nullptr;
};

// True when some process of the driver layer still holds the shared memory.
inline bool SharedMemoryExists() {
  HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, QD_SHARED_GBL_MEM_NAME);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

}  // namespace zephtest
