// Features a device reports that this version does not describe: the page
// that lists the current device's (key 37), the popup that lists those of
// every device the event manager has just found with such features, and the
// popup that says a device needs a newer version. Each offers the update.
#pragma once

#include <memory>
#include <vector>

#include "OrnXML.h"
#include "PageBase.h"
#include "Picture.h"

namespace ornui {

// One line of a feature list.
struct CNewFeatureData {
  CString name;
  CString description;
};

// The name and description the texts give a device's feature record: by
// its second code, else by its identifier, else the catch-all texts.
CNewFeatureData LookUpNewFeature(const orn::NewFeature& record);
// Offers every record's name to the list once, selects the first entry and
// shows its description in the control.
void FillFeatureList(CListBox& list, const std::vector<CNewFeatureData>& features, CWnd* owner, UINT description);

class CNewFeatureSettings : public CPageBase {
  DECLARE_DYNAMIC(CNewFeatureSettings)
 public:
  static constexpr UINT kTemplate = 6299;
  CNewFeatureSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int reset) override;
  void SetDevice(orn::IDevice* device) override;

 protected:
  afx_msg void OnInstallNow();
  afx_msg void OnSelchangeFeatureList();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<CNewFeatureData> m_features;
  CListBox m_list;
};

// What both popups share: made once by the host without a parent, shown
// over the event manager's main window, hidden by Exit, Install Now and
// the close box, destroyed with the host's Close.
class CFeaturePopupBase : public ornxml::CXMLDialog {
 public:
  CFeaturePopupBase(UINT id, const wchar_t* picture, double scale, POINT at, CWnd* parent);
  void Show();
  BOOL OnInitDialog() override;
  void OnCancel() override;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  afx_msg void OnUpdateNow();
  afx_msg void OnExit() { OnCancel(); }
  DECLARE_MESSAGE_MAP()

  UINT m_id;
  CWnd* m_parent;
  const wchar_t* m_pictureName;
  double m_scale;
  POINT m_at;
  std::unique_ptr<cPicture> m_picture, m_logo;
  bool m_pictures = false;
};

class CNewFeatureSettingsPopup : public CFeaturePopupBase {
 public:
  static constexpr UINT kTemplate = 6301;
  explicit CNewFeatureSettingsPopup(CWnd* parent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void FillFeatures();

 protected:
  afx_msg void OnSelchangeFeatureList();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<CNewFeatureData> m_features;
  CListBox m_list;
};

class CUnsupportedDevicePopup : public CFeaturePopupBase {
 public:
  static constexpr UINT kTemplate = 6302;
  explicit CUnsupportedDevicePopup(CWnd* parent);
};

}  // namespace ornui
