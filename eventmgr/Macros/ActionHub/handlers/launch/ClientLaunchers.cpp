#include "ClientLaunchers.h"

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "FileLauncher.h"
#include "Launch.h"

namespace orn {

namespace {

constexpr wchar_t kMailKey[] = L"Software\\Clients\\Mail";
constexpr wchar_t kCalendarKey[] = L"Software\\Clients\\Calendar";
constexpr wchar_t kOpenCommand[] = L"\\shell\\open\\command";
constexpr wchar_t kNetscapeCommand[] = L"\\Protocols\\mailto\\shell\\open\\command";
constexpr wchar_t kWebMailName[] = L"Gmail";
constexpr wchar_t kDefaultWebMail[] = L"https://mail.google.com/mail/";
constexpr wchar_t kDateTimeProgram[] = L"%WINDIR%\\SYSTEM32\\control.exe";
constexpr wchar_t kDateTimePanel[] = L"TimeDate.cpl";
constexpr REGSAM kNative = 0;

// The key opened for reading in the view; null when it does not open.
HKEY OpenRead(HKEY root, const CStdStr<wchar_t>& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// The key's unnamed value (at most 1024 bytes); empty when there is none.
CStdStr<wchar_t> UnnamedValue(HKEY key) {
  wchar_t buffer[513] = {};
  DWORD size = 1024, type = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return CStdStr<wchar_t>();
  buffer[512] = 0;
  return CStdStr<wchar_t>(buffer);
}

// Opened: the unnamed value of root\path in the view.
bool ReadUnnamed(HKEY root, const CStdStr<wchar_t>& path, REGSAM view, CStdStr<wchar_t>& out) {
  HKEY key = OpenRead(root, path, view);
  if (!key) return false;
  out = UnnamedValue(key);
  RegCloseKey(key);
  return true;
}

// Sub-key names in index order (up to 512 characters each).
std::vector<CStdStr<wchar_t>> SubKeys(HKEY key) {
  std::vector<CStdStr<wchar_t>> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[513] = {};
    DWORD length = 513;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  return names;
}

// "name,commandKey" split at the first comma; both empty without one.
void SplitChoice(const CStdStr<wchar_t>& choice, CStdStr<wchar_t>& name, CStdStr<wchar_t>& commandKey) {
  const size_t comma = choice.find(L',');
  if (comma == CStdStr<wchar_t>::npos) {
    name.clear();
    commandKey.clear();
    return;
  }
  name = choice.substr(0, comma);
  commandKey = choice.substr(comma + 1);
}

// The registered command in HKLM below the base key in the view, started
// as a command line; false when there is none or it did not start.
bool StartRegisteredCommand(const wchar_t* base, const CStdStr<wchar_t>& commandKey, REGSAM view) {
  CStdStr<wchar_t> command;
  if (!ReadUnnamed(HKEY_LOCAL_MACHINE, CStdStr<wchar_t>(base) + L"\\" + commandKey, view, command)) return false;
  return !command.empty() && ExecuteProgram(command, SW_SHOWNORMAL, false, nullptr);
}

int LaunchDateAndTime(const wchar_t* argument, ITrigger* trigger) {
  CHandlerFileLauncher launcher(kDateTimeProgram, kDateTimePanel, false);
  return launcher.Go(argument, trigger);
}

}  // namespace

bool DesktopWindowManagerAvailable() {
  HMODULE library = LoadLibraryW(L"dwmapi.dll");
  if (!library) return false;
  FreeLibrary(library);
  return true;
}

// ---------------------------------------------------------------------------
void EmailClientList::Rebuild() {
  clients.clear();
  defaultName.clear();
  defaultCommandKey.clear();
  AddView(kNative);
  AddView(KEY_WOW64_32KEY);
  // The web mail once, after both views, unless a client already is one.
  bool webMail = false;
  for (const CEmailClientData& client : clients) {
    for (const CStdStr<wchar_t>* text : {&client.name, &client.commandKey})
      webMail = webMail || text->find(L"google") != CStdStr<wchar_t>::npos ||
                text->find(L"gmail") != CStdStr<wchar_t>::npos;
  }
  if (!webMail) clients.push_back({kWebMailName, CHandlerEmail::WebMailAddress()});
}

void EmailClientList::AddView(REGSAM view) {
  CStdStr<wchar_t> defaultClient;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (REGSAM side : {kNative, static_cast<REGSAM>(KEY_WOW64_32KEY)}) {
      if (ReadUnnamed(root, kMailKey, side, defaultClient) && !defaultClient.empty()) break;
    }
    if (!defaultClient.empty()) break;
  }
  HKEY mail = OpenRead(HKEY_LOCAL_MACHINE, kMailKey, view);
  if (!mail) return;
  for (const CStdStr<wchar_t>& keyName : SubKeys(mail)) {
    const CStdStr<wchar_t> commandKey = keyName + kOpenCommand;
    HKEY command = OpenRead(mail, commandKey, view);
    if (!command) {
      if (keyName == L"Netscape Messenger") {
        const CStdStr<wchar_t> mailto = keyName + kNetscapeCommand;
        if (HKEY netscape = OpenRead(mail, mailto, kNative)) {
          RegCloseKey(netscape);
          clients.push_back({keyName, mailto});
        }
      }
      continue;
    }
    RegCloseKey(command);
    CStdStr<wchar_t> display;
    ReadUnnamed(mail, keyName, view, display);
    if (display.empty()) display = keyName;
    bool listed = display.find(L"Google") != CStdStr<wchar_t>::npos;
    for (const CEmailClientData& client : clients) listed = listed || _wcsicmp(client.name.c_str(), display.c_str()) == 0;
    if (listed) continue;
    clients.push_back({display, commandKey});
    if (defaultClient.empty() ? clients.size() == 1 : keyName == defaultClient) {
      defaultName = display;
      defaultCommandKey = commandKey;
    }
  }
  RegCloseKey(mail);
}

// ---------------------------------------------------------------------------
ClientChoiceDlg::ClientChoiceDlg(UINT templateId, int control, CWnd* parent)
    : CXMLDialog(GetXMLParser(), templateId, parent), m_control(control) {}

void ClientChoiceDlg::FillList(const std::vector<const CStdStr<wchar_t>*>& names) {
  ::SendDlgItemMessageW(m_hWnd, m_control, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const LRESULT item =
        ::SendDlgItemMessageW(m_hWnd, m_control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]->c_str()));
    ::SendDlgItemMessageW(m_hWnd, m_control, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
  }
}

