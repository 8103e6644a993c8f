// The wizard's twenty pages over the shared page base, in the view's fixed
// order (index = the block's page - 1).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ColorStaticST.h"
#include "HyperLink.h"
#include "TextProgressCtrl.h"
#include "WizProgressCtrl.h"
#include "WizardPage.h"

namespace btwiz {

// What every page of this wizard adds to the shared base: button 1022 goes
// on (code 2), and small control helpers.
class CBtPage : public wizard::CPageBase {
 public:
  CBtPage(UINT templateId, const wchar_t* infoKey);

  const wchar_t* GetInfoTextId() override { return m_infoKey; }
  UINT GetTemplateId() override { return m_templateId; }

 protected:
  void Show(int id, bool show);
  void SetText(int id, const std::wstring& text);
  std::wstring GetText(int id) const;
  void Enable(int id, bool enable);
  bool IsChecked(int id) const;
  // The frame's topmost band (the thread's main window), when there is one.
  static void SetFrameTopMost(bool on);
  // Ends the wizard as its close command does.
  void CloseWizard();
  // The information panel painted again (the info key changed).
  void RefreshInfo();
  // A blinking red and white text at the fast rate.
  static void StartBlinking(CColorStaticST& text);

  afx_msg void OnNext();
  DECLARE_MESSAGE_MAP()

  UINT m_templateId;
  const wchar_t* m_infoKey;
};

// The pages in the view's order; index i is page i.
std::vector<std::unique_ptr<wizard::CPageBase>> MakePages();

}  // namespace btwiz
