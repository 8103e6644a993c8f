// Property sheets over the system's sheet: the sheet window and each page's
// dialog are routed through their objects once the system made them.
#include "Afx.h"
#include "AfxModal.h"

IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

void AfxThrowInvalidArgException() { throw new CInvalidArgException; }

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"STATIC", text, style, rect, parent, id);
}

namespace {

thread_local CPropertySheet* t_creatingSheet = nullptr;

// The page's window answers through its object from WM_INITDIALOG on;
// later messages that reach this procedure get the dialog's default.
INT_PTR CALLBACK PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  auto* page = reinterpret_cast<CPropertyPage*>(description->lParam);
  if (!page || !page->SubclassWindow(window)) return TRUE;
  return AfxWndProc(window, WM_INITDIALOG, wParam, lParam);
}

}  // namespace

struct AfxSheetAccess {
  static int CALLBACK Callback(HWND window, UINT message, LPARAM lParam) {
    if (message == PSCB_PRECREATE && lParam) {
      // DoModal shows the sheet itself, before OnInitDialog, so that what
      // the initialisation does to the visibility holds.
      auto* words = reinterpret_cast<WORD*>(lParam);
      auto* style = reinterpret_cast<DWORD*>(words[1] == 0xFFFF ? words + 6 : words);
      *style &= ~(WS_VISIBLE | DS_CONTEXTHELP);
    } else if (message == PSCB_INITIALIZED) {
      CPropertySheet* sheet = t_creatingSheet;
      t_creatingSheet = nullptr;
      if (sheet && sheet->SubclassWindow(window)) {
        ::ShowWindow(window, SW_SHOWNORMAL);
        sheet->OnInitDialog();
      }
    }
    return 0;
  }
};

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId, nullptr), m_captionId(captionId) {}

CPropertyPage::~CPropertyPage() = default;

const PROPSHEETPAGEW& CPropertyPage::Description() {
  const wchar_t* name = MAKEINTRESOURCEW(m_nIDTemplate);
  m_psp = PROPSHEETPAGEW{};
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = AfxFindResourceHandle(name, RT_DIALOG);
  m_psp.pszTemplate = name;
  m_psp.pfnDlgProc = PageDialogProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  if (m_captionId) {
    const wchar_t* text = nullptr;
    const wchar_t* block = MAKEINTRESOURCEW((m_captionId >> 4) + 1);
    if (HINSTANCE module = AfxFindResourceHandle(block, RT_STRING)) {
      const int n = LoadStringW(module, m_captionId, reinterpret_cast<LPWSTR>(&text), 0);
      m_caption.assign(text && n > 0 ? text : L"", n > 0 ? n : 0);
      m_psp.dwFlags |= PSP_USETITLE;
      m_psp.pszTitle = m_caption.c_str();
    }
  }
  return m_psp;
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

// The sheet takes the page's keys (Esc is the sheet's Cancel).
BOOL CPropertyPage::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CPropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom == ::GetParent(m_hWnd)) {
      switch (header->code) {
        case PSN_SETACTIVE: return OnSetActive() ? 0 : -1;
        case PSN_KILLACTIVE: return OnKillActive() ? FALSE : TRUE;
        case PSN_APPLY: OnOK(); return PSNRET_NOERROR;
        case PSN_RESET: OnCancel(); return 0;
        case PSN_QUERYCANCEL: return OnQueryCancel() ? FALSE : TRUE;
        case PSN_WIZBACK: return OnWizardBack();
        case PSN_WIZNEXT: return OnWizardNext();
        case PSN_WIZFINISH: return OnWizardFinish() ? FALSE : TRUE;
        default: break;
      }
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertySheet::CPropertySheet(const wchar_t* caption, CWnd* parent, UINT firstPage)
    : m_caption(caption ? caption : L""), m_pParentWnd(parent), m_firstPage(firstPage) {}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  m_pages.push_back(page);
  if (m_hWnd) {
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page->Description());
    if (handle) SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle));
  }
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  if (m_hWnd) SendMessage(PSM_REMOVEPAGE, index, 0);
  m_pages.erase(m_pages.begin() + index);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[i] == page) return i;
  return -1;
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return static_cast<int>(m_firstPage);
  const HWND current = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
  for (int i = 0; i < GetPageCount(); ++i)
    if (current && m_pages[i]->m_hWnd == current) return i;
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_firstPage = static_cast<UINT>(index);
    return TRUE;
  }
  return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, index, 0));
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  return m_hWnd && SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg));
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd || m_pages.empty()) return -1;
  std::vector<PROPSHEETPAGEW> pages;
  for (CPropertyPage* page : m_pages) {
    page->m_pSheet = this;
    pages.push_back(page->Description());
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | (m_wizard ? PSH_WIZARD : 0);
  header.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  header.hInstance = pages[0].hInstance;
  header.pszCaption = m_caption.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = m_firstPage < pages.size() ? m_firstPage : 0;
  header.ppsp = pages.data();
  header.pfnCallback = AfxSheetAccess::Callback;
  m_modal = true;
  m_endModal = false;
  m_modalResult = -1;
  CPropertySheet* outer = t_creatingSheet;
  t_creatingSheet = this;
  const INT_PTR made = PropertySheetW(&header);
  t_creatingSheet = outer;
  const HWND window = made == -1 ? nullptr : reinterpret_cast<HWND>(made);
  if (!window) {
    m_modal = false;
    return -1;
  }
  if (!m_hWnd) SubclassWindow(window);
  HWND owner = header.hwndParent;
  const bool disable = owner && ::IsWindowEnabled(owner);
  if (disable) ::EnableWindow(owner, FALSE);
  if (disable) AfxSetModalState(owner, TRUE);
  RunModalLoop(window, m_endModal, [&] {
    // A page that let the sheet close (Cancel, Finish) leaves it without a
    // current page.
    if (::SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0)) return true;
    m_modalResult = IDCANCEL;
    return false;
  });
  if (disable) AfxSetModalState(owner, FALSE);
  if (disable) ::EnableWindow(owner, TRUE);
  m_modal = false;
  if (m_hWnd) DestroyWindow();
  else if (::IsWindow(window)) ::DestroyWindow(window);
  return m_modalResult;
}

void CPropertySheet::EndDialog(int result) {
  if (!m_modal) return;
  m_modalResult = result;
  m_endModal = true;
  // Only wakes the loop: a Cancel press would ask the page again whether to
  // close.
  PostMessage(WM_NULL, 0, 0);
}
