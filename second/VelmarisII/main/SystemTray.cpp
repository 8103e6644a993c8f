#include "SystemTray.h"

#include <cstddef>
#include <cwchar>
#include <string>

#include "Names.h"
#include "StringsXml.h"
#include "resource.h"

namespace velmarisii {

static_assert(offsetof(NOTIFYICONDATAW, guidItem) + sizeof(GUID) == kTrayRecordSize);

namespace {

CSystemTray* g_tray = nullptr;
// Registered before the program's entry runs.
const UINT g_taskbarCreated = RegisterWindowMessageW(kTaskbarCreatedMessage);

constexpr wchar_t kTrayClass[] = L"TrayIconClass";

}  // namespace

CSystemTray::CSystemTray() { g_tray = this; }

CSystemTray::~CSystemTray() {
  RemoveIcon();
  if (m_window) DestroyWindow(m_window);
  if (g_tray == this) g_tray = nullptr;
}

bool CSystemTray::Create(datalib::cStringsXML* strings, HINSTANCE instance, HWND target, UINT callbackMessage,
                         const wchar_t* tip, HICON icon, UINT id, bool hidden, const wchar_t* balloonText,
                         const wchar_t* balloonTitle, DWORD balloonFlags, UINT balloonSeconds) {
  m_strings = strings;
  const DWORD version = GetVersion();
  const DWORD major = LOBYTE(LOWORD(version));
  m_enabled = major >= 4;
  if (!m_enabled) return false;
  m_extended = !(version & 0x80000000) && major > 4;
  m_instance = instance;
  WNDCLASSEXW wc = {sizeof wc};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayClass;
  RegisterClassExW(&wc);
  m_window = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  m_target = target;
  m_data.cbSize = kTrayRecordSize;
  m_data.hWnd = target ? target : m_window;
  m_data.uID = id;
  m_data.hIcon = icon;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_data.uCallbackMessage = callbackMessage;
  wcsncpy(m_data.szTip, tip ? tip : L"", 127);
  m_data.szTip[127] = 0;
  if (m_extended && balloonText && *balloonText) {
    m_data.uFlags |= NIF_INFO;
    wcsncpy(m_data.szInfo, balloonText, 255);
    wcsncpy(m_data.szInfoTitle, balloonTitle ? balloonTitle : L"", 63);
    m_data.uTimeout = balloonSeconds * 1000;
    m_data.dwInfoFlags = balloonFlags;
  }
  m_hidden = hidden;
  if (m_extended && m_hidden) {
    m_data.uFlags = NIF_STATE;
    m_data.dwState = NIS_HIDDEN;
    m_data.dwStateMask = NIS_HIDDEN;
  }
  m_creationFlags = m_data.uFlags;
  bool result = true;
  if (!m_hidden || m_extended) {
    result = Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
    m_removed = m_hidden = m_pending = !result;
  }
  return result;
}

bool CSystemTray::ShowIcon() {
  if (m_removed) return AddIcon();
  if (!m_hidden) return true;
  if (m_extended) {
    m_data.uFlags = NIF_STATE;
    m_data.dwState = 0;
    m_data.dwStateMask = NIS_HIDDEN;
    m_hidden = Shell_NotifyIconW(NIM_MODIFY, &m_data) == FALSE;
  } else {
    AddIcon();
  }
  return !m_hidden;
}

bool CSystemTray::HideIcon() {
  if (!m_enabled || m_removed) return true;
  if (m_extended) {
    m_data.uFlags = NIF_STATE;
    m_data.dwState = NIS_HIDDEN;
    m_data.dwStateMask = NIS_HIDDEN;
    m_hidden = Shell_NotifyIconW(NIM_MODIFY, &m_data) != FALSE;
  } else {
    RemoveIcon();
  }
  return m_hidden;
}

bool CSystemTray::AddIcon() {
  if (!m_removed) RemoveIcon();
  if (!m_enabled) return !m_removed;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  if (Shell_NotifyIconW(NIM_ADD, &m_data)) {
    m_hidden = m_removed = false;
  } else {
    m_pending = true;
  }
  return !m_removed;
}

bool CSystemTray::RemoveIcon() {
  m_pending = false;
  if (!m_enabled || m_removed) return true;
  m_data.uFlags = 0;
  if (Shell_NotifyIconW(NIM_DELETE, &m_data)) m_hidden = m_removed = true;
  return m_removed;
}

void CSystemTray::AddAgain() {
  if (!m_pending || m_hidden) return;
  m_data.uFlags = m_creationFlags;
  const bool added = Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
  m_hidden = !added;
  m_pending = added;
}

LRESULT CSystemTray::OnTrayNotification(WPARAM wParam, LPARAM lParam) {
  if (wParam != m_data.uID || !m_target) return 0;
  const UINT mouse = LOWORD(lParam);
  if (mouse == WM_RBUTTONUP) {
    HMENU menu = LoadMenuW(m_instance, MAKEINTRESOURCEW(m_data.uID));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
      if (menu) DestroyMenu(menu);
      return 1;
    }
    std::wstring settings = L"Settings", exit = L"Exit";
    if (m_strings) {
      m_strings->GetString(kSettingsAlias, settings);
      m_strings->GetString(kExitAlias, exit);
    }
    ModifyMenuW(popup, ID_SETTINGS, MF_BYCOMMAND | MF_STRING, ID_SETTINGS, settings.c_str());
    ModifyMenuW(popup, IDM_EXIT, MF_BYCOMMAND | MF_STRING, IDM_EXIT, exit.c_str());
    SetMenuDefaultItem(popup, m_defaultItem, m_defaultByPosition);
    CustomizeMenu(popup);
    POINT cursor = {};
    GetCursorPos(&cursor);
    SetForegroundWindow(m_data.hWnd);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_target, nullptr);
    PostMessageW(m_data.hWnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
  } else if (mouse == WM_LBUTTONDBLCLK) {
    SetForegroundWindow(m_data.hWnd);
    HMENU menu = LoadMenuW(m_instance, MAKEINTRESOURCEW(m_data.uID));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (popup) {
      const UINT command = GetMenuItemID(popup, static_cast<int>(m_defaultItem));
      PostMessageW(m_target, WM_COMMAND, command, 0);
    }
    if (menu) DestroyMenu(menu);
  }
  return 1;
}

LRESULT CALLBACK CSystemTray::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSystemTray* tray = g_tray;
  if (tray) {
    if (message == g_taskbarCreated || (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA)) {
      tray->AddAgain();
      return 0;
    }
    if (message == tray->m_data.uCallbackMessage && tray->m_data.uCallbackMessage != 0)
      return tray->OnTrayNotification(wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace velmarisii
