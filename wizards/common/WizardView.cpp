/*
 * Shows one page at a time over a painted background and hands focus, mouse hits and the close
 * click on to the page or the frame. A derived view adds the pages and runs the loading steps for
 * pictures, fonts and close button; ShowPage then makes page windows on demand. Painting, focus
 * and hit testing look up the page through m_current, where -1 means none. The panel's text is
 * drawn in OnPaint, so a page change has to invalidate that area.
 */
#include "WizardView.h"

#include "Picture.h"
#include "Wizard.h"

namespace wizard {

namespace {

bool g_movable = true;

// Falls back to the executable when the framework's search finds no module with the resource.
HINSTANCE ResourceModule(WORD id, const wchar_t* type) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), type);
  return module ? module : GetModuleHandleW(nullptr);
}

}  // namespace

IMPLEMENT_DYNAMIC(CWizardView, CWnd)

BEGIN_MESSAGE_MAP(CWizardView, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
  ON_BN_CLICKED(kCloseButtonId, OnCloseButton)
END_MESSAGE_MAP()

CWizardView::CWizardView(ornxml::CXMLParser* parser, EnterOrder order) : m_pParser(parser), m_order(order) {
  m_pictureStarted = cPicture::Initialize();
}

CWizardView::~CWizardView() {
  // Sent, not posted, so that each page has handled the close before its object is destroyed
  // below. Pages never shown have no window and are skipped.
  for (auto& page : m_pages)
    if (page->GetSafeHwnd()) page->SendMessage(WM_CLOSE);
  m_pages.clear();
  m_current = -1;
  if (m_pictureStarted) cPicture::DeInitialize();
}

void CWizardView::SetMovable(bool movable) { g_movable = movable; }
bool CWizardView::IsMovable() { return g_movable; }

void CWizardView::AddPage(std::unique_ptr<CPageBase> page) { m_pages.push_back(std::move(page)); }

CPageBase* CWizardView::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

CPageBase* CWizardView::GetCurrentPage() const { return GetPage(m_current); }

BOOL CWizardView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.style &= ~WS_BORDER;
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW), nullptr,
                                     nullptr);
  return TRUE;
}

void CWizardView::SetImagesDirFromKey(const wchar_t* prefix) {
  const std::wstring dir = m_pParser->LoadStringW(L"IMAGES_DIR");
  // Getting the key's own name back counts as no entry; the images folder then stays as it was.
  if (dir.empty() || dir == L"IMAGES_DIR") return;
  TDib::SetImagesDir(((prefix ? std::wstring(prefix) : std::wstring()) + dir).c_str());
}

void CWizardView::LoadPictures(WORD backgroundId, WORD logoId) {
  m_background.loadResource(ResourceModule(backgroundId, RT_BITMAP), backgroundId, FALSE, TRUE);
  m_logo.loadResource(ResourceModule(logoId, RT_BITMAP), logoId, FALSE, TRUE);
}

bool CWizardView::MakeFont(CFont& font, const LOGFONTW& base, LONG height, LONG weight) {
  LOGFONTW description = base;
  description.lfHeight = height;
  description.lfWeight = weight;
  // Frees the font of an earlier call, so the object can take a new one.
  font.DeleteObject();
  return font.CreateFontIndirect(&description) != FALSE;
}

void CWizardView::CreateFonts() {
  // The system's GUI font, "MS Shell Dlg 2" for "MS Shell Dlg" on NT 5 and later.
  LOGFONTW base{};
  CDefFont::GetDefaultFont()->GetLogFont(&base);
  m_baseHeight = base.lfHeight;
  HDC screen = ::GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  if (dpi != 96 && dpi > 0) {
    // With a base of -11 at 120 dots per inch, MulDiv gives -9 and the step away from zero makes
    // it -10.
    LONG height = MulDiv(base.lfHeight, 96, dpi);
    height += height < 0 ? -1 : 1;
    base.lfHeight = height;
  }
  // Keeps the scaled height, while m_baseHeight keeps the unscaled one; the two differ when the
  // screen is not at 96.
  m_baseLogFont = base;
  MakeFont(m_normalFont, base, base.lfHeight, base.lfWeight);
  // Taken from the unscaled height and cut towards zero: -11 gives -16 here and -13 for the title.
  MakeFont(m_captionFont, base, static_cast<LONG>(m_baseHeight * 1.5), FW_BOLD);
  MakeFont(m_titleFont, base, static_cast<LONG>(m_baseHeight * 1.25), FW_BOLD);
}

