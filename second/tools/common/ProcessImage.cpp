#include "ProcessImage.h"

#include <psapi.h>

#include <algorithm>

namespace tarvtools {

std::vector<DWORD> ListProcessIds(size_t firstCapacity) {
  std::vector<DWORD> ids(std::max<size_t>(firstCapacity, 1));
  for (;;) {
    DWORD bytes = 0;
    const DWORD size = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!EnumProcesses(ids.data(), size, &bytes)) return {};
    // A full buffer may have cut the list short.
    if (bytes < size) {
      ids.resize(bytes / sizeof(DWORD));
      return ids;
    }
    ids.resize(ids.size() * 2);
  }
}

std::wstring GetProcessImagePath(DWORD pid) {
  const std::vector<DWORD> ids = ListProcessIds();
  if (std::find(ids.begin(), ids.end(), pid) == ids.end()) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return {};
  std::wstring path;
  HMODULE first = nullptr;
  DWORD needed = 0;
  if (EnumProcessModules(process, &first, sizeof(first), &needed) && first) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = GetModuleFileNameExW(process, first, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) break;
      if (n < buffer.size() - 1) {
        path.assign(buffer.data(), n);
        break;
      }
      if (buffer.size() >= 32768) break;
      buffer.resize(buffer.size() * 2);
    }
  }
  CloseHandle(process);
  return path;
}

std::wstring OwnImagePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size() - 1 || buffer.size() >= 32768) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

bool SameImagePath(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && !b.empty() &&
         CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool WindowRunsImage(HWND window, const std::wstring& image) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(window, &pid)) return false;
  return SameImagePath(GetProcessImagePath(pid), image);
}

}  // namespace tarvtools
