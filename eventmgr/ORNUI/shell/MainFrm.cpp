#include "MainFrm.h"

#include "Dib.h"
#include "FileName.h"
#include "Module.h"
#include "Picture.h"

namespace ornui {

using namespace orn;

namespace {

constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr wchar_t kClassName[] = L"ORNUIMainWndClass";

// The images folder the event manager set, else "Images\" beside it.
CStdStr<wchar_t> ImagesFolder() {
  if (!*TDib::GetImagesDir()) {
    const CFileName program(CFileName::ExeInstance, L"x", L"x");
    TDib::SetImagesDir((program.GetPath() + L"Images\\").c_str());
  }
  return TDib::GetImagesDir();
}

HICON FrameIcon() {
  HICON icon = nullptr;
  if (TDib::GetOEMSupport()) {
    const CString file = TDib::GetResourceFileFromId(kFrameResource, L".ico");
    if (!file.IsEmpty())
      icon = static_cast<HICON>(::LoadImageW(nullptr, file, IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  }
  if (!icon) {
    const wchar_t* name = MAKEINTRESOURCEW(kFrameResource);
    if (HINSTANCE module = AfxFindResourceHandle(name, RT_GROUP_ICON))
      // A copy: the class outlives the library, whose resources go with it.
      if (HICON shared = ::LoadIconW(module, name)) icon = ::CopyIcon(shared);
  }
  return icon;
}

bool RegisterFrameClass() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (::GetClassInfoW(instance, kClassName, &wc)) return true;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = FrameIcon();
  wc.lpszClassName = kClassName;
  return ::RegisterClassW(&wc) != 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_SETFOCUS()
  ON_WM_CLOSE()
  ON_WM_TIMER()
  AFX_MAP_ENTRY(WM_QUERYNEWPALETTE, *result = TRUE)
  AFX_MAP_ENTRY(WM_SYSCOMMAND, *result = self->OnSysCommand(wParam, lParam))
  ON_MESSAGE(0x8D1C, OnDeviceArrival)
  ON_MESSAGE(0x8D1D, OnDeviceRemoval)
  ON_MESSAGE(0x8D2C, OnDeviceStatus)
  ON_MESSAGE(0x8D3C, OnEndMenu)
  ON_MESSAGE(0x8D1F, OnNavigate)
  AFX_MAP_ENTRY(0x8D21, *result = self->OnPassToView(0x8D21, wParam, lParam))
  AFX_MAP_ENTRY(0x8D26, *result = self->OnPassToView(0x8D26, wParam, lParam))
  AFX_MAP_ENTRY(0x8D27, *result = self->OnPassToView(0x8D27, wParam, lParam))
  AFX_MAP_ENTRY(WM_SETTINGCHANGE, *result = self->OnPassToView(0x8D24, wParam, 0))
END_MESSAGE_MAP()

CMainFrame::CMainFrame() { cPicture::Initialize(); }

CMainFrame::~CMainFrame() {
  if (GetMainFrame() == this) SetMainFrame(nullptr);
  cPicture::DeInitialize();
}

void CMainFrame::PostNcDestroy() {
  // The module forgets the frame before it goes, whoever destroyed it.
  if (GetMainFrame() == this) SetMainFrame(nullptr);
  CFrameWnd::PostNcDestroy();
}

void CMainFrame::SetTarget(int pageKey, IDevice* device, IButton* button, int flags) {
  m_pageKey = pageKey;
  m_device = device;
  m_button = button;
  m_flags = flags;
}

void CMainFrame::Navigate() { m_wndView.ShowPageForDevice(m_pageKey, m_device, m_button, m_flags); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.style = kFrameStyle;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  // The client area is the background picture's size; a picture that
  // cannot be read counts as none, so that a missing file still leaves
  // room for the view.
  RECT rect = {0, 0, 810, 610};
  {
    cPicture background(ImagesFolder() + L"ORNUI\\uibackground.png");
    if (background.GetWidth() > 0 && background.GetHeight() > 0) {
      rect = {0, 0, background.GetWidth(), background.GetHeight()};
      ::AdjustWindowRectEx(&rect, kFrameStyle, FALSE, cs.dwExStyle);
    } else {
      rect = {0, 0, 810, 610};
    }
  }
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  cs.x = (work.right - work.left - cs.cx) / 2;
  cs.y = (work.bottom - work.top - cs.cy) / 2;
  if (!RegisterFrameClass()) return FALSE;
  cs.lpszClass = kClassName;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE)) {
    ::RemoveMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
    ::RemoveMenu(system, SC_SIZE, MF_BYCOMMAND);
  }
  // Shown by the view itself half a second later.
  if (!m_wndView.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, m_hWnd,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST))))
    return -1;
  ::SetMenu(m_hWnd, nullptr);
  RecalcLayout();
  Navigate();
  return 0;
}

