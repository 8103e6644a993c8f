#include "XmlForms.h"

namespace gearconsole {

namespace {

constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

void MakeBrush(CBrush& brush, COLORREF color) {
  if (color != kNoColor && !brush.GetSafeHandle()) brush.CreateSolidBrush(color);
}

}  // namespace

HBRUSH FormCtlColor(CBrush& brush, HBRUSH byDefault, CDC* dc, UINT kind) {
  if (!brush.GetSafeHandle()) return byDefault;
  if (kind == CTLCOLOR_DLG) return brush;
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    return brush;
  }
  return byDefault;
}

// ---------------------------------------------------------------------------
COLORREF CXMLFormView::s_defaultColor = kNoColor;

IMPLEMENT_DYNAMIC(CXMLFormView, CFormView)

BEGIN_MESSAGE_MAP(CXMLFormView, CFormView)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CXMLFormView::CXMLFormView(int templateId) : CFormView(static_cast<UINT>(templateId)), m_templateId(templateId) {}

CXMLFormView::~CXMLFormView() { m_brush.DeleteObject(); }

void CXMLFormView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  MakeBrush(m_brush, s_defaultColor);
  m_custom.Customize(this, m_templateId);
}

BOOL CXMLFormView::PreTranslateMessage(MSG* msg) {
  m_custom.RelayMessage(msg);
  return CFormView::PreTranslateMessage(msg);
}

HBRUSH CXMLFormView::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  return FormCtlColor(m_brush, CFormView::OnCtlColor(dc, window, kind), dc, kind);
}

// ---------------------------------------------------------------------------
COLORREF CXMLDialog::s_defaultColor = kNoColor;

IMPLEMENT_DYNAMIC(CXMLDialog, CDialog)

BEGIN_MESSAGE_MAP(CXMLDialog, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CXMLDialog::CXMLDialog(int templateId, CWnd* parent)
    : CDialog(static_cast<UINT>(templateId), parent), m_templateId(templateId) {}

CXMLDialog::~CXMLDialog() { m_brush.DeleteObject(); }

BOOL CXMLDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  MakeBrush(m_brush, s_defaultColor);
  m_custom.Customize(this, m_templateId);
  return TRUE;
}

BOOL CXMLDialog::PreTranslateMessage(MSG* msg) {
  m_custom.RelayMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

HBRUSH CXMLDialog::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  return FormCtlColor(m_brush, CDialog::OnCtlColor(dc, window, kind), dc, kind);
}

}  // namespace gearconsole
