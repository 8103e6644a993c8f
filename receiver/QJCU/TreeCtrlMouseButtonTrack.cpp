#include "TreeCtrlMouseButtonTrack.h"

#include "Device.h"

namespace qjcu {

BEGIN_MESSAGE_MAP(CTreeCtrlMouseButtonTrack, CTreeCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CTreeCtrlMouseButtonTrack::OnLButtonDown(UINT flags, CPoint point) {
  HTREEITEM item = ::GetParent(m_hWnd) ? HitTest(point) : nullptr;
  if (Device* record = item ? reinterpret_cast<Device*>(GetItemData(item)) : nullptr) {
    if (IsReceiverType(record->DevType())) {
      const bool reveal = (flags & MK_CONTROL) || (record == last_ && flag_);
      flag_ = reveal;
      // A receiver whose update has started is marked but offers no recovery.
      const bool offer = reveal && record->Info().DFUStatus != kDfuInitiated;
      if (host_) {
        if (HWND button = host_->RecoverButton()) {
          ::EnableWindow(button, offer);
          ::ShowWindow(button, offer ? SW_SHOW : SW_HIDE);
        }
        host_->SetRecoverRevealed(reveal);
      }
    }
    last_ = record;
  }
  CTreeCtrl::OnLButtonDown(flags, point);
}

}  // namespace qjcu
