// The two small modal dialogs pages open over themselves: "Manage Programs"
// (the programs with settings of their own: listed, added through the
// open-file dialog, removed; the opener applies the result) and "Manage
// Buddy" (one messenger name or address). Neither touches the event manager.
#pragma once

#include <vector>

#include "PageBase.h"
#include "SmallControls.h"

namespace ornui {

// The program lists' pieces: a path's file name; its version block's
// "FileDescription", else "ProductName", else empty.
CString ProgramFileName(const wchar_t* path);
CString ProgramVersionName(const wchar_t* path);
// Row texts of the program lists: a program the event manager knows shows
// its version name, else its file name; one added in a dialog its version
// name and its file name in brackets, or the bracketed file name alone.
CString KnownProgramText(const wchar_t* path);
CString AddedProgramText(const wchar_t* path);
// List-view rows that each own a copy of a program's path; the first
// column grows to a new row's text.
const wchar_t* PathOfRow(HWND list, int row);
int AddPathRow(HWND list, const CString& text, const wchar_t* path);
void DeletePathRow(HWND list, int row);
void FreePathRows(HWND list);
// The row whose path names the path's program (IsSameProgram: one file
// name is one program, as the event manager keys them), -1 for none.
int FindPathRow(HWND list, const wchar_t* path);
// Closes an open-file dialog that still runs (a hung one is given up on
// after a second) and forgets it.
void CloseOpenFileDialog(HWND& window);
// The open-file dialog moves the current folder: back to the program's.
void RestoreProgramFolder();

// "Add..." of the per-program dialogs: the open-file dialog over the
// dialog, its window held by the event manager while it runs; the chosen
// path's row selected (a listed one in any case, else a new row made by
// insert). Nothing is chosen when the device went meanwhile, and the
// current folder then stays as the dialog left it. The row, or -1.
int AddProgramThroughOpenFile(CWnd* dialog, CQEListCtrl& list, orn::IDevice* device,
                              int (*insert)(HWND list, const wchar_t* path));
// The open-file dialog's hook window while one runs, for closing it.
HWND& OpenFileHookWindow();

// The per-program dialogs' end with the event manager's program list:
// whether it holds the program of a path (IsSameProgram); on OK every row's
// program is listed, and one the event manager did not take keeps no
// overrides; on Cancel the programs listed when the dialog opened come back
// and the others go.
bool IsListedProgram(const wchar_t* path);
void ListPrograms(const std::vector<CString>& paths);
void RestorePrograms(const std::vector<CString>& snapshot);
// A program removed in a dialog took its overrides off every device: on the
// dialog's Cancel every trigger state goes back to the overrides it had
// when the dialog opened (the event manager's snapshot).
void RollbackOverrides();
// The paths of a list's rows (each row owning a copy of its path).
std::vector<CString> PathsOfRows(HWND list);

// The open-file dialog of the program lists ("*.exe", then "*.*"), owned by
// the dialog; the chosen path, empty when none. The hook gets every message
// of the dialog (explorer: of its child).
CString AskProgramFile(CWnd* owner, bool explorer, LPOFNHOOKPROC hook);

class CManageProgramsDlg : public ornxml::CXMLDialog {
 public:
  static constexpr UINT kTemplate = 6230;
  explicit CManageProgramsDlg(CPageBase* parent);
  ~CManageProgramsDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // The result after IDOK: the listed paths in list order; the entry of a
  // path's program (IsSameProgram), -1 for none.
  int GetProgramCount() const { return static_cast<int>(m_result.size()); }
  CString GetProgram(int index) const;
  int FindProgram(const wchar_t* path) const;
  void RemoveProgram(int index);

 protected:
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();
  int AddProgramRow(const wchar_t* path);
  void FreeRows();
  static UINT_PTR CALLBACK OpenFileHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  CQEListCtrl m_list;
  std::vector<CString> m_result;
  CPageBase* m_page;
  CAttachedDialog m_slot;
};

class CManageBuddy : public ornxml::CXMLDialog {
 public:
  static constexpr UINT kTemplate = 6233;
  CManageBuddy(const CString& name, CPageBase* parent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The name: trimmed while the user types, as typed after OK.
  const CString& Name() const { return m_name; }

 protected:
  afx_msg void OnNameChanged();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CString m_name;
  CPageBase* m_page;
  CAttachedDialog m_slot;
};

}  // namespace ornui
