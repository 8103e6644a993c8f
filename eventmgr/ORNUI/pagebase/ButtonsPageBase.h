// CDeviceButtonsPageBase, the base of the pages on which the user gives each
// programmable button of the current device a task: the button list, up to
// eight quick choices and the Other choice, the "Select Function" dialog for
// the tasks that do not fit, the task's settings panels below the choices,
// Restore Defaults, the per-program marker and the device picture. Every
// choice is written at once into the button's live "ButtonDownUp" trigger
// state; the window's OK, Apply and Cancel commit or roll it back.
#pragma once

#include <memory>
#include <vector>

#include "HyperLink.h"
#include "PageBase.h"
#include "SelectionBar.h"
#include "SmallControls.h"

namespace ornui {

// One offered task: the group's handler-set name (it may hold "*") and the
// text the choices show (the set's help text).
struct CHandlerSetInfo {
  CString name;
  CString text;
};

// One listed button.
struct CButtonInfo {
  ~CButtonInfo();
  orn::IButton* button = nullptr;
  CShownSet current;
  CString defaultName;
  HICON icon = nullptr;
  std::vector<CHandlerSetInfo> tasks;
  bool hasOverride = false;
  orn::DeviceHandle device = 0;
};

// The button filter's bits.
inline constexpr int kAllButtons = 1, kHotKeys = 2, kFKeys = 4;

class CDeviceButtonsPageBase : public CPageBase {
  DECLARE_DYNAMIC(CDeviceButtonsPageBase)
 public:
  static constexpr int kChoiceCount = 8;

  CDeviceButtonsPageBase(int kind, UINT dialog, CQEListCtrl* list, CDeviceVerticalTab* owner, int filter,
                         CWnd* parent, CComboBox* programCombo, CButton* applyButton);
  ~CDeviceButtonsPageBase() override;

  BOOL OnInitDialog() override;
  // Binds the online-help link 7100 where the page has one.
  void DoDataExchange(CDataExchange* dx) override;
  void RefreshControls(int row) override;
  // The page is shown: every row reads its set again (ReadRowSets).
  void SyncDeviceSelection() override;
  bool SelectDevice(orn::IDevice* device, orn::IButton* button, int focusTask) override;
  // Enter and Escape inside the page do nothing.
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  // The choices' clicks and the page's row-selection message.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void FillButtonList(int row);
  void ShowButton(int row);
  void OnTaskChoice(UINT id);
  void AssignTask(const CString& name, bool byDisplayText);
  void RestoreDefaults(bool reload, bool resetOverrides);
  void OnSelectFunction();
  void ShowButtonPicture(orn::IDevice* device, int row, bool fKeys);

  // Of the select-function dialog.
  const std::vector<std::unique_ptr<CButtonInfo>>& Rows() const { return m_rows; }
  CQEListCtrl* ButtonList() const { return m_list; }
  int FirstOfferedIndex() const { return m_firstOffered; }
  CButtonInfo* CurrentRow();

