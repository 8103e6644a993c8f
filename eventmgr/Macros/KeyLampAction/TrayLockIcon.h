// "TrayLockIcon": an icon in the notification area for each of Num Lock,
// Caps Lock and Scroll Lock while it is on, with a balloon when it is
// switched on as often as the key's counter allows. The three icons belong
// to one hidden owner window per process, shared by every handler; the
// settings interface shows and hides them all with the broadcast message
// "VelmarisShowAllTrayLockIcons".
#pragma once

#include <windows.h>

#include "Handler.h"
#include "HiddenWnd.h"
#include "TrayIconLite.h"

namespace orn {

class CTrayIconOwnerWnd : public CHiddenWnd {
 public:
  CTrayIconOwnerWnd();
  ~CTrayIconOwnerWnd() override;

  // Creates the window with its icons, the show flag deciding whether any
  // is shown; a window that exists already stays as it is (true).
  BOOL Start(BOOL show);
  // A handler that started the window holds it; the last holder's end
  // takes the icons out of the notification area and closes the window.
  void AddHolder() { ++m_holders; }
  void DropHolder();
  // The icon follows `on`; switched on, the three are put back in index
  // order when regroup is set. A balloon shows when `on` and a time-out
  // is given, also on an icon that was on already.
  void SetIconState(int index, bool on, const wchar_t* title, const wchar_t* message, UINT timeout, bool regroup);
  // Each icon shown when show is set and its key is on.
  void ShowAll(BOOL show);
  CTrayIconLite& Icon(int index) { return m_icons[index]; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW create);
  afx_msg LRESULT OnShowAll(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CTrayIconLite m_icons[3];  // Num Lock, Caps Lock, Scroll Lock; the index is the icon's id
  BOOL m_show = FALSE;
  int m_holders = 0;
};

class CHandlerTrayLockIcon : public CHandler {
 public:
  CHandlerTrayLockIcon() = default;
  ~CHandlerTrayLockIcon() override;

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Starts the owner window with the host's "ShowKeyboardTraySettings".
  bool Init() override;
  // The argument is a lock-key change code (1 Caps on ... 6 Scroll off).
  int Go(const wchar_t* argument, ITrigger* trigger) override;

 private:
  bool m_holds = false;
};

}  // namespace orn
