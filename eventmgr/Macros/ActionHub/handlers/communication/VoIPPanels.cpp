// The VoIP handler's panels and its two ways of starting a program.
#include <cwchar>

#include "ActionHubModule.h"
#include "FileLauncher.h"
#include "HandlerVoIP.h"
#include "HelpLaunch.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

bool Same(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

CStdStr<wchar_t> Param(CHandlerVoIP* handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler->GetParam(name, value);
  return value;
}

// "SupportedApps" and "DefClient": a list of one character names nothing.
std::vector<CStdStr<wchar_t>> NameList(const CStdStr<wchar_t>& list) {
  if (list.size() < 2) return {};
  return CommaNames(list, false);
}

bool Listed(const std::vector<CStdStr<wchar_t>>& names, const CStdStr<wchar_t>& name) {
  for (const CStdStr<wchar_t>& one : names)
    if (one == name) return true;
  return false;
}

IVelmarisQCMWrapper* ClientOf(CHandlerVoIP* handler) {
  IEventMgr* host = handler->GetHost();
  return host ? host->GetQCMWrapper() : nullptr;
}

CStdStr<wchar_t> WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text.c_str();
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerVOIPDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerVOIPDlg::IDC_PROGRAMS, OnSelChange)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerVOIPDlg::CHandlerVOIPDlg(CHandlerVoIP* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

void CHandlerVOIPDlg::BuildVoipProgramList() {
  const std::vector<CStdStr<wchar_t>> supported = NameList(Param(m_handler, L"SupportedApps"));
  const auto allowed = [&](const CPictureClientData& entry) {
    for (const CStdStr<wchar_t>& name : supported)
      if (Same(entry.Name, name)) return true;
    return false;
  };
  BuildAvailable(Param(m_handler, L"VOIP_MAIN_XML_TAG"), Param(m_handler, L"VOIP_APP_TAG_NAME"),
                 ExternalAppsReader::VoIP, allowed, Param(m_handler, L"VoIPClient"), Param(m_handler, L"DefClient"),
                 false);
}

int CHandlerVOIPDlg::LaunchVoipProgram() {
  if (!m_chosen.IsSet()) BuildVoipProgramList();
  CStdStr<wchar_t> program, arguments;
  if (m_chosen.IsSet() && ResolveExternalApp(m_chosen, ExternalAppsReader::VoIP, program, arguments)) {
    if (Same(m_chosen.Name, L"AOL")) {
      ShellOpen(L"aim: ", nullptr, nullptr, false);
      return 1;
    }
    CHandlerFileLauncher launcher;
    launcher.SetParamText(L"FileName", program.c_str());
    launcher.SetParamText(L"Parameters", arguments.c_str());
    return launcher.Go(nullptr, nullptr);
  }
  ShowProgramHelpPage(Param(m_handler, L"VOIPHelpFile"), Param(m_handler, L"VOIPHelpURL"));
  return 1;
}

BOOL CHandlerVOIPDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_VOIP_SELECTION"));
  BuildVoipProgramList();
  CStdStr<wchar_t> client = Param(m_handler, L"VoIPClient");
  if (client.empty()) {
    client = m_chosen.Name;
    m_handler->SetParam(L"VoIPClient", client);
    m_handler->m_application = client;
  }
  HWND list = ::GetDlgItem(m_hWnd, IDC_PROGRAMS);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  LRESULT select = CB_ERR;
  for (size_t i = 0; i < m_available.size(); ++i) {
    const LRESULT item =
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_available[i].text.c_str()));
    ::SendMessageW(list, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
    if (Same(m_available[i].Name, client)) select = item;
  }
  if (select == CB_ERR && !m_available.empty()) {
    m_chosen = m_available.front();
    select = 0;
  }
  if (select != CB_ERR) ::SendMessageW(list, CB_SETCURSEL, select, 0);
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerVOIPDlg::OnSelChange() {
  if (!ChooseSelected(::GetDlgItem(m_hWnd, IDC_PROGRAMS))) return;
  m_handler->SetParam(L"VoIPClient", m_chosen.Name);
  m_handler->m_application = m_chosen.Name;
}

LRESULT CHandlerVOIPDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnSelChange();
  m_entries.clear();
  m_available.clear();
  return Default();
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerVOIPDlg2, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerVOIPDlg2::IDC_PROGRAMS, OnSelChange)
END_MESSAGE_MAP()

