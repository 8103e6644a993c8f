#include "MsOfficeApp.h"

#include "AppCommand.h"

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

}  // namespace orn
