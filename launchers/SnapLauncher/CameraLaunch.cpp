#include "CameraLaunch.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "CameraObject.h"

#ifndef SNAP_PURCHASE_HOST
#error "SNAP_PURCHASE_HOST: the build names the purchase page's host"
#endif

LONG RegKeyHolder::Create(HKEY parent, const char* subKey, REGSAM access) {
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExA(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  Close();
  m_key = key;
  return ERROR_SUCCESS;
}

LONG RegKeyHolder::Open(HKEY parent, const char* subKey, REGSAM access) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(parent, subKey, 0, access, &key);
  if (result != ERROR_SUCCESS) return result;
  Close();
  m_key = key;
  return ERROR_SUCCESS;
}

LONG RegKeyHolder::Close() {
  if (!m_key) return ERROR_SUCCESS;
  const LONG result = RegCloseKey(m_key);
  m_key = nullptr;
  return result;
}

LONG RegKeyHolder::QueryDWORDValue(const char* name, DWORD& value) const {
  DWORD type = 0, data = 0, size = sizeof data;
  const LONG result = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_DWORD || size != sizeof data) return ERROR_INVALID_DATA;
  value = data;
  return ERROR_SUCCESS;
}

LONG RegKeyHolder::QueryStringValue(const char* name, char* buffer, DWORD size) const {
  if (!buffer || size == 0) return ERROR_INVALID_PARAMETER;
  buffer[0] = '\0';
  DWORD type = 0, bytes = size;
  const LONG result = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (result != ERROR_SUCCESS) {
    buffer[0] = '\0';
    return result;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    buffer[0] = '\0';
    return ERROR_INVALID_DATA;
  }
  // Stored texts need not end with a zero.
  buffer[bytes < size ? bytes : size - 1] = '\0';
  return ERROR_SUCCESS;
}

LONG RegKeyHolder::SetStringValue(const char* name, const char* text) const {
  return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(strlen(text) + 1));
}

REGSAM CameraRegistryView() {
#ifdef SNAP_REGISTRY_32
  return KEY_WOW64_32KEY;
#else
  return 0;
#endif
}

namespace camera {

namespace {

constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

std::string AppPath(const char* program) {
  std::string path(kAppPaths);
  path.append(1, '\\').append(program);
  return path;
}

bool IsFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Handles inherited, shown at (0, 0); the handles are closed at once.
bool StartProcess(std::string line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The newer software's launcher when everything it needs is registered; an
// empty text otherwise.
std::string NewerLauncher() {
  const REGSAM read = KEY_READ | CameraRegistryView();
  RegKeyHolder video;
  DWORD categories = 0;
  if (video.Open(HKEY_CURRENT_USER, "Software\\Tarvello\\Video", KEY_READ) != ERROR_SUCCESS ||
      video.QueryDWORDValue("ACCategories", categories) != ERROR_SUCCESS || !(categories & 0x100))
    return {};
  RegKeyHolder tray;
  char folder[kCommandSize] = {};
  if (tray.Open(HKEY_LOCAL_MACHINE, AppPath("TarvTray.exe").c_str(), read) != ERROR_SUCCESS ||
      tray.QueryStringValue("Path", folder, kCommandSize) != ERROR_SUCCESS || !folder[0])
    return {};
  // Appended as it stands: a folder without its closing backslash names no launcher.
  const std::string launcher = std::string(folder) + "Launcher.exe";
  return IsFile(launcher.c_str()) ? launcher : std::string();
}

}  // namespace

const char* PurchaseAddress() { return SNAP_PURCHASE_HOST "/buycamera"; }

void LaunchCamera() {
  const REGSAM read = KEY_READ | CameraRegistryView();
  char buffer[kCommandSize] = {};
  std::string command;
  RegKeyHolder key;
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvello\\Video", read) == ERROR_SUCCESS &&
      key.QueryStringValue("UIEntryPoint", buffer, kCommandSize) == ERROR_SUCCESS && buffer[0]) {
    command = buffer;
  } else if (key.Open(HKEY_CURRENT_USER, "Software\\Tarvello\\Camera Software.1", KEY_READ) == ERROR_SUCCESS) {
    command = NewerLauncher();
    // The newer software brings up its own window: no page on this branch.
    if (command.empty()) {
      StartCameraObject();
      return;
    }
  } else {
    buffer[0] = '\0';
    if (key.Open(HKEY_LOCAL_MACHINE, AppPath("picwork.exe").c_str(), read) == ERROR_SUCCESS ||
        key.Open(HKEY_LOCAL_MACHINE, AppPath("Vidrana.exe").c_str(), read) == ERROR_SUCCESS)
      key.QueryStringValue(nullptr, buffer, kCommandSize);
    command = buffer;
  }
  if (command.empty() || !StartCommand(command.c_str())) OpenPurchasePage(PurchaseAddress());
}

bool StartCommand(const char* command) {
  std::string line = command;
  // Unquoted, a path with blanks would start the first part that exists
  // ("C:\Program.exe"): a command that is one existing file goes quoted.
  if (line[0] != '"' && IsFile(command)) line = "\"" + line + "\"";
  return StartProcess(line);
}

void StartCameraObject() {
  const HRESULT initialised = CoInitialize(nullptr);
  ICameraObject* object = nullptr;
  if (SUCCEEDED(CoCreateInstance(kCameraObjectClass, nullptr, CLSCTX_INPROC_SERVER, kCameraObjectInterface,
                                 reinterpret_cast<void**>(&object))) &&
      object) {
    char buffer[kCommandSize] = {};
    object->ShowCameraUI(0, buffer, 0);
    object->Release();
  }
  if (SUCCEEDED(initialised)) CoUninitialize();
}

std::string BrowserCommandLine(const char* browser, const char* address) {
  std::string line = browser;
  size_t cut = line.find("\"%1\"");
  if (cut == std::string::npos) cut = line.find("%1");
  if (cut != std::string::npos) line.resize(cut);
  return line + " " + address;
}

void OpenPurchasePage(const char* address) {
  if (reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL)) > 32) return;
  // Web-page classes are shared by both views.
  const REGSAM read = KEY_READ;
  char pageClass[kCommandSize] = {};
  RegKeyHolder key;
  if (key.Open(HKEY_CLASSES_ROOT, ".htm", read) != ERROR_SUCCESS ||
      key.QueryStringValue(nullptr, pageClass, kCommandSize) != ERROR_SUCCESS)
    return;
  char browser[kCommandSize] = {};
  if (key.Open(HKEY_CLASSES_ROOT, (std::string(pageClass) + "\\shell\\open\\command").c_str(), read) !=
          ERROR_SUCCESS ||
      key.QueryStringValue(nullptr, browser, kCommandSize) != ERROR_SUCCESS)
    return;
  StartProcess(BrowserCommandLine(browser, address));
}

void RegisterSelf() {
  RegKeyHolder key;
  if (key.Create(HKEY_LOCAL_MACHINE, AppPath("SnapLauncher.exe").c_str(), KEY_ALL_ACCESS | CameraRegistryView()) !=
      ERROR_SUCCESS)
    return;
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  key.SetStringValue(nullptr, path);
}

void UnregisterSelf() {
  RegKeyHolder key;
  if (key.Open(HKEY_LOCAL_MACHINE, kAppPaths, KEY_ALL_ACCESS | CameraRegistryView()) != ERROR_SUCCESS) return;
  RegDeleteKeyA(key.Key(), "SnapLauncher.exe");
}

}  // namespace camera
