#include "ContextMenu.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <new>

#include "ActionHubModule.h"
#include "BrowserCommands.h"
#include "Launch.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

CStdStr<wchar_t> Upper(const CStdStr<wchar_t>& text) {
  CStdStr<wchar_t> upper = text;
  for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
  return upper;
}

}  // namespace

void RunMenuEntry(const CMenuEntry& entry) {
  if (entry.kind == 0) {
    ExecuteProgram(entry.target, 1, false, nullptr);
  } else if (entry.kind == 1) {
    CHandlerBrowserCommands browser;
    browser.SetParam(L"ActionName", L"GOTOWEBADDRESS");
    browser.SetParam(L"URL", entry.target);
    browser.Go(L"", nullptr);
  }
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMenuWnd, CWnd)
ON_MESSAGE(WM_COMMAND, OnMenuCommand)
END_MESSAGE_MAP()

CMenuWnd::CMenuWnd() {
  CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"VelmarisContextMenu", WS_POPUP, 0, 0, 25, 25, nullptr,
           nullptr);
}

CMenuWnd::~CMenuWnd() {
  m_entries.clear();
  if (m_hWnd) DestroyWindow();
}

LRESULT CMenuWnd::OnMenuCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  if (id < kFirstCommand || id > kLastCommand) return 0;
  const size_t index = id - kFirstCommand;
  if (index >= m_entries.size()) return 0;
  // A copy: running it may pump messages that change the list.
  const CMenuEntry entry = *m_entries[index];
  RunMenuEntry(entry);
  return 0;
}

// ---------------------------------------------------------------------------
CMenuListDlg::CMenuListDlg(CHandlerContextMenu* handler, CWnd* parent)
    : CListPopupDlg(parent, m_list), m_handler(handler), m_list(handler ? handler->FontHeight() : 0) {
  Create(IDD, parent);
}

CMenuListDlg::~CMenuListDlg() {
  for (HICON icon : m_icons) DestroyIcon(icon);
  if (m_handler && m_handler->m_listDialog == this) m_handler->m_listDialog = nullptr;
}

BOOL CMenuListDlg::OnInitDialog() {
  BeginOpening(L"IDS_MENU_SELECTION");
  const auto& entries = m_handler->Entries();
  m_images.Create(32, 32, ILC_COLOR32 | ILC_MASK, static_cast<int>(entries.size()), 5);
  m_titleWidth = TitleWidth();
  for (const auto& entry : entries) {
    // A target with arguments names no file: the application icon.
    HICON icon = entry->kind == 0 ? ExtractIconW(GetModuleInstance(), entry->target.c_str(), 0) : nullptr;
    if (icon == reinterpret_cast<HICON>(1)) icon = nullptr;
    if (icon) m_icons.push_back(icon);
    m_images.Add(icon ? icon : LoadIconW(nullptr, IDI_APPLICATION));
    m_widestEntry = std::max(m_widestEntry, TextWidth(m_list.m_hWnd, entry->name.c_str()) + 32);
  }
  for (size_t i = 0; i < entries.size(); ++i)
    CIconListBox::AddListBoxItem(&m_list, entries[i]->name.c_str(), static_cast<DWORD_PTR>(i));
  EndOpening(std::max(m_titleWidth, m_widestEntry));
  return FALSE;
}

void CMenuListDlg::OnItemChosen(int index) {
  const auto& entries = m_handler->Entries();
  const DWORD_PTR at = m_list.GetItemData(index);
  if (at >= entries.size()) return;
  // The entry is copied and the close posted: closing deletes this dialog
  // with its list box, which is still in its click when this runs.
  const CMenuEntry entry = *entries[at];
  PostMessage(WM_CLOSE);
  RunMenuEntry(entry);
}

void CMenuListDlg::ChooseSelected() {
  const int selected = m_list.GetCurSel();
  if (selected >= 0) OnItemChosen(selected);
}

// ---------------------------------------------------------------------------
CHandlerContextMenu::CHandlerContextMenu() : m_panel(this) {
  m_mediaPrograms = {L"WMPLAYER.EXE", L"MMJB.EXE"};
  DefineParam(L"MenuDetails", L"");
  DefineParam(L"MenuType", L"");
  DefineParam(L"MenuFontHeight", L"");
}

