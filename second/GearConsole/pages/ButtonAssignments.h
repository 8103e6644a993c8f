// The button assignments page: the current mouse's buttons with their tasks
// in the current profile, the device's task list, the task's own settings
// dialog below it, and the system's primary-button swap for the two primary
// buttons.
#pragma once

#include <string>

#include "GridCtrl.h"
#include "HandlerDialogs.h"
#include "PageBase.h"
#include "PictureControl.h"
#include "SectionHyperlink.h"

namespace gearconsole {

class TarvButtonAssignments : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvButtonAssignments)
 public:
  TarvButtonAssignments();
  ~TarvButtonAssignments() override;

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  // A page marked out of date reloads at any activation change.
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  int GetTemplateId() override;
  void LoadSettings() override;
  void HandlerDialogGone(CHandlerDlgBase* dialog) override;

  // The selected row's picture and stored task.
  void OnButtonSelected();
  // The combo's task (or, reloading, the stored one) for the selected
  // button, with its settings dialog and description.
  void OnTaskChanged(bool reloadStored);
  void ShowHandlerDialog(int buttonNumber, const datalib::CHandlerXml& handler);
  CHandlerDlgBase* CreateHandlerDialog(CPageBaseFormView* page, int buttonNumber, const datalib::CHandlerXml& handler);
  // The swap box for the selected button, checked as the system is.
  void RefreshSwapButtons();
  // The macro editor saved its macros: a macro button's dialog is made anew.
  void OnMacrosChanged();

  CQEListCtrl& List() { return m_list; }
  CComboBox& TaskCombo() { return m_tasks; }
  cPictureControl& Picture() { return m_picture; }
  CHandlerDlgBase* HandlerDialog() const { return m_dialog; }
  int SelectedButton() const { return m_selected; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSectionClicked();
  afx_msg void OnSwapButtons();
  afx_msg void OnTaskSelected() { OnTaskChanged(false); }

 private:
  void FillTaskCombo();
  bool SelectedRow(int& row) const;

  CQEListCtrl m_list;
  cPictureControl m_picture;
  CComboBox m_tasks;
  CSectionHyperlink m_section;
  std::wstring m_devicesFolder;
  int m_selected = -1;
  CHandlerDlgBase* m_dialog = nullptr;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
