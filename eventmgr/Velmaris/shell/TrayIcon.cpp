#include "TrayIcon.h"

#include <algorithm>
#include <mutex>

#include "Dib.h"

namespace velmaris {

namespace {

std::mutex g_notifyLock;
NotifyIconCall g_notifyIcon;
// One menu timer and the icon it opens the menu of, per process.
UINT_PTR g_menuTimer = 0;
CTrayIcon* g_menuIcon = nullptr;

BOOL NotifyIcon(DWORD command, NOTIFYICONDATAW* record) {
  NotifyIconCall seam;
  {
    std::lock_guard<std::mutex> lock(g_notifyLock);
    seam = g_notifyIcon;
  }
  return seam ? seam(command, record) : ::Shell_NotifyIconW(command, record);
}

void KillMenuTimer() {
  if (g_menuTimer) ::KillTimer(nullptr, g_menuTimer);
  g_menuTimer = 0;
}

void CALLBACK ShowTrayMenuTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  KillMenuTimer();
  if (CTrayIcon* icon = g_menuIcon) icon->ShowMenu();
}

void CopyCut(wchar_t* target, size_t room, const Text& text) {
  const size_t n = std::min(text.size(), room - 1);
  wmemcpy(target, text.c_str(), n);
  target[n] = 0;
}

}  // namespace

void SetNotifyIconCall(NotifyIconCall call) {
  std::lock_guard<std::mutex> lock(g_notifyLock);
  g_notifyIcon = std::move(call);
}

// --- the queue

cNotificationObjectManager::~cNotificationObjectManager() {
  for (cNotificationObject* n : m_queue) delete n;
}

bool cNotificationObjectManager::Add(cNotificationObject* notification) {
  if (!notification) return false;
  m_queue.push_back(notification);
  if (!notification->m_urgent && m_current) return true;
  m_current = notification;
  return ShowCurrent();
}

bool cNotificationObjectManager::SelectNext() {
  if (m_queue.empty()) {
    m_current = nullptr;
    return false;
  }
  m_current = FindUrgent(true);
  if (!m_current) m_current = m_queue.front();
  return true;
}

bool cNotificationObjectManager::Remove(cNotificationObject* notification) {
  if (!notification) return false;
  m_queue.remove(notification);
  const bool wasCurrent = notification == m_current;
  delete notification;
  if (wasCurrent) {
    m_current = nullptr;
    HideCurrent();
    if (SelectNext()) ShowCurrent();
  }
  return true;
}

cNotificationObject* cNotificationObjectManager::FindById(DeviceHandle device) {
  for (cNotificationObject* n : m_queue)
    if (n->m_device == device) return n;
  return nullptr;
}

cNotificationObject* cNotificationObjectManager::FindUrgent(bool urgent) {
  for (cNotificationObject* n : m_queue)
    if (n->m_urgent == urgent) return n;
  return nullptr;
}

bool cNotificationObjectManager::RemoveById(DeviceHandle device) {
  cNotificationObject* found = FindById(device);
  return found && Remove(found);
}

bool cNotificationObjectManager::RemoveAllById(DeviceHandle device) {
  bool removed = false;
  while (cNotificationObject* found = FindById(device)) removed = Remove(found) || removed;
  return removed;
}

// --- the icon

CTrayIcon::CTrayIcon() {
  ZeroMemory(&m_record, sizeof m_record);
  m_record.cbSize = kNotifyIconRecordSize;
}

CTrayIcon::~CTrayIcon() {
  if (g_menuIcon == this) {
    KillMenuTimer();
    g_menuIcon = nullptr;
  }
  m_visible = FALSE;
  Refresh();
  if (m_defaultIcon) ::DestroyIcon(m_defaultIcon);
  if (m_menu) ::DestroyMenu(m_menu);
}

void CTrayIcon::SetCallback(HWND window, UINT message) {
  m_record.hWnd = window;
  m_record.uCallbackMessage = message;
}

BOOL CTrayIcon::Create(UINT identifier, UINT iconId, const Text& tooltip, UINT menuId, BOOL visible) {
  m_identifier = identifier;
  LoadIconById(iconId, m_defaultIcon);
  CopyCut(m_record.szTip, 128, tooltip);
  LoadMenuById(menuId);
  m_visible = visible;
  Refresh();
  return 1;
}

bool CTrayIcon::SetTooltip(const Text& text) {
  CopyCut(m_record.szTip, 128, text);
  return Refresh() != FALSE;
}

bool CTrayIcon::SetVisible(BOOL visible) {
  m_visible = visible;
  return Refresh(m_defaultIcon) != FALSE;
}

