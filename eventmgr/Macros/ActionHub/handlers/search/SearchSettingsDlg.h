// The search settings dialog (template 17022): the engine of a search
// handler under its group headings and, for an internet engine, its
// regional preference. One is open per process at a time.
#pragma once

#include "ComboBoxSuper.h"
#include "HandlerSearch.h"

namespace orn {

class CHandlerSearchSettingsDlg : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 17022,
    IDC_DESCRIPTION = 17018,
    IDC_ENGINES = 17019,
    IDC_PREFERENCE_LABEL = 17020,
    IDC_PREFERENCES = 17021,
    IDC_ENGINE_LABEL = 17022,
    IDC_ENGINE_TEXT = 17024,
  };
  CHandlerSearchSettingsDlg(CWnd* parent, CHandlerSearch* handler);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // Seam: the system's default locale (null: GetSystemDefaultLCID).
  using LocaleFn = LCID (*)();
  static LocaleFn SetSystemLocale(LocaleFn locale);

 protected:
  afx_msg void OnEngineChanged();
  afx_msg void OnPreferenceChanged() {}
  LRESULT OnCloseMessage(WPARAM, LPARAM) {
    OnCancel();
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool DeviceGone() const;

  CHandlerSearch* m_handler;
  CComboBoxSuper m_engines;
  CComboBox m_preferences;
  int m_desktopHeading = 0;
  CStdStr<wchar_t> m_systemLocale;
  CStdStr<wchar_t> m_localeMatch;
  int m_firstSelection = -1;
};

}  // namespace orn
