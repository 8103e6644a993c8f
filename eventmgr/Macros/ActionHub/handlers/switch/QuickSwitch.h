// "QuickSwitchClassic": a small top-most list of the open program windows
// beside the pointer; a window picked with the mouse, the wheel or the keys
// comes to the front. Releasing the button opens it, releasing it again
// picks the entry under the pointer.
#pragma once

#include <windows.h>

#include <vector>

#include "Handler.h"
#include "HiddenWnd.h"
#include "ListPopupDlg.h"

namespace orn {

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

class CTaskListDlg : public CListPopupDlg {
 public:
  CTaskListDlg(CHandlerQuickSwitch* handler, CWnd* parent);
  ~CTaskListDlg() override;

  BOOL OnInitDialog() override;
  HWND GetTaskWindow(int index) override;
  CIconListBox& List() { return m_list; }
  const std::vector<CTaskInfo>& Entries() const { return m_entries; }

 protected:
  void ChooseSelected() override { m_list.OnChoose(); }

 private:
  CHandlerQuickSwitch* m_handler;
  std::vector<CTaskInfo> m_entries;
  CIconListBox m_list;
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
  // Whether the list's window exists.
  bool IsListOpen() const { return m_taskList && ::IsWindow(m_taskList->m_hWnd); }

 private:
  friend class CTaskListDlg;
  CHiddenWnd m_owner;
  CTaskListDlg* m_taskList = nullptr;
};

}  // namespace orn