bool CTrayIcon::SetIconById(UINT iconId) {
  if (!LoadIconById(iconId, m_defaultIcon)) return false;
  return Refresh(m_defaultIcon) != FALSE;
}

BOOL CTrayIcon::Refresh(HICON icon) {
  if (!icon) icon = m_defaultIcon;
  m_record.uID = m_identifier;
  m_record.uFlags = 0;
  DWORD command;
  if (m_visible && icon) {
    command = m_record.hIcon ? NIM_MODIFY : NIM_ADD;
    m_record.hIcon = icon;
    m_record.uFlags = NIF_ICON;
  } else if (m_record.hIcon) {
    command = NIM_DELETE;
  } else {
    return 1;
  }
  if (m_record.szTip[0]) m_record.uFlags |= NIF_TIP;
  if (m_record.uCallbackMessage && m_record.hWnd) m_record.uFlags |= NIF_MESSAGE;
  const BOOL result = NotifyIcon(command, &m_record);
  if (command == NIM_DELETE || !result) m_record.hIcon = nullptr;
  return result;
}

bool CTrayIcon::LoadIconById(UINT iconId, HICON& icon) {
  if (iconId == 0) return true;
  if (icon) ::DestroyIcon(icon);
  icon = nullptr;
  if (const wchar_t* folder = TDib::GetImagesDir(); folder && *folder) {
    const Text path = Text(folder) + std::to_wstring(iconId).c_str() + L".ico";
    icon = static_cast<HICON>(::LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  }
  if (!icon)
    icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, 0));
  return icon != nullptr;
}

bool CTrayIcon::LoadMenuById(UINT menuId) {
  if (m_menu) ::DestroyMenu(m_menu);
  m_menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(menuId));
  return m_menu != nullptr;
}

LRESULT CTrayIcon::OnTrayNotification(WPARAM identifier, LPARAM event) {
  if (identifier != m_identifier) return 0;
  const UINT what = LOWORD(event);
  switch (what) {
    case NIN_BALLOONSHOW:
      return 1;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONUSERCLICK:
      if (m_current) Remove(m_current);
      return 1;
    default:
      break;
  }
  // The three clicks handled cancel a menu still to come; other pointer
  // events (moves over the icon among them) leave it.
  if (what == WM_LBUTTONDOWN || what == WM_LBUTTONDBLCLK || what == WM_RBUTTONDOWN) KillMenuTimer();
  switch (what) {
    case WM_LBUTTONDOWN:
      g_menuIcon = this;
      g_menuTimer = ::SetTimer(nullptr, 0, 700, &ShowTrayMenuTimerProc);
      return 1;
    case WM_LBUTTONDBLCLK: {
      ::SendMessageW(m_record.hWnd, WM_CANCELMODE, 0, 0);
      ::RedrawWindow(::GetDesktopWindow(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW);
      HMENU popup = m_menu ? ::GetSubMenu(m_menu, 0) : nullptr;
      if (popup) ::PostMessageW(m_record.hWnd, WM_COMMAND, ::GetMenuItemID(popup, 0), 0);
      return 1;
    }
    case WM_RBUTTONDOWN:
      ShowMenu();
      return 1;
    default:
      return 0;
  }
}

void CTrayIcon::ShowMenu() {
  HMENU popup = m_menu ? ::GetSubMenu(m_menu, 0) : nullptr;
  if (!popup) return;
  ::SetMenuDefaultItem(popup, 0, TRUE);
  POINT cursor = {};
  ::GetCursorPos(&cursor);
  ::SetForegroundWindow(m_record.hWnd);
  ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_record.hWnd, nullptr);
  ::PostMessageW(m_record.hWnd, WM_NULL, 0, 0);
}

BOOL CTrayIcon::ShowBalloon(const Text& text, const Text& title, DWORD iconKind, UINT timeout) {
  NOTIFYICONDATAW record;
  ZeroMemory(&record, sizeof record);
  record.cbSize = kNotifyIconRecordSize;
  record.hWnd = m_record.hWnd;
  record.uID = 0;
  record.uFlags = NIF_INFO;
  CopyCut(record.szInfo, 256, text);
  CopyCut(record.szInfoTitle, 64, title);
  record.dwInfoFlags = iconKind;
  record.uTimeout = timeout ? timeout : 50000;
  NotifyIcon(NIM_MODIFY, &record);
  return 1;
}

bool CTrayIcon::ShowCurrent() {
  if (m_queue.empty() || !m_current) return false;
  ShowBalloon(m_current->m_text, m_current->m_title, m_current->m_iconKind, m_current->m_timeout);
  return true;
}

bool CTrayIcon::HideCurrent() {
  ShowBalloon(Text(), Text(), 1, 0);
  return true;
}

}  // namespace velmaris
