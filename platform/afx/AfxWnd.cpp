// Window objects: the handle map, the window procedure and its message
// maps, creation through a thread hook, subclassing, buttons.

#include <cwchar>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Afx.h"
#include "AfxModal.h"
#include "AfxState.h"

#include <commctrl.h>

using afx_state::State;
using afx_state::ThreadState;

namespace {

// Permanent objects of all threads: a window may be looked up (never
// handled) from a thread other than its own.
std::mutex& MapLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<HWND, CWnd*>& Permanent() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

void AddPermanent(HWND window, CWnd* object) {
  std::lock_guard<std::mutex> lock(MapLock());
  Permanent()[window] = object;
}

void RemovePermanent(HWND window, const CWnd* object) {
  std::lock_guard<std::mutex> lock(MapLock());
  auto it = Permanent().find(window);
  if (it != Permanent().end() && it->second == object) Permanent().erase(it);
}

bool IsPermanent(HWND window, const CWnd* object) {
  if (!window) return false;
  std::lock_guard<std::mutex> lock(MapLock());
  auto it = Permanent().find(window);
  return it != Permanent().end() && it->second == object;
}

bool ClassMatches(HWND window, const wchar_t* wanted) {
  if (!wanted) return false;
  if (IS_INTRESOURCE(wanted))
    return GetClassLongW(window, GCW_ATOM) == static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(wanted));
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return _wcsicmp(name, wanted) == 0;
}

}  // namespace

// Members the procedure and the hook need beyond the public ones.
struct AfxWindowAccess {
  // Takes over a window that is being created or subclassed.
  static void Adopt(CWnd* object, HWND window) {
    AddPermanent(window, object);
    object->m_hWnd = window;
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current != AfxWndProc) {
      object->m_pfnSuper = current;
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
  }

  static LRESULT Call(CWnd* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadState& state = State();
    const MSG saved = state.current;
    state.current = MSG{window, message, wParam, lParam, 0, {}};
    ++state.depth;
    LRESULT result = 0;
    try {
      result = object->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
      // A handler's exception must not unwind through the system's frames.
      e->Delete();
    } catch (...) {
    }
    if (message == WM_NCDESTROY && object->m_hWnd == window) {
      RemovePermanent(window, object);
      object->m_hWnd = nullptr;
      object->m_pfnSuper = nullptr;
      object->PostNcDestroy();
    }
    state.current = saved;
    if (--state.depth == 0) afx_state::FreePassing(false);
    return result;
  }
};

const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex lock;
  static std::unordered_map<std::wstring, std::wstring> names;
  wchar_t name[96];
  swprintf(name, 96, L"Afx:%llx:%x:%llx:%llx:%llx", reinterpret_cast<unsigned long long>(GetModuleHandleW(nullptr)),
           classStyle, reinterpret_cast<unsigned long long>(cursor), reinterpret_cast<unsigned long long>(background),
           reinterpret_cast<unsigned long long>(icon));
  std::lock_guard<std::mutex> guard(lock);
  auto found = names.find(name);
  if (found != names.end()) return found->second.c_str();
  WNDCLASSW wc{};
  wc.style = classStyle;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  RegisterClassW(&wc);  // already there from another copy of this table: the class serves as it is
  return names.emplace(name, name).first->second.c_str();
}

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* object = CWnd::FromHandlePermanent(window);
  if (!object) return ::DefWindowProcW(window, message, wParam, lParam);
  return AfxWindowAccess::Call(object, window, message, wParam, lParam);
}

