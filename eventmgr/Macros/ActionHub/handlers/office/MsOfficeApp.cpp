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

// ---------------------------------------------------------------------------
bool MsPowerpointApp::Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) {
  Begin(progId, appInfo, true);
  if (!m_app) {
    // The program registers its object once it loses the foreground; until
    // then the running object table may list it under a name of its own.
    if (HWND front = appInfo ? appInfo->handleToWnd() : nullptr) {
      SetFocus(front);
      SetWindowPos(front, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    }
    Hold(m_app, ComUtils::FindInROT(progId.c_str()));
    if (!m_app) return false;
  }
  m_app->AddRef();
  Hold(m_appForCalls, m_app);
  IDispatch* windows = ComUtils::GetDisp(m_appForCalls, L"Windows");
  if (!windows) return false;
  const LONG count = ComUtils::GetPropLong(windows, L"Count");
  bool bound = false;
  for (LONG i = 1; i <= count && !bound; ++i) {
    VARIANT item;
    if (FAILED(CallMethod(windows, L"Item", {IntArgument(i)}, &item))) continue;
    IDispatch* window = V_VT(&item) == VT_DISPATCH ? V_DISPATCH(&item) : nullptr;
    if (window) window->AddRef();
    VariantClear(&item);
    if (!window) continue;
    if (m_caption.find(ComUtils::GetPropW(window, L"Caption")) != CStdStr<wchar_t>::npos) {
      Hold(m_document, ComUtils::GetDisp(window, L"Presentation"));
      Hold(m_window, window);
      bound = true;
    } else {
      window->Release();
    }
  }
  windows->Release();
  return bound;
}

bool MsPowerpointApp::New(const CStdStr<wchar_t>&) {
  IDispatch* presentations = ComUtils::GetDisp(m_appForCalls, L"Presentations");
  if (!presentations) return false;
  const bool added = SUCCEEDED(CallMethod(presentations, L"Add"));
  presentations->Release();
  return added;
}

bool MsPowerpointApp::Save(const CStdStr<wchar_t>&) {
  if (m_document && ComUtils::GetPropLong(m_document, L"Saved") != 0)
    return SUCCEEDED(CallMethod(m_document, L"Save"));
  return Keys(L"Save");
}

// ---------------------------------------------------------------------------
bool MsOutlookApp::Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) {
  Begin(progId, appInfo, false);
  if (!m_app) return false;
  m_app->AddRef();
  Hold(m_appForCalls, m_app);
  Hold(m_window, ComUtils::GetDisp(m_appForCalls, L"ActiveWindow"));
  const CStdStr<wchar_t> windowType = ComUtils::GetObjName(m_window);
  m_mailItem = false;
  if (windowType == L"_Explorer") {
    m_explorer = true;
    IDispatch* explorer = ComUtils::GetDisp(m_appForCalls, L"ActiveExplorer");
    IDispatch* selection = ComUtils::GetDisp(explorer, L"Selection");
    VARIANT item;
    if (selection && SUCCEEDED(CallMethod(selection, L"Item", {IntArgument(1)}, &item))) {
      if (V_VT(&item) == VT_DISPATCH && V_DISPATCH(&item)) {
        V_DISPATCH(&item)->AddRef();
        Hold(m_document, V_DISPATCH(&item));
      }
      VariantClear(&item);
    }
    if (selection) selection->Release();
    if (explorer) explorer->Release();
  } else if (windowType == L"_Inspector") {
    m_explorer = false;
    IDispatch* inspector = ComUtils::GetDisp(m_appForCalls, L"ActiveInspector");
    if (IDispatch* current = ComUtils::GetDisp(inspector, L"CurrentItem")) Hold(m_document, current);
    if (inspector) inspector->Release();
  }
  if (!m_document) return false;
  m_itemType = ComUtils::GetObjName(m_document);
  m_mailItem = m_itemType == L"_MailItem";
  return true;
}

}  // namespace orn
