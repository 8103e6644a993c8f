// The solar keyboard's page: a picture, a short text and one button that
// starts the keyboard's dashboard program where its installer registered
// it, or opens its download address when none is installed. It changes no
// device object.
#pragma once

#include <memory>

#include "PageBase.h"
#include "Picture.h"

namespace ornui {

class CKeyboardSolarSettings : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardSolarSettings)
 public:
  static constexpr UINT kTemplate = 6300;
  CKeyboardSolarSettings(CDeviceVerticalTab* owner, CWnd* parent);
  ~CKeyboardSolarSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void RefreshControls(int reset) override;
  // The registered dashboard program ("DashboardLocation"), true when its
  // file exists (a trailing argument aside).
  static bool FindDashboard(CStdStr<wchar_t>& path);
  // Where the picture of width by height goes on a page that wide.
  static RECT PictureRect(int pageWidth, int width, int height);

 protected:
  afx_msg void OnDashboard();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<cPicture> m_picture;
};

}  // namespace ornui
