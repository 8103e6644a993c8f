/*
 * Lets pages reach their controls by id, with lookups that skip an id the template lacks, and
 * carries their requests outward. Codes for the host go through NotifyHost, while closing is
 * posted to the frame as a command. Posting lets the running button handler return before the
 * frame acts, so a page can end the wizard from its own button.
 */
#include "MainFrm.h"
#include "Pages.h"
#include "Shared.h"
#include "Wizard.h"

namespace btwiz {

BEGIN_MESSAGE_MAP(CBtPage, wizard::CPageBase)
ON_BN_CLICKED(1022, OnNext)
END_MESSAGE_MAP()

CBtPage::CBtPage(UINT templateId, const wchar_t* infoKey)
    : wizard::CPageBase(&Parser(), templateId, nullptr), m_templateId(templateId), m_infoKey(infoKey) {}

void CBtPage::Show(int id, bool show) {
  if (HWND control = GetDlgItem(id)) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void CBtPage::SetText(int id, const std::wstring& text) {
  if (HWND control = GetDlgItem(id)) ::SetWindowTextW(control, text.c_str());
}

std::wstring CBtPage::GetText(int id) const {
  HWND control = GetDlgItem(id);
  if (!control) return {};
  // The extra character holds the terminator that GetWindowTextW writes, and the resize cuts to
  // the count copied: a text of 5 takes a buffer of 6.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void CBtPage::Enable(int id, bool enable) {
  if (HWND control = GetDlgItem(id)) ::EnableWindow(control, enable);
}

bool CBtPage::IsChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }

void CBtPage::SetFrameTopMost(bool on) {
  CWinThread* thread = AfxGetThread();
  if (auto* frame = thread ? dynamic_cast<CMainFrame*>(thread->m_pMainWnd) : nullptr) frame->SetTopMost(on);
}

void CBtPage::CloseWizard() {
  if (CWnd* frame = GetFrame()) frame->PostMessage(WM_COMMAND, wizard::ID_WIZARD_CLOSE, 0);
}

void CBtPage::RefreshInfo() {
  if (auto* view = dynamic_cast<wizard::CWizardView*>(GetView())) view->RefreshInfo();
}

void CBtPage::StartBlinking(CColorStaticST& text) {
  text.SetBlinkTextColors(0x0000FF, 0xFFFFFF);
  text.StartTextBlink(TRUE, CColorStaticST::ST_FLS_FAST);
}

void CBtPage::OnNext() { NotifyHost(guicmd::kNext); }

}  // namespace btwiz
