/*
 * Creates the wizard's top-level window from registry settings and passes the host's commands on
 * to the view it owns. PreCreateWindow settles style and position before the window exists;
 * OnCreate then enters the topmost band, creates the view and sets the title. Later WM_USER
 * messages go straight to the view, and activation hands it the focus.
 */
#include "MainFrm.h"

#include <string>

#include "FileName.h"
#include "Launch.h"
#include "Registry.h"
#include "Shared.h"
#include "resource.h"

namespace btwiz {

DWORD ReadSetting(const wchar_t* name, DWORD defaultValue) {
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.SetKey(L"Software\\Tarvello\\Bluetooth", 1)) return defaultValue;
  // A value of another type counts as missing: it is overwritten below with the default as a
  // REG_DWORD.
  if (registry.ValueExists(name) && registry.GetDataType(name) == REG_DWORD) return registry.ReadDword(name, defaultValue);
  registry.WriteDword(name, defaultValue);
  return defaultValue;
}

BEGIN_MESSAGE_MAP(CMainFrame, wizard::CWizardFrame)
ON_WM_CREATE()
ON_MESSAGE(WM_USER, OnUser)
AFX_MAP_ENTRY(WM_ACTIVATE, (self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                             HIWORD(wParam)),
                            *result = 0))
END_MESSAGE_MAP()

CMainFrame::CMainFrame(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block)
    : wizard::CWizardFrame(m_childView), m_childView(hostWindow, hostMessage, block) {
  Parser().SetCustomizationFile((ModuleFolder() + L"BtPairWizGI.xml").c_str(), nullptr);
  SetCurrentDirectoryW(CFileName(CFileName::ExeInstance, nullptr, nullptr).c_str());
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!wizard::CWizardFrame::PreCreateWindow(cs)) return FALSE;
  m_topmost = ReadSetting(L"WindowOnTop", 1) != 0;
  if (!PrepareWindow(cs, WS_POPUP | WS_CLIPSIBLINGS | WS_THICKFRAME, m_topmost, IDB_BACKGROUND, IDI_WIZARD))
    return FALSE;
  if (ReadSetting(L"WizardCentered", 1))
    PlaceCentred(cs);
  else
    PlaceTopRight(cs);
  return TRUE;
}

int CMainFrame::OnCreate(CREATESTRUCTW* create) {
  if (wizard::CWizardFrame::OnCreate(create) == -1) return -1;
  m_topmost = ReadSetting(L"WindowOnTop", 1) != 0;
  // SetTopMost does nothing without a window handle or with the setting off, so it comes after the
  // base class's OnCreate and after m_topmost is read.
  SetTopMost(true);
  if (!CreateView()) return -1;
  if (HMENU menu = ::GetMenu(m_hWnd)) {
    ::SetMenu(m_hWnd, nullptr);
    ::DestroyMenu(menu);
  }
  std::wstring title = Text(L"WINDOW_CAPTION");
  // A title bar cannot raise or lower characters, so the marks are removed: "A^2" becomes "A2".
  std::erase_if(title, [](wchar_t c) { return c == L'^' || c == L'_'; });
  SetWindowText(title.c_str());
  if (g_viewBlock && !g_viewBlock->restricted) ForegroundAttentionGrabber grab;
  wizard::CWizardView::SetMovable(ReadSetting(L"WindowMovable", 1) != 0);
  return 0;
}

void CMainFrame::SetTopMost(bool on) {
  if (!m_topmost || !m_hWnd) return;
  if (on) {
    StartForegroundTimer();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    StopForegroundTimer();
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

LRESULT CMainFrame::OnUser(WPARAM wParam, LPARAM lParam) {
  // Sent, not posted: the view has finished the command when the host gets its answer.
  m_childView.SendMessage(WM_USER, wParam, lParam);
  return 1;
}

void CMainFrame::OnActivate(UINT state, CWnd*, BOOL) {
  Default();
  // Activation can arrive before the view has a window, hence the handle check.
  if (state != WA_INACTIVE && m_childView.GetSafeHwnd()) m_childView.SetFocus();
}

}  // namespace btwiz
