// The base of every settings page: the page contract through which the
// frame reloads a page and tracks whether it is out of date, the page's
// header band, fonts and colours, the helpers that read and write the
// current profile and pass pointer settings on to the current mouse, and the
// help links. The page owns no device or profile: every helper asks the
// frame for them and does nothing without them.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Picture.h"
#include "ProfileEntryXml.h"
#include "XmlForms.h"

namespace gearconsole {

class CHandlerDlgBase;
class CSectionHyperlink;

// A button of the current device's description with the handler of its
// "ButtonDownUp" trigger in the current profile.
struct ButtonDescription {
  int number = 0;
  std::wstring name;
  std::wstring image;
  datalib::CHandlerXml handler;
};

// The help viewer "TarvHelp.exe" on the file that the layout's tooltip of
// the control names ("@@FILE="), maximised; nothing without one.
void ShowHelpFile(const CXMLCustom& custom, const std::wstring& xmlFolder, int controlId);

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
  // A settings dialog the page made has lost its window; it frees itself.
  virtual void HandlerDialogGone(CHandlerDlgBase*) {}

  void OnInitialUpdate() override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override {
    CXMLFormView::OnActivateView(activate, activated, deactivated);
  }
  void OnDraw(CDC* dc) override;
  BOOL PreTranslateMessage(MSG* msg) override { return CXMLFormView::PreTranslateMessage(msg); }

  // Settings of the current profile: a getter leaves its output untouched
  // when the name is missing; a setter marks the profile changed when it
  // inserts the name or changes the value.
  bool GetProfileInt(const std::wstring& name, int& value);
  void SetProfileInt(const std::wstring& name, int value);
  bool GetProfileString(const std::wstring& name, std::wstring& value);
  void SetProfileString(const std::wstring& name, const std::wstring& value);
  // The same on a given record (a profile, or the device's own settings).
  static bool GetProfileIntOf(CProfileEntryXml* record, const std::wstring& name, int& value);
  static void SetProfileIntOf(CProfileEntryXml* record, const std::wstring& name, int value);
  static bool GetProfileStringOf(CProfileEntryXml* record, const std::wstring& name, std::wstring& value);
  static void SetProfileStringOf(CProfileEntryXml* record, const std::wstring& name, const std::wstring& value);

  // Stored in the profile, then sent to the current mouse.
  void SetVertScrollSpeed(int speed);
  void SetAcceleration(int acceleration);
  void SetSpeedXY(int x, int y);
  // 1 and 25 by default; the mouse's driver choice is set on the way.
  void GetAcceleration(int& acceleration, bool useOsDrivers);
  void GetSpeedXY(int& x, int& y, bool useOsDrivers);
  // The step 0 to 10 of the profile's horizontal speed.
  int GetSpeedLevel(bool useOsDrivers);

  void LoadResolutionPresets();
  static std::vector<std::wstring> SplitCommaList(const std::wstring& text);
  static std::wstring JoinList(const std::vector<std::wstring>& list, int count);

  // "ProfileColor" ("RGB(r, g, b)") as a colour; black without it. A
  // component outside 0 to 255, or missing, is 100.
  static COLORREF GetProfileColor(const datalib::CProfileXml& profile);
  COLORREF GetCurrentProfileColor();
  // Only a profile that has the setting takes the colour.
  void SetProfileColor(COLORREF colour);

  // The programs a profile is assigned to, as the pages show them.
  std::wstring FormatApplicationsText(const datalib::CProfileXml& profile);
  std::wstring GetCurrentApplicationsText();
  std::wstring GetProfileApplicationsText(const std::wstring& profileName);
  static bool HasWildcard(const std::wstring& text) { return text.find(L'*') != std::wstring::npos; }

  // The current device's buttons with their handlers.
  void LoadButtonList();
  const std::vector<ButtonDescription>& Buttons() const { return m_buttons; }
  // The last "ButtonDownUp" entry of the button's slot in the current
  // profile, read and replaced alike; a button without one keeps none.
  datalib::CHandlerXml GetButtonHandler(int number);
  bool SetButtonHandler(int number, const datalib::CHandlerXml& handler);

  // Opens the help viewer on the help file of a more-info link.
  void ShowMoreInfo(int controlId);

  // Each section header moved to the title's left edge and made as wide as
  // the client area, its rule ending at the client width less that edge;
  // the strip of that width at the right edge repainted.
  void PlaceSectionHeaders(std::initializer_list<CSectionHyperlink*> headers) {
    PlaceSectionHeaders(std::vector<CSectionHyperlink*>(headers));
  }
  void PlaceSectionHeaders(const std::vector<CSectionHyperlink*>& headers);
  // A control's text in the colour, transparent on the page's background.
  HBRUSH PageTextColor(CDC* dc, COLORREF colour);

  // The page window's own text when it has one, else the default.
  void SetPageTitle(const std::wstring& defaultTitle);
  const std::wstring& Title() const { return m_title; }
  void SetTitle(const std::wstring& title) { m_title = title; }
  HFONT TitleFont() const { return m_titleFont; }
  COLORREF TitleColor() const { return m_titleColor; }
  int LastWidth() const { return m_lastWidth; }
  int LastHeight() const { return m_lastHeight; }
  const std::vector<std::wstring>& PresetsX() const { return m_presetsX; }
  const std::vector<std::wstring>& PresetsY() const { return m_presetsY; }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  // The header band with the icon and the title.
  void DrawHeader(HDC dc);
  // The current profile, null without a frame or a profile.
  CProfileEntryXml* CurrentProfile() const;

  std::vector<ButtonDescription> m_buttons;
  std::vector<std::wstring> m_presetsX, m_presetsY;
  std::wstring m_presetsTextX, m_presetsTextY;
  std::wstring m_xmlFolder;
  bool m_initialised = false;
  std::wstring m_title;
  std::unique_ptr<cPicture> m_icon;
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
