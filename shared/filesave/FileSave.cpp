#include "FileSave.h"

#include <cwctype>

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

std::wstring FolderOf(const std::wstring& target) {
  const size_t slash = target.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
}

std::wstring PrefixText(const wchar_t* prefix) {
  std::wstring text = prefix && *prefix ? prefix : L"sav";
  if (text.size() > 3) text.resize(3);
  return text;
}

// A name a save of this prefix makes: the prefix, one to four hexadecimal
// digits, ".tmp".
bool IsSaveTemporary(const wchar_t* name, const std::wstring& prefix) {
  if (_wcsnicmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const wchar_t* digits = name + prefix.size();
  size_t count = 0;
  while (iswxdigit(digits[count])) ++count;
  return count >= 1 && count <= 4 && _wcsicmp(digits + count, L".tmp") == 0;
}

// Makes the temporary file and keeps it open: write access for the save,
// delete sharing for the move, and nothing else, so that no sweep takes it.
HANDLE CreateTemporary(const std::wstring& target, const wchar_t* prefix, SECURITY_ATTRIBUTES* security,
                       std::wstring& name) {
  const std::wstring folder = FolderOf(target), head = PrefixText(prefix);
  unsigned unique = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFF;
  for (unsigned tries = 0; tries < 0x10000; ++tries, unique = (unique + 1) & 0xFFFF) {
    if (unique == 0) continue;
    wchar_t digits[8];
    swprintf(digits, 8, L"%04X", unique);
    name = folder + head + digits + L".tmp";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, security, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Moves the temporary file over the target, retrying while another program
// holds the target.
bool MoveOver(const std::wstring& temporary, const std::wstring& target) {
  const DWORD started = GetTickCount();
  for (;;) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    if (!HeldOpen(error) || GetTickCount() - started >= kRefusedRetryMs) {
      SetLastError(error);
      return false;
    }
    Sleep(50);
  }
}

// A path in the system's 8-bit code page; false for none.
bool Widen(const char* path, std::wstring& wide) {
  const int length = path ? MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0) : 0;
  if (length <= 1) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  wide.assign(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return true;
}

}  // namespace

bool ReadWhole(const std::wstring& path, std::string& bytes, size_t limit) {
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size);
  if (ok && static_cast<ULONGLONG>(size.QuadPart) > limit) {
    ok = false;
    SetLastError(ERROR_FILE_TOO_LARGE);
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      DWORD read = 0;
      ok = ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) && read > 0;
      done += read;
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    bytes.clear();
    SetLastError(error);
  }
  return ok;
}

void SweepLeftovers(const std::wstring& target, const wchar_t* prefix) {
  const std::wstring folder = FolderOf(target), head = PrefixText(prefix);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + head + L"*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsSaveTemporary(found.cFileName, head)) continue;
    // Opening it alone fails while its save still holds it.
    HANDLE leftover = CreateFileW((folder + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (leftover != INVALID_HANDLE_VALUE) CloseHandle(leftover);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool SaveWhole(const std::wstring& target, const void* data, size_t size, const wchar_t* prefix,
               SECURITY_ATTRIBUTES* security) {
  SweepLeftovers(target, prefix);
  std::wstring temporary;
  HANDLE file = CreateTemporary(target, prefix, security, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool saved = WriteAll(file, data, size) && FlushFileBuffers(file) && MoveOver(temporary, target);
  const DWORD error = GetLastError();
  // Still held: the delete takes it when the handle goes.
  if (!saved) DeleteFileW(temporary.c_str());
  CloseHandle(file);
  SetLastError(saved ? ERROR_SUCCESS : error);
  return saved;
}

bool SaveWhole(const char* target, const void* data, size_t size, const wchar_t* prefix,
               SECURITY_ATTRIBUTES* security) {
  std::wstring wide;
  return Widen(target, wide) && SaveWhole(wide, data, size, prefix, security);
}

bool ReadWhole(const char* path, std::string& bytes, size_t limit) {
  bytes.clear();
  std::wstring wide;
  return Widen(path, wide) && ReadWhole(wide, bytes, limit);
}

}  // namespace filesave