void ClientChoiceDlg::OnSelChange() {
  const LRESULT item = ::SendDlgItemMessageW(m_hWnd, m_control, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  const LRESULT index = ::SendDlgItemMessageW(m_hWnd, m_control, CB_GETITEMDATA, item, 0);
  if (index >= 0 && static_cast<size_t>(index) < ClientCount()) WriteChoice(static_cast<size_t>(index));
}

LRESULT ClientChoiceDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnSelChange();
  ForgetClients();
  return 0;
}

BEGIN_MESSAGE_MAP(CHandlerEmailDlg, ClientChoiceDlg)
ON_CONTROL(CBN_SELCHANGE, CHandlerEmailDlg::IDC_CLIENTS, OnSelChange)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerEmailDlg::CHandlerEmailDlg(CWnd* parent, CHandlerEmail* handler)
    : ClientChoiceDlg(IDD, IDC_CLIENTS, parent), m_handler(handler) {}

BOOL CHandlerEmailDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_EMAIL_SELECTION"));
  if (!m_handler) return TRUE;
  EmailClientList& list = m_handler->Clients();
  list.Rebuild();
  std::vector<const CStdStr<wchar_t>*> names;
  for (const CEmailClientData& client : list.clients) names.push_back(&client.name);
  FillList(names);
  CStdStr<wchar_t> choice, name, commandKey;
  m_handler->GetParam(L"EmailClient", choice);
  SplitChoice(choice, name, commandKey);
  if (name.empty()) name = list.defaultName;
  int select = 0;
  for (size_t i = 0; i < list.clients.size(); ++i) {
    if (!name.empty() && list.clients[i].name == name) {
      select = static_cast<int>(i);
      break;
    }
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_CLIENTS, CB_SETCURSEL, select, 0);
  return TRUE;
}

