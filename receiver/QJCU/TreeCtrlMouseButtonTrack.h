// The advanced view's tree of receivers and devices: a plain tree that
// also watches left clicks on receiver items, so that a Ctrl-click reveals
// the receiver panel's "&Recover a Device" button.
#pragma once

#include "Afx.h"

namespace qjcu {

class Device;

// What the tree's clicks reach in its view.
class IRecoverButtonHost {
 public:
  // The receiver panel's recover button (1042); null when there is none.
  virtual HWND RecoverButton() = 0;
  // The view's own record that the button was revealed.
  virtual void SetRecoverRevealed(bool revealed) = 0;

 protected:
  ~IRecoverButtonHost() = default;
};

// Each item's data is the Device it shows (owned by the device manager).
class CTreeCtrlMouseButtonTrack : public CTreeCtrl {
 public:
  CTreeCtrlMouseButtonTrack() = default;
  void SetHost(IRecoverButtonHost* host) { host_ = host; }
  Device* LastClicked() const { return last_; }
  bool Revealed() const { return flag_; }

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  IRecoverButtonHost* host_ = nullptr;
  Device* last_ = nullptr;
  // Set by a Ctrl-click on last_ and kept by further clicks on it.
  bool flag_ = false;
};

}  // namespace qjcu
