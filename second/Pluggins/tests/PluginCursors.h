// The cursors a plug-in in this process installs, through the engine's
// SetSystemCursor seam: each call recorded with the resource it shows
// (told apart by hot spot and pixels; 0 for any other cursor), and which
// mark the anchor window holds.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "SystemCursor.h"
#include "UniversalScrollWnd.h"

namespace plugtest {

struct CursorCall {
  int id;  // 101 to 112, or 0
  DWORD system;
};

inline std::vector<BYTE> PixelsOf(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return {};
  std::vector<BYTE> bits(static_cast<size_t>(info.bmWidthBytes) * info.bmHeight + 8);
  bits.resize(GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()));
  bits.push_back(static_cast<BYTE>(info.bmWidth));
  return bits;
}

struct CursorPrint {
  DWORD x = 0, y = 0;
  std::vector<BYTE> mask, color;
  bool operator==(const CursorPrint& o) const { return x == o.x && y == o.y && mask == o.mask && color == o.color; }
};

inline CursorPrint PrintOf(HCURSOR cursor) {
  CursorPrint print;
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return print;
  print = {info.xHotspot, info.yHotspot, PixelsOf(info.hbmMask), PixelsOf(info.hbmColor)};
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return print;
}

inline int ResourceOf(HCURSOR cursor) {
  static std::vector<CursorPrint> prints;
  if (prints.empty())
    for (int id = 101; id <= 112; ++id) {
      HCURSOR c = static_cast<HCURSOR>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
      prints.push_back(PrintOf(c));
      DestroyCursor(c);
    }
  const CursorPrint print = PrintOf(cursor);
  for (int i = 0; i < 12; ++i)
    if (prints[i] == print) return 101 + i;
  return 0;
}

inline std::mutex& CursorLock() {
  static std::mutex lock;
  return lock;
}
inline std::vector<CursorCall>& Calls() {
  static std::vector<CursorCall> calls;
  return calls;
}
inline BOOL WINAPI RecordCursor(HCURSOR cursor, DWORD system) {
  const int id = ResourceOf(cursor);
  {
    std::lock_guard<std::mutex> lock(CursorLock());
    Calls().push_back({id, system});
  }
  if (id) DestroyCursor(cursor);  // SetSystemCursor would take it
  return TRUE;
}
inline void RecordCursors(bool on) {
  orn::ReplaceSetSystemCursor(on ? &RecordCursor : nullptr);
  std::lock_guard<std::mutex> lock(CursorLock());
  Calls().clear();
}
inline std::vector<CursorCall> CursorCalls() {
  std::lock_guard<std::mutex> lock(CursorLock());
  return Calls();
}
// The resource of the last five calls (the five system cursors in their
// order), -1 when they differ or are fewer.
inline int LastCursors() {
  const auto calls = CursorCalls();
  if (calls.size() < 5) return -1;
  const DWORD order[] = {32512, 32648, 32649, 32513, 32514};
  const int id = calls[calls.size() - 5].id;
  for (size_t i = 0; i < 5; ++i) {
    const CursorCall& c = calls[calls.size() - 5 + i];
    if (c.id != id || c.system != order[i]) return -1;
  }
  return id;
}

// The mark the shared anchor window holds: 113 to 115, or 0.
inline int MarkBitmapId() {
  orn::CUniversalScrollWnd* mark = orn::AcquireUniversalScrollWnd();
  const std::vector<BYTE> held = PixelsOf(mark ? mark->Bitmap() : nullptr);
  orn::ReleaseUniversalScrollWnd(mark);
  for (int id = 113; id <= 115; ++id) {
    HBITMAP b = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    const bool same = PixelsOf(b) == held;
    DeleteObject(b);
    if (same && !held.empty()) return id;
  }
  return 0;
}

}  // namespace plugtest
