/*
 * Ties a slider to the owner's "Speed" setting: OnInitDialog loads the stored value into it, and
 * OnHScroll writes each new position straight back, with no separate step to apply it. Control
 * ids, range and title come from the Layout, which is held by reference and so must outlive the
 * panel.
 */
#include "SpeedPanel.h"

#include <commctrl.h>

#include "ActionHubModule.h"

namespace orn {

BEGIN_MESSAGE_MAP(CSpeedSliderPanel, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CSpeedSliderPanel::CSpeedSliderPanel(IXMLSaved* owner, const Layout& layout)
    : CXMLDialog(GetXMLParser(), layout.templateId, nullptr), m_owner(owner), m_layout(layout) {}

BOOL CSpeedSliderPanel::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(m_layout.title));
  m_speedSlider = GetDlgItem(m_layout.speedSlider);
  m_secondSlider = GetDlgItem(m_layout.secondSlider);
  // Without an owner the sliders keep their default range, and moves are not stored.
  if (m_owner) {
    m_owner->GetParamInt(L"Speed", m_speed);
    ::SendMessageW(m_speedSlider, TBM_SETRANGE, TRUE, MAKELPARAM(m_layout.minimum, m_layout.maximum));
    ::SendMessageW(m_speedSlider, TBM_SETTICFREQ, m_layout.tickFrequency, 0);
    ::SendMessageW(m_speedSlider, TBM_SETPOS, TRUE, m_speed);
    ::SendMessageW(m_secondSlider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
    ::SendMessageW(m_secondSlider, TBM_SETTICFREQ, 10, 0);
  }
  for (int id : m_layout.hidden) ::ShowWindow(GetDlgItem(id), SW_HIDE);
  ::ShowWindow(m_secondSlider, SW_HIDE);
  UpdateData(FALSE);
  return TRUE;
}

void CSpeedSliderPanel::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  m_speedSlider = GetDlgItem(m_layout.speedSlider);
  m_secondSlider = GetDlgItem(m_layout.secondSlider);
}

LRESULT CSpeedSliderPanel::OnHScroll(WPARAM wParam, LPARAM lParam) {
  // The trackbar's end-of-tracking code has the same value as SB_ENDSCROLL, so this drops the
  // notice that follows the last move.
  if (LOWORD(wParam) == SB_ENDSCROLL || reinterpret_cast<HWND>(lParam) != m_speedSlider) return 0;
  m_speed = static_cast<int>(::SendMessageW(m_speedSlider, TBM_GETPOS, 0, 0));
  if (m_owner) m_owner->SetParamInt(L"Speed", m_speed);
  return 0;
}

}  // namespace orn
