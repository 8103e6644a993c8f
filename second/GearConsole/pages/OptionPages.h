// The pages of the current mouse's pointer, scrolling and battery settings
// and the product and program options. The first three write into the
// current profile (the pointer settings and the wheel speed also reach the
// mouse at once); the battery page's warning and the program options live in
// the frame's option map; the product page restores default profiles at once.
#pragma once

#include <string>
#include <vector>

#include "ImageButtons.h"
#include "MultiSlider.h"
#include "PageBase.h"
#include "SectionHyperlink.h"
#include "resource.h"

namespace gearconsole {

class TarvPointerSpeed : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvPointerSpeed)
 public:
  TarvPointerSpeed();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  int GetTemplateId() override { return IDD_POINTER_SPEED; }
  void LoadSettings() override;

  void OnDpiLevelCountChanged();
  // `count` thumbs on both resolution sliders, from the lists or the defaults.
  void SetupResolutionSliders(int count);
  void FillYSlider(int count);
  void StoreResolutionPresets();
  void OnSeparateXY();
  void OnUseOSDrivers();
  void OnAngleSnapping();
  void OnReportRate();
  void InitSpeedSliders();

  CFlexSlider& SliderX() { return m_x; }
  CFlexSlider& SliderY() { return m_y; }
  CFlexSlider& SpeedSlider() { return m_speed; }
  CFlexSlider& AccelerationSlider() { return m_acceleration; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnDpiSection() { ShowMoreInfo(IDC_DPI_SECTION); }
  afx_msg void OnMovementSection() { ShowMoreInfo(IDC_MOVEMENT_SECTION); }
  afx_msg void OnRateSection() { ShowMoreInfo(IDC_REPORT_RATE_SECTION); }

 private:
  bool Checked(int id) const;
  // The i-th default of a list, its last level raised to the wider range.
  std::wstring DefaultLevel(const std::vector<std::wstring>& defaults, size_t i) const;

  CFlexSlider m_x, m_y, m_speed, m_acceleration;
  CComboBox m_levels;
  CSectionHyperlink m_dpiSection, m_movementSection, m_rateSection;
  std::vector<std::wstring> m_defaultX{L"200", L"400", L"800", L"1600", L"3200"};
  std::vector<std::wstring> m_defaultY{L"200", L"400", L"800", L"1600", L"3200"};
  std::wstring m_dpiInterval = L"200";
  bool m_angleSupported = false;
  bool m_angleSnapping = false;

  DECLARE_MESSAGE_MAP()
};

// "Advanced Customization": the vertical and horizontal scroll speeds.
class CTarvAdvancedCustomization : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvAdvancedCustomization)
 public:
  CTarvAdvancedCustomization();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  void LoadSettings() override;

  CFlexSlider& Vertical() { return m_vertical; }
  CFlexSlider& Horizontal() { return m_horizontal; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSection() { ShowMoreInfo(IDC_SCROLL_SECTION); }

 private:
  CFlexSlider m_vertical, m_horizontal;
  CSectionHyperlink m_section;

  DECLARE_MESSAGE_MAP()
};

class CTarvBatterySettings : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvBatterySettings)
 public:
  CTarvBatterySettings();
  ~CTarvBatterySettings() override;

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  void LoadSettings() override;

  void OnPowerMode();
  void OnLowBatteryWarning();
  // The driver event the frame forwards: the state shown again.
  LRESULT UpdateBatteryStatus(WPARAM = 0, LPARAM = 0);
  void SetBatteryStatus(int iconId, const std::wstring& text);
  // The icon resource shown now, 0 before the first.
  int ShownIcon() const { return m_iconId; }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnLevelSection() { ShowMoreInfo(IDC_BATTERY_SECTION); }
  afx_msg void OnPowerSection() { ShowMoreInfo(IDC_POWER_SECTION); }

 private:
  CSectionHyperlink m_levelSection, m_powerSection;
  std::wstring m_powerMode = L"1";
  HICON m_statusIcon = nullptr;  // owned
  int m_iconId = 0;

  DECLARE_MESSAGE_MAP()
};

class CTarvProductOptions : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvProductOptions)
 public:
  CTarvProductOptions();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  void LoadSettings() override;

  void OnRestoreChoice();
  void OnRestore();
  void OnCheckFirmwareUpdate();
  void OnOnlineHelp() { OpenAddress(L"IDS_ONLINE_HELP_URL"); }
  void OnSupport() { OpenAddress(L"IDS_SUPPORT_URL"); }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnFirmwareSection() { ShowMoreInfo(IDC_FIRMWARE_SECTION); }
  afx_msg void OnRestoreSection() { ShowMoreInfo(IDC_RESTORE_SECTION); }
  afx_msg void OnHelpSection() { ShowMoreInfo(IDC_HELP_SECTION); }

 private:
  void OpenAddress(const wchar_t* key);

  CSectionHyperlink m_firmwareSection, m_restoreSection, m_helpSection;
  CSquareButton m_check, m_restore, m_help, m_support;

  DECLARE_MESSAGE_MAP()
};

// "Velmaris Options": the versions, the updater's two requests, the tray icon
// and the warnings silenced.
class CTarvVelmarisOptions : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvVelmarisOptions)
 public:
  CTarvVelmarisOptions();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  void LoadSettings() override;

  // The driver layer's version as the page shows it: "5.00.00.00" for none,
  // trailing blanks removed, a last ".00" dropped when it is the first.
  static std::wstring DriverVersionText(const std::string& reported);

  void OnShowTrayIcon();
  void OnCheckForUpdates();
  void OnConfigureUpdates();
  void OnReenableMessages();

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnUpdatesSection() { ShowMoreInfo(IDC_UPDATES_SECTION); }
  afx_msg void OnAccessSection() { ShowMoreInfo(IDC_ACCESS_SECTION); }
  afx_msg void OnMessagesSection() { ShowMoreInfo(IDC_MESSAGES_SECTION); }

 private:
  CSectionHyperlink m_updatesSection, m_accessSection, m_messagesSection;
  CSquareButton m_check, m_configure, m_reenable;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
