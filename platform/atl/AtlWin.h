// Windowing of the layer: `CWindow` over a window handle, `CWindowImpl`
// that subclasses an existing window, the modeless `CDialogImpl` made from a
// dialog template of the module, and message maps with message, command,
// notification and reflection entries. A control's notification reflected
// back to it arrives as the message plus OCM__BASE (0x2000).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#define OCM__BASE (WM_USER + 0x1c00)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)

// ---------------------------------------------------------------------------
// A window handle with the calls made on it; it owns nothing.
class CWindow {
 public:
  CWindow(HWND window = nullptr) : m_hWnd(window) {}  // NOLINT: a handle stands for its window
  CWindow& operator=(HWND window) {
    m_hWnd = window;
    return *this;
  }
  operator HWND() const { return m_hWnd; }

  void Attach(HWND window) { m_hWnd = window; }
  HWND Detach() {
    HWND old = m_hWnd;
    m_hWnd = nullptr;
    return old;
  }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }

  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  // Removes, then adds style bits; FALSE when nothing changed.
  BOOL ModifyStyle(DWORD remove, DWORD add) {
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
  }

  BOOL SetWindowText(const wchar_t* text) { return ::SetWindowTextW(m_hWnd, text); }
  std::wstring GetWindowText() const {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  BOOL SetDlgItemText(int id, const wchar_t* text) { return ::SetDlgItemTextW(m_hWnd, id, text); }
  BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  HICON SetIcon(HICON icon, BOOL big = TRUE) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  // Centred on the owner, or without one on the work area of the nearest
  // monitor.
  BOOL CenterWindow(HWND centerOn = nullptr);

  HWND m_hWnd;
};

// ---------------------------------------------------------------------------
// Message maps. A class lists its entries between BEGIN_MSG_MAP and
// END_MSG_MAP; the first entry that takes a message ends the walk. A handler
// may clear `bHandled` to let the walk go on.
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                    DWORD mapId) = 0;

 protected:
  ~CMessageMap() = default;
};

#define BEGIN_MSG_MAP(theClass)                                                                               \
 public:                                                                                                      \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,            \
                            DWORD dwMsgMapID = 0) override {                                                 \
    BOOL bHandled = TRUE;                                                                                     \
    (void)hWnd;                                                                                               \
    (void)bHandled;                                                                                           \
    if (dwMsgMapID == 0) {
#define MESSAGE_HANDLER(msg, func)                          \
  if (uMsg == (msg)) {                                      \
    bHandled = TRUE;                                        \
    lResult = func(uMsg, wParam, lParam, bHandled);         \
    if (bHandled) return TRUE;                              \
  }
#define COMMAND_HANDLER(id, code, func)                                                                  \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                        \
    bHandled = TRUE;                                                                                     \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);            \
    if (bHandled) return TRUE;                                                                           \
  }
#define COMMAND_ID_HANDLER(id, func)                                                                     \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                    \
    bHandled = TRUE;                                                                                     \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);            \
    if (bHandled) return TRUE;                                                                           \
  }
#define NOTIFY_HANDLER(id, cd, func)                                                                     \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&      \
      reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                                \
    bHandled = TRUE;                                                                                     \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);               \
    if (bHandled) return TRUE;                                                                           \
  }
// Every notification, command and drawing request of a control not taken
// above goes back to the control as the message plus OCM__BASE.
#define REFLECT_NOTIFICATIONS()                                       \
  {                                                                   \
    bHandled = TRUE;                                                  \
    lResult = ReflectNotifications(uMsg, wParam, lParam, bHandled);   \
    if (bHandled) return TRUE;                                        \
  }
#define CHAIN_MSG_MAP(theChainClass)                                                                 \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
#define END_MSG_MAP() \
  }                   \
  return FALSE;       \
  }

// ---------------------------------------------------------------------------
// What the window and dialog objects share: the window procedure that finds
// the object of a handle, the message being handled, reflection.
class CWindowImplRoot : public CMessageMap {
 public:
  // The message being handled by the object.
  const MSG* m_pCurrentMsg = nullptr;

  // Sends a control's message back to it as the message plus OCM__BASE;
  // bHandled is cleared when the message comes from no control.
  static LRESULT ReflectNotifications(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

 protected:
  ~CWindowImplRoot() = default;
  virtual HWND& Handle() = 0;
  // Called after the window's last message (WM_NCDESTROY).
  virtual void OnFinalMessage(HWND) {}

  // The map's answer, with the message noted as the current one.
  BOOL Process(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Routes an existing window through the object; FALSE when it already
  // belongs to an object.
  BOOL Subclass(HWND window);
  HWND Unsubclass();
  // A dialog of this module's template, its messages going to the object.
  HWND CreateDialogFromTemplate(UINT templateId, HWND parent, LPARAM initParam);

  WNDPROC m_pfnSuperWindowProc = nullptr;
};

// A window class that subclasses an existing window: its map sees the
// window's messages first, default processing goes to the window's own
// procedure.
template <class T, class TBase = CWindow>
class CWindowImpl : public TBase, public CWindowImplRoot {
 public:
  BOOL SubclassWindow(HWND window) { return Subclass(window); }
  HWND UnsubclassWindow() { return Unsubclass(); }
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, message, wParam, lParam);
  }

 protected:
  HWND& Handle() override { return this->m_hWnd; }
};

// A modeless dialog of the template T::IDD of the module the layer is in.
template <class T, class TBase = CWindow>
class CDialogImpl : public TBase, public CWindowImplRoot {
 public:
  HWND Create(HWND parent, LPARAM initParam = 0) { return CreateDialogFromTemplate(T::IDD, parent, initParam); }

 protected:
  HWND& Handle() override { return this->m_hWnd; }
};
