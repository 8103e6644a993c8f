// The profile basics page: the current profile's name and description, its
// onboard slot and programs (each with the manager that changes them) and
// the mouse's LED colour for it, from a basic or an extended palette, with
// a short preview on the mouse. Edits go into the frame's profile at once.
#pragma once

#include <string>

#include "ColorGrid.h"
#include "EditPath.h"
#include "ImageButtons.h"
#include "PageBase.h"
#include "QdApi.h"
#include "SectionHyperlink.h"
#include "resource.h"

namespace gearconsole {

class CTarvProfileBasics : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvProfileBasics)
 public:
  CTarvProfileBasics();

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  int GetTemplateId() override { return IDD_PROFILE_BASICS; }
  void LoadSettings() override;

  void OnNameChanged();
  void OnDescriptionChanged();
  void OnNameEditFinished();
  void OnColorChosen();
  void OnSwitchPalette();
  void OnPreview();
  void OnOnboardEdit();
  void OnApplicationsEdit();

  CColorGrid& BasicGrid() { return m_basic; }
  CColorGrid& ExtendedGrid() { return m_extended; }
  bool ExtendedShown() const { return m_extendedShown; }
  const std::wstring& LoadedName() const { return m_loadedName; }
  // The program-wide preview: running, and the LED device it addresses.
  static bool PreviewRunning();
  static QD_DUID PreviewDevice();
  // The first display device (type 4) whose parent is the device; -1 when
  // there is none or the driver's list cannot be read.
  static QD_DUID FindLedDevice(QD_DUID parent);

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSection() { ShowMoreInfo(IDC_BASICS_SECTION); }

 private:
  CColorGrid& ShownGrid() { return m_extendedShown ? m_extended : m_basic; }
  void ShowPalette();
  void WriteStatus();
  void WriteApplications();

  CSectionHyperlink m_section;
  CEditPath m_name;
  CColorGrid m_basic, m_extended;
  CSquareButton m_onboardEdit, m_appsEdit, m_palette, m_preview;
  bool m_extendedShown = false;
  // Set while the page fills its edits: their change notices are no edits.
  bool m_loading = false;
  std::wstring m_fewerText = L"Fewer Choices", m_moreText = L"More Choices";
  std::wstring m_loadedName;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
