/*
 * Opens a file through the shell when a press arrives. Execute reads the parameters, optionally
 * replaces the name by its App Paths entry, and hands the result to LaunchFile. LaunchFile expands
 * variables, moves the foreground to the desktop, and takes one of two routes: shortcuts must
 * first be found by the path search, while other files go straight to the shell. The handler keeps
 * no state between presses.
 */
#include "FileLauncherHandler.h"

#include <shellapi.h>

#include <cwctype>
#include <new>

#include "Composition.h"
#include "ForegroundServices.h"

namespace pluggins {

namespace {

// Ends in a backslash so that the program name can be appended directly.
const wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Variables expanded into MAX_PATH characters; the text unchanged when it
// does not fit or cannot be expanded.
std::wstring Expand(const std::wstring& text) {
  wchar_t expanded[MAX_PATH] = {};
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH);
  // The count includes the closing null, so 260 still fits exactly and 261 means the buffer was
  // too small.
  return n == 0 || n > MAX_PATH ? text : std::wstring(expanded);
}

// Leaves out untouched on failure, which lets the caller try a second registry view with the same
// variable. Variables in a REG_EXPAND_SZ value stay as they are here; LaunchFile expands them.
bool ReadDefault(REGSAM view, const std::wstring& key, std::wstring& out) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool read = RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
  if (read) {
    // Registry strings may be stored without a closing null, so one zeroed character is added: 20
    // bytes give 11 characters. The c_str() copy below then cuts the text at its first null.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    read = RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
           ERROR_SUCCESS;
    if (read) out = value.c_str();
  }
  RegCloseKey(handle);
  return read;
}

bool IsShortcut(const std::wstring& path) {
  std::wstring upper = path;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper.find(L".LNK") != std::wstring::npos;
}

}  // namespace

IMacro* CFileLauncherHandler::Create() {
  // A failed allocation becomes a null result instead of an exception.
  auto* handler = new (std::nothrow) CFileLauncherHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

int CFileLauncherHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  // The settings dialog never writes "LookupPath": absent reads as 0.
  const bool lookup = ParamInt(context->parameters, L"LookupPath") != 0;
  std::wstring file, parameters;
  velmarisii::GetParamString(context->parameters, L"FileName", file);
  velmarisii::GetParamString(context->parameters, L"Params", parameters);
  const std::wstring path = lookup ? LookupAppPath(file) : file;
  if (path.empty()) return 1;
  return LaunchFile(path, parameters, SW_SHOWNORMAL, nullptr) ? 1 : 0;
}

std::wstring CFileLauncherHandler::LookupAppPath(const std::wstring& name) {
  const std::wstring key = kAppPaths + name;
  std::wstring value;
  // View 0 is the process's own registry view. A default value that exists but is empty counts as
  // read and comes back empty, and Execute then returns 1 without launching.
  if (ReadDefault(0, key, value) || ReadDefault(KEY_WOW64_32KEY, key, value)) return value;
  return name;
}

bool CFileLauncherHandler::FileExistsOnPath(const std::wstring& name) {
  std::wstring trimmed = name;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  const std::wstring expanded = Expand(trimmed);
  wchar_t found[MAX_PATH] = {};
  // A null path means the system's standard search order, and the null extension means none is
  // added to the name. A result too long for the buffer still returns a nonzero length and counts
  // as found.
  return SearchPathW(nullptr, expanded.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

bool CFileLauncherHandler::LaunchFile(const std::wstring& path, const std::wstring& parameters, int show,
                                      HANDLE* process) {
  const std::wstring file = Expand(path);
  cVistaHelper vista;
  if (!vista.IsLoaded()) {
    datalib::ForegroundAttentionGrabber grabber;
  }

  // A bare name gets no working folder: the shell would refuse to start in
  // a folder named like the file.
  const size_t slash = file.rfind(L'\\');
  // "C:\Tools\a.exe" starts in "C:\Tools".
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The shell shows no error box of its own, so the return value is the only sign of failure. When
  // a process handle is asked for, the caller owns it and must close it.
  info.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpVerb = L"open";
  // The structure only points into file, parameters and folder, so these strings must outlive the
  // call.
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;

  const HWND previous = GetForegroundWindow();
  SetForegroundWindow(GetDesktopWindow());
  bool opened = false;
  if (!IsShortcut(file)) {
    opened = ShellExecuteExW(&info) != FALSE;
  } else if (FileExistsOnPath(file)) {
    const auto answer = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr,
                                                                SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; lower values are error codes.
    opened = answer > 32;
    info.hProcess = nullptr;
  }
  // Null is possible even after a successful start: a shortcut yields no handle, and the shell may
  // pass a document to a program already running.
  if (process) *process = opened ? info.hProcess : nullptr;
  if (previous) SetForegroundWindow(previous);
  return opened;
}

}  // namespace pluggins