void CMainFrame::OnSetFocus(CWnd*) {
  if (m_wndView.GetSafeHwnd()) m_wndView.SetFocus();
}

void CMainFrame::OnClose() {
  if (m_wndView.GetSafeHwnd()) m_wndView.PostMessage(0x8D20, 0, 0);
}

LRESULT CMainFrame::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  if ((wParam & 0xFFF0) != SC_CLOSE) return Default();
  // A page's message box holds the window open.
  if (s_pEventMgr && s_pEventMgr->GetUpdateMode() != 0) return 0;
  if (s_pEventMgr) {
    for (HWND dialog : {s_pEventMgr->GetMessageWindow(), s_pEventMgr->GetChildDialogWindow(),
                        s_pEventMgr->GetDialogWindow()})
      if (dialog && ::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  SetTimer(kCloseTimer, 150, nullptr);
  (void)lParam;
  return 0;
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id != kCloseTimer) return;
  // One Cancel: the view hides the window and asks the event manager to
  // close it, however long that takes.
  KillTimer(kCloseTimer);
  if (m_wndView.GetSafeHwnd()) m_wndView.PostMessage(0x8D20, 0, 0);
}

LRESULT CMainFrame::OnDeviceArrival(WPARAM wParam, LPARAM lParam) {
  return m_wndView.OnDeviceArrival(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
}

LRESULT CMainFrame::OnDeviceRemoval(WPARAM wParam, LPARAM lParam) {
  return m_wndView.OnDeviceRemoval(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
}

LRESULT CMainFrame::OnDeviceStatus(WPARAM wParam, LPARAM lParam) {
  return m_wndView.OnDeviceStatus(static_cast<DeviceHandle>(wParam), static_cast<LONG>(lParam));
}

LRESULT CMainFrame::OnEndMenu(WPARAM, LPARAM) {
  ::EndMenu();
  return 0;
}

LRESULT CMainFrame::OnPassToView(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_wndView.GetSafeHwnd()) m_wndView.PostMessage(message, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnNavigate(WPARAM, LPARAM) {
  ::SetForegroundWindow(m_hWnd);
  Navigate();
  return 0;
}

bool CreateMainFrame(CMainFrame* frame, int pageKey, IDevice* device, IButton* button, int flags) {
  SetMainFrame(frame);
  PointParserAtCustomization();
  frame->SetTarget(pageKey, device, button, flags);
  if (!frame->LoadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
    // A window that was made and destroyed again took the frame with it.
    if (GetMainFrame() == frame) {
      SetMainFrame(nullptr);
      delete frame;
    }
    return false;
  }
  const CString title = LoadText(L"BRANTOR_SETTINGS");
  if (flags != 0) frame->PostMessage(0x8D1F, 0, 0);
  frame->SetWindowText(title);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  return true;
}

BOOL RetargetMainFrame(CMainFrame* frame, int pageKey, IDevice* device, IButton* button, int flags) {
  frame->SetTarget(pageKey, device, button, flags);
  return frame->PostMessage(0x8D1F, 0, 0);
}

}  // namespace ornui
