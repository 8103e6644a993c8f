// "ContextMenu": the user's own menu of programs and web sites, a pop-up
// at the pointer or, in the mode "TENFOOT", a list window with big icons
// that also keeps the installed media players' entries current. The entries
// are edited in its panel and stored in "MenuDetails" as
// "kind | name | target | " per entry.
#pragma once

#include <memory>
#include <vector>

#include "ContextMenuDlg.h"
#include "Handler.h"
#include "ListPopupDlg.h"

namespace orn {

struct CMenuEntry {
  int kind = 0;  // 0 program, 1 web site; others are kept and do nothing
  CStdStr<wchar_t> name;
  CStdStr<wchar_t> target;
};

// Runs an entry: a program's command line, or a web address.
void RunMenuEntry(const CMenuEntry& entry);

// The hidden owner of the pop-up menu: it holds the entries and runs the
// one whose command (32000 + index) it receives.
class CMenuWnd : public CWnd {
 public:
  static constexpr UINT kFirstCommand = 32000;
  static constexpr UINT kLastCommand = 32100;
  CMenuWnd();
  ~CMenuWnd() override;

  std::vector<std::unique_ptr<CMenuEntry>> m_entries;

 protected:
  LRESULT OnMenuCommand(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CHandlerContextMenu;

class CMenuListDlg : public CListPopupDlg {
 public:
  CMenuListDlg(CHandlerContextMenu* handler, CWnd* parent);
  ~CMenuListDlg() override;

  BOOL OnInitDialog() override;
  void OnItemChosen(int index) override;
  CMenuListBox& List() { return m_list; }

 protected:
  void ChooseSelected() override;

 private:
  CHandlerContextMenu* m_handler;
  CMenuListBox m_list;
  std::vector<HICON> m_icons;
  int m_widestEntry = 15;
  int m_titleWidth = 15;
};

class CHandlerContextMenu : public CHandler {
 public:
  static constexpr size_t kMaxEntries = 99;
  CHandlerContextMenu();
  ~CHandlerContextMenu() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // The media players' upkeep in the mode "TENFOOT".
  bool Init() override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t*, ITrigger*, int) override { return 1; }
  int OnParamsLoaded() override;
  int OnParamsSaving() override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }

  // The entries and a list box that mirrors them line for line.
  int AddEntry(const wchar_t* name, const wchar_t* target, int kind, CListBox* list);
  int ModifyEntry(const wchar_t* name, const wchar_t* target, int kind, CListBox* list);
  int RemoveEntry(CListBox* list);
  CMenuEntry* GetSelectedEntry(CListBox* list);
  int FillList(CListBox* list);
  void ParseMenuDetails(const CStdStr<wchar_t>& text);
  CStdStr<wchar_t> MenuDetails() const;

  const std::vector<std::unique_ptr<CMenuEntry>>& Entries() const { return m_menu.m_entries; }
  int FontHeight() const { return m_fontHeight; }
  CMenuListDlg* ListDialog() const { return m_listDialog; }
  CMenuWnd& MenuWindow() { return m_menu; }

 private:
  friend class CMenuListDlg;
  bool TenFoot() const;
  void ShowPopupMenu();

  CMenuListDlg* m_listDialog = nullptr;
  CMenuWnd m_menu;
  int m_fontHeight = 0;
  CHandlerContextMenuSettingsDialog m_panel;
  CStdStr<wchar_t> m_menuType;
  CStdStr<wchar_t> m_fontHeightText;
  std::vector<CStdStr<wchar_t>> m_mediaPrograms;
};

}  // namespace orn
