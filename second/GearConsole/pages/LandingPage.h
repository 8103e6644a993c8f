// The landing page: the attached mice and keyboards, each with its name and
// picture; opening one goes to its "General" profile's overview, and a right
// click offers to rename it. Without devices, a message in the middle.
#pragma once

#include <string>

#include "EditPath.h"
#include "GridCtrl.h"
#include "ImageButtons.h"
#include "PageBase.h"

namespace gearconsole {

class IDeviceUI;

class CTarvLandingPage : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvLandingPage)
 public:
  CTarvLandingPage();
  ~CTarvLandingPage() override = default;

  int GetTemplateId() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  void LoadSettings() override;
  bool CancelChanges() override;
  void OnDraw(CDC* dc) override;

  // The device of the selected (else the focused) entry: its association
  // asked for when its memory belongs elsewhere, then its overview.
  void OpenSelectedDevice();
  void AddDevicesOfType(int type);

  CDeviceListCtrl& List() { return m_list; }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);

 private:
  CDeviceListCtrl m_list;
  CImageList m_images;
  int m_genericImage = -1;
  int m_image9d = -1;
  int m_imageGaming = -1;

  DECLARE_MESSAGE_MAP()
};

// The new name of a device, into its own settings record.
class CDeviceRenameDlg : public CXMLDialog {
  DECLARE_DYNAMIC(CDeviceRenameDlg)
 public:
  CDeviceRenameDlg(IDeviceUI* device, CWnd* owner);

  BOOL OnInitDialog() override;
  void OnOK() override;
  const std::wstring& Name() const { return m_name; }

 protected:
  afx_msg void OnNameChanged();

 private:
  std::wstring m_name;
  CSquareButton m_ok;
  CEditPath m_edit;
  IDeviceUI* m_device;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
