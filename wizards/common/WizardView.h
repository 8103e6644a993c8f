// The client window of a wizard frame: it paints the background picture,
// the logo and the information panel, holds the close button and owns the
// pages, of which one at a time is shown at the page origin.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Afx.h"
#include "Dib.h"
#include "DibButton.h"
#include "OrnXML.h"
#include "WizardPage.h"

namespace wizard {

class CWizardView : public CWnd {
  DECLARE_DYNAMIC(CWizardView)
 public:
  // When the page hooks run around showing a page.
  enum class EnterOrder { BeforeShow, AfterShow };

  CWizardView(ornxml::CXMLParser* parser, EnterOrder order);
  ~CWizardView() override;

  // Creates the page's window on its first showing; the current page is
  // left and hidden, the new one placed, shown, focused and entered. False
  // (nothing changes) for an index outside the pages or a page whose
  // window cannot be made.
  bool ShowPage(int index);
  // Leaves the current page (its OnLeavePage) without entering another, so
  // that what the page holds ends before the window and its pages go; no
  // page is current afterwards.
  void LeaveCurrentPage();
  // Repaints the information panel at once.
  void RefreshInfo();

  int GetCurrentIndex() const { return m_current; }
  CPageBase* GetCurrentPage() const;
  CPageBase* GetPage(int index) const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  TDib& GetBackground() { return m_background; }

  // Whether the window is dragged by any point (the frame's setting; the
  // view lets such points through to the frame).
  static void SetMovable(bool movable);
  static bool IsMovable();

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

 protected:
  void AddPage(std::unique_ptr<CPageBase> page);
  // Steps of a derived view's creation: the images folder of replaceable
  // pictures ("IMAGES_DIR", under `prefix` when given), the background and
  // the logo from bitmap resources, the fonts, the close button.
  void SetImagesDirFromKey(const wchar_t* prefix);
  void LoadPictures(WORD backgroundId, WORD logoId);
  void CreateFonts();
  bool CreateCloseButton(WORD normalId, WORD pressedId);

  // The base font's description and its height before the screen's
  // resolution was taken into account.
  const LOGFONTW& BaseLogFont() const { return m_baseLogFont; }
  LONG BaseHeight() const { return m_baseHeight; }
  // A font of the base face with that height and weight.
  static bool MakeFont(CFont& font, const LOGFONTW& base, LONG height, LONG weight);

  // Painting: the caption (each wizard draws it its own way), then the
  // title and the current page's explanation; anything else after them.
  virtual void PaintCaption(CDC& dc) = 0;
  virtual void PaintExtra(CDC& dc) {}
  void PaintTitleAndInfo(CDC& dc);

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
  // Close button: WM_CLOSE to the current page, ID_WIZARD_CLOSE to the frame.
  afx_msg void OnCloseButton();

  ornxml::CXMLParser* m_pParser;
  EnterOrder m_order;
  std::vector<std::unique_ptr<CPageBase>> m_pages;
  int m_current = -1;
  TDib m_background;
  TDib m_logo;
  CDibButton m_closeButton;
  CFont m_normalFont, m_captionFont, m_titleFont;
  COLORREF m_titleColour = RGB(0xFF, 0xFF, 0xFF);  // the title's; a derived view may change it

 private:
  LOGFONTW m_baseLogFont{};
  LONG m_baseHeight = 0;
  bool m_pictureStarted = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wizard
