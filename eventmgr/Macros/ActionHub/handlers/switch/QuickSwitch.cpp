#include "QuickSwitch.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <utility>

#include "ActionHubModule.h"
#include "ProcessFinder.h"
#include "TaskWindows.h"
#include "WindowContext.h"

namespace orn {

namespace {

// The window properties in which programs keep their icons.
constexpr ATOM kSmallIconProp = 0xC042;
constexpr ATOM kLargeIconProp = 0xC03E;

void Replace(HICON& copy, HICON icon) {
  if (!icon) return;
  if (copy) DestroyIcon(copy);
  copy = CopyIcon(icon);
}

HICON ClassIcon(HWND window, int index) {
  return reinterpret_cast<HICON>(GetClassLongPtrW(window, index));
}

BOOL CALLBACK CollectTask(HWND window, LPARAM context) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if ((style & WS_VISIBLE) && !(exStyle & WS_EX_TOOLWINDOW))
    reinterpret_cast<std::vector<CTaskInfo>*>(context)->push_back(CTaskInfo::For(window));
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
CTaskInfo::CTaskInfo(CTaskInfo&& other) noexcept { *this = std::move(other); }

CTaskInfo& CTaskInfo::operator=(CTaskInfo&& other) noexcept {
  if (this == &other) return *this;
  if (largeIcon) DestroyIcon(largeIcon);
  if (smallIcon) DestroyIcon(smallIcon);
  largeIcon = std::exchange(other.largeIcon, nullptr);
  smallIcon = std::exchange(other.smallIcon, nullptr);
  window = other.window;
  title = other.title;
  return *this;
}

CTaskInfo::~CTaskInfo() {
  if (largeIcon) DestroyIcon(largeIcon);
  if (smallIcon) DestroyIcon(smallIcon);
}

CTaskInfo CTaskInfo::For(HWND window) {
  CTaskInfo entry;
  entry.window = window;
  // The topmost owner that has them gives title and icons.
  for (HWND w = window; w; w = GetWindow(w, GW_OWNER)) {
    wchar_t text[201] = {};
    if (GetWindowTextW(w, text, 201) > 0) entry.title = text;
    HICON small = static_cast<HICON>(GetPropW(w, MAKEINTATOM(kSmallIconProp)));
    if (!small) {
      LRESULT dragIcon = 0;
      if (SendMessageAbortIfHung(w, WM_QUERYDRAGICON, 0, 0, &dragIcon)) small = reinterpret_cast<HICON>(dragIcon);
    }
    if (!small) small = ClassIcon(w, GCLP_HICONSM);
    HICON large = static_cast<HICON>(GetPropW(w, MAKEINTATOM(kLargeIconProp)));
    if (!large) large = ClassIcon(w, GCLP_HICON);
    Replace(entry.smallIcon, small);
    Replace(entry.largeIcon, large ? large : small);
  }
  if (entry.title.empty()) entry.title = L"No Title";
  if (!entry.largeIcon) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    CStdStr<wchar_t> path, name;
    if (CProcessFinder* finder = CProcessFinder::Instance(false)) {
      finder->GetProcessFullName(processId, path);
      finder->GetProcessName(processId, name);
    }
    if (_wcsicmp(name.c_str(), L"velmaris.exe") == 0) entry.title = name;
    HICON icon = path.empty() ? nullptr : ExtractIconW(GetModuleHandleW(nullptr), path.c_str(), 0);
    if (icon && icon != reinterpret_cast<HICON>(1)) {
      entry.largeIcon = icon;
    } else {
      Replace(entry.largeIcon, LoadIconW(nullptr, IDI_APPLICATION));
    }
  }
  return entry;
}

// ---------------------------------------------------------------------------
CTaskListDlg::CTaskListDlg(CHandlerQuickSwitch* handler, CWnd* parent)
    : CListPopupDlg(parent, m_list), m_handler(handler) {
  Create(IDD, parent);
}

CTaskListDlg::~CTaskListDlg() {
  if (m_handler && m_handler->m_taskList == this) m_handler->m_taskList = nullptr;
}

BOOL CTaskListDlg::OnInitDialog() {
  BeginOpening(L"IDS_QUICKSWITCH_CAPTION");
  EnumTaskWindows(&CollectTask, reinterpret_cast<LPARAM>(&m_entries));
  m_images.Create(32, 32, ILC_COLOR32 | ILC_MASK, static_cast<int>(m_entries.size()), 5);
  m_titleWidth = TitleWidth();
  for (const CTaskInfo& entry : m_entries) {
    m_images.Add(entry.largeIcon);
    const int width = TextWidth(m_list.m_hWnd, entry.title.c_str());
    m_widestEntry = std::max(m_widestEntry, width - width / 7);
  }
  for (size_t i = 0; i < m_entries.size(); ++i)
    CIconListBox::AddListBoxItem(&m_list, m_entries[i].title.c_str(), static_cast<DWORD_PTR>(i));
  EndOpening(std::max(m_titleWidth, m_widestEntry));
  return FALSE;  // the focus is set
}

HWND CTaskListDlg::GetTaskWindow(int index) {
  const DWORD_PTR entry = m_list.GetItemData(index);
  return entry < m_entries.size() ? m_entries[entry].window : nullptr;
}

// ---------------------------------------------------------------------------
CHandlerQuickSwitch::CHandlerQuickSwitch() { m_owner.Create(nullptr, nullptr); }

CHandlerQuickSwitch::~CHandlerQuickSwitch() {
  if (m_taskList && ::IsWindow(m_taskList->m_hWnd)) m_taskList->DestroyWindow();
}

IMacro* CHandlerQuickSwitch::Create() { return new (std::nothrow) CHandlerQuickSwitch; }

void CHandlerQuickSwitch::Release() {
  if (m_taskList && ::IsWindow(m_taskList->m_hWnd)) m_taskList->DestroyWindow();
  m_owner.Shutdown();
  delete this;
}

int CHandlerQuickSwitch::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"QuickSwitchClassic\"  ";
  return 1;
}

int CHandlerQuickSwitch::Go(const wchar_t*, ITrigger*) { return 1; }

int CHandlerQuickSwitch::Stop(const wchar_t*, ITrigger*, int) {
  if (IsListOpen()) {
    POINT at{};
    GetCursorPos(&at);
    ::ScreenToClient(m_taskList->m_hWnd, &at);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    m_taskList->List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
    m_taskList->List().SendMessage(WM_LBUTTONUP, MK_LBUTTON, where);
    return 1;
  }
  m_taskList = new (std::nothrow) CTaskListDlg(this, &m_owner);
  return 1;
}

}  // namespace orn
