#include "WindowsHelper.h"

#include <cstdio>

#include "ProcAddress.h"

cVistaHelper::cVistaHelper() { Initialize(); }

cVistaHelper::~cVistaHelper() { ShutDown(); }

void cVistaHelper::Initialize() {
  m_isCompositionEnabled = nullptr;
  m_module = LoadLibraryW(kLibrary);
}

void cVistaHelper::ShutDown() {
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  m_isCompositionEnabled = nullptr;
}

bool cVistaHelper::CompositionInEffect(HRESULT queryResult, BOOL enabled, bool homeBasic) {
  return SUCCEEDED(queryResult) && enabled && !homeBasic;
}

bool cVistaHelper::IsDWMCompositionEnabled() {
  if (!m_module) return false;
  if (!m_isCompositionEnabled)
    m_isCompositionEnabled = BindExport<IsCompositionEnabledFn>(m_module, "DwmIsCompositionEnabled");
  if (!m_isCompositionEnabled) return false;
  BOOL enabled = FALSE;
  const HRESULT hr = m_isCompositionEnabled(&enabled);
  if (FAILED(hr) || !enabled) return false;
  return CompositionInEffect(hr, enabled, IsVistaHomeBasic());
}

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool cVistaHelper::IsVistaHomeBasic() {
  using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
  HMODULE kernel = LoadLibraryW(L"kernel32.dll");
  if (!kernel) return false;
  bool homeBasic = false;
  if (auto getProductInfo = BindExport<GetProductInfoFn>(kernel, "GetProductInfo")) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    DWORD type = 0;
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) &&
        getProductInfo(info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor, info.wServicePackMinor,
                       &type))
      homeBasic = type == PRODUCT_HOME_BASIC;
  }
  FreeLibrary(kernel);
  return homeBasic;
}

// ---------------------------------------------------------------------------
HWND cWindowsHelper::GetFocusWindow(HWND window) {
  const DWORD self = GetCurrentThreadId();
  const DWORD other = GetWindowThreadProcessId(window, nullptr);
  if (!AttachThreadInput(self, other, TRUE)) return nullptr;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const BOOL read = GetGUIThreadInfo(other, &info);
  AttachThreadInput(self, other, FALSE);
  return read ? info.hwndFocus : nullptr;
}

HWND cWindowsHelper::GetChildWindow(HWND parent, const CStdStr<wchar_t>& className) {
  m_found = nullptr;
  m_className = className;
  EnumChildWindows(parent, EnumChildProc, reinterpret_cast<LPARAM>(this));
  return m_found;
}

BOOL CALLBACK cWindowsHelper::EnumChildProc(HWND window, LPARAM parameter) {
  auto* self = reinterpret_cast<cWindowsHelper*>(parameter);
  wchar_t name[260] = {};
  GetClassNameW(window, name, 260);
  if (self->m_className.CompareNoCase(name) == 0) self->m_found = window;
  return TRUE;
}

CStdStr<wchar_t> cWindowsHelper::HandleToString(HWND window) {
  char text[32];
  snprintf(text, sizeof text, "%ld", static_cast<long>(reinterpret_cast<LONG_PTR>(window)));
  return CStdStr<wchar_t>(text);
}