size_t CHandlerEmailDlg::ClientCount() const { return m_handler ? m_handler->Clients().clients.size() : 0; }

void CHandlerEmailDlg::WriteChoice(size_t index) {
  const CEmailClientData& client = m_handler->Clients().clients[index];
  m_handler->SetParam(L"EmailClient", client.name + L"," + client.commandKey);
}

void CHandlerEmailDlg::ForgetClients() {
  if (m_handler) m_handler->Clients().Clear();
}

CHandlerEmail::CHandlerEmail() {
  DefineParamBool(L"ShowUIDlg", true);
  DefineParamText(L"EmailClient", L"");
}

CHandlerEmail::~CHandlerEmail() { HandlerWithConfigDlg::DestroyConfigWindow(); }

IMacro* CHandlerEmail::Create() { return new (std::nothrow) CHandlerEmail; }

int CHandlerEmail::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Email\"  ";
  return 1;
}

CStdStr<wchar_t> CHandlerEmail::WebMailAddress() {
  const wchar_t* text = GetXMLParser()->LoadStringW(L"IDS_WEBMAIL_ADDRESS");
  return CStdStr<wchar_t>(text && *text && wcscmp(text, L"IDS_WEBMAIL_ADDRESS") != 0 ? text : kDefaultWebMail);
}

bool CHandlerEmail::IsConfigWindowSuppressed(CWnd*, int, int) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return !show;
}

int CHandlerEmail::DestroyConfigWindow() {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return show ? HandlerWithConfigDlg::DestroyConfigWindow() : 1;
}

int CHandlerEmail::Attempt(REGSAM view) {
  CStdStr<wchar_t> choice, name, commandKey;
  GetParam(L"EmailClient", choice);
  SplitChoice(choice, name, commandKey);
  if (commandKey.empty()) {
    m_clients.Rebuild();
    commandKey = m_clients.defaultCommandKey;
  }
  if (commandKey.empty()) return 0;
  if (commandKey == WebMailAddress()) {
    ExecuteProgram(commandKey, SW_SHOWNORMAL, false, nullptr);
    return 1;
  }
  return StartRegisteredCommand(kMailKey, commandKey, view) ? 1 : 0;
}

int CHandlerEmail::Go(const wchar_t*, ITrigger*) {
  if (!Attempt(kNative)) Attempt(KEY_WOW64_32KEY);
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerCalendarDlg, ClientChoiceDlg)
ON_CONTROL(CBN_SELCHANGE, CHandlerCalendarDlg::IDC_CLIENTS, OnSelChange)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerCalendarDlg::CHandlerCalendarDlg(CWnd* parent, HandlerCalendar* handler)
    : ClientChoiceDlg(IDD, IDC_CLIENTS, parent), m_handler(handler) {}

BOOL CHandlerCalendarDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_CALENDAR_SELECTION"));
  if (!m_handler) return TRUE;
  m_handler->ListClients();
  std::vector<const CStdStr<wchar_t>*> names;
  for (const CCalendarClientData& client : m_handler->clients) names.push_back(&client.name);
  FillList(names);  // the list sorts them
  CStdStr<wchar_t> choice, name, commandKey;
  m_handler->GetParam(L"CalendarClient", choice);
  SplitChoice(choice, name, commandKey);
  if (name.empty()) name = m_handler->defaultName;
  LRESULT select = 0;
  if (!name.empty()) {
    select = ::SendDlgItemMessageW(m_hWnd, IDC_CLIENTS, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(name.c_str()));
    if (select == CB_ERR) select = 0;
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_CLIENTS, CB_SETCURSEL, select, 0);
  UpdateData(FALSE);
  return TRUE;
}

