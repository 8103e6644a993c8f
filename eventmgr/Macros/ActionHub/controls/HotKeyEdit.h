// An edit control that captures a key combination: its key messages go to
// its KeystrokeAssignmentModel (which sets the control's text) before they
// are dispatched, so none reaches the edit; help and paste are swallowed.
#pragma once

#include "Afx.h"
#include "KeystrokeModel.h"

namespace orn {

class HotKeyEdit : public CEdit {
  DECLARE_DYNAMIC(HotKeyEdit)
 public:
  HotKeyEdit();
  ~HotKeyEdit() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  KeystrokeAssignmentModel& GetModel() { return *m_model; }

 protected:
  afx_msg BOOL OnHelpInfo(HELPINFO* info);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  LRESULT OnPaste(WPARAM wParam, LPARAM lParam);

 private:
  static void ShowText(const CStdStr<wchar_t>& text, void* self);
  KeystrokeAssignmentModel* m_model;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
