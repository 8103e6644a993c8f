// The dialog-program layer over the windowing of platform/atl: the message
// loop with message filters and idle handlers, the application module that
// keeps each thread's loop, check and radio data exchange, and thin wrappers
// of buttons, list views and image lists. Header only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Atl.h"
#include "AtlWin.h"

// ---------------------------------------------------------------------------
// The message loop. Each message is offered to the filters, the last added
// first, before it is translated and dispatched; when the queue is empty
// the idle handlers run until none asks for more.
class CMessageFilter {
 public:
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;

 protected:
  ~CMessageFilter() = default;
};

class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;

 protected:
  ~CIdleHandler() = default;
};

class CMessageLoop {
 public:
  BOOL AddMessageFilter(CMessageFilter* filter) { return Add(m_filters, filter); }
  BOOL RemoveMessageFilter(CMessageFilter* filter) { return Remove(m_filters, filter); }
  BOOL AddIdleHandler(CIdleHandler* handler) { return Add(m_idleHandlers, handler); }
  BOOL RemoveIdleHandler(CIdleHandler* handler) { return Remove(m_idleHandlers, handler); }

  // Until WM_QUIT; its code.
  int Run() {
    bool idle = true;
    int idleCount = 0;
    for (;;) {
      while (idle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE))
        if (!OnIdle(idleCount++)) idle = false;
      const BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
      if (got == -1) continue;
      if (!got) break;
      if (!PreTranslateMessage(&m_msg)) {
        ::TranslateMessage(&m_msg);
        ::DispatchMessageW(&m_msg);
      }
      if (IsIdleMessage(&m_msg)) {
        idle = true;
        idleCount = 0;
      }
    }
    return static_cast<int>(m_msg.wParam);
  }

  // TRUE when a filter took the message.
  virtual BOOL PreTranslateMessage(MSG* msg) {
    // A filter may remove itself while it runs: walk a copy.
    const std::vector<CMessageFilter*> filters = m_filters;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
      if ((*it)->PreTranslateMessage(msg)) return TRUE;
    return FALSE;
  }
  // TRUE when a handler wants more idle calls.
  virtual BOOL OnIdle(int /*count*/) {
    const std::vector<CIdleHandler*> handlers = m_idleHandlers;
    BOOL more = FALSE;
    for (CIdleHandler* handler : handlers) more |= handler->OnIdle();
    return more;
  }

  virtual ~CMessageLoop() = default;

  MSG m_msg{};

 protected:
  // Messages after which the idle handlers run again.
  static BOOL IsIdleMessage(const MSG* msg) {
    switch (msg->message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_PAINT:
      case 0x0118:  // the caret's blink
        return FALSE;
      default:
        return TRUE;
    }
  }

 private:
  template <class P>
  static BOOL Add(std::vector<P*>& list, P* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return FALSE;
    list.push_back(item);
    return TRUE;
  }
  template <class P>
  static BOOL Remove(std::vector<P*>& list, P* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return FALSE;
    list.erase(it);
    return TRUE;
  }

  std::vector<CMessageFilter*> m_filters;
  std::vector<CIdleHandler*> m_idleHandlers;
};

// The program's module: the message loop of each thread that runs one.
class CAppModule : public CComModule {
 public:
  HRESULT Init(HINSTANCE instance) {
    m_hInst = instance;
    return S_OK;
  }
  void Term() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loops.clear();
  }
  BOOL AddMessageLoop(CMessageLoop* loop) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loops.emplace(::GetCurrentThreadId(), loop).second;
  }
  BOOL RemoveMessageLoop() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loops.erase(::GetCurrentThreadId()) != 0;
  }
  // The calling thread's loop, or null.
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_loops.find(threadId);
    return it == m_loops.end() ? nullptr : it->second;
  }
  HINSTANCE GetResourceInstance() const { return m_hInst ? m_hInst : CComModule::GetResourceInstance(); }

 private:
  HINSTANCE m_hInst = nullptr;
  std::mutex m_lock;
  std::map<DWORD, CMessageLoop*> m_loops;
};

// ---------------------------------------------------------------------------
// Data exchange between a dialog's controls and its variables:
//   BEGIN_DDX_MAP(CMyDlg) DDX_CHECK(id, flag) DDX_RADIO(firstId, index) END_DDX_MAP()
// DoDataExchange(FALSE) loads the controls, DoDataExchange(TRUE) saves them.
#define DDX_LOAD FALSE
#define DDX_SAVE TRUE

#define BEGIN_DDX_MAP(thisClass)                                      \
  BOOL DoDataExchange(BOOL bSaveAndValidate = FALSE, UINT nCtlID = static_cast<UINT>(-1)) { \
    (void)bSaveAndValidate;                                           \
    (void)nCtlID;
#define DDX_CHECK(nID, var)                                                 \
  if (nCtlID == static_cast<UINT>(-1) || nCtlID == static_cast<UINT>(nID)) \
    DDX_Check(static_cast<UINT>(nID), var, bSaveAndValidate);
#define DDX_RADIO(nID, var)                                                 \
  if (nCtlID == static_cast<UINT>(-1) || nCtlID == static_cast<UINT>(nID)) \
    DDX_Radio(static_cast<UINT>(nID), var, bSaveAndValidate);
#define END_DDX_MAP() \
  return TRUE;        \
  }

