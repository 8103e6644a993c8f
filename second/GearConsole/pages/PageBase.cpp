#include "PageBase.h"

#include "MainFrame.h"
#include "PageFunctions.h"
#include "Settings.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CPageBaseFormView, CXMLFormView)

BEGIN_MESSAGE_MAP(CPageBaseFormView, CXMLFormView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPageBaseFormView::CPageBaseFormView(int templateId)
    : CXMLFormView(templateId),
      m_titleFont(CreateFontSimple(L"Microsoft Sans Serif", 16, FW_BOLD, false)),
      m_textFont1(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)),
      m_textFont2(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)),
      m_textFont3(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)) {
  m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

CPageBaseFormView::~CPageBaseFormView() {
  for (HFONT font : {m_titleFont, m_textFont1, m_textFont2, m_textFont3})
    if (font) DeleteObject(font);
}

void CPageBaseFormView::OnInitialUpdate() {
  if (m_initialised) return;
  m_xmlFolder = datalib::GetPathSetting(L"XmlFilePath");
  SetPageTitle(std::wstring());
  CXMLFormView::OnInitialUpdate();
  m_initialised = true;
}

bool CPageBaseFormView::CancelChanges() {
  if (IsModified()) {
    LoadSettings();
    SetModified(false);
  }
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->UpdateCommandButtons();
  return true;
}

void CPageBaseFormView::SetPageTitle(const std::wstring& defaultTitle) {
  CString own;
  if (m_hWnd) GetWindowText(own);
  m_title = own.IsEmpty() ? defaultTitle : own.str();
}

// A growing page repaints the strip at its old edge, which the form's
// background may have left half drawn.
void CPageBaseFormView::OnSize(UINT, int width, int height) {
  Default();
  if (m_hWnd) {
    RECT client;
    GetClientRect(&client);
    if (width > m_lastWidth) {
      const RECT strip{m_lastWidth - 2, 0, width + 2, client.bottom};
      InvalidateRect(&strip, FALSE);
    }
    if (height > m_lastHeight) {
      const RECT strip{0, m_lastHeight - 2, client.right, height + 2};
      InvalidateRect(&strip, FALSE);
    }
  }
  m_lastWidth = width;
  m_lastHeight = height;
}

COLORREF CPageBaseFormView::GetProfileColor(datalib::CProfileXml& profile) {
  int colour = 0;
  if (profile.GetIntParam(L"ProfileColor", colour)) return static_cast<COLORREF>(colour);
  std::wstring text;
  if (profile.GetDeviceParam(L"ProfileColor", text) && !text.empty()) return static_cast<COLORREF>(_wtoi(text.c_str()));
  return 255;
}

}  // namespace gearconsole
