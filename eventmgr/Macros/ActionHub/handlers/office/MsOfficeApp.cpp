#include "MsOfficeApp.h"

#include "AppCommand.h"
#include "Automation.h"
#include "ComUtils.h"

namespace orn {

MsOfficeApp::~MsOfficeApp() {
  for (IDispatch* held : {m_app, m_appForCalls, m_document, m_window})
    if (held) held->Release();
}

bool MsOfficeApp::Keys(const wchar_t* command) { return ExecuteAppCommand(command, m_appInfo); }

bool MsOfficeApp::SendFromField() {
  HWND field = nullptr;
  if (!m_appInfo || !FindSendField(m_appInfo->handleToWnd(), field)) return false;
  SetFocusAcrossThreads(field);
  return Keys(L"Send");
}

void MsOfficeApp::Hold(IDispatch*& held, IDispatch* next) {
  if (held) held->Release();
  held = next;
}

void MsOfficeApp::Begin(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo, bool keepCaption) {
  m_appInfo = appInfo;
  if (keepCaption) m_caption = appInfo ? appInfo->caption() : CStdStr<wchar_t>();
  m_progId = progId;
  Hold(m_app, ComUtils::GetAppDispatch(progId.c_str(), false));
}

// ---------------------------------------------------------------------------
bool MsWordApp::Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) {
  Begin(progId, appInfo, true);
  if (!m_app) return false;
  m_app->AddRef();
  Hold(m_appForCalls, m_app);
  Hold(m_window, ComUtils::GetDisp(m_appForCalls, L"ActiveWindow"));
  while (m_window) {
    const CStdStr<wchar_t> caption = ComUtils::GetPropW(m_window, L"Caption");
    if (m_caption.find(caption) != CStdStr<wchar_t>::npos) {
      Hold(m_document, ComUtils::GetDisp(m_window, L"Document"));
      return true;
    }
    Hold(m_window, ComUtils::GetDisp(m_window, L"Next"));
  }
  return false;
}

bool MsWordApp::DocumentCall(const wchar_t* method) {
  if (!m_app || !m_document) return false;
  return SUCCEEDED(CallMethod(m_document, method));
}

}  // namespace orn