namespace {

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  ThreadState& state = State();
  if (code == HCBT_CREATEWND && state.creating) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // Only the window asked for: the system may make helper windows first.
    if (ClassMatches(window, state.creatingClass)) {
      CWnd* object = state.creating;
      state.creating = nullptr;
      AfxWindowAccess::Adopt(object, window);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// While it lives, the next window of the class made on this thread is
// adopted by the object from its first message on.
class CreationScope {
 public:
  CreationScope(CWnd* object, const wchar_t* className) : state_(State()) {
    if (state_.createNesting++ == 0)
      state_.createHook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    outerCreating_ = state_.creating;
    outerClass_ = state_.creatingClass;
    state_.creating = object;
    state_.creatingClass = className;
  }
  ~CreationScope() {
    state_.creating = outerCreating_;
    state_.creatingClass = outerClass_;
    if (--state_.createNesting == 0 && state_.createHook) {
      UnhookWindowsHookEx(state_.createHook);
      state_.createHook = nullptr;
    }
  }
  CreationScope(const CreationScope&) = delete;
  CreationScope& operator=(const CreationScope&) = delete;

 private:
  ThreadState& state_;
  CWnd* outerCreating_;
  const wchar_t* outerClass_;
};

// After the system call: the object holds the window it asked for, or none.
BOOL FinishCreation(CWnd* object, HWND window) {
  if (!window) {
    if (IsPermanent(object->m_hWnd, object)) object->Detach();  // adopted, then refused while being created
    object->m_hWnd = nullptr;
    return FALSE;
  }
  if (object->m_hWnd != window) {
    // The hook did not see it (another hook ate the notification): adopt now.
    if (object->m_hWnd) object->Detach();
    AfxWindowAccess::Adopt(object, window);
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CWnd, CObject)

CWnd::~CWnd() {
  if (!IsPermanent(m_hWnd, this)) return;
  // From here on the window only reaches this object's base behaviour.
  if (!::DestroyWindow(m_hWnd) || m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(MapLock());
  auto it = Permanent().find(window);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* object = FromHandlePermanent(window)) return object;
  ThreadState& state = State();
  auto it = state.windows.find(window);
  if (it != state.windows.end()) return it->second.object.get();
  auto object = std::make_unique<CWnd>();
  object->m_hWnd = window;
  CWnd* result = object.get();
  state.windows[window] = afx_state::Passing<CWnd>{std::move(object), state.depth > 0};
  return result;
}

BOOL CWnd::Attach(HWND window) {
  if (!window || m_hWnd || FromHandlePermanent(window)) return FALSE;
  AddPermanent(window, this);
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  RemovePermanent(window, this);
  m_hWnd = nullptr;
  return window;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, void* param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCTW cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = style;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.lpCreateParams = param;
  cs.hInstance = GetModuleHandleW(nullptr);
  if (!PreCreateWindow(cs)) return FALSE;

  HWND window;
  {
    CreationScope scope(this, cs.lpszClass);
    window = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                             cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  }
  return FinishCreation(this, window);
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* param) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  const bool permanent = IsPermanent(m_hWnd, this);
  BOOL ok = ::DestroyWindow(m_hWnd);
  if (!permanent) m_hWnd = nullptr;
  return ok;
}

BOOL CWnd::SubclassWindow(HWND window) {
  if (!window || m_hWnd || !IsWindow(window) || FromHandlePermanent(window)) return FALSE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != GetCurrentProcessId()) return FALSE;
  if (!Attach(window)) return FALSE;
  PreSubclassWindow();
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  if (!previous) {
    Detach();
    return FALSE;
  }
  if (previous != AfxWndProc) m_pfnSuper = previous;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent || !parent->m_hWnd) return FALSE;
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

const MSG* CWnd::GetCurrentMessage() { return &State().current; }

void CWnd::ScreenToClient(RECT* rect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}

void CWnd::GetWindowText(CString& text) const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  ::GetWindowTextW(m_hWnd, text.GetBuffer(length + 1), length + 1);
  text.ReleaseBuffer();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

namespace {

thread_local UINT t_mapMessage = 0;

bool IsCtlColorMessage(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

UINT AfxMapMessage() { return t_mapMessage; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The map's pseudo entries are searched on their own, never for a message
  // that happens to carry their number.
  if (message == AFX_WM_CMDMSG || message == AFX_WM_REGISTERED || message == WM_CTLCOLOR) return FALSE;
  if (message == WM_NOTIFY && OnNotify(wParam, lParam, result)) return TRUE;
  const bool registered = message >= 0xC000 && message <= 0xFFFF;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry && entry->handler; ++entry) {
      if (entry->message == message && entry->handler(this, wParam, lParam, result)) return TRUE;
      if (registered && entry->message == AFX_WM_REGISTERED) {
        const UINT saved = t_mapMessage;
        t_mapMessage = message;
        const BOOL handled = entry->handler(this, wParam, lParam, result);
        t_mapMessage = saved;
        if (handled) return TRUE;
      }
    }
  }
  if (IsCtlColorMessage(message)) {
    // The control may answer for itself; else the window's OnCtlColor.
    CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (control && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    AfxCtlColor call{reinterpret_cast<HWND>(lParam), message - WM_CTLCOLORMSGBOX};
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
      for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry && entry->handler; ++entry)
        if (entry->message == WM_CTLCOLOR &&
            entry->handler(this, wParam, reinterpret_cast<LPARAM>(&call), result))
          return TRUE;
    return FALSE;
  }
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item && item->CtlType != ODT_MENU) {
      CWnd* control = FromHandlePermanent(item->hwndItem);
      if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
  }
  if (message == WM_COMMAND && lParam) {
    CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (control && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
  }
  if (message == WM_MEASUREITEM) {
    const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
    if (item && item->CtlType != ODT_MENU) {
      CWnd* control = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID)));
      if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
  }
  // A menu's or an accelerator's command (no control: code 0 or 1) is a
  // plain command.
  if (message == WM_COMMAND && OnCmdMsg(LOWORD(wParam), lParam ? HIWORD(wParam) : CN_COMMAND, nullptr, nullptr)) {
    *result = 0;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  AfxCmdCall call{id, code, extra, info != nullptr};
  LRESULT ignored = 0;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
    for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry && entry->handler; ++entry)
      if (entry->message == AFX_WM_CMDMSG && entry->handler(this, 0, reinterpret_cast<LPARAM>(&call), &ignored)) {
        if (info) info->pTarget = this;
        return TRUE;
      }
  return FALSE;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent) {
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    if (!onlyPermanent || FromHandlePermanent(child)) ::SendMessageW(child, message, wParam, lParam);
    if (deep && ::GetTopWindow(child)) FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, deep, onlyPermanent);
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const MSG& current = State().current;
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

