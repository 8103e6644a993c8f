#include "HandlerPicture.h"

#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "FileLauncher.h"
#include "HelpLaunch.h"

namespace orn {

namespace {
bool Same(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

BEGIN_MESSAGE_MAP(CHandlerPictureDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerPictureDlg::IDC_PROGRAMS, OnSelChange)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerPictureDlg::CHandlerPictureDlg(CHandlerPicture* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

void CHandlerPictureDlg::BuildPictureProgramList() {
  CStdStr<wchar_t> listTag, entryTag, client, preferences;
  m_handler->GetParam(L"MAIN_XML_TAG", listTag);
  m_handler->GetParam(L"APP_TAG_NAME", entryTag);
  m_handler->GetParam(L"Client", client);
  m_handler->GetParam(L"DefClient", preferences);
  BuildAvailable(listTag, entryTag, ExternalAppsReader::Picture, [](const CPictureClientData&) { return true; },
                 client, preferences, true);
}

BOOL CHandlerPictureDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_PICTURE_SELECTION"));
  BuildPictureProgramList();
  CStdStr<wchar_t> client;
  m_handler->GetParam(L"Client", client);
  if (client.empty()) {
    client = m_chosen.Name;
    m_handler->SetParam(L"Client", client);
  }
  HWND list = ::GetDlgItem(m_hWnd, IDC_PROGRAMS);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int select = -1;
  for (size_t i = 0; i < m_available.size(); ++i) {
    const wchar_t* text = m_available[i].text.c_str();
    LRESULT item = ::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (item == CB_ERR) {
      item = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      ::SendMessageW(list, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
    }
    if (select < 0 && Same(m_available[i].Name, client)) select = static_cast<int>(item);
  }
  if (select < 0 && !m_available.empty()) {
    m_chosen = m_available.front();
    select = 0;
  }
  if (select >= 0) ::SendMessageW(list, CB_SETCURSEL, select, 0);
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerPictureDlg::OnSelChange() {
  if (ChooseSelected(::GetDlgItem(m_hWnd, IDC_PROGRAMS))) m_handler->SetParam(L"Client", m_chosen.Name);
}

LRESULT CHandlerPictureDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnSelChange();
  m_entries.clear();
  m_available.clear();
  return Default();
}

// ---------------------------------------------------------------------------
CHandlerPicture::CHandlerPicture() : m_panel(this) {
  DefineParamText(L"Client", L"");
  DefineParamBool(L"ShowUIDlg", true);
  DefineParamText(L"DefClient", L"");
  HideParam(L"DefClient");
  for (const wchar_t* name : {L"MAIN_XML_TAG", L"APP_TAG_NAME", L"HelpFile", L"HelpURL"}) DefineParamText(name, L"");
}

CHandlerPicture::~CHandlerPicture() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

IMacro* CHandlerPicture::Create() { return new (std::nothrow) CHandlerPicture; }

int CHandlerPicture::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Picture\"  ";
  return 1;
}

int CHandlerPicture::Go(const wchar_t*, ITrigger*) {
  if (!m_panel.m_chosen.IsSet()) m_panel.BuildPictureProgramList();
  if (m_panel.m_chosen.IsSet()) {
    CStdStr<wchar_t> program, arguments;
    if (!ResolveExternalApp(m_panel.m_chosen, ExternalAppsReader::Picture, program, arguments)) return 1;
    CHandlerFileLauncher launcher;
    launcher.SetParamText(L"FileName", program.c_str());
    const CStdStr<wchar_t>& own = m_panel.m_chosen.commandLineArgs;
    launcher.SetParamText(L"Parameters", own.empty() ? arguments.c_str() : own.c_str());
    launcher.Go(nullptr, nullptr);
    return 1;
  }
  CStdStr<wchar_t> file, page;
  GetParam(L"HelpFile", file);
  GetParam(L"HelpURL", page);
  ShowProgramHelpPage(file, page);
  return 1;
}

int CHandlerPicture::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanelUnlessHidden(*this, m_panel, CHandlerPictureDlg::IDD, parent, x, y);
}

int CHandlerPicture::DestroyConfigWindow() { return DestroyEmbeddedPanelUnlessHidden(*this, m_panel); }

}  // namespace orn
