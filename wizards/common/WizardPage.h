// The base of every wizard page: a modeless child dialog of the wizard view
// whose texts come from the wizard's customisation file.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "Afx.h"
#include "OrnXML.h"

namespace wizard {

class CPageBase : public ornxml::CXMLDialog {
  DECLARE_DYNAMIC(CPageBase)
 public:
  CPageBase(ornxml::CXMLParser* parser, UINT templateId, CWnd* parent);
  ~CPageBase() override;

  // Text key of the page's explanation in the view's information panel.
  virtual const wchar_t* GetInfoTextId() = 0;
  // The page became current / is about to be hidden.
  virtual void OnEnterPage() {}
  virtual void OnLeavePage() {}
  virtual UINT GetTemplateId() = 0;

  void SetLastPage(bool last) { m_bLastPage = last; }
  bool IsLastPage() const { return m_bLastPage; }

  // Texts (control id, text key) that a last page's controls get when it
  // is initialised, where the page has the control. One set per module.
  static void SetLastPageTexts(std::vector<std::pair<UINT, const wchar_t*>> texts);
  // Whether key messages reach the wizard frame's accelerators before the
  // dialog's own keys. One setting per module.
  static void SetKeysToFrame(bool on);
  // The one white brush of all pages, made by the first page initialised
  // and kept until the module ends.
  static HBRUSH PageBrush();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The view that shows the page, and the frame around it.
  CWnd* GetView() const;
  CWnd* GetFrame() const;

 protected:
  // Enter and Escape never end a page.
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  // A static's colours: the control's own reflected answer first (colour
  // texts, links), else OnCtlColor.
  LRESULT OnStaticColour(WPARAM wParam, LPARAM lParam);

  ornxml::CXMLParser* m_pParser;

 private:
  bool m_bLastPage = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wizard
