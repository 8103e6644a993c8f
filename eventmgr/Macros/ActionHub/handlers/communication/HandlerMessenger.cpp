#include "HandlerMessenger.h"

#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "Launch.h"
#include "Registry.h"

namespace orn {

namespace {

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

struct KnownMessenger {
  const wchar_t* name;
  const wchar_t* key;
  const wchar_t* secondKey;  // read when the first value is not accepted
};

// In the order of the list.
const KnownMessenger kMessengers[] = {
    {L"Mobile Phone Suite", L"MobilePhoneSuite.exe", nullptr},
    {L"AOL Instant Messenger", L"aim.exe", L"SOFTWARE\\Classes\\aim\\shell\\open\\command"},
    {L"Yahoo! Messenger", L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command", nullptr},
    {L"ICQ", L"icq.exe", L"icqlite.exe"},
    {L"Windows Messenger", L"msmsgs.exe", nullptr},
    {L"MSN Messenger", L"msnmsgr.exe", nullptr},
};

// A bare program name is an App Paths key.
CStdStr<wchar_t> KeyPath(const wchar_t* key) {
  return wcschr(key, L'\\') ? CStdStr<wchar_t>(key) : CStdStr<wchar_t>(kAppPaths) + key;
}

bool ReadInstalled(const wchar_t* key, CStdStr<wchar_t>& value) {
  CRegistry registry;
  if (registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath(key), true) != ERROR_SUCCESS) return false;
  if (registry.ReadStringValue(L"", value) != 0) return false;
  return isValidFile(value, true);
}

}  // namespace

void SplitMessengerClient(const CStdStr<wchar_t>& value, CStdStr<wchar_t>& name, CStdStr<wchar_t>& commandLine) {
  const size_t comma = value.find(L',');
  if (comma == CStdStr<wchar_t>::npos) {
    name.clear();
    commandLine.clear();
    return;
  }
  name = value.substr(0, comma).c_str();
  commandLine = value.substr(comma + 1).c_str();
}

BEGIN_MESSAGE_MAP(CHandlerMessengerDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerMessengerDlg::IDC_CLIENTS, OnSelChange)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerMessengerDlg::CHandlerMessengerDlg(CHandlerMessenger* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

void CHandlerMessengerDlg::DetectMessengerClients() {
  m_clients.clear();
  for (const KnownMessenger& messenger : kMessengers) {
    CStdStr<wchar_t> value;
    if (ReadInstalled(messenger.key, value) || (messenger.secondKey && ReadInstalled(messenger.secondKey, value)))
      m_clients.push_back({messenger.name, value});
  }
  if (!m_clients.empty()) m_chosen = m_clients.front();
  RegFlushKey(HKEY_CURRENT_USER);
}

BOOL CHandlerMessengerDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_MESSENGER_SELECTION"));
  DetectMessengerClients();
  HWND list = ::GetDlgItem(m_hWnd, IDC_CLIENTS);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < m_clients.size(); ++i) {
    const LRESULT item = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_clients[i].name.c_str()));
    ::SendMessageW(list, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
  }
  CStdStr<wchar_t> stored, name, commandLine;
  m_handler->GetParam(L"MessengerClient", stored);
  SplitMessengerClient(stored, name, commandLine);
  if (name.empty()) name = m_chosen.name;
  LRESULT select = 0;
  if (!name.empty()) {
    select = ::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    if (select == CB_ERR) select = 0;
  }
  ::SendMessageW(list, CB_SETCURSEL, select, 0);
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerMessengerDlg::OnSelChange() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CLIENTS);
  const LRESULT item = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  const size_t index = static_cast<size_t>(::SendMessageW(list, CB_GETITEMDATA, item, 0));
  if (index >= m_clients.size()) return;
  m_handler->SetParam(L"MessengerClient", m_clients[index].name + L"," + m_clients[index].commandLine);
}

LRESULT CHandlerMessengerDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnSelChange();
  m_clients.clear();
  return Default();
}

// ---------------------------------------------------------------------------
CHandlerMessenger::CHandlerMessenger() : m_panel(this) {
  DefineParamText(L"MessengerClient", L"");
  DefineParamBool(L"ShowUIDlg", true);
}

CHandlerMessenger::~CHandlerMessenger() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

IMacro* CHandlerMessenger::Create() { return new (std::nothrow) CHandlerMessenger; }

int CHandlerMessenger::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Messenger\"  ";
  return 1;
}

int CHandlerMessenger::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> stored, name, commandLine;
  GetParam(L"MessengerClient", stored);
  SplitMessengerClient(stored, name, commandLine);
  if (commandLine.empty()) {
    m_panel.DetectMessengerClients();
    commandLine = m_panel.m_chosen.commandLine;
  }
  if (!commandLine.empty()) ExecuteProgram(commandLine, SW_SHOWNORMAL, false, nullptr);
  return 1;
}

int CHandlerMessenger::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanelUnlessHidden(*this, m_panel, CHandlerMessengerDlg::IDD, parent, x, y);
}

int CHandlerMessenger::DestroyConfigWindow() { return DestroyEmbeddedPanelUnlessHidden(*this, m_panel); }

}  // namespace orn
