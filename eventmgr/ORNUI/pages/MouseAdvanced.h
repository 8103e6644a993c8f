// The mouse tab's "Advanced Settings" page (per-program button settings of
// the current device on or off) and the modal "Application-Specific Button
// Settings" dialog its "Configure" opens: the programs with settings of
// their own, and for the selected one each button's task, written at once
// as the program's override of the button's "ButtonDownUp" state. The
// dialog's Cancel puts the states and the program list back as they were
// when it opened; the window's OK, Apply and Cancel decide about the rest.
#pragma once

#include <vector>

#include "ButtonsPageBase.h"

namespace ornui {

class CMouseAdvancedSettings : public CPageBase {
  DECLARE_DYNAMIC(CMouseAdvancedSettings)
 public:
  static constexpr UINT kTemplate = 8196;
  CMouseAdvancedSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CMouseAdvancedSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  bool IsDeviceSupported(orn::IDevice* device) override { return device != nullptr; }
  void SetDevice(orn::IDevice* device) override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  afx_msg void OnAppSpecificCheck();
  afx_msg void OnConfigure();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_advanced_page_a"); }
  DECLARE_MESSAGE_MAP()

 private:
  void LoadAppSpecificCheck(bool useDefault);
  CHelpButton m_help;
};

class CMouseAppSpecificSettings : public CDeviceButtonsPageBase {
  DECLARE_DYNAMIC(CMouseAppSpecificSettings)
 public:
  static constexpr UINT kTemplate = 8197;
  CMouseAppSpecificSettings(CDeviceVerticalTab* owner, CWnd* parent, orn::DeviceHandle device);
  ~CMouseAppSpecificSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  void SetDevice(orn::IDevice* device) override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnAddApplication();
  afx_msg void OnRemoveApplication();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnNoAppTask() { OnTaskChoice(6038); }
  afx_msg void OnOnlineHelp() { OpenOnlineHelp(); }
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_buttons_advanced_page_a"); }
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void FillApplicationList();
  void AddApplicationRow(const wchar_t* path);
  int InsertRow(const CString& text, const wchar_t* path);
  void OnApplicationListItemChanged();
  void ShowNoPrograms();
  void RefreshForFocusedRow();
  void FreeRows();

  CQEListCtrl m_buttons;
  CQEListCtrl m_apps;
  std::vector<CString> m_snapshot;
  CHelpButton m_help;
  orn::DeviceHandle m_device;
  CRect m_appsFrame;
};

}  // namespace ornui
