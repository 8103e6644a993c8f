#include "Dialogs.h"

#include <atomic>

#include "MainWnd.h"

namespace velmaris {

namespace {
CDeviceInitializingMsgDlg* g_initializing = nullptr;
// Read by the driver's notification thread to post the dialog's end.
std::atomic<HWND> g_initializingWindow{nullptr};
bool g_deleteAfterRun = false;
}  // namespace

CDeviceInitializingMsgDlg::CDeviceInitializingMsgDlg(ornxml::CXMLParser* customization, CWnd* parent)
    : CXMLDialog(customization, kDeviceInitializingDialog, parent) {
  SetClassBackgroundColor(0x02FFFFFF);
}

BOOL CDeviceInitializingMsgDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_PRODUCT"));
  g_initializingWindow = m_hWnd;
  return TRUE;
}

CDeviceInitializingMsgDlg* GetDeviceInitializingDlg(CWnd* parent) {
  if (!g_initializing) {
    CMainWnd* main = GetMainWindow();
    g_initializing = new CDeviceInitializingMsgDlg(main ? &main->Customization() : nullptr, parent);
  }
  return g_initializing;
}

HWND DeviceInitializingWindow() {
  HWND window = g_initializingWindow;
  return window && ::IsWindow(window) ? window : nullptr;
}

void DeleteDeviceInitializingDlg() {
  // While it runs (device services stopping at a session's end, from
  // inside its own loop) it is ended, and deleted once its run is over.
  if (DeviceInitializingWindow()) {
    g_deleteAfterRun = true;
    g_initializing->EndDialog(IDCANCEL);
    return;
  }
  g_initializingWindow = nullptr;
  delete g_initializing;
  g_initializing = nullptr;
}

INT_PTR RunDeviceInitializingDlg(CDeviceInitializingMsgDlg* dialog) {
  const INT_PTR result = dialog->DoModal();
  g_initializingWindow = nullptr;
  if (g_deleteAfterRun) {
    g_deleteAfterRun = false;
    DeleteDeviceInitializingDlg();
  }
  return result;
}

}  // namespace velmaris