// A control's own map may take the notification it sends its parent.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT ignored = 0;
  if (!result) result = &ignored;
  if (IsCtlColorMessage(message)) {
    // A null brush leaves the colours to the parent.
    LRESULT brush = 0;
    if (!OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, wParam, message - WM_CTLCOLORMSGBOX, &brush) || !brush) return FALSE;
    *result = brush;
    return TRUE;
  }
  if (message != WM_COMMAND && message != WM_NOTIFY) return FALSE;
  return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return FALSE;
  CWnd* control = FromHandlePermanent(header->hwndFrom);
  return control && control != this && control->OnChildNotify(WM_NOTIFY, wParam, lParam, result);
}
void CWnd::PostNcDestroy() {}
void CWnd::PreSubclassWindow() {}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  try {
    DoDataExchange(&exchange);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
    if (CWnd* object = FromHandlePermanent(window))
      if (object->PreTranslateMessage(msg)) return TRUE;
    if (window == stop) break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"BUTTON", caption, style, rect, parent, id);
}

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focused, UINT disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(normal)) return FALSE;
  BOOL ok = TRUE;
  if (selected && !m_bitmapSel.LoadBitmap(selected)) ok = FALSE;
  if (focused && !m_bitmapFocus.LoadBitmap(focused)) ok = FALSE;
  if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) ok = FALSE;
  return ok;
}

void CBitmapButton::SizeToContent() {
  BITMAP info{};
  if (!m_bitmap.GetBitmap(&info)) return;
  SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* item) {
  CBitmap* bitmap = &m_bitmap;
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.GetSafeHandle())
    bitmap = &m_bitmapSel;
  else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.GetSafeHandle())
    bitmap = &m_bitmapFocus;
  else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.GetSafeHandle())
    bitmap = &m_bitmapDisabled;
  if (!bitmap->GetSafeHandle()) return;
  HDC memory = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = ::SelectObject(memory, bitmap->GetSafeHandle());
  const RECT& r = item->rcItem;
  ::BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  DeleteDC(memory);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// The object sees every message first (the window is subclassed when it
// is created); what reaches the dialog procedure gets the system's default.
INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

namespace afx_state {

BOOL CreateFromTemplate(CWnd* object, UINT templateId, HWND parent) {
  if (object->m_hWnd) return FALSE;
  const wchar_t* name = MAKEINTRESOURCEW(templateId);
  HINSTANCE module = AfxFindResourceHandle(name, RT_DIALOG);
  if (!module) return FALSE;
  HRSRC resource = FindResourceW(module, name, RT_DIALOG);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
  if (!dialogTemplate) return FALSE;
  HWND window;
  {
    CreationScope scope(object, MAKEINTATOM(0x8002));  // the system's dialog class
    window = CreateDialogIndirectParamW(module, dialogTemplate, parent, AfxDlgProc, 0);
  }
  return FinishCreation(object, window);
}

}  // namespace afx_state

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  return afx_state::CreateFromTemplate(this, templateId, parent ? parent->m_hWnd : nullptr);
}

BOOL CDialog::OnInitDialog() { return TRUE; }

BOOL CDialog::PreTranslateMessage(MSG* msg) { return m_hWnd && ::IsDialogMessageW(m_hWnd, msg); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    if (LOWORD(wParam) == IDOK) OnOK();
    else OnCancel();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

namespace {

BOOL CALLBACK TellModalState(HWND child, LPARAM state) {
  ::SendMessageW(child, WM_AFX_MODALSTATE, static_cast<WPARAM>(state), 0);
  return TRUE;
}

}  // namespace

void AfxSetModalState(HWND window, BOOL modal) {
  HWND top = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
  if (top) ::EnumChildWindows(top, TellModalState, static_cast<LPARAM>(modal));
}

INT_PTR CDialog::DoModal() {
  m_modal = true;
  m_endModal = false;
  m_modalResult = -1;
  if (!Create(m_nIDTemplate, m_pParentWnd)) {
    m_modal = false;
    return -1;
  }
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  const bool disable = owner && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner);
  if (!m_endModal) {
    if (disable) ::EnableWindow(owner, FALSE);
    if (disable) AfxSetModalState(owner, TRUE);
    ::ShowWindow(m_hWnd, SW_SHOW);
    RunModalLoop(m_hWnd, m_endModal, [] { return true; });
    if (disable) AfxSetModalState(owner, FALSE);
    if (disable) ::EnableWindow(owner, TRUE);
  }
  m_modal = false;
  if (m_hWnd) DestroyWindow();
  return m_modalResult;
}

