// The time stamps of a press benchmark's stages, in a named memory that the
// benchmark makes and that the stampers in other processes fill: a test
// plug-in's handler at its Go, a started program at its first line. Each
// slot holds the performance counter of its latest stamp and the number of
// stamps so far; the named event of the slot is set after each stamp. The
// memory's name reaches the stampers in the environment variable
// ZEPH_PRESS_STAMPS (or on a program's command line); without it nothing
// is stamped.
#pragma once

#include <windows.h>

#include <string>

namespace zephtest::stamps {

constexpr wchar_t kVariable[] = L"ZEPH_PRESS_STAMPS";
enum Slot { kGo = 0, kFirstLine = 1, kSlots = 2 };

struct Memory {
  volatile LONG count[kSlots];
  volatile LONGLONG at[kSlots];
};

inline std::wstring EventName(const std::wstring& memory, Slot slot) {
  return memory + L" " + std::to_wstring(static_cast<int>(slot));
}

// A stamper's view of the memory, opened once.
class Stamper {
 public:
  explicit Stamper(const std::wstring& memory) {
    mapping_ = OpenFileMappingW(FILE_MAP_WRITE, FALSE, memory.c_str());
    if (mapping_) view_ = static_cast<Memory*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(Memory)));
    for (int s = 0; s < kSlots; ++s)
      events_[s] = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(memory, static_cast<Slot>(s)).c_str());
  }
  ~Stamper() {
    for (HANDLE e : events_)
      if (e) CloseHandle(e);
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  Stamper(const Stamper&) = delete;
  Stamper& operator=(const Stamper&) = delete;

  bool Ok() const { return view_ != nullptr; }
  // The counter is read by the caller as early as it can.
  void Stamp(Slot slot, LONGLONG counter) {
    if (!view_) return;
    view_->at[slot] = counter;
    InterlockedIncrement(&view_->count[slot]);
    if (events_[slot]) SetEvent(events_[slot]);
  }

 private:
  HANDLE mapping_ = nullptr;
  Memory* view_ = nullptr;
  HANDLE events_[kSlots] = {};
};

// A stamper's stamp of this moment into the memory that ZEPH_PRESS_STAMPS
// names, opened at the first stamp (the counter is read before that).
inline void StampNow(Slot slot) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  static Stamper stamper([] {
    wchar_t name[128] = {};
    GetEnvironmentVariableW(kVariable, name, 128);
    return std::wstring(name);
  }());
  stamper.Stamp(slot, now.QuadPart);
}

// The benchmark's side: the memory and the slots' events, made under a name
// of this process.
class Board {
 public:
  Board() : name_(L"ZephPressStamps " + std::to_wstring(GetCurrentProcessId())) {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Memory), name_.c_str());
    if (mapping_) view_ = static_cast<Memory*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(Memory)));
    for (int s = 0; s < kSlots; ++s)
      events_[s] = CreateEventW(nullptr, FALSE, FALSE, EventName(name_, static_cast<Slot>(s)).c_str());
  }
  ~Board() {
    for (HANDLE e : events_)
      if (e) CloseHandle(e);
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  bool Ok() const { return view_ && events_[kGo] && events_[kFirstLine]; }
  const std::wstring& Name() const { return name_; }
  LONG Count(Slot slot) const { return view_->count[slot]; }
  LONGLONG At(Slot slot) const { return view_->at[slot]; }
  // Until the slot's count passes `seen`, at most timeoutMs; the stamp then.
  bool Wait(Slot slot, LONG seen, DWORD timeoutMs, LONGLONG* pAt) const {
    const DWORD start = GetTickCount();
    while (view_->count[slot] <= seen) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeoutMs) return false;
      WaitForSingleObject(events_[slot], timeoutMs - spent);
    }
    *pAt = view_->at[slot];
    return true;
  }

 private:
  std::wstring name_;
  HANDLE mapping_ = nullptr;
  Memory* view_ = nullptr;
  HANDLE events_[kSlots] = {};
};

}  // namespace zephtest::stamps
