#include "StandInHandlers.h"

#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"

namespace orn {

CHandlerBlank::CHandlerBlank() {
  DefineParamBool(L"PromptToAssign", false);
  DefineParamBool(L"ReAssign", false);
  DefineParamBool(L"FocusSelectTask", false);
}

IMacro* CHandlerBlank::Create() { return new (std::nothrow) CHandlerBlank; }

int CHandlerBlank::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerBlank\"  ";
  return 1;
}

int CHandlerBlank::Go(const wchar_t*, ITrigger* trigger) {
  bool prompt = false, reassign = false;
  // Only the parameter's presence counts, not its value.
  if (!GetParamBool(L"PromptToAssign", prompt)) return 0;
  GetParamBool(L"ReAssign", reassign);
  if (!reassign) return 1;
  if (trigger) {
    if (IEventMgr* host = trigger->GetHost()) {
      bool focus = false;
      GetParamBool(L"FocusSelectTask", focus);
      host->PostToMainWindow(reinterpret_cast<LPARAM>(trigger->GetButton()), focus ? 1 : 0);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
IMacro* CHandlerButtonUsageInfo::Create() { return new (std::nothrow) CHandlerButtonUsageInfo; }

int CHandlerButtonUsageInfo::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ButtonUsage\"  ";
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerUnsupportedDlg, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerUnsupportedDlg::kDownload, OnDownload)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerUnsupportedDlg::CHandlerUnsupportedDlg(CHandlerUnsupported* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

BOOL CHandlerUnsupportedDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  if (!m_message.GetSafeHwnd()) m_message.SubclassDlgItem(kMessage, this);
  if (m_handler) {
    bool noTask = false;
    m_handler->GetParamBool(L"NoTask", noTask);
    if (!noTask) {
      SetWindowText(m_custom.LoadStringW(L"IDC_STATIC_UNSUPPORTED_FEATURE"));
    } else {
      SetWindowText(m_custom.LoadStringW(L"IDC_STATIC_UNSUPPORTED_BUTTON"));
      m_message.SetWindowText(m_custom.LoadStringW(L"IDC_STATIC_UNSUPPORTED_CONTROL"));
    }
  }
  return TRUE;
}

void CHandlerUnsupportedDlg::OnDownload() {
  if (IEventMgr* host = m_handler ? m_handler->GetHost() : nullptr) host->LaunchUpdater(L"/check /po:0 ", false);
}

CHandlerUnsupported::CHandlerUnsupported() : m_panel(this) {
  DefineParamBool(L"NoTask", false);
  DefineParamBool(L"NoDownloadRequired", false);
}

CHandlerUnsupported::~CHandlerUnsupported() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

IMacro* CHandlerUnsupported::Create() { return new (std::nothrow) CHandlerUnsupported; }

int CHandlerUnsupported::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerUnsupported\"  ";
  return 1;
}

int CHandlerUnsupported::CreateConfigWindow(CWnd* parent, int x, int y) {
  bool noDownload = true;
  if (!GetParamBool(L"NoDownloadRequired", noDownload) || noDownload) return 0;
  return ShowEmbeddedPanel(m_panel, CHandlerUnsupportedDlg::IDD, parent, x, y);
}

int CHandlerUnsupported::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
