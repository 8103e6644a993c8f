#include "FileSave.h"

namespace filesave {

namespace {

// Refusals that an open handle of another program causes.
bool HeldOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
  const auto* at = static_cast<const BYTE*>(data);
  while (size) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    size -= written;
  }
  return true;
}

}  // namespace

std::wstring TemporaryBeside(const std::wstring& target, const wchar_t* prefix) {
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
  wchar_t temporary[MAX_PATH + 16] = {};
  if (folder.size() >= MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), prefix ? prefix : L"sav", 0, temporary))
    return {};
  return temporary;
}

bool PutInPlace(const std::wstring& temporary, const std::wstring& target) {
  const DWORD started = GetTickCount();
  for (;;) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    if (!HeldOpen(error) || GetTickCount() - started >= kRefusedRetryMs) {
      DeleteFileW(temporary.c_str());
      SetLastError(error);
      return false;
    }
    Sleep(50);
  }
}

bool SaveWhole(const std::wstring& target, const void* data, size_t size, const wchar_t* prefix) {
  const std::wstring temporary = TemporaryBeside(target, prefix);
  if (temporary.empty()) return false;
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  bool written = file != INVALID_HANDLE_VALUE && WriteAll(file, data, size) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && written) {
    written = false;
    error = GetLastError();
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return false;
  }
  return PutInPlace(temporary, target);
}

bool SaveWhole(const char* target, const void* data, size_t size, const wchar_t* prefix) {
  const int length = target ? MultiByteToWideChar(CP_ACP, 0, target, -1, nullptr, 0) : 0;
  if (length <= 1) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, target, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return SaveWhole(wide, data, size, prefix);
}

}  // namespace filesave
