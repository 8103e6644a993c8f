// Property sheets and their pages (wizard mode too), statics and the
// invalid-argument exception. Included by Afx.h.
#pragma once

#include <prsht.h>

#include <vector>

// A call with an argument that names nothing; thrown as a pointer, like the
// framework's other exceptions.
class AFXLITE_API CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  CInvalidArgException() = default;
};
[[noreturn]] AFXLITE_API void AfxThrowInvalidArgException();

// A static control.
class AFXLITE_API CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  CStatic() = default;
  using CWnd::Create;
  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

class CPropertySheet;

// A page of a property sheet, made from its dialog template when the sheet
// first shows it. The sheet's notifications come as the virtual calls
// below; their answers are what the sheet expects of a page.
class AFXLITE_API CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  // With a caption string id, the page's caption is that text (else the
  // template's own).
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  ~CPropertyPage() override;

  // TRUE: the page may become the active one (its data is loaded first).
  virtual BOOL OnSetActive();
  // TRUE: the page may be left (its data is saved).
  virtual BOOL OnKillActive();
  void OnOK() override {}
  // The sheet is cancelled (PSN_RESET).
  void OnCancel() override {}
  // TRUE lets the sheet be cancelled.
  virtual BOOL OnQueryCancel();
  // Wizard buttons: 0 goes on to the neighbour page, -1 stays, another
  // value is the template id of the page to go to.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  // TRUE lets the wizard finish.
  virtual BOOL OnWizardFinish();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The sheet's description of this page (caption resolved).
  const PROPSHEETPAGEW& Description();
  CPropertySheet* m_pSheet = nullptr;

 private:
  PROPSHEETPAGEW m_psp{};
  std::wstring m_caption;
  UINT m_captionId;
};

// A property sheet, modal, in wizard mode when asked. Pages are not owned.
class AFXLITE_API CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  explicit CPropertySheet(const wchar_t* caption = nullptr, CWnd* parent = nullptr, UINT firstPage = 0);
  ~CPropertySheet() override;

  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void AddPage(CPropertyPage* page);
  // Removes the page from the sheet (and its window when there is one).
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  void SetWizardMode() { m_wizard = true; }
  BOOL IsWizard() const { return m_wizard; }
  void SetWizardButtons(DWORD flags) { PostMessage(PSM_SETWIZBUTTONS, 0, flags); }

  // Runs the sheet until EndDialog or until its pages let it close; the
  // value given to EndDialog, IDOK or IDCANCEL when a button closed it, -1
  // when it could not be made. The sheet is visible when OnInitDialog
  // runs; what that does to its visibility stays.
  virtual INT_PTR DoModal();
  // Ends the modal run with the result; the sheet's Cancel is pressed too,
  // as the system's sheet expects.
  void EndDialog(int result);
  // Called once the system made the sheet and its first page.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;

  std::wstring m_caption;
  CWnd* m_pParentWnd;

 private:
  friend struct AfxSheetAccess;
  std::vector<CPropertyPage*> m_pages;
  UINT m_firstPage;
  bool m_wizard = false;
  bool m_modal = false;
  bool m_endModal = false;
  INT_PTR m_modalResult = -1;
};
