// The tools tab's information pages, which edit nothing and start outside
// programs: the support and version page (with the PS/2 driver offer and
// the system report), the Bluetooth page (its connection wizard) and the
// wireless receiver's page (its pairing utility), which the device tabs of
// devices behind such a receiver show too.
#pragma once

#include <memory>

#include "Dib.h"
#include "HyperLink.h"
#include "PageBase.h"
#include "Picture.h"
#include "SmallControls.h"

namespace ornui {

class CToolsInfoSettings : public CPageBase {
  DECLARE_DYNAMIC(CToolsInfoSettings)
 public:
  static constexpr UINT kTemplate = 5180;
  CToolsInfoSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The driver layer's version as the page shows it: trailing blanks gone,
  // and a first ".00" that ends the text cut off.
  static CStdStr<wchar_t> ShownDriverVersion(CStdStr<wchar_t> version);
  // The configuration program's arguments for the drivers offered.
  static CStdStr<wchar_t> Ps2Arguments(bool mouse, bool keyboard);

 protected:
  afx_msg void OnSupportDownloads();
  afx_msg void OnInstallPS2Driver();
  afx_msg void OnSaveSystemReports();
  afx_msg void OnHelp() { OpenHelpTopic(L"tool_information_c"); }
  DECLARE_MESSAGE_MAP()

 private:
  CHelpButton m_help;
};

class CToolsBTInfoSettings : public CPageBase {
  DECLARE_DYNAMIC(CToolsBTInfoSettings)
 public:
  static constexpr UINT kTemplate = 5194;
  CToolsBTInfoSettings(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnTroubleshootConnection();
  DECLARE_MESSAGE_MAP()

 private:
  TDib m_bitmap;
};

class CToolsQJInfoSettings : public CPageBase {
  DECLARE_DYNAMIC(CToolsQJInfoSettings)
 public:
  static constexpr UINT kTemplate = 5259;
  CToolsQJInfoSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent);
  CToolsQJInfoSettings(CDeviceVerticalTab* owner, CWnd* parent) : CToolsQJInfoSettings(kToolsKind, owner, parent) {}
  ~CToolsQJInfoSettings() override;

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The utility that App Paths names, kept when its file exists.
  bool FindPairingUtility();
  // The text id of the explanation for the page's kind.
  static const wchar_t* InfoTextId(int kind);
  // Where the logo of width by height goes on a page that wide.
  static RECT LogoRect(int pageWidth, int width, int height);

 protected:
  void SizeLinkToText(int id);
  afx_msg void OnOpenPairingUtility();
  afx_msg void OnLearnMore();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  int m_kind;
  CHyperLink m_link;
  CStdStr<wchar_t> m_utility;
  std::unique_ptr<cPicture> m_logo;
};

}  // namespace ornui