CHandlerContextMenu::~CHandlerContextMenu() {
  if (m_listDialog && ::IsWindow(m_listDialog->m_hWnd)) m_listDialog->DestroyWindow();
  m_mediaPrograms.clear();
}

IMacro* CHandlerContextMenu::Create() { return new (std::nothrow) CHandlerContextMenu; }

int CHandlerContextMenu::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ContextMenu\"  ";
  return 1;
}

bool CHandlerContextMenu::TenFoot() const { return _wcsicmp(m_menuType.c_str(), L"TENFOOT") == 0; }

int CHandlerContextMenu::OnParamsLoaded() {
  CStdStr<wchar_t> details;
  GetParam(L"MenuDetails", details);
  GetParam(L"MenuType", m_menuType);
  GetParam(L"MenuFontHeight", m_fontHeightText);
  m_fontHeight = _wtoi(m_fontHeightText.c_str());
  ParseMenuDetails(details);
  Init();
  return 1;
}

int CHandlerContextMenu::OnParamsSaving() {
  SetParam(L"MenuDetails", MenuDetails());
  SetParam(L"MenuType", m_menuType);
  SetParam(L"MenuFontHeight", m_fontHeightText);
  return 1;
}

void CHandlerContextMenu::ParseMenuDetails(const CStdStr<wchar_t>& text) {
  m_menu.m_entries.clear();
  // Tokens between separators, a run of them counting as one.
  std::vector<CStdStr<wchar_t>> tokens;
  const std::wstring all = text.c_str();
  for (size_t at = 0; at < all.size();) {
    const size_t bar = std::min(all.find(L'|', at), all.size());
    if (bar > at) tokens.push_back(StdStrTrimmed(all.substr(at, bar - at).c_str()));
    at = bar + 1;
  }
  auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : CStdStr<wchar_t>(); };
  // An entry with an empty field (blanks written by an older panel) is
  // skipped; the entries after it stay.
  for (size_t i = 0; i < tokens.size(); i += 3) {
    const CStdStr<wchar_t> kind = token(i), name = token(i + 1), target = token(i + 2);
    if (kind.empty() || name.empty() || target.empty()) continue;
    AddEntry(name.c_str(), target.c_str(), _wtoi(kind.c_str()), nullptr);
  }
}

CStdStr<wchar_t> CHandlerContextMenu::MenuDetails() const {
  CStdStr<wchar_t> text;
  for (const auto& entry : m_menu.m_entries) {
    text += CStdStr<wchar_t>(std::to_wstring(entry->kind).c_str());
    text += L" | ";
    text += entry->name;
    text += L" | ";
    text += entry->target;
    text += L" | ";
  }
  return text;
}

int CHandlerContextMenu::AddEntry(const wchar_t* name, const wchar_t* target, int kind, CListBox* list) {
  if (m_menu.m_entries.size() >= kMaxEntries) return 0;
  auto entry = std::make_unique<CMenuEntry>();
  entry->kind = kind;
  entry->name = name;
  entry->target = target;
  m_menu.m_entries.push_back(std::move(entry));
  if (list && list->m_hWnd) {
    const int line = list->InsertString(-1, name);
    list->SetCurSel(line);
  }
  return 1;
}

int CHandlerContextMenu::ModifyEntry(const wchar_t* name, const wchar_t* target, int kind, CListBox* list) {
  if (!list || !list->m_hWnd) return 0;
  const int line = list->GetCurSel();
  if (line < 0 || static_cast<size_t>(line) >= m_menu.m_entries.size()) return 0;
  CMenuEntry& entry = *m_menu.m_entries[line];
  entry.name = name;
  entry.kind = kind;
  entry.target = target;
  list->DeleteString(line);
  list->InsertString(line, name);
  ::SetFocus(list->m_hWnd);
  list->SetCurSel(line);
  return 1;
}

