#include "StartupThread.h"

#include <ole2.h>

#include "LibraryState.h"

namespace btwiz {

BEGIN_MESSAGE_MAP(CMsgWnd, CHiddenWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_USER, OnUser)
END_MESSAGE_MAP()

BOOL CMsgWnd::Create() { return CHiddenWnd::Create(kClassName, nullptr); }

int CMsgWnd::OnCreate(CREATESTRUCTW*) {
  State().hiddenWindow = m_hWnd;
  State().Signal(&LibraryState::startupEvent);
  return 0;
}

LRESULT CMsgWnd::OnUser(WPARAM wParam, LPARAM) {
  if (wParam == 0) {
    RunWizardWindow(State());
    return 0;
  }
  // The wizard window (its pop-up with it) goes here, not after the loop it
  // runs in: the shut-down sends this while a window runs, so that its
  // teardown is over before the shut-down's bounded wait for the thread.
  if (HWND wizard = State().wizardWindow) {
    // Not as the thread's main window, whose end would end the thread.
    if (CWinThread* thread = AfxGetThread()) thread->m_pMainWnd = nullptr;
    ::DestroyWindow(wizard);
  }
  PostQuitMessage(0);
  return 0;
}

BOOL CStartupThread::InitInstance() {
  if (FAILED(OleInitialize(nullptr))) return FALSE;
  m_oleStarted = true;
  return m_hiddenWnd.Create();
}

int CStartupThread::ExitInstance() {
  if (m_hiddenWnd.GetSafeHwnd()) m_hiddenWnd.DestroyWindow();
  State().hiddenWindow = nullptr;
  if (m_oleStarted) OleUninitialize();
  m_oleStarted = false;
  return CWinThread::ExitInstance();
}

}  // namespace btwiz
