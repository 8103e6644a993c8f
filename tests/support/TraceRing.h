// The live-trace ring "Local\\TarvTraceScope" as its viewer program reads
// it: the words of its head and the entries between the read and the write
// positions, for tests and benchmarks that look at what was traced, and a
// live reader's wait for the next line.
#pragma once

#include <windows.h>

#include <string>

namespace zephtest::ring {

constexpr wchar_t kRingName[] = L"Local\\TarvTraceScope";
constexpr wchar_t kRingEventName[] = L"Local\\TarvTraceScope_EVENT";

// Live-trace memory layout, as the viewer program reads it.
inline constexpr size_t kSizeWord = 0, kLaunchWord = 4, kViewerWord = 8, kPidSlots = 12, kReadersWaiting = 52,
                 kSequenceWord = 64,
                 kWritePos = 68, kReadPos = 72, kDroppedTraces = 76, kDroppedWarnings = 80,
                 kDroppedErrors = 84, kDisabledWord = 88, kStopWord = 92, kViewerCounter = 96, kRing = 100;
inline constexpr LONG kRingSize = 102400;
inline constexpr LONG kUsedSize = 102504;

struct RingEntry {
  BYTE length = 0;
  char kind = 0;
  DWORD pid = 0;
  DWORD sequence = 0;
  ULONGLONG counter = 0;
  std::string text;  // without its terminator
  BYTE terminator = 0xFF;
  BYTE guard = 0;
};

// The live-trace memory opened the way the viewer opens it.
class RingView {
 public:
  RingView() {
    mapping_ = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kRingName);
    if (mapping_) base_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  }
  ~RingView() {
    if (base_) UnmapViewOfFile(base_);
    if (mapping_) CloseHandle(mapping_);
    if (event_) CloseHandle(event_);
  }
  RingView(const RingView&) = delete;
  RingView& operator=(const RingView&) = delete;

  bool Ok() const { return base_ != nullptr; }
  volatile LONG& Word(size_t offset) { return *reinterpret_cast<volatile LONG*>(base_ + offset); }
  volatile BYTE& Byte(LONG pos) { return base_[kRing + ((pos % kRingSize) + kRingSize) % kRingSize]; }

  RingEntry EntryAt(LONG pos) {
    auto b = [&](ULONG off) -> ULONGLONG { return Byte(pos + (LONG)off); };
    RingEntry e;
    e.length = (BYTE)b(0);
    e.kind = (char)b(1);
    e.pid = (DWORD)(b(2) | b(3) << 8 | b(4) << 16 | b(5) << 24);
    e.sequence = (DWORD)(b(6) | b(7) << 8 | b(8) << 16 | b(9) << 24);
    for (ULONG i = 0; i < 8; ++i) e.counter |= b(10 + i) << (8 * i);
    for (ULONG i = 0; i + 1 < e.length; ++i) e.text.push_back((char)b(18 + i));
    if (e.length) e.terminator = (BYTE)b(18 + e.length - 1);
    e.guard = (BYTE)b(18 + e.length);
    return e;
  }

  // Whether the entry that begins at pos is complete: reserved and its
  // length byte written (the byte is 0 from its reservation on).
  bool Complete(LONG pos) { return Word(kWritePos) != pos && Byte(pos) != 0; }

  // Waits as a live reader does until the entry at pos is complete, at most
  // timeoutMs: raises the waiting count, looks once more, waits on the
  // ring's event, lowers the count. False when the time ran out first.
  bool WaitForEntry(LONG pos, DWORD timeoutMs) {
    if (!event_) event_ = CreateEventW(nullptr, FALSE, FALSE, kRingEventName);
    const DWORD start = GetTickCount();
    for (;;) {
      if (Complete(pos)) return true;
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeoutMs || !event_) return false;
      InterlockedIncrement(&Word(kReadersWaiting));
      if (!Complete(pos)) WaitForSingleObject(event_, timeoutMs - spent);
      InterlockedDecrement(&Word(kReadersWaiting));
    }
  }

  // Empties the ring as a viewer would after reading everything.
  void Drain(LONG at) {
    Word(kWritePos) = at;
    Word(kReadPos) = at;
  }

 private:
  HANDLE mapping_ = nullptr;
  BYTE* base_ = nullptr;
  HANDLE event_ = nullptr;
};

}  // namespace zephtest::ring
