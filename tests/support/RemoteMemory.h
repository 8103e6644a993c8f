// A page of memory in another process's address space, for the controls'
// messages that take a pointer: written before, read after.
#pragma once

#include <windows.h>

namespace zephtest {

class RemoteMemory {
 public:
  explicit RemoteMemory(DWORD pid) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) memory_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteMemory() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  bool Ok() const { return memory_ != nullptr; }
  // The place in the other process, offset bytes in.
  void* At(size_t offset = 0) const { return static_cast<BYTE*>(memory_) + offset; }
  void Write(const void* data, size_t size, size_t offset = 0) const {
    WriteProcessMemory(process_, At(offset), data, size, nullptr);
  }
  void Read(void* data, size_t size, size_t offset = 0) const {
    ReadProcessMemory(process_, At(offset), data, size, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

}  // namespace zephtest
