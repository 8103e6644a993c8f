#include "Settings.h"

#include <cwchar>

#include "Module.h"

namespace taskhop {

namespace {
Settings* g_instance = nullptr;
}  // namespace

Settings* Settings::Instance() {
  if (!g_instance) g_instance = new Settings();
  return g_instance;
}

void Settings::Destroy() { delete g_instance; }

Settings::Settings() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(&version))
    windowsVersion6 = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
#pragma GCC diagnostic pop
  if (HMODULE user = LoadLibraryW(L"USER32.dll"))
    m_printWindow = reinterpret_cast<PrintWindowFn>(reinterpret_cast<void*>(GetProcAddress(user, "PrintWindow")));
  printWindowAvailable = m_printWindow != nullptr;
  m_windowTextOverWindow = OptionValue(Parser().LoadStringW(L"WINDOW_TEXT_OVER_WINDOW"));
  m_displayOverlayWindow = OptionValue(Parser().LoadStringW(L"DISPLAY_OVERLAY_WINDOW"));
}

Settings::~Settings() {
  if (g_instance == this) g_instance = nullptr;
}

int Settings::OptionValue(const wchar_t* text) { return text ? _wtoi(text) : 0; }

BOOL Settings::PrintWindow(HWND window, HDC dc, UINT flags) {
  if (!m_printWindow) return FALSE;
  // Where the system's printing does not reach another process's window
  // (Wine hands it this process's device context, which that process
  // cannot use), what the screen shows of a window that is on it stands in;
  // a print that works paints over it.
  // The desktop is not what the screen shows: the windows lie over it.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (process != GetCurrentProcessId() && IsWindowVisible(window) && !IsIconic(window) &&
      _wcsicmp(className, L"Progman") != 0) {
    UpdateWindow(window);  // a window just restored has painted then
    RECT rect{};
    GetWindowRect(window, &rect);
    HDC screen = GetDC(nullptr);
    BitBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left, rect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  }
  return m_printWindow(window, dc, flags);
}

HRESULT Settings::IsProcessElevated(HANDLE process, bool& elevated) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return E_FAIL;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  HRESULT result = E_FAIL;
  if (GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) {
    elevated = elevation.TokenIsElevated != 0;
    result = elevated ? 0 : 1;
  }
  CloseHandle(token);
  return result;
}

}  // namespace taskhop
