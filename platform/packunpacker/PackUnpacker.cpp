#include "PackUnpacker.h"

namespace {

const wchar_t* ClassFolder(LONG deviceClass) {
  switch (deviceClass) {
    case 1: return L"Devices\\PointingDevice\\";
    case 2: return L"Devices\\Keyboard\\";
    case 3: return L"Devices\\Receiver\\";
    case 4: return L"Devices\\Display\\";
    case 5: return L"Devices\\Audio\\";
    default: return nullptr;
  }
}

CStdStr<wchar_t> ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  CStdStr<wchar_t> folder(path, n);
  const size_t slash = folder.find_last_of(L'\\');
  return slash == CStdStr<wchar_t>::npos ? CStdStr<wchar_t>() : folder.substr(0, slash);
}

}  // namespace

CStdStr<wchar_t> GetPathToRootDevicesXMLDirectory() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\PackUnpacker", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    wchar_t value[MAX_PATH] = {};
    DWORD type = 0, size = sizeof value - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, L"Root", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    CStdStr<wchar_t> root(value);
    if (result == ERROR_SUCCESS && type == REG_SZ && !root.empty()) {
      while (!root.empty() && root.back() == L'\\') root.pop_back();
      return root;
    }
  }
  return ProgramFolder() + L"\\DeviceXML";
}

int GetDeviceXMLRelativePath(LONG deviceClass, CStdStr<wchar_t>& path) {
  const wchar_t* folder = ClassFolder(deviceClass);
  path = folder ? folder : L"";
  return folder ? 1 : 0;
}

int GetDeviceXMLFullPath(LONG deviceClass, const wchar_t* model, CStdStr<wchar_t>& path) {
  path.clear();
  CStdStr<wchar_t> relative;
  if (!model || !*model || !GetDeviceXMLRelativePath(deviceClass, relative)) return 0;
  path = GetPathToRootDevicesXMLDirectory() + L"\\" + relative + model + L"\\" + model + L".xml";
  return 1;
}

int DecryptDeviceFile(const wchar_t* model, LONG deviceClass) {
  CStdStr<wchar_t> path;
  if (!GetDeviceXMLFullPath(deviceClass, model, path)) return 0;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}