bool CWizardView::CreateCloseButton(WORD normalId, WORD pressedId) {
  if (!m_closeButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kCloseButtonRect, this, kCloseButtonId))
    return false;
  // The module is looked up for the normal picture only, so the pressed one must be in the same
  // module.
  m_closeButton.SetDibs(ResourceModule(normalId, RT_BITMAP), normalId, pressedId);
  return true;
}

bool CWizardView::ShowPage(int index) {
  CPageBase* page = GetPage(index);
  if (!page) return false;
  // Done before the current page is touched, so that a failure leaves it shown and current.
  if (!page->GetSafeHwnd()) page->Create(page->GetTemplateId(), this);
  if (!page->GetSafeHwnd()) return false;
  // Asking for the page already shown takes this path too: it is left, hidden and entered again.
  if (CPageBase* current = GetCurrentPage()) {
    current->OnLeavePage();
    current->ShowWindow(SW_HIDE);
  }
  // Set before either enter hook, so a hook that asks the view for the current page gets the new
  // one.
  m_current = index;
  if (m_order == EnterOrder::BeforeShow) page->OnEnterPage();
  RECT own;
  page->GetWindowRect(&own);
  // Moves the page but keeps the size its window was created with.
  page->MoveWindow(kPageOrigin.x, kPageOrigin.y, own.right - own.left, own.bottom - own.top, TRUE);
  page->ShowWindow(SW_SHOW);
  page->UpdateWindow();
  page->SetFocus();
  if (m_order == EnterOrder::AfterShow) page->OnEnterPage();
  InvalidateRect(&kInfoRect, TRUE);
  return true;
}

void CWizardView::LeaveCurrentPage() {
  CPageBase* current = GetCurrentPage();
  // Cleared before the hook runs, so a nested or second call finds no page and does not leave it
  // twice.
  m_current = -1;
  if (current) current->OnLeavePage();
}

// The erase is needed because the text is drawn transparently; without it the old text would show
// through the new.
void CWizardView::RefreshInfo() { RedrawWindow(&kInfoRect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

BOOL CWizardView::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  m_background.draw(dc->GetSafeHdc(), client, FALSE);
  const RECT logo = {kLogoOrigin.x, kLogoOrigin.y, kLogoOrigin.x + m_logo.getWidth(),
                     kLogoOrigin.y + m_logo.getHeight()};
  m_logo.draw(dc->GetSafeHdc(), logo, FALSE);
  return TRUE;
}

void CWizardView::PaintTitleAndInfo(CDC& dc) {
  dc.SelectObject(&m_titleFont);
  dc.SetTextColor(m_titleColour);
  RECT title = kTitleRect;
  dc.DrawText(m_pParser->LoadStringW(L"INFO_TITLE"), -1, &title, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
  if (CPageBase* page = GetCurrentPage()) {
    dc.SelectObject(&m_normalFont);
    dc.SetTextColor(RGB(0, 0, 0));
    RECT info = kInfoRect;
    dc.DrawText(m_pParser->LoadStringW(page->GetInfoTextId()), -1, &info, DT_WORDBREAK | DT_NOPREFIX);
  }
}

void CWizardView::OnPaint() {
  CPaintDC dc(this);
  // The painting steps select the view's own fonts and do not put the old one back, so it is
  // restored once at the end.
  HGDIOBJ previous = ::GetCurrentObject(dc, OBJ_FONT);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  PaintCaption(dc);
  PaintTitleAndInfo(dc);
  PaintExtra(dc);
  dc.SelectObject(previous);
}

void CWizardView::OnSetFocus(CWnd* oldWindow) {
  CPageBase* page = GetCurrentPage();
  if (page && page->GetSafeHwnd()) {
    page->SetFocus();
    return;
  }
  Default();
}

LRESULT CWizardView::OnNcHitTest(WPARAM wParam, LPARAM lParam) {
  // Transparent makes the system ask the frame beneath, which can then answer as a caption and be
  // dragged.
  if (g_movable) return HTTRANSPARENT;
  CPageBase* page = GetCurrentPage();
  if (page && page->GetSafeHwnd()) {
    RECT rect;
    page->GetWindowRect(&rect);
    // Screen coordinates are signed: on a monitor left of the primary one, a low word of 65531
    // means -5.
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (PtInRect(&rect, point)) return Default();
  }
  return HTTRANSPARENT;
}

void CWizardView::OnCloseButton() {
  CPageBase* page = GetCurrentPage();
  // Both messages are posted, so the click is finished before anything closes, and the page's is
  // queued ahead of the frame's.
  if (page && page->GetSafeHwnd()) page->PostMessage(WM_CLOSE);
  if (CWnd* frame = GetParent()) frame->PostMessage(WM_COMMAND, ID_WIZARD_CLOSE, 0);
}

}  // namespace wizard
