#include "TrayIconLite.h"

#include <cwchar>
#include <utility>

#include "OSInfo.h"

namespace orn {

namespace {

static_assert(kTrayRecordSize == 968, "the record the shell is given");

NotifyIconCall& IconCall() {
  static NotifyIconCall call;
  return call;
}

const UINT g_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

// Copies at most `limit` characters and the terminator.
void CopyCut(wchar_t* to, const wchar_t* from, size_t limit) {
  if (!from) from = L"";
  wcsncpy(to, from, limit);
  to[limit] = L'\0';
}

}  // namespace

void SetNotifyIconCall(NotifyIconCall call) { IconCall() = std::move(call); }

UINT TaskbarCreatedMessage() { return g_taskbarCreated; }

CTrayIconLite::CTrayIconLite() : m_data{} { m_data.cbSize = kTrayRecordSize; }

CTrayIconLite::~CTrayIconLite() {
  if (m_visible) {
    m_visible = FALSE;
    Update();
  }
  m_parentHook.Unhook();
  m_windowHook.Unhook();
  if (m_image) DestroyIcon(m_image);
}

BOOL CTrayIconLite::Create(UINT id, const wchar_t* iconFile, const wchar_t* tooltip, BOOL visible, CWnd* window,
                           UINT message) {
  m_id = id;
  m_data.uID = id;
  SetIconFile(iconFile);
  SetTooltip(tooltip);
  SetNotificationWindow(window, message);
  if ((visible != FALSE) != (m_visible != FALSE)) {
    m_visible = visible;
    Update();
  }
  return TRUE;
}

BOOL CTrayIconLite::SetIconFile(const wchar_t* file) {
  if (m_image) DestroyIcon(m_image);
  m_image = nullptr;
  if (!file) return TRUE;
  m_image = static_cast<HICON>(LoadImageW(nullptr, file, IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
  return m_image != nullptr;
}

void CTrayIconLite::SetTooltip(const wchar_t* text) { CopyCut(m_data.szTip, text, 127); }

void CTrayIconLite::SetNotificationWindow(CWnd* window, UINT message) {
  HWND handle = window ? window->GetSafeHwnd() : nullptr;
  m_data.hWnd = handle;
  m_data.uCallbackMessage = message;
  m_windowHook.HookWindow(handle);
  HWND parent = handle ? GetAncestor(handle, GA_ROOT) : nullptr;
  m_parentHook.HookWindow(parent && parent != handle ? parent : nullptr);
}

BOOL CTrayIconLite::SetVisible(BOOL visible) {
  if ((visible != FALSE) == (m_visible != FALSE)) return TRUE;
  m_visible = visible;
  return Update();
}

BOOL CTrayIconLite::Notify(DWORD command) {
  const NotifyIconCall& call = IconCall();
  return call ? call(command, &m_data) : Shell_NotifyIconW(command, &m_data);
}

BOOL CTrayIconLite::Update() {
  m_data.uID = m_id;
  m_data.uFlags = 0;
  DWORD command = NIM_DELETE;
  if (m_visible && m_image) {
    m_data.uFlags = NIF_ICON;
    command = m_data.hIcon ? NIM_MODIFY : NIM_ADD;
    m_data.hIcon = m_image;
  } else if (!m_data.hIcon) {
    return TRUE;  // not in the area
  }
  if (m_data.szTip[0]) m_data.uFlags |= NIF_TIP;
  if (m_data.uCallbackMessage && m_data.hWnd) m_data.uFlags |= NIF_MESSAGE;
  const BOOL result = Notify(command);
  if (command == NIM_DELETE || !result) m_data.hIcon = nullptr;
  return result;
}

BOOL CTrayIconLite::ShowBalloon(const wchar_t* text, const wchar_t* title, UINT timeout, BOOL realTime,
                                BOOL useImage, DWORD infoFlags) {
  if (!m_visible) return TRUE;
  m_data.cbSize = kTrayRecordSize;
  m_data.uFlags = NIF_INFO;
  if (useImage && m_image) m_data.uFlags |= NIF_ICON;
  if (realTime && ReportedWindowsVersion().dwMajorVersion > 5) m_data.uFlags |= NIF_REALTIME;
  m_data.uTimeout = timeout;
  m_data.dwInfoFlags = infoFlags;
  // The icon handle also marks the icon as in the area. A balloon neither
  // adds nor removes the icon, so the mark is kept whatever the shell
  // answers: an icon whose add failed stays out, to be added afresh, and a
  // shown one whose balloon timed out stays in, to be changed, not added
  // again under an id that is there.
  const HICON shown = m_data.hIcon;
  m_data.hIcon = m_image;
  CopyCut(m_data.szInfo, text, 255);
  CopyCut(m_data.szInfoTitle, title, 63);
  const BOOL result = Notify(NIM_MODIFY);
  m_data.hIcon = shown ? m_image : nullptr;
  return result;
}

LRESULT CTrayIconLite::OnTrayNotification(WPARAM wParam, LPARAM lParam) {
  if (wParam != m_id || (LOWORD(lParam) != WM_RBUTTONUP && LOWORD(lParam) != WM_LBUTTONDBLCLK)) return 0;
  const wchar_t* name = MAKEINTRESOURCEW(m_id);
  HINSTANCE module = m_id ? AfxFindResourceHandle(name, MAKEINTRESOURCEW(4)) : nullptr;  // RT_MENU
  HMENU menu = module ? LoadMenuW(module, name) : nullptr;
  if (!menu) return 0;
  HMENU popup = GetSubMenu(menu, 0);
  if (!popup) {
    DestroyMenu(menu);
    return 0;
  }
  HWND window = m_data.hWnd;
  if (LOWORD(lParam) == WM_RBUTTONUP) {
    SetMenuDefaultItem(popup, 0, TRUE);
    SetForegroundWindow(window);
    POINT at{};
    GetCursorPos(&at);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
  } else {
    SendMessageW(window, WM_COMMAND, GetMenuItemID(popup, 0), 0);
  }
  DestroyMenu(menu);
  return 1;
}

LRESULT CTrayIconLite::OnTaskbarCreated() {
  m_data.hIcon = nullptr;
  Update();
  return 0;
}

LRESULT CTrayIconLite::CTrayHook::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_icon->m_data.uCallbackMessage && message == m_icon->m_data.uCallbackMessage && m_hWnd == m_icon->m_data.hWnd)
    m_icon->OnTrayNotification(wParam, lParam);
  else if (message == TaskbarCreatedMessage())
    m_icon->OnTaskbarCreated();
  return Default();
}

}  // namespace orn
