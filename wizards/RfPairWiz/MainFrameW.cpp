/*
 * Builds the wizard's frame and view, and runs them with or without a modal loop. RunWizardFrame
 * loads the frame, whose OnCreate creates the view; the view's OnCreate loads pictures and fonts
 * and shows the first page. Texts and several layout choices come from the shared parser, so the
 * frame's constructor names the customization file before any window exists. Whether a secure
 * request is pending decides the starting page.
 */
#include "MainFrameW.h"

#include <cwchar>

#include "FileName.h"
#include "Pages.h"
#include "RfPairWiz.h"
#include "Wizard.h"
#include "resource.h"

namespace rfpairwiz {

namespace {

// The keypad's text starts 10 pixels further right and ends at the same edge, so it wraps at 142
// pixels instead of 152.
constexpr RECT kTechnologyRect = {524, 56, 676, 83};
constexpr RECT kTechnologyKeypadRect = {534, 56, 676, 83};
constexpr POINT kCaptionOrigin = {117, 35};

bool TextIsOne(const wchar_t* key) { return _wcsicmp(Parser().LoadStringW(key), L"1") == 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CChildView, wizard::CWizardView)
  ON_WM_CREATE()
  ON_MESSAGE(WM_USER, OnUser)
  ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

CChildView::CChildView(bool secureRequestPending, ULONG device, ULONG receiver)
    : CWizardView(&Parser(), EnterOrder::AfterShow), m_bSecureRequestPending(secureRequestPending) {
  // The order is the pages' numbering: OnCreate starts at index 0 or 1, and NextPage counts
  // forward from the current index. A page inserted here shifts both.
  AddPage(std::make_unique<CPageWait>(secureRequestPending, device));
  AddPage(std::make_unique<CPageCloseLock>(secureRequestPending, device, receiver));
  AddPage(std::make_unique<CPageWaitKey>(secureRequestPending, device, receiver));
  auto finish = std::make_unique<CPageFinish>();
  finish->SetLastPage(true);
  AddPage(std::move(finish));
}

int CChildView::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  SetImagesDirFromKey(nullptr);
  LoadPictures(IDB_BACKGROUND, TextIsOne(L"USE_JAPANESE_LOGO") ? IDB_LOGO_JAPANESE : IDB_LOGO);
  CreateFonts();
  // The technology line: the base height times the customised scale (0,
  // the system's default height, when it is not a number).
  const wchar_t* scaleText = Parser().LoadStringW(L"WIZARD_TECHNOLOGY_SCALE");
  wchar_t* end = nullptr;
  // Text after a leading number is ignored, so "1.5x" still gives 1.5. The cast below drops the
  // fraction: a base height of -15 scaled by 1.25 is -18.75 and becomes -18.
  double scale = wcstod(scaleText, &end);
  if (end == scaleText) scale = 0;
  MakeFont(m_technologyFont, BaseLogFont(), static_cast<LONG>(BaseHeight() * scale),
           TextIsOne(L"WIZARD_TECHNOLOGY_BOLD") ? FW_BOLD : BaseLogFont().lfWeight);
  CreateCloseButton(IDB_CLOSE, IDB_CLOSE_DOWN);
  // A pending secure request skips the first page. This comes last, after the pictures and fonts
  // are in place.
  ShowPage(m_bSecureRequestPending ? 1 : 0);
  return 0;
}

// n is the number of pages to skip: from index 0, NextPage(0) shows index 1 and NextPage(1) shows
// index 2. Past the last page nothing changes and the answer is false.
bool CChildView::NextPage(int n) {
  const int index = m_current + n + 1;
  if (index >= GetPageCount()) return false;
  return ShowPage(index);
}

void CChildView::PaintCaption(CDC& dc) {
  dc.SelectObject(&m_captionFont);
  dc.SetTextColor(RGB(0, 0, 0));
  const wchar_t* caption = Parser().LoadStringW(L"WINDOW_CAPTION");
  dc.TextOut(kCaptionOrigin.x, kCaptionOrigin.y, caption, static_cast<int>(wcslen(caption)));
}

void CChildView::PaintExtra(CDC& dc) {
  dc.SelectObject(&m_technologyFont);
  dc.SetTextColor(RGB(0, 0, 0));
  const bool keypad = State().IsKeypad();
  // DrawText takes a writable rectangle, so it gets a copy of the constant. DT_NOPREFIX keeps an
  // "&" in the text as it is.
  RECT rect = keypad ? kTechnologyKeypadRect : kTechnologyRect;
  dc.DrawText(Parser().LoadStringW(keypad ? L"WIZARD_TECHNOLOGY_KP" : L"WIZARD_TECHNOLOGY"), -1, &rect,
              DT_WORDBREAK | DT_NOPREFIX);
}

BEGIN_MESSAGE_MAP(CMainFrameW, wizard::CWizardFrame)
  ON_WM_CREATE()
  ON_MESSAGE(WM_USER, OnUser)
END_MESSAGE_MAP()

CMainFrameW::CMainFrameW(bool secureRequestPending, ULONG device, ULONG receiver)
    : CWizardFrame(m_childView), m_childView(secureRequestPending, device, receiver) {
  Parser().SetCustomizationFile(CFileName(CFileName::ExeInstance, L"RfPairWiz", L"xml"), nullptr);
  wizard::CPageBase::SetLastPageTexts({{IDC_FINISH, L"FINISH_LABEL"}});
  wizard::CPageBase::SetKeysToFrame(State().Debug(kDebugShowAtOnce));
}

BOOL CMainFrameW::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  m_bOnTop = WizardSetting(L"WindowOnTop", 1) != 0;
  if (!PrepareWindow(cs, WS_POPUP | WS_CLIPSIBLINGS, m_bOnTop, IDB_BACKGROUND, IDR_MAINFRAME)) return FALSE;
  PlaceCentred(cs);
  return TRUE;
}

int CMainFrameW::OnCreate(LPCREATESTRUCTW cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!CreateView()) return -1;
  RecalcLayout();
  ::SetMenu(m_hWnd, nullptr);
  SetWindowText(Parser().LoadStringW(L"WINDOW_CAPTION"));
  m_bOnTop = WizardSetting(L"WindowOnTop", 1) != 0;
  // The timer runs only with the setting on, which is read anew here after PreCreateWindow used it
  // for the window's style.
  if (m_bOnTop) StartForegroundTimer();
  wizard::CWizardView::SetMovable(WizardSetting(L"WindowMovable", 1) != 0);
  // Set only once the view exists; the failure returns above leave the shared handle untouched.
  State().currentWizardFrame = m_hWnd;
  m_childView.SetFocus();
  return 0;
}

bool RunWizardFrame(CMainFrameW* frame, bool modal) {
  // Set before LoadFrame, because the creation handlers run inside that call.
  frame->m_bModal = modal;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW)) {
    if (!frame->GetSafeHwnd()) delete frame;
    return false;
  }
  frame->ShowWindow(SW_SHOWNORMAL);
  frame->UpdateWindow();
  // A modal run returns only after its loop has ended, a modeless one as soon as the window is
  // shown. The frame is not used after the loop.
  if (modal) wizard::RunModalLoop(true);
  return true;
}

}  // namespace rfpairwiz