size_t CHandlerCalendarDlg::ClientCount() const { return m_handler ? m_handler->clients.size() : 0; }

void CHandlerCalendarDlg::WriteChoice(size_t index) {
  const CCalendarClientData& client = m_handler->clients[index];
  m_handler->SetParam(L"CalendarClient", client.name + L"," + client.commandKey);
}

void CHandlerCalendarDlg::ForgetClients() {
  if (m_handler) m_handler->clients.clear();
}

HandlerCalendar::HandlerCalendar() {
  DefineParamBool(L"ShowUIDlg", true);
  DefineParamText(L"CalendarClient", L"");
}

HandlerCalendar::~HandlerCalendar() { HandlerWithConfigDlg::DestroyConfigWindow(); }

IMacro* HandlerCalendar::Create() { return new (std::nothrow) HandlerCalendar; }

int HandlerCalendar::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Calendar\"  ";
  return 1;
}

bool HandlerCalendar::IsConfigWindowSuppressed(CWnd*, int, int) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return !show || !DesktopWindowManagerAvailable();
}

int HandlerCalendar::DestroyConfigWindow() {
  if (!DesktopWindowManagerAvailable()) return 0;
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return show ? HandlerWithConfigDlg::DestroyConfigWindow() : 1;
}

void HandlerCalendar::ListClients() {
  clients.clear();
  defaultName.clear();
  defaultCommandKey.clear();
  ListView(KEY_WOW64_64KEY);
  ListView(KEY_WOW64_32KEY);
}

void HandlerCalendar::ListView(REGSAM view) {
  HKEY calendar = OpenRead(HKEY_LOCAL_MACHINE, kCalendarKey, view);
  if (!calendar) return;
  const CStdStr<wchar_t> systemDefault = UnnamedValue(calendar);
  // A default the first pass found stands.
  bool chosen = !defaultName.empty();
  for (const CStdStr<wchar_t>& name : SubKeys(calendar)) {
    const CStdStr<wchar_t> commandKey = name + kOpenCommand;
    HKEY command = OpenRead(calendar, commandKey, view);
    if (!command) continue;
    RegCloseKey(command);
    bool listed = false;
    for (const CCalendarClientData& client : clients) listed = listed || _wcsicmp(client.name.c_str(), name.c_str()) == 0;
    if (listed) continue;
    clients.push_back({name, commandKey});
    if (systemDefault.empty() ? !chosen : name == systemDefault) {
      defaultName = name;
      defaultCommandKey = commandKey;
      chosen = true;
    }
  }
  RegCloseKey(calendar);
}

bool HandlerCalendar::Attempt(REGSAM view) {
  CStdStr<wchar_t> choice, name, commandKey;
  GetParam(L"CalendarClient", choice);
  SplitChoice(choice, name, commandKey);
  if (commandKey.empty()) {
    ListClients();
    commandKey = defaultCommandKey;
  }
  return !commandKey.empty() && StartRegisteredCommand(kCalendarKey, commandKey, view);
}

int HandlerCalendar::Go(const wchar_t* argument, ITrigger* trigger) {
  if (DesktopWindowManagerAvailable()) {
    if (!Attempt(KEY_WOW64_64KEY) && !Attempt(KEY_WOW64_32KEY)) LaunchDateAndTime(nullptr, nullptr);
    return 1;
  }
  if (HWND outlook = FindWindowW(nullptr, L"Calendar - Microsoft Outlook")) {
    ForegroundAttentionGrabber grabber;
    CWnd* main = AfxGetMainWnd();
    SetForegroundWindow(main ? main->GetSafeHwnd() : nullptr);
    DWORD process = 0;
    GetWindowThreadProcessId(outlook, &process);
    BringProcessToForeground(process, nullptr);
    return 1;
  }
  CHandlerFileLauncher outlookCalendar(L"outlook.exe", L"Outlook:Calendar", true);
  if (outlookCalendar.Go(nullptr, nullptr)) return 1;
  return LaunchDateAndTime(argument, trigger) ? 1 : 0;
}

}  // namespace orn
