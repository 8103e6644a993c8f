// "QuickSwitchClassic": a small top-most list of the open program windows
// beside the pointer; a window picked with the mouse, the wheel or the keys
// comes to the front. Releasing the button opens it, releasing it again
// picks the entry under the pointer. The placement routine here also
// places the drive and menu lists.
#pragma once

#include <windows.h>

#include <vector>

#include "Handler.h"
#include "HiddenWnd.h"
#include "IconListBox.h"
#include "OrnXML.h"

namespace orn {

// Sizes a list pop-up to its entries (one line more than there are, never
// closer than 10 pixels to the work area's edges, no wider than the title
// allows: half the work area), puts it top-most beside the pointer, the
// pointer on its first line, and brings it to the foreground.
void PlaceListPopup(CWnd* dialog, CListBox* list, int titleWidth);

// One window of the task list, with copies of its icons that it owns.
struct CTaskInfo {
  CTaskInfo() = default;
  CTaskInfo(const CTaskInfo&) = delete;
  CTaskInfo& operator=(const CTaskInfo&) = delete;
  CTaskInfo(CTaskInfo&& other) noexcept;
  CTaskInfo& operator=(CTaskInfo&& other) noexcept;
  ~CTaskInfo();

  // The entry of a window: title and icons from the topmost owner that has
  // them; "No Title" without any; without a large icon the program's own.
  static CTaskInfo For(HWND window);

  HICON largeIcon = nullptr;
  HICON smallIcon = nullptr;
  HWND window = nullptr;
  CStdStr<wchar_t> title;
};

class CHandlerQuickSwitch;

class CTaskListDlg : public ornxml::CXMLDialog, public IIconListOwner {
 public:
  enum { IDD = 15015, IDC_LIST = 15031, IDI_LIST = 15104 };
  CTaskListDlg(CHandlerQuickSwitch* handler, CWnd* parent);
  ~CTaskListDlg() override;

  BOOL OnInitDialog() override;
  HWND GetTaskWindow(int index) override;
  void OnItemChosen(int) override {}
  CIconListBox& List() { return m_list; }
  const std::vector<CTaskInfo>& Entries() const { return m_entries; }

 protected:
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnClose();
  afx_msg void OnSize(UINT type, int cx, int cy);
  void OnListDoubleClick();
  void OnListLostFocus();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerQuickSwitch* m_handler;
  std::vector<CTaskInfo> m_entries;
  CIconListBox m_list;
  CImageList m_images;
  int m_titleWidth = 15;
  int m_widestEntry = 15;
};

class CHandlerQuickSwitch : public CHandler {
 public:
  CHandlerQuickSwitch();
  ~CHandlerQuickSwitch() override;
  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // Opens the task list, or picks the entry under the pointer when it is open.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

  CTaskListDlg* TaskList() const { return m_taskList; }

 private:
  friend class CTaskListDlg;
  CHiddenWnd m_owner;
  CTaskListDlg* m_taskList = nullptr;
};

}  // namespace orn
