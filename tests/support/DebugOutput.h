// The debugger output (OutputDebugString) of every process of the test's
// prefix, gathered as a system debug monitor gathers it: the buffer
// "DBWIN_BUFFER" and its two events, one record a line with the writer's
// process id. Once started it serves until the test program ends: writers
// that had found a monitor which then went away would wait on its buffer,
// each in turn, and hold up the prefix's programs.
#pragma once

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace zephtest {

class DebugOutput {
 public:
  // The test program's monitor, started at the first call.
  static DebugOutput& Get() {
    static DebugOutput* monitor = new DebugOutput;  // never ends, see above
    return *monitor;
  }
  bool Listening() const { return listening_; }
  // What the process wrote so far, its records one after the other.
  std::string Of(DWORD pid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const Record& r : records_)
      if (r.pid == pid) text += r.text;
    return text;
  }
  // Until the process has written this text (false when time is up).
  bool WaitFor(DWORD pid, const std::string& part) const {
    return zephtest::WaitFor([&] { return Of(pid).find(part) != std::string::npos; });
  }

 private:
  static constexpr DWORD kSize = 4096;
  struct Record {
    DWORD pid;
    std::string text;
  };
  DebugOutput() {
    HANDLE ready = CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY");
    HANDLE data = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, L"DBWIN_BUFFER");
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kSize) : nullptr;
    listening_ = ready && data && view;
    if (listening_) std::thread([this, ready, data, view] { Run(ready, data, static_cast<const char*>(view)); }).detach();
  }
  void Run(HANDLE ready, HANDLE data, const char* view) {
    while (WaitForSingleObject(data, INFINITE) == WAIT_OBJECT_0) {
      DWORD pid = 0;
      std::memcpy(&pid, view, sizeof pid);
      const char* text = view + sizeof pid;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back({pid, std::string(text, strnlen(text, kSize - sizeof pid))});
      }
      SetEvent(ready);
    }
  }

  bool listening_ = false;
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace zephtest
