// "KeenSearch": a short press searches the chosen engine of "search.xml" (or
// the desktop search application) for the text selected in the program in
// front; a long press opens the search settings dialog. The five-switch
// search handler builds on the public constructor, LoadParams, SaveParams
// and Go.
#pragma once

#include <windows.h>

#include <vector>

#include "Handler.h"
#include "HandlerLongPress.h"
#include "OrnXML.h"

namespace orn {

struct SearchPreference {
  CStdStr<wchar_t> Name, URL, CGIParamPrefix, CGIParamSuffix, LCID;
};

class CSearchApp {
 public:
  static constexpr int kPreferences = 50;
  CStdStr<wchar_t> Name, HelpString, DefaultURL, DefaultCGIParamPrefix, DefaultCGIParamSuffix,
      SearchEngineDescription;
  SearchPreference preferences[kPreferences];
};

class CHandlerSearch;

// The panel (template 17023): its one button opens the settings dialog.
class CHandlerSearchDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17023, IDC_CONFIGURE = 17024 };
  explicit CHandlerSearchDlg(CHandlerSearch* handler);
  BOOL OnInitDialog() override;

 protected:
  // A panel of another template with the same "Configure" button.
  CHandlerSearchDlg(CHandlerSearch* handler, UINT templateId);
  afx_msg void OnConfigure();
  LRESULT OnCloseMessage(WPARAM, LPARAM) { return Default(); }
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerSearch* m_handler;
};

class CHandlerSearch : public CHandlerLongPress {
 public:
  CHandlerSearch();
  ~CHandlerSearch() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }
  int OnParamsLoaded() override { return LoadParams(); }
  int OnParamsSaving() override { return SaveParams(); }

  int LoadParams();
  int SaveParams();
  void SetInternetApps(const CStdStr<wchar_t>& list);
  void SetDesktopApps(const CStdStr<wchar_t>& list);
  void LoadSearchXml();
  void ReloadDesktopApps();
  bool IsDesktopAppAvailable() const;
  int RunSearch();
  void ShowSettingsDialog(bool searchAfterwards);
  void ShowHelp();

  // Seams: the folder of "search.xml", "tsearch.exe" and the help file
  // (empty: the running program's), and the help call (null: HtmlHelpW of
  // "hhctrl.ocx"). Each returns the one it replaces.
  // (The library's seams of help/HelpLaunch.h, under these names.)
  using HtmlHelpFn = HWND(WINAPI*)(HWND owner, const wchar_t* path, UINT command, DWORD_PTR data);
  static std::wstring SetProgramFolder(const std::wstring& folder);
  static HtmlHelpFn SetHtmlHelp(HtmlHelpFn help);
  static CStdStr<wchar_t> ProgramFolder();  // ends in a backslash

  // State the settings dialog reads and changes.
  std::vector<CSearchApp> m_internetApps;
  std::vector<CSearchApp> m_desktopApps;
  CStdStr<wchar_t> m_searchApp, m_preference, m_default, m_searchType;
  CStdStr<wchar_t> m_internetTypeName, m_internetTypeDefault, m_desktopTypeName, m_desktopTypeDefault;
  CStdStr<wchar_t> m_settingsDesc, m_configured, m_firstUseDesc;
  CStdStr<wchar_t> m_searchText;
  bool m_loaded = false;
  HWND m_settingsWindow = nullptr;

 private:
  void ReadSearchType(COXParserElement* element, const CStdStr<wchar_t>& type);
  void OpenAddress(const CStdStr<wchar_t>& address);
  int RunCommandLine(const CStdStr<wchar_t>& address);
  void Capture();

  CHandlerSearchDlg m_panel;
  ornxml::CXMLParser m_searchFile;
  ITrigger* m_caller = nullptr;
};

// Runs the search settings dialog (template 17022) modally over the handler;
// IDOK or IDCANCEL.
INT_PTR RunSearchSettingsDialog(CWnd* parent, CHandlerSearch* handler);

}  // namespace orn
