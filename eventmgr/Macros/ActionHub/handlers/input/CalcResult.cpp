/*
 * Puts a calculator result on the clipboard and offers the panel that switches this on and off. Go
 * checks the device's setting, then the event manager's option, and only then opens the clipboard
 * and adapts the text to the user's decimal separator. The panel and Go share no object; they meet
 * only in the option named by kOption.
 */
#include "CalcResult.h"

#include <new>

#include "ActionHubModule.h"
#include "Clipboard.h"
#include "DeviceFamily.h"

namespace orn {

namespace {

constexpr wchar_t kOption[] = L"PutCalcResultInClipboard";

}  // namespace

CHandlerCalculatorResult::CHandlerCalculatorResult() = default;

CHandlerCalculatorResult::~CHandlerCalculatorResult() {
  // Windows lets only the creating thread destroy a window, so the handler has to be deleted on
  // the thread where Go first ran.
  if (m_owner.GetSafeHwnd()) m_owner.DestroyWindow();
}

IMacro* CHandlerCalculatorResult::Create() { return new (std::nothrow) CHandlerCalculatorResult; }

int CHandlerCalculatorResult::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"CalculatorResult\"  ";
  return 1;
}

int CHandlerCalculatorResult::Go(const wchar_t* argument, ITrigger* trigger) {
  // Without a trigger the device is null; the cast below then gives null too, and the device's
  // setting is passed over.
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  // The device's own setting, not the default.
  if (auto* display = dynamic_cast<IDisplayDevice*>(device); display && !display->GetPutCalcResInClipboard(false))
    return 1;
  CStdStr<wchar_t> option;
  IEventMgr* host = GetHost();
  // A missing host or option leaves copying on; a stored text other than "1" ends here with 0.
  if (host && host->GetOptionText(kOption, option, false) && option != L"1") return 0;
  // A clipboard emptied without an owner window may refuse the data: the
  // handler's own hidden window owns it.
  if (!m_owner.GetSafeHwnd()) m_owner.Create(nullptr, nullptr);
  ClassicClipboard clipboard(true, m_owner.GetSafeHwnd());
  if (!clipboard.isAccessible()) return 0;
  wchar_t separator[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  m_separator = *separator ? separator : L".";
  CStdStr<wchar_t> text(argument ? argument : L"");
  if (device && device->IsNumberPad()) {
    // With a comma as separator "1.5" becomes "1,5". The search resumes behind the inserted text;
    // otherwise a separator that is itself "." would be found again forever.
    for (size_t at = 0; (at = text.find(L'.', at)) != CStdStr<wchar_t>::npos; at += m_separator.size())
      text.replace(at, 1, m_separator);
  }
  // A missing or empty result is copied as "0".
  if (text.empty()) text = L"0";
  return clipboard.setText(text, CF_UNICODETEXT) ? 1 : 0;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerCalcResultOptionDialog, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerCalcResultOptionDialog::IDC_PUT, OnClicked)
END_MESSAGE_MAP()

CHandlerCalcResultOptionDialog::CHandlerCalcResultOptionDialog(CWnd* parent, CHandlerCalcResultOption* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerCalcResultOptionDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_CALC_RESULT_OPTION"));
  IEventMgr* host = m_handler ? m_handler->GetHost() : nullptr;
  if (host) {
    CStdStr<wchar_t> option;
    // Only a stored "0" clears the box, so a missing option shows as on, in line with Go.
    const bool off = host->GetOptionText(kOption, option, false) && _wcsicmp(option.c_str(), L"0") == 0;
    ::CheckDlgButton(m_hWnd, IDC_PUT, off ? BST_UNCHECKED : BST_CHECKED);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerCalcResultOptionDialog::OnClicked() {
  IEventMgr* host = m_handler ? m_handler->GetHost() : nullptr;
  if (host) host->SetOptionText(kOption, ::IsDlgButtonChecked(m_hWnd, IDC_PUT) == BST_CHECKED ? L"1" : L"0");
}

// The panel keeps a plain pointer to this handler, so it is taken down while the handler is still
// whole.
CHandlerCalcResultOption::~CHandlerCalcResultOption() { DestroyConfigWindow(); }

IMacro* CHandlerCalcResultOption::Create() { return new (std::nothrow) CHandlerCalcResultOption; }

int CHandlerCalcResultOption::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"CalcResultOption\"  ";
  return 1;
}

int CHandlerCalcResultOption::CreateConfigWindow(CWnd* parent, int x, int y) {
  // A panel object whose window is gone does not count, and the base class is asked to create it
  // anew.
  if (m_panel && m_panel->GetSafeHwnd()) return 0;
  return HandlerWithConfigDlg::CreateConfigWindow(parent, x, y);
}

}  // namespace orn
