// "FileLauncher": opens a program, document, folder or address through the
// shell, with arguments after ".exe" split off and an App Paths look-up
// on request. The library's launching engine: other handlers make one on
// the stack with the file name and arguments they resolved and call Go.
#pragma once

#include "Handler.h"
#include "OrnXML.h"
#include "TruncatingEdit.h"

namespace orn {

class CHandlerFileLauncher;

// The panel: label 15075, edit 15006 with the file (shortened to its
// width, the whole path as tooltip), button 15004 "Browse".
class CHandlerFileLaucherDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15003 };
  static constexpr int kLabel = 15075;
  static constexpr int kEdit = 15006;
  static constexpr int kBrowse = 15004;

  CHandlerFileLaucherDlg(CWnd* parent, CHandlerFileLauncher* handler);

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnFileChanged();
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowFile(const CStdStr<wchar_t>& text);

  CHandlerFileLauncher* m_handler;
  TruncatingEdit m_edit;
  CStdStr<wchar_t> m_title;
  int m_browseType = 0;
  bool m_filling = false;  // the edit is being filled, not changed by the user
};

class CHandlerFileLauncher : public HandlerWithConfigDlg<CHandlerFileLaucherDlg, CHandlerFileLauncher> {
 public:
  explicit CHandlerFileLauncher(const wchar_t* fileName = nullptr, const wchar_t* arguments = nullptr,
                                bool lookupPath = false);
  static IMacro* Create();

  void Release() override { delete this; }
  // Class="FileLauncher" and one tab.
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 1 when started or when there is no file name, 0 when the start failed.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  bool IsConfigWindowSuppressed(CWnd* parent, int x, int y) override;
  // Stores the text as "FileName" with "/" for every "\".
  virtual int SetFileName(const CStdStr<wchar_t>& text);
};

// The split Go makes: the text after the first "exe\"" or else ".exe"
// marker (exact case) is appended to the parameters after one blank,
// trailing white space removed; the program keeps the marker. Without a
// marker both stay. Also for the handlers that resolve their own targets.
void SplitProgramArguments(CStdStr<wchar_t>& program, CStdStr<wchar_t>& parameters);

// "/" turned into "\" in the program part of a file name (up to and
// including its ".exe" marker, or all of a text without one); a text that
// begins with a URL scheme ("name://") is left alone.
void BackslashProgramPart(CStdStr<wchar_t>& text);

}  // namespace orn
