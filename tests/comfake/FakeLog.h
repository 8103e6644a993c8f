// What the fake server's objects share: their log lines and the count of
// objects and locks that keeps the library loaded.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace zephfake {

inline std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

// Appends one line to the log file; an empty path logs nothing.
inline void AppendLogLine(const std::wstring& log, const std::wstring& line) {
  if (log.empty()) return;
  const std::string bytes = Utf8(line) + "\n";
  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Live objects and server locks; the library unloads only at 0.
std::atomic<LONG>& ServerLocks();

// The audio endpoint enumerator of a class whose "Kind" is kAudioKind, as
// its registry key sets it.
struct AudioClass {
  std::wstring name, log;
  std::wstring friendlyName;  // empty: the default
  DWORD endpoints = 1;
};
HRESULT CreateAudioEnumerator(const AudioClass& audio, REFIID iid, void** out);

// The camera launcher's camera object, of a class whose "Kind" is
// kCameraKind: logs "NAME create", "NAME show FLAGS buffer RESERVED" and
// "NAME release".
HRESULT CreateCameraObject(const std::wstring& name, const std::wstring& log, REFIID iid, void** out);

}  // namespace zephfake
