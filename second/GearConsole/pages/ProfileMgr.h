// The profile list page: the current mouse's profiles in a report list, the
// profile commands (new, import, export, duplicate, delete, burn), how the
// profiles are switched (the mouse's buttons or the program in front) and
// the two managers of the onboard slots and the programs. It edits the
// device's profiles in memory; the frame's Apply writes them.
#pragma once

#include <string>

#include "GridCtrl.h"
#include "ImageButtons.h"
#include "PageBase.h"
#include "SectionHyperlink.h"
#include "resource.h"

namespace gearconsole {

class IDeviceUI;

class CTarvProfileMgr : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvProfileMgr)
 public:
  CTarvProfileMgr();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  int GetTemplateId() override { return IDD_PROFILE_MGR; }
  void LoadSettings() override;

  void OnNew();
  void OnImport();
  void OnExport();
  void OnDuplicate();
  void OnDelete();
  void OnBurn();
  void OnOnboardManager();
  void OnAppManager();
  void OnSwitchMode();
  void OnSwitchByMouse();
  void OnSwitchByApp();

  // The initial folder of the import and export dialogs: the documents
  // folder's profile sub-folder, made when missing; empty when it cannot be.
  std::wstring ExternalProfileFolder();
  // The device's per-user profiles folder, ending in a backslash.
  std::wstring DeviceProfilesFolder(IDeviceUI* device);
  // The selected row's profile name (column 1), empty without a row.
  std::wstring SelectedName() const;

  CSimpleGridCtrl& List() { return m_list; }
  int OnboardMarkImage() const { return m_onboardMark; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg LRESULT OnListDoubleClick(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSwitchSection() { ShowMoreInfo(IDC_SWITCH_SECTION); }
  afx_msg void OnListSection() { ShowMoreInfo(IDC_PROFILES_SECTION); }

 private:
  void AddRow(const CProfileEntryXml& profile, bool leds);
  // The radios' mode: a choice of the user writes it and marks the device's
  // settings changed; a load only shows the stored one.
  void SwitchMode(bool chosen);
  void RewriteApplicationColumn();
  // A box over the page, captioned with the title text; the key's text
  // with its one field filled when a field is given.
  int Box(const wchar_t* key, UINT type, const wchar_t* field = nullptr, const std::wstring& value = {},
          const wchar_t* fallbackKey = nullptr);
  // The converter's exit code; 259 when it outlived its wait.
  int RunConverter(const std::wstring& source, const std::wstring& target, bool import, IDeviceUI* device);
  // The selector's name checks of the import, with their boxes.
  bool ImportNameAllowed(const std::wstring& name);

  CSectionHyperlink m_switchSection, m_listSection;
  CSimpleGridCtrl m_list;
  CSquareButton m_onboard, m_apps, m_new, m_import, m_export, m_duplicate, m_delete, m_burn;
  bool m_listReady = false, m_columnsCreated = false, m_singleProfile = false;
  int m_onboardMark = -1;
  std::wstring m_notApplicable;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
