// The notifications page: how the display below the tab's device announces
// e-mail and instant messages (both switches, the buddy filter and list,
// the duration, the watched messenger), and the system's e-mail program.
// Every change goes at once into the live display device.
#pragma once

#include <list>

#include "PageBase.h"

namespace ornui {

class CDeviceNotificationsSettings : public CPageBase {
  DECLARE_DYNAMIC(CDeviceNotificationsSettings)
 public:
  static constexpr UINT kTemplate = 6231;
  CDeviceNotificationsSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int useDefaults) override;
  void SetDevice(orn::IDevice* device) override;
  bool IsDeviceSupported(orn::IDevice* device) override;

  // The default value of "Software\Clients\Mail": the user's, else the
  // machine's, each in the normal and then the 32-bit view.
  static CString DefaultMailClient();

 protected:
  afx_msg void OnRestoreDefaults() { RefreshControls(1); }
  afx_msg void OnEmailNotifications();
  afx_msg void OnIMNotifications();
  afx_msg void OnAddBuddy();
  afx_msg void OnModifyBuddy();
  afx_msg void OnRemoveBuddy();
  afx_msg void OnBuddySelChange();
  afx_msg void OnUseBuddyList();
  afx_msg void OnDurationChanged();
  afx_msg void OnMessengerChanged();
  DECLARE_MESSAGE_MAP()

 private:
  orn::IDisplayDevice* Display();
  void FillMessengerCombo(orn::IDisplayDevice* display);
  void EnableBuddyControls(bool enable);
  // The page's names from the list box, in its order, handed to the display.
  void StoreBuddyList(orn::IDisplayDevice* display);

  int m_kind;
  CComboBox m_duration, m_messenger;
  CListBox m_buddies;
  std::list<CStdStr<wchar_t>> m_names;
};

}  // namespace ornui