 protected:
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  // A list's rounded frame: the active-border pen while the list shows,
  // else white.
  afx_msg void OnSelectFunctionButton() { OnSelectFunction(); }
  afx_msg LRESULT OnOverrideChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 protected:
  // True when the page works for one program rather than all.
  bool InProgramContext(orn::IButton* button);
  orn::ITriggerState* StateOf(orn::IButton* button);
  orn::CHandlerSet* GetDefaultHandlerSet(CButtonInfo* row);
  orn::CHandlerSet* LiveSet(CButtonInfo* row);
  // The set a row's button runs in the page's context, as its state holds
  // it now: the program's override, else the default set.
  orn::CHandlerSet* ContextSet(orn::ITriggerState* state, orn::IButton* button);
  // Another page (the zoom or wheel page's Restore Defaults, the wheel
  // dialog) replaces a button's set and frees the one a row holds: each row
  // takes its set again, and a changed one is named in the list. True when
  // the current row's set changed.
  bool ReadRowSets();
  void ShowTaskChoices(int row);
  void BuildTaskList(CButtonInfo* row, orn::ITriggerState* state);
  void FillListControl(int row);
  void ShowHandlerSettings();
  void HideHandlerSettings(orn::CHandlerSet* set);
  void HideCurrentSettings();
  void UpdateOverrideMarker(int row, int index);
  void UpdateSelectFunctionButton();
  void PlaceOtherChoice(int index);
  void CheckChoice(UINT id);
  void ClearButtons();
  void DestroyMarker();
  int TaskColumn() const { return m_iconColumn ? 2 : 1; }
  // A future model (futureModel) or a device without software support gets
  // the notice (with "Check for updates" for the first) in place of the
  // page's controls and choices; a served one its controls and, where the
  // event manager shows it and the installation is not an OEM one, the
  // online-help link. True when the device is served.
  bool ShowServiceNotice(orn::IDevice* device, LONG futureModel, std::initializer_list<UINT> pageControls,
                         UINT notice, UINT updates, UINT picture);
  // The end-of-life warning: its text shown while the current device is at
  // its end of life, its picture drawn at the place with magenta left out.
  void UpdateEolNotice(UINT textId);
  void PaintEolPicture(CDC& dc, UINT placeId);
  // Without a device in the tab's selection: the list disabled, the
  // choices hidden.
  void ShowWithoutDevice();
  void HideChoices();
  // The key pages' device change: the keys, or the notice in their place,
  // without choices or separator, for a device this software does not
  // serve. True when the device is served.
  bool ShowKeysOrNotice(orn::IDevice* device, LONG futureModel, std::initializer_list<UINT> pageControls,
                        UINT notice, UINT updates, UINT picture, UINT separator);
  // The key pages' reload: the rows rebuilt, the columns sized to their
  // content, the first row selected, the end-of-life warning updated.
  void ReloadKeyList(UINT eolText);
  // A key list's item change shows the row it made current. True when the
  // notice came from that list.
  bool OnKeyListNotify(UINT listId, LPARAM lParam, LRESULT* result);

  int m_kind;
  CQEListCtrl* m_list;
  int m_filter;
  // The eight ordinary choices, then the Other choice.
  UINT m_choices[kChoiceCount + 1] = {};
  UINT m_firstChoice = 0, m_otherChoice = 0, m_anchor = 0, m_restoreId = 0;
  // The row-selection message each page answers with its own number.
  UINT m_selectRowMessage = WM_APP;
  bool m_restoreDefaultCaption = false, m_appSpecific = false, m_iconColumn = false, m_focusRequest = false;

  std::vector<std::unique_ptr<CButtonInfo>> m_rows;
  int m_shownRow = 0;
  int m_firstOffered = kChoiceCount;
  CRect m_otherRect, m_selectRect;
  CString m_firstChoiceText, m_otherChoiceText;
  HICON m_marker = nullptr;
  int m_markerIndex = -1;
  CRect m_listFrame;
  CPoint m_fallbackAnchor{356, 225};
  CDevPicWnd m_picture{6171};
  CStatic m_taskCaption;
  CBitmap m_warning;
  // "Online Help": a link whose click reaches the page as the control's
  // command, on which the page opens the online help or its offline pages.
  CHyperLink m_onlineLink;
};

// "Select Function": the tasks of the current button that the page's
// choices do not hold, sorted; the chosen one's text.
class CSelectOtherFunction : public ornxml::CXMLDialog {
 public:
  static constexpr UINT kTemplate = 5143;
  explicit CSelectOtherFunction(CDeviceButtonsPageBase* page);
  BOOL OnInitDialog() override;
  void OnOK() override;
  const CString& Chosen() const { return m_chosen; }

 protected:
  // The event manager's and the pages' slots let go of the window as it
  // goes: a handle they kept could name another window later.
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CDeviceButtonsPageBase* m_page;
  CAttachedDialog m_slot;
  CString m_chosen;
};

}  // namespace ornui
