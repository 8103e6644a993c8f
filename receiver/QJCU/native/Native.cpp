#include "Native.h"

#include <wtsapi32.h>

#include <cstdio>
#include <ctime>

namespace Tarvello::Native {

namespace {

std::wstring SystemText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out;
  if (n && text) out.assign(text, n);
  if (text) LocalFree(text);
  return out;
}

std::wstring Win32Message(DWORD error) {
  std::wstring text = SystemText(error);
  if (text.empty()) return text;
  wchar_t code[32];
  swprintf(code, 32, L"(code=0x%08X)", static_cast<unsigned>(error));
  return text + code;
}

struct Parts {
  wchar_t drive[3] = {};
  wchar_t dir[256] = {};
  wchar_t name[256] = {};
  wchar_t ext[256] = {};
  bool ok = false;
};

Parts Split(const std::wstring& path) {
  Parts p;
  p.ok = _wsplitpath_s(path.c_str(), p.drive, 3, p.dir, 256, p.name, 256, p.ext, 256) == 0;
  return p;
}

std::wstring Join(const wchar_t* drive, const wchar_t* dir, const wchar_t* name, const wchar_t* ext) {
  wchar_t path[MAX_PATH] = {};
  if (_wmakepath_s(path, MAX_PATH, drive, dir, name, ext) != 0) return {};
  return path;
}

// Runs of backslashes become one; a run at the very start keeps two.
std::wstring ReduceBackslashes(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  size_t i = 0;
  if (path.compare(0, 2, L"\\\\") == 0) {
    out = L"\\\\";
    while (i < path.size() && path[i] == L'\\') ++i;
  }
  for (; i < path.size(); ++i) {
    if (path[i] == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += path[i];
  }
  return out;
}

bool IsPredefinedRoot(HKEY key) {
  const auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) && v <= reinterpret_cast<ULONG_PTR>(HKEY_DYN_DATA);
}

}  // namespace

Win32Exception::Win32Exception() : Win32Exception(GetLastError()) {}
Win32Exception::Win32Exception(DWORD error) : SystemException(Win32Message(error), HRESULT_FROM_WIN32(error)) {}

void Require(bool condition, const wchar_t* text) {
  if (condition) return;
  OutputDebugStringW((std::wstring(L"Precondition violated : ") + text + L"\n").c_str());
  throw PreconditionException(text);
}

// ---------------------------------------------------------------------------

DWORD RegistryValue::GetDword() const {
  DWORD value = 0;
  const size_t n = data_.size() < 4 ? data_.size() : 4;
  for (size_t i = 0; i < n; ++i) {
    if (type_ == REG_DWORD_BIG_ENDIAN)
      value = (value << 8) | data_[i];
    else
      value |= static_cast<DWORD>(data_[i]) << (8 * i);
  }
  return value;
}

HKEY OpenRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, access, &key) != ERROR_SUCCESS) return NoKey();
  return key;
}

HKEY CreateRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access, const wchar_t* keyClass, DWORD options,
                       SECURITY_ATTRIBUTES* security, DWORD* disposition) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey.c_str(), 0, const_cast<wchar_t*>(keyClass), options, access, security, &key,
                      disposition) != ERROR_SUCCESS)
    return NoKey();
  return key;
}

bool RegistryKeyExists(HKEY root, const std::wstring& subKey) {
  HKEY key = OpenRegistryKey(root, subKey, KEY_READ);
  if (key == NoKey()) return false;
  CloseRegistryKey(key);
  return true;
}

bool CloseRegistryKey(HKEY& key) {
  if (key == NoKey() || IsPredefinedRoot(key)) return true;
  const bool ok = RegCloseKey(key) == ERROR_SUCCESS;
  key = NoKey();
  return ok;
}

bool ReadRegistryValue(HKEY key, const std::wstring& name, RegistryValue& value) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
  std::vector<BYTE> data(size);
  DWORD type = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
    value.Clear();
    return false;
  }
  data.resize(size);
  value.Set(type, std::move(data));
  return true;
}

