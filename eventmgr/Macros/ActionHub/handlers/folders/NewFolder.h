// "newfolder": a new sub folder where the user is looking, the desktop when
// the pointer is over it or the folder of the Explorer window in front,
// named in a small modal dialog (template 17051).
#pragma once

#include <windows.h>

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

// The answer for a window without a file-system folder.
constexpr wchar_t kNotAFolder[] = L"<Not A Directory>";

// The text without its trailing backslashes names something the system's
// path search finds.
bool FolderPathExists(CStdStr<wchar_t> path);
// The folder an Explorer window shows: the shell's answer for the window
// ("<Not A Directory>" included); when the window is not listed, its own
// text (at most 260 characters) when that names an existing path, else the
// text of its address field (its first "Edit" child).
CStdStr<wchar_t> ExplorerWindowFolder(HWND window);

class CNewFolderDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17051, IDC_LABEL = 17052, IDC_NAME = 17053, IDC_HIDDEN = 17054, IDC_CREATE = 17055, IDC_CANCEL = 17056 };
  CNewFolderDlg(CWnd* parent, const CStdStr<wchar_t>& target, HWND foreground);

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // A name that stays inside the target: no separator, drive, reserved
  // character or "..".
  static bool IsAcceptableName(const CStdStr<wchar_t>& name);

 protected:
  afx_msg void OnCreateFolder();
  afx_msg void OnCancelButton() { EndDialog(IDCANCEL); }
  afx_msg void OnNameChanged() {}
  DECLARE_MESSAGE_MAP()

 private:
  CStdStr<wchar_t> m_target;
  HWND m_foreground;
};

class CHandlerNewFolder : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // Seam: the folder an Explorer window shows (null: the shell's window
  // list), "<Not A Directory>" for a selection that is no folder, empty
  // when the window is not listed.
  using ShownFolderFn = CStdStr<wchar_t> (*)(HWND window);
  static ShownFolderFn SetShownFolder(ShownFolderFn shown);
  static CStdStr<wchar_t> ShellShownFolder(HWND window);

 private:
  CStdStr<wchar_t> m_target;
  HWND m_foreground = nullptr;
};

}  // namespace orn
