#include "Registry.h"

#include <vector>

#include "RegCore.h"

namespace {
wchar_t g_subkeyName[4096];
}

// ---------------------------------------------------------------------------
CRegistry::CRegistry() = default;

CRegistry::CRegistry(HKEY root, const wchar_t* path, const bool& readOnly) { OpenKey(root, path, readOnly); }

CRegistry::~CRegistry() { regcore::Close(key_); }

LONG CRegistry::OpenKey(HKEY root, const wchar_t* path, const bool& readOnly) {
  readOnly_ = readOnly;
  return regcore::Open(key_, root, path, readOnly);
}

LONG CRegistry::CloseKey() { return regcore::Close(key_); }

LONG CRegistry::DeleteKey(const wchar_t* name) {
  return key_ ? RegDeleteKeyW(key_, name) : ERROR_INVALID_HANDLE;
}

LONG CRegistry::DeleteValue(const wchar_t* name) {
  return key_ ? RegDeleteValueW(key_, name) : ERROR_INVALID_HANDLE;
}

LONG CRegistry::QueryValueEx(const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) {
  return key_ ? RegQueryValueExW(key_, name, nullptr, type, data, size) : ERROR_INVALID_HANDLE;
}

LONG CRegistry::SetValueEx(const wchar_t* name, DWORD type, const BYTE* data, DWORD size) {
  return key_ ? RegSetValueExW(key_, name, 0, type, data, size) : ERROR_INVALID_HANDLE;
}

const wchar_t* CRegistry::GetFirstSubkey() {
  index_ = 0;
  return GetNextSubkey();
}

