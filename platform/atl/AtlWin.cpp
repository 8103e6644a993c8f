// The window procedures of the window and dialog objects.
#include "AtlWin.h"

#include "AtlInternal.h"

namespace {

// The object of a window, as a window property.
constexpr wchar_t kObjectProperty[] = L"AtlWindowObject";

// The object whose dialog is being made on this thread: the system sends
// messages before CreateDialogParam returns.
thread_local CWindowImplRoot* t_creating = nullptr;

template <class Object>
Object* ObjectOf(HWND window) {
  return static_cast<Object*>(static_cast<CWindowImplRoot*>(::GetPropW(window, kObjectProperty)));
}

// WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC.
bool IsColourRequest(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Messages whose dialog-procedure answer is the result itself.
bool AnswersDirectly(UINT message) {
  switch (message) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return IsColourRequest(message);
  }
}

}  // namespace

BOOL CWindow::CenterWindow(HWND centerOn) {
  RECT own;
  if (!::GetWindowRect(m_hWnd, &own)) return FALSE;
  if (!centerOn) centerOn = ::GetWindow(m_hWnd, GW_OWNER);
  RECT area;
  if (centerOn) {
    ::GetWindowRect(centerOn, &area);
  } else {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) return FALSE;
    area = info.rcWork;
  }
  const int width = own.right - own.left, height = own.bottom - own.top;
  const int x = (area.left + area.right - width) / 2, y = (area.top + area.bottom - height) / 2;
  return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowImplRoot::ReflectNotifications(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  HWND child = IsColourRequest(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (wParam) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
      break;
    case WM_DELETEITEM:
      if (wParam) child = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
      break;
    case WM_COMPAREITEM:
      if (wParam) child = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
      break;
    default:
      break;
  }
  if (!child || !::IsWindow(child)) {
    handled = FALSE;
    return 1;
  }
  return ::SendMessageW(child, OCM__BASE + message, wParam, lParam);
}

BOOL CWindowImplRoot::Process(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const MSG msg{window, message, wParam, lParam, 0, {0, 0}};
  const MSG* outer = m_pCurrentMsg;
  m_pCurrentMsg = &msg;
  const BOOL handled = ProcessWindowMessage(window, message, wParam, lParam, result, 0);
  m_pCurrentMsg = outer;
  return handled;
}

LRESULT CALLBACK CWindowImplRoot::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowImplRoot* self = ObjectOf<CWindowImplRoot>(window);
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  const BOOL handled = self->Process(window, message, wParam, lParam, result);
  if (message == WM_NCDESTROY) {
    const WNDPROC super = self->m_pfnSuperWindowProc;
    self->Unsubclass();
    if (!handled) result = ::CallWindowProcW(super, window, message, wParam, lParam);
    self->OnFinalMessage(window);
    return result;
  }
  if (!handled) result = ::CallWindowProcW(self->m_pfnSuperWindowProc, window, message, wParam, lParam);
  return result;
}

INT_PTR CALLBACK CWindowImplRoot::StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowImplRoot* self = t_creating;
  t_creating = nullptr;
  if (!self) return FALSE;
  self->Handle() = window;
  ::SetPropW(window, kObjectProperty, self);
  ::SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
  return DialogProc(window, message, wParam, lParam);
}

INT_PTR CALLBACK CWindowImplRoot::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowImplRoot* self = ObjectOf<CWindowImplRoot>(window);
  if (!self) return FALSE;
  LRESULT result = 0;
  const BOOL handled = self->Process(window, message, wParam, lParam, result);
  if (message == WM_NCDESTROY) {
    ::RemovePropW(window, kObjectProperty);
    self->Handle() = nullptr;
    self->OnFinalMessage(window);
    return FALSE;
  }
  if (!handled) return FALSE;
  if (AnswersDirectly(message)) return static_cast<INT_PTR>(result);
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

BOOL CWindowImplRoot::Subclass(HWND window) {
  if (Handle() || !::IsWindow(window) || ::GetPropW(window, kObjectProperty)) return FALSE;
  if (!::SetPropW(window, kObjectProperty, this)) return FALSE;
  m_pfnSuperWindowProc =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
  Handle() = window;
  return TRUE;
}

HWND CWindowImplRoot::Unsubclass() {
  HWND window = Handle();
  if (!window) return nullptr;
  if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &WindowProc)
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
  ::RemovePropW(window, kObjectProperty);
  Handle() = nullptr;
  return window;
}

HWND CWindowImplRoot::CreateDialogFromTemplate(UINT templateId, HWND parent, LPARAM initParam) {
  if (Handle()) return nullptr;
  t_creating = this;
  HWND window = ::CreateDialogParamW(AtlThisModule(), MAKEINTRESOURCEW(templateId), parent, &StartDialogProc, initParam);
  t_creating = nullptr;
  return window;
}
