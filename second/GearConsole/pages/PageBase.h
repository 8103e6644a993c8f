// The base of every settings page: the page contract through which the
// frame reloads a page and tracks whether it is out of date, and the
// page's fonts, colours and title.
#pragma once

#include <string>

#include "ProfileXml.h"
#include "XmlForms.h"

namespace gearconsole {

class CPageBaseFormView : public CXMLFormView {
  DECLARE_DYNAMIC(CPageBaseFormView)
 public:
  explicit CPageBaseFormView(int templateId);
  ~CPageBaseFormView() override;

  // The page contract, in this order after the form view's own.
  int GetTemplateId() override { return 0; }
  // (Re)fills the page from the current device and profile.
  virtual void LoadSettings() {}
  virtual bool IsModified() { return m_modified; }
  // The frame sets it to mark the page for reload.
  virtual void SetModified(bool modified) { m_modified = modified; }
  // A marked page reloads and loses its mark; the frame's command buttons
  // follow in every case.
  virtual bool CancelChanges();

  // The profile's "ProfileColor" setting as a colour (255 without one).
  COLORREF GetProfileColor(datalib::CProfileXml& profile);

  void OnInitialUpdate() override;
  BOOL PreTranslateMessage(MSG* msg) override { return CXMLFormView::PreTranslateMessage(msg); }

  // The page window's own text when it has one, else the default.
  void SetPageTitle(const std::wstring& defaultTitle);
  const std::wstring& Title() const { return m_title; }
  void SetTitle(const std::wstring& title) { m_title = title; }
  HFONT TitleFont() const { return m_titleFont; }
  COLORREF TitleColor() const { return m_titleColor; }
  int LastWidth() const { return m_lastWidth; }
  int LastHeight() const { return m_lastHeight; }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);

  std::wstring m_xmlFolder;
  bool m_initialised = false;
  std::wstring m_title;
  HFONT m_titleFont;
  HFONT m_textFont1, m_textFont2, m_textFont3;
  COLORREF m_titleColor = 0xFFFFFF;
  COLORREF m_accentColor1 = RGB(154, 12, 10);
  COLORREF m_accentColor2 = RGB(154, 12, 8);
  COLORREF m_bodyTextColor = RGB(51, 37, 0);
  COLORREF m_headerColor = RGB(126, 30, 32);
  COLORREF m_backgroundColor = 0xFFFFFF;
  CBrush m_backgroundBrush;
  int m_titleLeft = 30;
  bool m_modified = false;
  int m_lastWidth = 0, m_lastHeight = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
