// The page every catalogue entry shows until its own page class exists:
// an empty page titled with its page tab's tooltip text. A page's issue
// puts its class into the catalogue's factory in its place.
#pragma once

#include "PageBase.h"

namespace ornui {

class CPlaceholderPage : public CPageBase {
  DECLARE_DYNAMIC(CPlaceholderPage)
 public:
  static constexpr UINT kTemplate = 5099;

  // kind: the device kind the page serves; dialog: the page's own dialog
  // id in the catalogue; title: its tooltip's text key.
  CPlaceholderPage(CDeviceVerticalTab* owner, CWnd* parent, int kind, UINT dialog, const wchar_t* title);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void SetDevice(orn::IDevice* device) override;

  int Kind() const { return m_kind; }
  UINT CatalogueDialog() const { return m_dialog; }
  const CString& TitleKey() const { return m_title; }

 private:
  int m_kind;
  UINT m_dialog;
  CString m_title;
};

}  // namespace ornui