template <class T>
class CWinDataExchange {
 public:
  // A check box's state (0, 1 or 2, indeterminate) and a flag; a value
  // outside 0 to 2 is written to the box as 0.
  void DDX_Check(UINT id, int& value, BOOL save) {
    HWND dialog = static_cast<T*>(this)->m_hWnd;
    if (save) {
      value = static_cast<int>(::IsDlgButtonChecked(dialog, static_cast<int>(id)));
      return;
    }
    ::CheckDlgButton(dialog, static_cast<int>(id), value >= 0 && value <= 2 ? static_cast<UINT>(value) : 0);
  }
  // The index of the checked radio button of the group that starts at `id`
  // (up to the next control with WS_GROUP); -1 when none is checked.
  void DDX_Radio(UINT id, int& value, BOOL save) {
    HWND dialog = static_cast<T*>(this)->m_hWnd;
    HWND button = ::GetDlgItem(dialog, static_cast<int>(id));
    if (save) value = -1;
    for (int index = 0; button; ++index) {
      if (index > 0 && (::GetWindowLongPtrW(button, GWL_STYLE) & WS_GROUP)) break;
      if (save) {
        if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
      } else {
        ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      button = ::GetWindow(button, GW_HWNDNEXT);
    }
  }

 protected:
  ~CWinDataExchange() = default;
};

// ---------------------------------------------------------------------------
// Controls: the calls made on them, over a window handle.
template <class TBase>
class CButtonT : public TBase {
 public:
  CButtonT(HWND window = nullptr) : TBase(window) {}  // NOLINT
  UINT GetButtonStyle() const { return static_cast<UINT>(this->GetStyle() & 0xFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { this->SendMessage(BM_SETSTYLE, style, redraw); }
  int GetCheck() const { return static_cast<int>(this->SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { this->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};
using CButton = CButtonT<CWindow>;

class CImageList {
 public:
  CImageList(HIMAGELIST list = nullptr) : m_hImageList(list) {}  // NOLINT
  operator HIMAGELIST() const { return m_hImageList; }
  BOOL IsNull() const { return m_hImageList == nullptr; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL Destroy() {
    if (!m_hImageList) return FALSE;
    const BOOL done = ::ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return done;
  }
  int AddIcon(HICON icon) { return ::ImageList_AddIcon(m_hImageList, icon); }
  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }

  HIMAGELIST m_hImageList;
};

template <class TBase>
class CListViewCtrlT : public TBase {
 public:
  CListViewCtrlT(HWND window = nullptr) : TBase(window) {}  // NOLINT

  int GetItemCount() const { return static_cast<int>(this->SendMessage(LVM_GETITEMCOUNT)); }
  int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
    c.fmt = format;
    c.cx = width;
    c.pszText = const_cast<wchar_t*>(heading);
    return static_cast<int>(this->SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
  }
  // A row with its text and, unless -1, its image; its index or -1.
  int InsertItem(int item, const wchar_t* text, int image = -1) {
    LVITEMW row{};
    row.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    row.iItem = item;
    row.pszText = const_cast<wchar_t*>(text);
    row.iImage = image;
    return static_cast<int>(this->SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
  }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(this->SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(LVM_DELETEALLITEMS)); }
  std::wstring GetItemText(int item, int subItem = 0) const {
    std::wstring text(1024, L'\0');
    LVITEMW row{};
    row.iSubItem = subItem;
    row.pszText = text.data();
    row.cchTextMax = static_cast<int>(text.size());
    const int n = static_cast<int>(
        this->SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)));
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
  }
  BOOL SetItemText(int item, int subItem, const wchar_t* text) {
    LVITEMW row{};
    row.iSubItem = subItem;
    row.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(this->SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)));
  }
  // The row's image index; -1 when there is no such row.
  int GetItemImage(int item) const {
    LVITEMW row{};
    row.mask = LVIF_IMAGE;
    row.iItem = item;
    if (!this->SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row))) return -1;
    return row.iImage;
  }
  BOOL SetItemState(int item, UINT state, UINT mask) {
    LVITEMW row{};
    row.state = state;
    row.stateMask = mask;
    return static_cast<BOOL>(this->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)));
  }
  int GetNextItem(int item, int flags) const {
    return static_cast<int>(this->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), MAKELPARAM(flags, 0)));
  }
  int GetSelectedIndex() const { return GetNextItem(-1, LVNI_SELECTED); }
  BOOL EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(this->SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
  }
  HWND EditLabel(int item) { return reinterpret_cast<HWND>(this->SendMessage(LVM_EDITLABELW, static_cast<WPARAM>(item))); }
  HWND GetEditControl() const { return reinterpret_cast<HWND>(this->SendMessage(LVM_GETEDITCONTROL)); }
  HIMAGELIST SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(
        this->SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
  }
};
using CListViewCtrl = CListViewCtrlT<CWindow>;
