#include "PlaceholderPage.h"

#include "Module.h"
#include "resource.h"

namespace ornui {

IMPLEMENT_DYNAMIC(CPlaceholderPage, CPageBase)

CPlaceholderPage::CPlaceholderPage(CDeviceVerticalTab* owner, CWnd* parent, int kind, UINT dialog,
                                   const wchar_t* title)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind), m_dialog(dialog), m_title(title) {
  m_firstTabStop = m_lastTabStop = IDC_PLACEHOLDER_TITLE;
}

BOOL CPlaceholderPage::OnInitDialog() {
  CPageBase::OnInitDialog();
  SetDlgItemText(IDC_PLACEHOLDER_TITLE, LoadText(m_title));
  return TRUE;
}

void CPlaceholderPage::SetDevice(orn::IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

}  // namespace ornui
