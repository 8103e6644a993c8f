// "Eject": a short press opens the tray of the configured optical drive
// (the first one when none is), a long press offers the optical drives in a
// pop-up list beside the pointer and the one picked becomes the configured
// drive. A notice is shown before each eject; on the NT family the drive is
// locked, dismounted, released and ejected by device requests, successive
// ejects of a lockable drive opening and closing the tray in turn.
#pragma once

#include <windows.h>

#include <vector>

#include "HandlerLongPress.h"
#include "HiddenWnd.h"
#include "ListPopupDlg.h"

namespace orn {

// The device requests and the platform, replaceable so that a test records
// the requests and answers as told; a null member restores the system's.
struct EjectCalls {
  BOOL(WINAPI* deviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
  DWORD (*platform)() = nullptr;  // GetVersionEx's platform id
};
EjectCalls SetEjectCalls(const EjectCalls& calls);

struct CDriveInfo {
  CStdStr<wchar_t> root;     // "D:\"
  CStdStr<wchar_t> display;  // volume label or "IDS_NO_DISC", then " (D:\)"
};

// Holds the optical drives; its dialog window is never made.
class CHandlerEjectDlg {
 public:
  // False when the drive strings could not be read (after the message box).
  bool Refresh();
  std::vector<CDriveInfo> m_drives;
};

class CHandlerEject;

class CEjectDriveListDlg : public CListPopupDlg {
 public:
  enum { IDI_DRIVE = 15069 };
  CEjectDriveListDlg(CHandlerEject* handler, CWnd* parent);
  ~CEjectDriveListDlg() override;

  BOOL OnInitDialog() override;
  void OnItemChosen(int index) override;
  CEjectDriveListBox& List() { return m_list; }

 protected:
  void ChooseSelected() override;

 private:
  CHandlerEject* m_handler;
  CEjectDriveListBox m_list;
};

class CHandlerEject : public CHandlerLongPress {
 public:
  CHandlerEject();
  ~CHandlerEject() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }

  void SetEjectDrive(const wchar_t* root);
  // The configured drive when it is one letter with ":\", else empty.
  CStdStr<wchar_t> EjectDrive();
  void EjectNow();

  CHandlerEjectDlg& Drives() { return m_drives; }
  CEjectDriveListDlg* PopUp() const { return m_popUp; }

 private:
  friend class CEjectDriveListDlg;
  void ClickIntoPopUp();
  void OpenPopUp();
  void ShowNotice();

  bool m_clicking = false, m_pressStarting = false, m_pressEnding = false;
  CEjectDriveListDlg* m_popUp = nullptr;
  CHiddenWnd m_window;
  CHandlerEjectDlg m_drives;
  ITrigger* m_lastTrigger = nullptr;
};

// The NT eject of one drive letter: false on a failure worth the message box.
bool EjectDriveNt(wchar_t letter);

}  // namespace orn
