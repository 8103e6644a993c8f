// The wheel page of a mouse or keyboard tab and the modal "Application-
// Specific Wheel Settings" dialog its "Configure" opens. Neither has wheel
// controls of its own: for the device's wheel-shifting, horizontal-scroll
// and vertical-scroll buttons they show the option panels of the handlers
// of the button's set under a caption. The page edits the default sets and
// turns per-program wheel settings on; the dialog lists programs and gives
// the selected one its own sets (made from the default set when it has
// none). The dialog's Cancel puts the overrides and the program list back
// as they were when it opened.
#pragma once

#include <vector>

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

// The three wheel sections of a page: each its button, the first state of
// the button's trigger and the set whose panels show.
class CWheelSections {
 public:
  struct Section {
    orn::IButton* button = nullptr;
    orn::ITriggerState* state = nullptr;
    CShownSet shown;
    UINT anchor;
    UINT caption;
  };
  enum { kVertical, kHorizontal, kShiftwell, kCount };

  // Asks the device for the three buttons again; a section without a
  // button forgets its shown set.
  void Find(orn::IDevice* device);
  // Destroys the panels of the shown sets that their states still run and
  // hides their captions; forget also drops the sets (their objects may go
  // with an override, or with another task the buttons page gives).
  void Hide(CPageBase* page, bool forget);
  // The shown sets for the program (none, or an all-programs entry: the
  // default sets); a program without override gets one named as the
  // default set.
  void Select(const CString& program);
  // The panels at the anchors present on the page, top moved down by
  // below dialog units.
  void Place(CPageBase* page, int below);
  // Restore Defaults for each section with a button: the page reloads the
  // default sets, the dialog the default overrides; the wheel-shifting
  // button's mode goes back to the default for the program in front.
  void RestoreDefaults(orn::IDevice* device, bool defaultSets);
  bool HasShiftwell() const { return m_sections[kShiftwell].button != nullptr; }
  const Section& operator[](int index) const { return m_sections[index]; }

 private:
  Section m_sections[kCount] = {{nullptr, nullptr, {}, 8091, 8098},
                                {nullptr, nullptr, {}, 8092, 8100},
                                {nullptr, nullptr, {}, 8094, 8099}};
  // The device the buttons belong to.
  orn::DeviceHandle m_device = 0;
};

class CKeenwheelSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeenwheelSettings)
 public:
  static constexpr UINT kTemplate = 6236;
  CKeenwheelSettings(int deviceKind, CDeviceVerticalTab* owner, CWnd* parent);
  ~CKeenwheelSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  void SyncDeviceSelection() override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void SetDevice(orn::IDevice* device) override;

  // Shared by the page and its dialog.
  static bool SupportsDevice(orn::IDevice* device);
  static bool IsAirDevice(orn::IDevice* device);
  // 8099 shows exactly for a pointing device that is not air-capable.
  static void ShowShiftwellCaption(CPageBase* page);

 protected:
  afx_msg void OnAppSpecificCheck();
  afx_msg void OnConfigure();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyTexts();
  void ShowWheelOptions();

  int m_kind;
  CWheelSections m_sections;
  CHelpButton m_help;
};

class CKeenwheelAppSpecificSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeenwheelAppSpecificSettings)
 public:
  static constexpr UINT kTemplate = 8198;
  CKeenwheelAppSpecificSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CKeenwheelAppSpecificSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  void SyncDeviceSelection() override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnAddProgram();
  afx_msg void OnRemoveProgram();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnHelp() { OpenHelpTopic(L"mouse_appspecific_wheel_page_a"); }
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowProgramOptions();
  void FillProgramList();

  CQEListCtrl m_programs;
  CHelpButton m_help;
  CWheelSections m_sections;
  std::vector<CString> m_snapshot;
  CRect m_listFrame;
  bool m_filling = false;
};

}  // namespace ornui
