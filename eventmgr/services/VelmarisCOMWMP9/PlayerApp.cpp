#include "PlayerApp.h"

#include <shellapi.h>

#include <vector>

#include "Atl.h"

namespace velmariscomwmp9 {

namespace {

const wchar_t kPlayerAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
const wchar_t kPlayerAppPaths32[] =
    L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
const wchar_t kMediaCenterCommand[] = L"SOFTWARE\\Classes\\Applications\\ehshell.exe\\shell\\open\\command";
const wchar_t kMediaCenterCommand32[] =
    L"SOFTWARE\\Wow6432Node\\Classes\\Applications\\ehshell.exe\\shell\\open\\command";
const wchar_t kMediaCenterArguments[] = L"/HOMEPAGE:AUDIO.HOME.XML /PUSHSTARTPAGE:TRUE";

// The default value of the native key, or of the 32-bit one when the
// native key cannot be opened (up to 1024 bytes), environment expanded.
bool ReadCommand(const wchar_t* native, const wchar_t* wow, std::wstring& text) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, native, 0, KEY_READ, &key) != ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, wow, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  wchar_t raw[512 + 1] = {};
  DWORD size = 1024, type = 0;
  LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(raw), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  raw[size / sizeof(wchar_t) < 512 ? size / sizeof(wchar_t) : 512] = L'\0';
  wchar_t expanded[4096] = {};
  DWORD n = ExpandEnvironmentStringsW(raw, expanded, 4096);
  text = (n > 1 && n <= 4096) ? expanded : raw;
  return true;
}

bool FileVersionAtLeast9(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) return false;
  return info->dwFileVersionMS > 0x0008FFFF;
}

// The folder of the Media Center program: the command up to
// "\ehshell.exe", after its opening quote if it has one.
std::wstring FindMediaCenterFolder() {
  std::wstring command;
  if (!ReadCommand(kMediaCenterCommand, kMediaCenterCommand32, command)) return std::wstring();
  size_t match = command.find(L"\\ehshell.exe");
  if (match == std::wstring::npos) return std::wstring();
  size_t start = (!command.empty() && command[0] == L'"') ? 1 : 0;
  return match > start ? command.substr(start, match - start) : std::wstring();
}

HWND TopLevelOf(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  return root ? root : window;
}

}  // namespace

ProcessState& State() {
  static ProcessState state;
  return state;
}

bool MediaCenterMode() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().mediaCenter;
}

bool PlayerWindowExists() { return FindWindowW(kPlayerWindowClass, nullptr) != nullptr; }

bool ApplicationWindowExists() {
  return FindWindowW(MediaCenterMode() ? kMediaCenterWindowClass : kPlayerWindowClass, nullptr) != nullptr;
}

bool PlayerPath(std::wstring& path) {
  path.clear();
  std::wstring found;
  if (!ReadCommand(kPlayerAppPaths, kPlayerAppPaths32, found) || !FileVersionAtLeast9(found)) return false;
  path = found;
  return true;
}

bool PlayerUsable() {
  {
    std::lock_guard<std::mutex> hold(State().lock);
    if (State().playerUsable) return true;
  }
  std::wstring path;
  if (!PlayerPath(path) || !AtlAxWinInit()) return false;
  std::lock_guard<std::mutex> hold(State().lock);
  State().playerUsable = true;
  return true;
}

bool MediaCenterPath(std::wstring& path) {
  std::wstring command;
  if (!ReadCommand(kMediaCenterCommand, kMediaCenterCommand32, command)) return false;
  if (!command.empty() && command[0] == L'"') {
    size_t close = command.find(L'"', 1);
    path = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  } else {
    path = command;
  }
  return true;
}

HRESULT LaunchApplication() {
  bool mediaCenter = MediaCenterMode();
  std::wstring folder;
  if (mediaCenter) {
    std::lock_guard<std::mutex> hold(State().lock);
    if (State().mediaCenterFolder.empty()) State().mediaCenterFolder = FindMediaCenterFolder();
    folder = State().mediaCenterFolder;
  }
  SHELLEXECUTEINFOW info = {sizeof info};
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = mediaCenter ? L"ehshell.exe" : L"wmplayer.exe";
  info.lpParameters = mediaCenter ? kMediaCenterArguments : nullptr;
  info.lpDirectory = (mediaCenter && !folder.empty()) ? folder.c_str() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  std::lock_guard<std::mutex> hold(State().lock);
  State().launched = true;
  return S_OK;
}

void MediaCenterBringUp(bool wait) {
  {
    std::lock_guard<std::mutex> hold(State().lock);
    if (!State().mediaCenter || State().launched) return;
  }
  HWND mediaCenter = FindWindowW(kMediaCenterWindowClass, nullptr);
  if (!mediaCenter) return;
  if (TopLevelOf(GetForegroundWindow()) != mediaCenter) {
    // A failed start leaves nothing to wait for.
    if (FAILED(LaunchApplication())) wait = false;
    else Sleep(2000);
  }
  keybd_event(VK_CONTROL, 0, 0, 0);
  keybd_event('M', 0, 0, 0);
  keybd_event('M', 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  if (wait) Sleep(5000);
}

long LeadingNumber(const wchar_t* text, size_t maxDigits) {
  long value = 0;
  for (size_t i = 0; text && i < maxDigits && text[i] >= L'0' && text[i] <= L'9'; ++i) value = value * 10 + (text[i] - L'0');
  return value;
}

}  // namespace velmariscomwmp9
