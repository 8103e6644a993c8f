// The two bases of every page and dialog: laid out once from the string
// table, painted in the program-wide background colour (window and static
// texts), and a hook that sees each message before it is translated.
#pragma once

#include "FormLayout.h"

namespace gearconsole {

class CXMLFormView : public CFormView {
  DECLARE_DYNAMIC(CXMLFormView)
 public:
  explicit CXMLFormView(int templateId);
  ~CXMLFormView() override;

  virtual int GetTemplateId() { return m_templateId; }
  // Of all form views; -1 (none) until set.
  static void SetDefaultBkColor(COLORREF color) { s_defaultColor = color; }
  static COLORREF GetDefaultBkColor() { return s_defaultColor; }

  void DoDataExchange(CDataExchange*) override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnInitialUpdate() override;

  const CXMLCustom& Custom() const { return m_custom; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

  CXMLCustom m_custom;  // declared before the brush: the brush goes first
  int m_templateId;
  CBrush m_brush;

 private:
  static COLORREF s_defaultColor;
  DECLARE_MESSAGE_MAP()
};

class CXMLDialog : public CDialog {
  DECLARE_DYNAMIC(CXMLDialog)
 public:
  CXMLDialog(int templateId, CWnd* parent);
  ~CXMLDialog() override;

  // Of all dialogs, apart from the form views'; -1 (none) until set.
  static void SetDefaultBkColor(COLORREF color) { s_defaultColor = color; }
  static COLORREF GetDefaultBkColor() { return s_defaultColor; }

  void DoDataExchange(CDataExchange*) override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  INT_PTR DoModal() override { return CDialog::DoModal(); }
  BOOL OnInitDialog() override;

  const CXMLCustom& Custom() const { return m_custom; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

  CXMLCustom m_custom;
  int m_templateId;
  CBrush m_brush;

 private:
  static COLORREF s_defaultColor;
  DECLARE_MESSAGE_MAP()
};

// The answer of both to WM_CTLCOLOR: their brush for their own background
// and, drawn transparently, for static texts; the default for the rest.
HBRUSH FormCtlColor(CBrush& brush, HBRUSH byDefault, CDC* dc, UINT kind);

}  // namespace gearconsole
