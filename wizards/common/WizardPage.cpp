/*
 * Gives wizard pages a white ground, fills in the last page's texts and can offer keys to the
 * frame ahead of the dialog. The brush, the text set and the key switch are module globals shared
 * by the pages. OnInitDialog reads the text set, so that set and the last-page mark must be in
 * place before the page's window is created.
 */
#include "WizardPage.h"

namespace wizard {

namespace {

HBRUSH g_pageBrush = nullptr;
// Holds the key pointers, not copies, so the strings must outlive the initialisation of every last
// page.
std::vector<std::pair<UINT, const wchar_t*>> g_lastPageTexts;
bool g_keysToFrame = false;

}  // namespace

IMPLEMENT_DYNAMIC(CPageBase, ornxml::CXMLDialog)

// The dialog's and the statics' colours come here before the XML dialog's
// own answer, which OnCtlColor starts from.
BEGIN_MESSAGE_MAP(CPageBase, ornxml::CXMLDialog)
  AFX_MAP_ENTRY(WM_CTLCOLORDLG, *result = reinterpret_cast<LRESULT>(self->OnCtlColor(
                                    CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                    CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_DLG)))
  AFX_MAP_ENTRY(WM_CTLCOLORSTATIC, *result = self->OnStaticColour(wParam, lParam))
END_MESSAGE_MAP()

CPageBase::CPageBase(ornxml::CXMLParser* parser, UINT templateId, CWnd* parent)
    : ornxml::CXMLDialog(parser, templateId, parent), m_pParser(parser) {}

CPageBase::~CPageBase() = default;

void CPageBase::SetLastPageTexts(std::vector<std::pair<UINT, const wchar_t*>> texts) {
  g_lastPageTexts = std::move(texts);
}

void CPageBase::SetKeysToFrame(bool on) { g_keysToFrame = on; }

HBRUSH CPageBase::PageBrush() { return g_pageBrush; }

BOOL CPageBase::OnInitDialog() {
  ornxml::CXMLDialog::OnInitDialog();
  // Made after the base initialisation; colour requests that arrive earlier get the base dialog's
  // brush.
  if (!g_pageBrush) g_pageBrush = CreateSolidBrush(PALETTERGB(0xFF, 0xFF, 0xFF));
  if (m_bLastPage) {
    for (const auto& [id, key] : g_lastPageTexts)
      if (HWND control = GetDlgItem(static_cast<int>(id))) ::SetWindowTextW(control, m_pParser->LoadStringW(key));
  }
  return TRUE;
}

LRESULT CPageBase::OnStaticColour(WPARAM wParam, LPARAM lParam) {
  // Finds only controls with a lasting C++ object, which can answer for themselves; a plain static
  // gives null and takes the page's colours.
  CWnd* control = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
  LRESULT reflected = 0;
  if (control && control != this && control->OnChildNotify(WM_CTLCOLORSTATIC, wParam, lParam, &reflected))
    return reflected;
  return reinterpret_cast<LRESULT>(OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                              CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_STATIC));
}

HBRUSH CPageBase::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // Called even where its brush is replaced, since whatever it sets in the device context stays in
  // force.
  HBRUSH brush = ornxml::CXMLDialog::OnCtlColor(dc, window, kind);
  if (kind == CTLCOLOR_DLG) return g_pageBrush ? g_pageBrush : brush;
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    return g_pageBrush ? g_pageBrush : brush;
  }
  return brush;
}

CWnd* CPageBase::GetView() const { return GetParent(); }

CWnd* CPageBase::GetFrame() const {
  CWnd* view = GetParent();
  return view ? view->GetParent() : nullptr;
}

BOOL CPageBase::PreTranslateMessage(MSG* msg) {
  // The range includes the system keys, so Alt chords reach the frame too; a key it takes never
  // gets to the dialog.
  if (g_keysToFrame && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    CWnd* frame = GetFrame();
    if (frame && frame->PreTranslateMessage(msg)) return TRUE;
  }
  return ornxml::CXMLDialog::PreTranslateMessage(msg);
}

}  // namespace wizard