const wchar_t* CRegistry::GetNextSubkey() {
  if (!key_) return nullptr;
  DWORD length = sizeof(g_subkeyName) / sizeof(g_subkeyName[0]);
  if (RegEnumKeyExW(key_, index_, g_subkeyName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return nullptr;
  ++index_;
  return g_subkeyName;
}

int CRegistry::ReadStringValue(const wchar_t* name, CStdStr<wchar_t>& out) {
  return regcore::GetString(key_, name, out);
}

LONG CRegistry::WriteStringValue(const wchar_t* name, const wchar_t* text) {
  return regcore::SetString(key_, name, text, wcslen(text));
}

// ---------------------------------------------------------------------------
CRegistryClass::CRegistryClass() = default;
CRegistryClass::~CRegistryClass() { ClearKey(); }
CRegistryClass::CRegistryClass(const CRegistryClass& other) = default;
CRegistryClass& CRegistryClass::operator=(const CRegistryClass& other) = default;

int CRegistryClass::ClearKey() {
  path_.Empty();
  root_ = HKEY_CURRENT_USER;
  return 1;
}

int CRegistryClass::SetRootKey(HKEY root) {
  if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE &&
      root != HKEY_USERS)
    return 0;
  root_ = root;
  return 1;
}

int CRegistryClass::SetKey(CString path, int create) {
  if (path.IsEmpty()) {
    path_.Empty();
    return 1;
  }
  HKEY key = nullptr;
  if (create) {
    if (RegCreateKeyExW(root_, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return 0;
  } else {
    result_ = RegOpenKeyExW(root_, path, 0, KEY_QUERY_VALUE, &key);
    if (result_ != ERROR_SUCCESS) return 0;
  }
  RegCloseKey(key);
  path_ = path;
  return 1;
}

int CRegistryClass::CreateKey(CString path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root_, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  RegCloseKey(key);
  path_ = path;
  return 1;
}

int CRegistryClass::KeyExists(CString path, HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root ? root : root_, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

int CRegistryClass::DeleteKey(CString path) {
  if (!KeyExists(path)) return 1;
  return RegDeleteKeyW(root_, path) == ERROR_SUCCESS ? 1 : 0;
}

HKEY CRegistryClass::OpenCurrent(REGSAM access) {
  HKEY key = nullptr;
  return RegOpenKeyExW(root_, path_, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

int CRegistryClass::ValueExists(CString name) {
  HKEY key = OpenCurrent(KEY_QUERY_VALUE);
  if (!key) return 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryClass::DeleteValue(CString name) {
  HKEY key = OpenCurrent(KEY_SET_VALUE);
  if (!key) return 0;
  LONG rc = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int CRegistryClass::GetDataSize(CString name) {
  HKEY key = OpenCurrent(KEY_QUERY_VALUE);
  if (!key) return -1;
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? static_cast<int>(size) : -1;
}

DWORD CRegistryClass::GetDataType(CString name) {
  HKEY key = nullptr;
  result_ = RegOpenKeyExW(root_, path_, 0, KEY_QUERY_VALUE, &key);
  if (result_ != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  result_ = RegQueryValueExW(key, name, nullptr, &type, nullptr, nullptr);
  RegCloseKey(key);
  return result_ == ERROR_SUCCESS ? type : 0;
}

int CRegistryClass::GetSubKeyCount() {
  HKEY key = OpenCurrent(KEY_READ);
  if (!key) return -1;
  DWORD count = 0;
  LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

int CRegistryClass::GetValueCount() {
  HKEY key = OpenCurrent(KEY_READ);
  if (!key) return -1;
  DWORD count = 0;
  LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                             nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

int CRegistryClass::GetSubKeyName(DWORD index, CString& out) {
  HKEY key = OpenCurrent(KEY_READ);
  if (!key) return 0;
  wchar_t name[257];
  DWORD length = 257;
  LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 0;
  out = CString(name, static_cast<int>(length));
  return 1;
}

int CRegistryClass::RenameValue(CString, CString) { return 0; }

bool CRegistryClass::ReadFixed(const CString& name, void* data, DWORD size) {
  HKEY key = OpenCurrent(KEY_QUERY_VALUE);
  if (!key) return false;
  std::vector<BYTE> buffer(size, 0);
  DWORD read = size;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &read);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return false;
  memcpy(data, buffer.data(), size);
  return true;
}

bool CRegistryClass::WriteValue(const CString& name, DWORD type, const void* data, DWORD size) {
  HKEY key = OpenCurrent(KEY_WRITE);
  if (!key) return false;
  LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

CString CRegistryClass::ReadString(CString name, CString defaultValue) {
  const DWORD type = GetDataType(name);
  if (type != REG_SZ && type != REG_EXPAND_SZ) return defaultValue;
  HKEY key = nullptr;
  result_ = RegOpenKeyExW(root_, path_, 0, KEY_QUERY_VALUE, &key);
  if (result_ != ERROR_SUCCESS) return defaultValue;
  wchar_t buffer[257] = {};
  DWORD size = 256 * sizeof(wchar_t);
  result_ = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result_ != ERROR_SUCCESS) return defaultValue;
  buffer[size / sizeof(wchar_t) < 256 ? size / sizeof(wchar_t) : 256] = L'\0';
  return CString(buffer);
}

int CRegistryClass::WriteString(CString name, CString text) {
  if (text.GetLength() >= 255) return 0;
  return WriteValue(name, REG_SZ, static_cast<const wchar_t*>(text),
                    static_cast<DWORD>(text.GetLength() + 1) * sizeof(wchar_t))
             ? 1
             : 0;
}

namespace {
// Fixed-size values: the caller's default stays unless a value that fits was
// read; writes store the object's own bytes.
template <typename T>
T Pick(bool read, const T& value, const T& defaultValue) { return read ? value : defaultValue; }
}  // namespace

DWORD CRegistryClass::ReadDword(CString name, DWORD defaultValue) {
  DWORD value = 0;
  return Pick(ReadFixed(name, &value, sizeof value), value, defaultValue);
}

int CRegistryClass::WriteDword(CString name, DWORD value) {
  return WriteValue(name, REG_DWORD, &value, sizeof value) ? 1 : 0;
}

int CRegistryClass::ReadInt(CString name, int defaultValue) {
  int value = 0;
  return Pick(ReadFixed(name, &value, sizeof value), value, defaultValue);
}

int CRegistryClass::WriteInt(CString name, int value) {
  return WriteValue(name, REG_BINARY, &value, sizeof value) ? 1 : 0;
}

BOOL CRegistryClass::ReadBool(CString name, BOOL defaultValue) { return ReadInt(name, defaultValue); }
int CRegistryClass::WriteBool(CString name, BOOL value) { return WriteInt(name, value); }
COLORREF CRegistryClass::ReadColor(CString name, COLORREF defaultValue) {
  return static_cast<COLORREF>(ReadInt(name, static_cast<int>(defaultValue)));
}
int CRegistryClass::WriteColor(CString name, COLORREF value) { return WriteInt(name, static_cast<int>(value)); }

double CRegistryClass::ReadFloat(CString name, double defaultValue) {
  double value = 0;
  return Pick(ReadFixed(name, &value, sizeof value), value, defaultValue);
}

int CRegistryClass::WriteFloat(CString name, double value) {
  return WriteValue(name, REG_BINARY, &value, sizeof value) ? 1 : 0;
}

COleDateTime CRegistryClass::ReadDateTime(CString name, COleDateTime defaultValue) {
  COleDateTime value;
  return Pick(ReadFixed(name, &value, sizeof value), value, defaultValue);
}

int CRegistryClass::WriteDateTime(CString name, COleDateTime value) {
  return WriteValue(name, REG_BINARY, &value, sizeof value) ? 1 : 0;
}

// The point, size and rectangle classes add nothing to the platform records
// they derive from: their bytes are the records'.
CPoint CRegistryClass::ReadPoint(CString name, CPoint defaultValue) {
  CPoint value;
  return Pick(ReadFixed(name, static_cast<POINT*>(&value), sizeof(POINT)), value, defaultValue);
}

int CRegistryClass::WritePoint(CString name, CPoint value) {
  return WriteValue(name, REG_BINARY, static_cast<POINT*>(&value), sizeof(POINT)) ? 1 : 0;
}

CSize CRegistryClass::ReadSize(CString name, CSize defaultValue) {
  CSize value;
  return Pick(ReadFixed(name, static_cast<SIZE*>(&value), sizeof(SIZE)), value, defaultValue);
}

int CRegistryClass::WriteSize(CString name, CSize value) {
  return WriteValue(name, REG_BINARY, static_cast<SIZE*>(&value), sizeof(SIZE)) ? 1 : 0;
}

CRect CRegistryClass::ReadRect(CString name, CRect defaultValue) {
  CRect value;
  return Pick(ReadFixed(name, static_cast<RECT*>(&value), sizeof(RECT)), value, defaultValue);
}

int CRegistryClass::WriteRect(CString name, CRect value) {
  return WriteValue(name, REG_BINARY, static_cast<RECT*>(&value), sizeof(RECT)) ? 1 : 0;
}

int CRegistryClass::ReadFont(CString name, CFont& font) {
  LOGFONTW record{};
  if (!ReadFixed(name, &record, sizeof record)) return 0;
  font.Detach();
  return font.CreateFontIndirect(&record) ? 1 : 0;
}

int CRegistryClass::WriteFont(CString name, CFont& font) {
  LOGFONTW record{};
  if (!font.GetLogFont(&record)) return 0;
  return WriteValue(name, REG_BINARY, &record, sizeof record) ? 1 : 0;
}

int CRegistryClass::ReadBinary(CString name, BYTE* buffer, DWORD length) {
  HKEY key = OpenCurrent(KEY_QUERY_VALUE);
  if (!key) return 0;
  DWORD size = length;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, buffer, &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}