void CDialog::EndDialog(int result) {
  if (!m_modal) return;
  m_modalResult = result;
  m_endModal = true;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"COMBOBOX", nullptr, style, rect, parent, id);
}

namespace {

// An item's text of a list box or combo box (both answer -1 for an index
// outside the list); -1 with an empty text then.
int ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index, CString& text) {
  const int length = static_cast<int>(::SendMessageW(control, lengthMessage, index, 0));
  if (length < 0) {
    text.Empty();
    return length;
  }
  const int got = static_cast<int>(
      ::SendMessageW(control, textMessage, index, reinterpret_cast<LPARAM>(text.GetBuffer(length + 1))));
  text.ReleaseBuffer(got < 0 ? 0 : got);
  return got;
}

// The owner-draw notifications of a control with DrawItem and MeasureItem.
template <class Control>
BOOL OwnerDrawNotify(Control* control, UINT message, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM)
    control->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  else if (message == WM_MEASUREITEM)
    control->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  else
    return FALSE;
  if (result) *result = TRUE;
  return TRUE;
}

}  // namespace

int CComboBox::GetLBText(int index, CString& text) const {
  return ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

void CComboBox::DrawItem(DRAWITEMSTRUCT*) {}
void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return OwnerDrawNotify(this, message, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CComboBox::SetDroppedRows(int rows) {
  const int field = static_cast<int>(::SendMessageW(m_hWnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  const int row = static_cast<int>(::SendMessageW(m_hWnd, CB_GETITEMHEIGHT, 0, 0));
  RECT place{};
  if (field <= 0 || row <= 0 || !::GetWindowRect(m_hWnd, &place)) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, place.right - place.left, field + 8 + (rows < 1 ? 1 : rows) * row + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CComboBox::SetCueBanner(const wchar_t* text) {
  m_cueBanner.clear();
  if (::SendMessageW(m_hWnd, CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(text)) == 1) return TRUE;
  m_cueBanner = text ? text : L"";
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

void CComboBox::PaintCueBanner() {
  const bool dropDownList = (::GetWindowLongW(m_hWnd, GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
  if (m_cueBanner.empty() || !dropDownList || GetCurSel() != CB_ERR) return;
  RECT r{};
  ::GetClientRect(m_hWnd, &r);
  r.left += 4;
  r.right -= ::GetSystemMetrics(SM_CXVSCROLL) + 2;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
  const bool focused = ::GetFocus() == m_hWnd;
  ::SetTextColor(dc, ::GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, m_cueBanner.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
  if (message == WM_PAINT) PaintCueBanner();
  // Focus changes repaint the face without a WM_PAINT of their own.
  if ((message == WM_SETFOCUS || message == WM_KILLFOCUS) && !m_cueBanner.empty()) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return result;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"EDIT", nullptr, style, rect, parent, id);
}

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"LISTBOX", nullptr, style, rect, parent, id);
}

int CListBox::GetText(int index, CString& text) const {
  return ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return OwnerDrawNotify(this, message, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() { throw new CUserException; }

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  if (!control) Fail();
  m_idLastControl = control;
  return control;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_idLastControl) ::SetFocus(m_idLastControl);
  AfxThrowUserException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const int length = ::GetWindowTextLengthW(control);
    ::GetWindowTextW(control, value.GetBuffer(length + 1), length + 1);
    value.ReleaseBuffer();
  } else {
    ::SetWindowTextW(control, value);
  }
}

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const wchar_t* text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;  // the owner relays the messages (RelayEvent)
  tool.hwnd = window ? ::GetParent(window->m_hWnd) : nullptr;
  tool.uId = reinterpret_cast<UINT_PTR>(window ? window->m_hWnd : nullptr);
  tool.lpszText = const_cast<wchar_t*>(text ? text : L"");
  return static_cast<BOOL>(::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
}

void CToolTipCtrl::UpdateTipText(const wchar_t* text, CWnd* window) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = window ? ::GetParent(window->m_hWnd) : nullptr;
  tool.uId = reinterpret_cast<UINT_PTR>(window ? window->m_hWnd : nullptr);
  tool.lpszText = const_cast<wchar_t*>(text ? text : L"");
  ::SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

CString CMenu::GetMenuString(int position) const {
  wchar_t text[256] = {};
  if (m_hMenu) ::GetMenuStringW(m_hMenu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
  return CString(text);
}
