#include "WizardFrame.h"

#include "Wizard.h"

namespace wizard {

IMPLEMENT_DYNAMIC(CWizardFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CWizardFrame, CFrameWnd)
  ON_COMMAND(ID_WIZARD_CLOSE, OnWizardClose)
  ON_COMMAND_RANGE(ID_WIZARD_PAGE_0, ID_WIZARD_PAGE_LAST, OnWizardPage)
  ON_WM_CLOSE()
  ON_WM_TIMER()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
  ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
  ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
  ON_MESSAGE(WM_WIZARD_END, OnWizardEnd)
END_MESSAGE_MAP()

BOOL CWizardFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  const wchar_t* name = MAKEINTRESOURCEW(resourceId);
  if (HINSTANCE module = AfxFindResourceHandle(name, RT_ACCELERATOR)) m_hAccel = LoadAcceleratorsW(module, name);
  return CFrameWnd::LoadFrame(resourceId, style, parent, context);
}

BOOL CWizardFrame::PreTranslateMessage(MSG* msg) {
  if (m_hAccel && m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
    return TranslateAcceleratorW(m_hWnd, m_hAccel, msg) != 0;
  return FALSE;
}

BOOL CWizardFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (m_view.GetSafeHwnd() && m_view.OnCmdMsg(id, code, extra, info)) return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

bool CWizardFrame::PrepareWindow(CREATESTRUCTW& cs, DWORD style, bool topmost, WORD bitmapId, WORD iconId) {
  cs.style = style;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  if (topmost) cs.dwExStyle |= WS_EX_TOPMOST;
  const wchar_t* bitmapName = MAKEINTRESOURCEW(bitmapId);
  HINSTANCE module = AfxFindResourceHandle(bitmapName, RT_BITMAP);
  BITMAP info{};
  if (HBITMAP bitmap = module ? LoadBitmapW(module, bitmapName) : nullptr) {
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
  }
  RECT rect = {0, 0, info.bmWidth, info.bmHeight};
  AdjustWindowRectEx(&rect, cs.style, FALSE, 0);
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  const wchar_t* iconName = MAKEINTRESOURCEW(iconId);
  HINSTANCE iconModule = AfxFindResourceHandle(iconName, RT_GROUP_ICON);
  cs.lpszClass = AfxRegisterWndClass(0, nullptr, nullptr, iconModule ? LoadIconW(iconModule, iconName) : nullptr);
  return cs.lpszClass != nullptr;
}

namespace {

RECT WorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

void CWizardFrame::PlaceCentred(CREATESTRUCTW& cs) {
  const RECT work = WorkArea();
  cs.x = (work.right - work.left - cs.cx) / 2;
  cs.y = (work.bottom - work.top - cs.cy) / 2;
}

void CWizardFrame::PlaceTopRight(CREATESTRUCTW& cs) {
  const RECT work = WorkArea();
  cs.x = work.right - work.left - cs.cx;
  cs.y = 0;
}

bool CWizardFrame::CreateView() {
  return m_view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this,
                       AFX_IDW_PANE_FIRST) != FALSE;
}

void CWizardFrame::StartForegroundTimer() { SetTimer(kForegroundTimer, kForegroundPeriodMs, nullptr); }
void CWizardFrame::StopForegroundTimer() { KillTimer(kForegroundTimer); }

// To the frame, not the thread: a nested loop running when the close comes
// (a drag of the frame, a box of the wizard) drops thread messages but
// dispatches this one, and the frame then ends the wizard's loop.
void CWizardFrame::OnWizardClose() { ::PostMessageW(m_hWnd, WM_WIZARD_END, 0, 0); }

LRESULT CWizardFrame::OnWizardEnd(WPARAM, LPARAM) {
  EndModalLoop();
  return 0;
}

void CWizardFrame::OnWizardPage(UINT id) { m_view.ShowPage(static_cast<int>(id - ID_WIZARD_PAGE_0)); }

// A close from outside the wizard's own paths (Alt+F4, the task bar) ends
// the loop as the close command does; the window stays for its owner.
void CWizardFrame::OnClose() { OnWizardClose(); }

void CWizardFrame::OnTimer(UINT_PTR id) {
  if (id == kForegroundTimer) {
    // The front is taken back from other programs: a window the frame owns
    // (its pop-up, a box of the wizard) keeps it, and with it the keys the
    // user gives it.
    HWND owner = ::GetForegroundWindow();
    if (owner) owner = ::GetWindow(owner, GW_OWNER);
    while (owner && owner != m_hWnd) owner = ::GetWindow(owner, GW_OWNER);
    if (!owner) ForceForeground(m_hWnd);
    return;
  }
  Default();
}

void CWizardFrame::OnSetFocus(CWnd*) {
  if (m_view.GetSafeHwnd()) m_view.SetFocus();
}

LRESULT CWizardFrame::OnNcHitTest(WPARAM, LPARAM) { return CWizardView::IsMovable() ? HTCAPTION : HTNOWHERE; }

LRESULT CWizardFrame::OnQueryNewPalette(WPARAM, LPARAM) { return m_view.GetBackground().SelectRealizePalette(m_hWnd); }

LRESULT CWizardFrame::OnPaletteChanged(WPARAM wParam, LPARAM) {
  const HWND changer = reinterpret_cast<HWND>(wParam);
  if (changer != m_hWnd && changer != m_view.GetSafeHwnd()) m_view.GetBackground().SelectRealizePalette(m_hWnd);
  return 0;
}

}  // namespace wizard