bool ReadRegistryString(HKEY key, const std::wstring& name, std::wstring& text) {
  RegistryValue value;
  if (!ReadRegistryValue(key, name, value)) return false;
  if (value.Type() != REG_SZ && value.Type() != REG_EXPAND_SZ && value.Type() != REG_LINK) return false;
  // The stored terminator is dropped; a value too short for one reads empty.
  const size_t units = value.Size() / sizeof(wchar_t);
  std::wstring out(units, L'\0');
  if (units) memcpy(out.data(), value.Data().data(), units * sizeof(wchar_t));
  out.resize(units ? units - 1 : 0);
  text = out;
  return true;
}

bool WriteRegistryDword(HKEY key, const std::wstring& name, DWORD value) {
  return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------

std::wstring GetModuleFilePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0) throw Win32Exception();
  return std::wstring(path, n);
}

std::wstring GetDirectoryPart(const std::wstring& path) {
  const Parts p = Split(path);
  if (!p.ok) return {};
  return std::wstring(p.drive) + p.dir;
}

std::wstring NormalizePath(const std::wstring& path) {
  const Parts p = Split(path);
  const std::wstring joined = p.ok ? Join(p.drive, p.dir, p.name, p.ext) : path;
  return ReduceBackslashes(joined);
}

std::wstring AddTrailingBackslash(const std::wstring& path) {
  const Parts p = Split(path);
  if (!p.ok) return ReduceBackslashes(path + L"\\");
  const std::wstring folder = std::wstring(p.dir) + p.name + p.ext + L"\\";
  return ReduceBackslashes(Join(p.drive, folder.c_str(), nullptr, nullptr));
}

// ---------------------------------------------------------------------------

FileVersionInfo::FileVersionInfo(const std::wstring& fileName) {
  const std::wstring file = fileName.empty() ? GetModuleFilePath(nullptr) : fileName;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) throw Win32Exception();
  block_.resize(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block_.data())) throw Win32Exception();
  void* p = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block_.data(), L"\\", &p, &length)) fixed_ = static_cast<const VS_FIXEDFILEINFO*>(p);
  if (VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &p, &length)) {
    translations_ = static_cast<const WORD*>(p);
    translationCount_ = length / 4;
  }
}

std::wstring FileVersionInfo::GetString(const std::wstring& name) const {
  if (!translations_ || translationCount_ == 0) return {};
  wchar_t query[300];
  swprintf(query, 300, L"\\StringFileInfo\\%04x%04x\\%ls", translations_[0], translations_[1], name.c_str());
  void* p = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(const_cast<BYTE*>(block_.data()), query, &p, &length) || !p || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(p));
}

// ---------------------------------------------------------------------------

void WriteLogLine(const std::wstring& logFilePath, const std::wstring& message) {
  try {
    // Text mode without a character set: the run time converts the wide
    // line by its locale and writes CR LF.
    FILE* file = _wfopen(logFilePath.c_str(), L"a");
    if (!file) return;
    wchar_t when[128] = {};
    const time_t now = time(nullptr);
    const tm* local = localtime(&now);
    if (!local || wcsftime(when, 128, L"%#c", local) == 0) when[0] = L'\0';
    const std::wstring line = L"[" + std::wstring(when) + L"] : " + message + L"\n";
    OutputDebugStringW(line.c_str());
    fputws(line.c_str(), file);
    fflush(file);
    fclose(file);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------

BOOL RegisterSessionNotification(HWND window, bool allSessions) {
  return WTSRegisterSessionNotification(window, allSessions ? NOTIFY_FOR_ALL_SESSIONS : NOTIFY_FOR_THIS_SESSION);
}

BOOL UnregisterSessionNotification(HWND window) { return WTSUnRegisterSessionNotification(window); }

bool IsWindowsVista() {
  OSVERSIONINFOEXW v = {};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwMajorVersion = 6;
  v.dwMinorVersion = 0;
  v.wProductType = VER_NT_WORKSTATION;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_PRODUCT_TYPE, VER_EQUAL);
  return VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION | VER_PRODUCT_TYPE, mask) != FALSE;
}

}  // namespace Tarvello::Native
