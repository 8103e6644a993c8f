// The settings dialogs a button's task shows inside the button page: their
// base, bound to one button of the current profile (each parameter change is
// written into the profile at once), and the keystroke dialog.
#pragma once

#include <map>
#include <string>

#include "HotKeyEdit.h"
#include "ProfileXml.h"
#include "XmlForms.h"

namespace gearconsole {

class CPageBaseFormView;

class CHandlerDlgBase : public CXMLDialog {
  DECLARE_DYNAMIC(CHandlerDlgBase)
 public:
  // Reads the button's stored handler through the owner page (none without
  // one); the page then creates the window.
  CHandlerDlgBase(int buttonNumber, int templateId, CPageBaseFormView* owner);
  ~CHandlerDlgBase() override = default;

  bool GetParam(const std::wstring& name, std::wstring& value) const;
  // The caller's default stays when the parameter is missing.
  bool GetIntParam(const std::wstring& name, int& value) const;
  // Stores the whole handler again as the button's; the profile is marked
  // changed only when something differs.
  bool SetParam(const std::wstring& name, const std::wstring& value);
  bool SetIntParam(const std::wstring& name, int value);

  int ButtonNumber() const { return m_buttonNumber; }
  const datalib::CHandlerXml& Handler() const { return m_handler; }

  // Escape inside the dialog: the window goes.
  void OnCancel() override;
  // The object frees itself once its window is gone, after telling its page.
  void PostNcDestroy() override;

 protected:
  std::map<std::wstring, std::wstring> m_params;
  datalib::CHandlerXml m_handler;
  int m_buttonNumber;
  CPageBaseFormView* m_owner;
  std::wstring m_folder;  // the search dialog's
};

// "KeystrokeAssignment": the combination pressed into the box, stored as
// "DisplayName", "Modifier", "VirtualKey" and "LParam".
class CKeystrokeHandlerSettings : public CHandlerDlgBase, public orn::KeystrokeAssignmentPersistence {
  DECLARE_DYNAMIC(CKeystrokeHandlerSettings)
 public:
  CKeystrokeHandlerSettings(int buttonNumber, CPageBaseFormView* owner);
  ~CKeystrokeHandlerSettings() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // Messages for the box go to its capture first, so that Tab, Enter,
  // Escape and Alt combinations are keys of the combination.
  BOOL PreTranslateMessage(MSG* msg) override;

  CStdStr<wchar_t> GetDisplayName() override;
  BYTE GetVirtualKey() override;
  DWORD GetModifier() override;
  void SetDisplayName(const CStdStr<wchar_t>& text) override;
  void SetVirtualKey(BYTE key) override;
  void SetLParam(LONGLONG lParam) override;
  void SetModifier(DWORD code) override;

  orn::HotKeyEdit& Edit() { return m_edit; }

 private:
  static void OnCommit(void* self);
  orn::HotKeyEdit m_edit;
};

}  // namespace gearconsole