CHandlerVOIPDlg2::CHandlerVOIPDlg2(CHandlerVoIP* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

bool CHandlerVOIPDlg2::BuildVoipApplicationList() {
  IVelmarisQCMWrapper* client = ClientOf(m_handler);
  if (!client) return false;
  std::vector<CStdStr<wchar_t>> known;
  client->GetInstalledApplications(known);
  if (known.empty()) return false;
  const CStdStr<wchar_t> choice = Param(m_handler, L"VoIPClient");
  m_offered.clear();
  const CStdStr<wchar_t> supported = Param(m_handler, L"SupportedApps");
  if (supported.size() < 2) m_offered = known;
  for (const CStdStr<wchar_t>& name : NameList(supported))
    if (Listed(known, name)) m_offered.push_back(name);
  if (m_offered.empty()) {
    m_handler->m_application.clear();
    return false;
  }
  if (!choice.empty() && Listed(m_offered, choice)) {
    m_handler->m_application = choice;
    return true;
  }
  for (const CStdStr<wchar_t>& name : NameList(Param(m_handler, L"DefClient")))
    if (Listed(known, name) && Listed(m_offered, name)) {
      m_handler->m_application = name;
      return true;
    }
  m_handler->m_application = m_offered.front();
  return true;
}

int CHandlerVOIPDlg2::OpenVoipApplication() {
  IVelmarisQCMWrapper* client = ClientOf(m_handler);
  if (!client) return 0;
  if (m_offered.empty() && !BuildVoipApplicationList()) return 0;
  client->ShowApplication(m_handler->m_application, false);
  return 1;
}

BOOL CHandlerVOIPDlg2::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_VOIP_SELECTION"));
  HWND list = ::GetDlgItem(m_hWnd, IDC_PROGRAMS);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  if (BuildVoipApplicationList() && ClientOf(m_handler)) {
    for (const CStdStr<wchar_t>& name : m_offered)
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    LRESULT item =
        ::SendMessageW(list, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(m_handler->m_application.c_str()));
    ::SendMessageW(list, CB_SETCURSEL, item == CB_ERR ? 0 : item, 0);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerVOIPDlg2::OnSelChange() {
  IVelmarisQCMWrapper* client = ClientOf(m_handler);
  HWND list = ::GetDlgItem(m_hWnd, IDC_PROGRAMS);
  const LRESULT item = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (!client || item == CB_ERR) return;
  const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, item, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(list, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  m_handler->m_application = text.c_str();
  SetCurrentApplication(*client, m_handler->m_application);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerVOIPDialNoDlg, ornxml::CXMLDialog)
ON_EN_CHANGE(CHandlerVOIPDialNoDlg::IDC_NUMBER, OnNumberChange)
END_MESSAGE_MAP()

CHandlerVOIPDialNoDlg::CHandlerVOIPDialNoDlg(CHandlerVoIP* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

BOOL CHandlerVOIPDialNoDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_VOIP_DIAL_NO"));
  ::SetDlgItemTextW(m_hWnd, IDC_NUMBER, m_handler->m_number.c_str());
  return TRUE;
}

void CHandlerVOIPDialNoDlg::OnNumberChange() {
  m_handler->m_number = WindowText(::GetDlgItem(m_hWnd, IDC_NUMBER));
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerVOIPContactDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerVOIPContactDlg::IDC_CHOICE, OnChoiceChange)
ON_EN_CHANGE(CHandlerVOIPContactDlg::IDC_NUMBER, OnNumberChange)
END_MESSAGE_MAP()

CHandlerVOIPContactDlg::CHandlerVOIPContactDlg(CHandlerVoIP* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

BOOL CHandlerVOIPContactDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_VOIP_CONTACT"));
  ::SetDlgItemTextW(m_hWnd, IDC_DESCRIPTION, m_custom.LoadStringW(L"IDS_VOIP_CONTACT_DESC"));
  HWND list = ::GetDlgItem(m_hWnd, IDC_CHOICE);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const struct {
    const wchar_t* id;
    LPARAM data;
  } items[] = {{L"IDS_CALL_CONTACT", 1}, {L"IDS_VOIP_DIAL_NUMBER", 2}};
  for (const auto& one : items) {
    const LRESULT item = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_custom.LoadStringW(one.id)));
    ::SendMessageW(list, CB_SETITEMDATA, item, one.data);
  }
  const CStdStr<wchar_t> preset = Param(m_handler, L"preset_action");
  if (Same(preset, L"Call")) {
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  } else if (Same(preset, L"Dial")) {
    ::SendMessageW(list, CB_SETCURSEL, 1, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_NUMBER, m_handler->m_number.c_str());
  }
  OnChoiceChange();
  return TRUE;
}

void CHandlerVOIPContactDlg::OnChoiceChange() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CHOICE);
  const LRESULT item = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  const bool dial = ::SendMessageW(list, CB_GETITEMDATA, item, 0) == 2;
  ::SetDlgItemTextW(m_hWnd, IDC_DESCRIPTION, m_custom.LoadStringW(dial ? L"IDS_VOIP_DIAL_DESC" : L"IDS_VOIP_CONTACT_DESC"));
  HWND number = ::GetDlgItem(m_hWnd, IDC_NUMBER);
  ::ShowWindow(number, dial ? SW_SHOW : SW_HIDE);
  if (dial) ::SetWindowTextW(number, m_handler->m_number.c_str());
  m_handler->SetParam(L"preset_action", dial ? L"Dial" : L"Call");
}

void CHandlerVOIPContactDlg::OnNumberChange() {
  m_handler->m_number = WindowText(::GetDlgItem(m_hWnd, IDC_NUMBER));
}

}  // namespace orn
