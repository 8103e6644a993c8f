// The wizard's HTML pop-up: one local page of "BTWizard\Popup\" in the
// browser, owned by the wizard frame, sized and titled by its document,
// dragged by any point of the page; its "WizLink" links and its closing go
// to the host as codes.
#pragma once

#include <string>

#include "AfxHtml.h"

namespace btwiz {

class CDHtmlPopupDlg : public CDHtmlDialog {
 public:
  // The library's one pop-up object; each opening makes its window again.
  static CDHtmlPopupDlg& Instance();

  CDHtmlPopupDlg();
  ~CDHtmlPopupDlg() override;

  void Open(const wchar_t* pageName, CWnd* owner);
  const std::wstring& PagePath() const { return m_pagePath; }

  BOOL OnInitDialog() override;
  void OnBeforeNavigate2(IDispatch* browser, const wchar_t* url, BOOL* cancel) override;
  void OnDocumentComplete(IDispatch* browser, const wchar_t* url) override;
  HRESULT TranslateAccelerator(MSG* msg, const GUID* group, DWORD command) override;
  HRESULT ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* reserved) override;

  // The number a "WizLink" value stands for, read as the C library's atoi
  // reads its front.
  static int LinkNumber(const std::wstring& value);

 protected:
  HRESULT OnButtonX(IDispatch* element);
  HRESULT OnPress(IDispatch* element);
  HRESULT OnLink(IDispatch* element);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
  DECLARE_DHTML_EVENT_MAP()

 private:
  std::wstring m_pageName;
  std::wstring m_pagePath;
  HICON m_icon = nullptr;
};

}  // namespace btwiz
