// The two managers the profile pages open: which profiles the mouse keeps
// in its five onboard slots and in which order, and which programs each
// profile is assigned to. Both edit the current device's profiles in place;
// Cancel puts back the copy taken at the start, only into the device it was
// taken from and only while the frame still holds that device.
#pragma once

#include <string>
#include <vector>

#include "GridCtrl.h"
#include "ImageButtons.h"
#include "ProfileEntryXml.h"
#include "QdApi.h"
#include "SectionHyperlink.h"
#include "XmlForms.h"
#include "resource.h"

namespace gearconsole {

class CPageBaseFormView;
class IDeviceUI;

// The profiles copied at the start, put back on Cancel.
class ProfileListCopy {
 public:
  void Take();
  void Restore();
  IDeviceUI* Device() const { return m_device; }

 private:
  IDeviceUI* m_device = nullptr;
  QD_DUID m_id = 0;
  std::vector<CProfileEntryXml> m_profiles;
};

class COnboardMemoryMgrDlg : public CXMLDialog {
  DECLARE_DYNAMIC(COnboardMemoryMgrDlg)
 public:
  static constexpr int kSlots = 5;
  explicit COnboardMemoryMgrDlg(CPageBaseFormView* parent);

  BOOL OnInitDialog() override;
  void OnCancel() override;

  void OnSave();
  void OnRemove();
  void OnMoveUp();
  void OnMoveDown();
  void UpdateButtons();

  CSimpleGridCtrl& AllList() { return m_all; }
  CSimpleGridCtrl& MouseList() { return m_mouse; }
  // The image list index of slot n's position picture (n from 1).
  static int PositionImage(int slot) { return slot - 1; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSection();

 private:
  void AddToMouseList(CProfileEntryXml& profile);
  void Renumber();
  int ColourImage(const CProfileEntryXml& profile);

  CPageBaseFormView* m_page;
  ProfileListCopy m_copy;
  std::wstring m_xmlFolder;
  CSectionHyperlink m_section;
  CSimpleGridCtrl m_all, m_mouse;
  COpaqueButton m_save, m_remove, m_up, m_down;
  CSquareButton m_ok, m_cancel;

  DECLARE_MESSAGE_MAP()
};

class CAppDetectionMgrDlg : public CXMLDialog {
  DECLARE_DYNAMIC(CAppDetectionMgrDlg)
 public:
  CAppDetectionMgrDlg(CPageBaseFormView* parent, const std::wstring& profileName, bool allProfiles);

  BOOL OnInitDialog() override;
  void OnCancel() override;

  void OnSelectionChanged();
  void OnAddApplications();
  void OnRemoveApplication();
  // Added as the file dialog's choice would be, the checks and boxes
  // included.
  void AddApplication(const std::wstring& fileName);
  CProfileEntryXml* SelectedProfile() const { return m_selected; }
  CFileDialog* OpenFileDialog() const { return m_fileDialog; }

 protected:
  afx_msg void OnClose();
  afx_msg void OnSection();
  afx_msg void OnComboChange();

 private:
  void ShowList(bool list);

  CPageBaseFormView* m_page;
  std::wstring m_preselect;
  bool m_allProfiles;
  CProfileEntryXml* m_selected = nullptr;
  ProfileListCopy m_copy;
  std::wstring m_xmlFolder;
  CFileDialog* m_fileDialog = nullptr;
  CSectionHyperlink m_section;
  CSquareButton m_add, m_removeApp, m_ok, m_cancel;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