int CHandlerContextMenu::RemoveEntry(CListBox* list) {
  if (!list || !list->m_hWnd) return 0;
  const int line = list->GetCurSel();
  if (line < 0 || static_cast<size_t>(line) >= m_menu.m_entries.size()) return 0;
  m_menu.m_entries.erase(m_menu.m_entries.begin() + line);
  list->DeleteString(line);
  if (line > 0)
    list->SetCurSel(line - 1);
  else if (list->GetCount() > 0)
    list->SetCurSel(0);
  return 1;
}

CMenuEntry* CHandlerContextMenu::GetSelectedEntry(CListBox* list) {
  if (!list || !list->m_hWnd) return nullptr;
  const int line = list->GetCurSel();
  if (line < 0 || static_cast<size_t>(line) >= m_menu.m_entries.size()) return nullptr;
  return m_menu.m_entries[line].get();
}

int CHandlerContextMenu::FillList(CListBox* list) {
  if (!list || !list->m_hWnd) return 0;
  list->ResetContent();
  for (const auto& entry : m_menu.m_entries) list->InsertString(-1, entry->name.c_str());
  return 1;
}

bool CHandlerContextMenu::Init() {
  if (!TenFoot() || !m_host) return true;
  IMacro* object = m_host->CreateMacro(L"Media");
  auto* media = dynamic_cast<IHandlerMedia*>(object);
  if (!media) {
    if (object) object->Release();
    return true;
  }
  media->Refresh();
  auto& entries = m_menu.m_entries;
  for (const CStdStr<wchar_t>& program : m_mediaPrograms) {
    const CStdStr<wchar_t> wanted = Upper(program);
    CStdStr<wchar_t> path, name;
    bool found = false;
    for (int i = 0; i < media->GetPlayerCount(); ++i) {
      int index = i;
      path = media->GetPlayerPath(index);
      name = media->GetPlayerName(index);
      if (Upper(path).find(wanted) != CStdStr<wchar_t>::npos) {
        found = true;
        break;
      }
    }
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const std::unique_ptr<CMenuEntry>& e) {
      return Upper(e->target).find(wanted) != CStdStr<wchar_t>::npos;
    });
    if (entry != entries.end()) {
      if (found)
        (*entry)->target = Upper(path);
      else
        entries.erase(entry);
    } else if (found) {
      AddEntry(name.c_str(), Upper(path).c_str(), 0, nullptr);
    }
  }
  object->Release();
  return true;
}

int CHandlerContextMenu::Go(const wchar_t*, ITrigger*) {
  if (m_menu.m_entries.empty()) {
    CStdStr<wchar_t> details;
    GetParam(L"MenuDetails", details);
    ParseMenuDetails(details);
  }
  if (!TenFoot()) {
    ShowPopupMenu();
    return 1;
  }
  if (m_listDialog && ::IsWindow(m_listDialog->m_hWnd)) {
    POINT at{};
    GetCursorPos(&at);
    ::ScreenToClient(m_listDialog->m_hWnd, &at);
    m_listDialog->List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    return 1;
  }
  m_listDialog = new (std::nothrow) CMenuListDlg(this, &m_menu);
  return 1;
}

void CHandlerContextMenu::ShowPopupMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t i = 0; i < m_menu.m_entries.size(); ++i)
    AppendMenuW(menu, MF_STRING, CMenuWnd::kFirstCommand + i, m_menu.m_entries[i]->name.c_str());
  POINT at{};
  GetCursorPos(&at);
  ::SetForegroundWindow(m_menu.m_hWnd);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_menu.m_hWnd, nullptr);
  m_menu.PostMessage(WM_NULL);
  DestroyMenu(menu);
}

int CHandlerContextMenu::CreateConfigWindow(CWnd* parent, int x, int y) {
  if (!m_panel.m_hWnd && !m_panel.Create(CHandlerContextMenuSettingsDialog::IDD, parent)) return 0;
  RECT r{};
  ::GetWindowRect(m_panel.m_hWnd, &r);
  ::SetWindowPos(m_panel.m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_panel.ShowWindow(SW_SHOWNORMAL);
  return r.bottom - r.top;
}

int CHandlerContextMenu::DestroyConfigWindow() {
  if (m_panel.m_hWnd) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
