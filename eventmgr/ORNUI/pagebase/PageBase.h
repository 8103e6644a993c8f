// CPageBase, the base of every settings page, of the device selection bar
// and of the dialogs that reuse the page machinery: its place in the window
// (page tab, device tab, the tab's current device), the page contract by
// which the view, the tabs and the bar tell a page what happened, the
// device and program lists, keyboard navigation between page and strips,
// colouring, the attached dialogs, and the shared operations of the pages
// (speed sliders, scroll amounts, handler panels, help, program start).
// Pages write every change at once into the event manager's live objects;
// there is no per-page changed state.
#pragma once

#include <initializer_list>

#include "Afx.h"
#include "AfxCtrl.h"
#include "ButtonST.h"
#include "DeviceFamily.h"
#include "OrnXML.h"

namespace ornui {

class CDeviceTab;
class CDeviceVerticalTab;
class CQEListCtrl;

// Device kinds of pages: 1 mouse, 2 keyboard, 100 media keypad, 0 tools.
inline constexpr int kMouseKind = 1, kKeyboardKind = 2, kTablixKind = 100, kToolsKind = 0;
// The first command of the selection bar's device menu (one per device).
inline constexpr UINT kDeviceMenuFirst = 15000;

// A handler set a page shows, kept with its serial: another page or dialog
// may replace and free it while the page keeps it, and a new set may take
// its address. Read as a pointer only while the set is known to live
// (CPageBase::LiveSet).
class CShownSet {
 public:
  CShownSet() = default;
  CShownSet(orn::CHandlerSet* set) { *this = set; }
  CShownSet& operator=(orn::CHandlerSet* set);
  operator orn::CHandlerSet*() const { return m_set; }
  orn::CHandlerSet* operator->() const { return m_set; }
  // Whether this is the very set (not one at its old address).
  bool Is(orn::CHandlerSet* set) const;

 private:
  orn::CHandlerSet* m_set = nullptr;
  unsigned long long m_serial = 0;
};

class CPageBase : public ornxml::CXMLDialog {
  DECLARE_DYNAMIC(CPageBase)
 public:
  // No owner tab and no program combo (the gaming dialogs).
  CPageBase(UINT id, CWnd* parent);
  // Every ordinary page.
  CPageBase(UINT id, CDeviceVerticalTab* ownerPageTab, CWnd* parent, CComboBox* programCombo,
            CButton* managePrograms);
  // The selection bar.
  CPageBase(UINT id, CDeviceTab* ownerDeviceTab, CWnd* parent, CComboBox* programCombo, CButton* managePrograms);
  ~CPageBase() override;

  // The page contract, in this order.
  // Reloads the controls from the current device; reset 1 restores defaults.
  virtual void RefreshControls(int reset);
  // Called when the page is shown: follows the tab's current device.
  virtual void SyncDeviceSelection();
  virtual void OnHidePage();
  virtual bool SelectDevice(orn::IDevice* device, orn::IButton* cookie, int flag);
  virtual void AddDevice(orn::DeviceHandle handle);
  // Always true.
  virtual bool OnDeviceRemoved(orn::DeviceHandle handle);
  virtual bool IsDeviceSupported(orn::IDevice* device);
  virtual bool Reload();
  virtual void FillProgramCombo();
  // The selected program's file name, the all-programs entry's label for
  // entry 0; empty when nothing is selected.
  virtual CString GetSelectedProgram();
  virtual void UpdateSelectionBar();
  virtual void BuildDeviceMenu();
  virtual void UpdateDeviceMenuChecks();
  virtual void OnSelectionChanged();
  virtual void SetDevice(orn::IDevice* device);
  virtual UINT GetTemplateId() = 0;

  BOOL OnInitDialog() override;
  INT_PTR DoModal() override;
  // Both end a modal run as cancelled; a modeless page ignores them.
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL DestroyWindow() override;

  // The modeless page window under the parent.
  BOOL CreatePage(CWnd* parent);
  // The device tab the page belongs to: its page tab's, else its own.
  CDeviceTab* GetOwnerDeviceTab() const;
  CDeviceVerticalTab* GetOwnerPageTab() const { return m_pOwnerPageTab; }
  // The device selected in the owner tab's selection bar, or null.
  orn::IDevice* GetCurrentDevice();
  void StoreTabDevice(orn::IDevice* device);
  int GetDeviceCount();
  void FillDeviceCombo(int kind, orn::IEventMgr* host, CComboBox* combo);
  // True when it applied another device, or when there was nothing to apply.
  bool OnDeviceComboChanged();
  CString GetFirstDeviceName();

  // The program combo: entry 0 the all-programs entry, then one entry per
  // program; each entry owns a copy of its text (the label, or the path).
  void ClearProgramCombo();
  void AddProgramEntry(const wchar_t* path);
  void InsertAllProgramsEntry(const wchar_t* text);
  void UpdateAllProgramsEntry(int oldCount, int newCount);
  void DeleteProgramEntry(int index);

  // The dialogs a page may have open, closed with the page or its device.
  enum AttachedDialog { kManageProgramsDialog, kSelectOtherDialog, kBuddyDialog, kAppSpecificDialog, kAttachedCount };
  void SetAttachedDialog(AttachedDialog which, HWND window) { m_attached[which] = window; }
  HWND GetAttachedDialog(AttachedDialog which) const { return m_attached[which]; }
  void CloseAttachedDialogs();

  // Shared operations of the pages.
  BOOL InitScrollSpeedSlider(bool reset, int labelId1, int labelId2, int labelId3, CSliderCtrl* slider);
  BOOL OnScrollSpeedSlider(CSliderCtrl* slider);
  BOOL InitCruiseSpeedSlider(bool reset, int labelId1, int labelId2, int labelId3, CSliderCtrl* slider);
  BOOL OnCruiseSpeedSlider(CSliderCtrl* slider);
  void FillScrollLinesCombo(CComboBox* combo);
  void AddScrollLinesItem(CComboBox* combo, int lines, const wchar_t* key);
  // The combo's selected scroll amount written to the system (the one-screen
  // entry as one screen per notch); nothing while another program owns the
  // wheel. recorded: as a Windows value of the window's record.
  void ApplyScrollLines(CComboBox* combo, bool recorded);
  // The combo filled for the current device with an event manager; it and
  // its label disabled while another program owns the wheel.
  void InitScrollLinesCombo(CComboBox* combo, UINT labelId);
  // The combo's entry of that many lines selected; false without one.
  static bool SelectScrollLines(CComboBox* combo, int lines);
  // A Windows value written with its broadcast. recorded: only once the
  // window's tabs are built, and marked for Cancel to put back.
  static bool WriteSystemValue(UINT action, UINT value, bool recorded);
  // WM_WININICHANGE with the setting's number to every top-level window.
  static void BroadcastSettingChange(UINT setting);
  void ShowHandlerControls(orn::IButton* button, orn::IHandlerSet* set, int anchorId, int x, int y, CWnd* caption);
  // A child moved left as far as needed for its right edge to stay inside
  // the page (a handler's panel wider than the room its anchor leaves).
  void KeepInside(HWND child);
  // A control's top-left in the page's client coordinates (the place of a
  // handlers' anchor); the fallback when the page has no such control.
  CPoint ControlTopLeft(int id, CPoint fallback = CPoint(0, 0));
  // A state's default set reloaded under its default name without "*"
  // (nothing for an empty name) and its per-program overrides reset; the
  // set to show: the last override put back, else the default set.
  static orn::CHandlerSet* RestoreStateDefaults(orn::ITriggerState* state);
  // The set a state runs for the selected program: the program's override,
  // made at once from the default set's name when it has none; the default
  // set for no program or an all-programs entry. The state then holds a
  // working copy of its default set.
  static orn::CHandlerSet* ProgramSet(orn::ITriggerState* state, const CString& program);
  // Destroys the option panel of every handler of the set and hides the
  // caption; nothing without a set.
  static void HideHandlerOptions(orn::CHandlerSet* set, CWnd* caption);
  // The shown set while the device is there and its state still runs it
  // (as its set or a program's); null once either has gone.
  static orn::CHandlerSet* LiveSet(orn::DeviceHandle device, orn::ITriggerState* state, const CShownSet& shown);
  // The rounded frame round a list: the active-border pen while the list
  // shows and the frame has a width, else white.
  void DrawListFrame(CDC* dc, const CRect& frame, CWnd* list);
  void OpenOnlineHelp();
  void OpenHelpTopic(const wchar_t* topic);
  void PlaceHelpButton(int labelId, int helpButtonId, bool widenLabel);
  // "Manage Programs" over the page; its OK's changes go to the event
  // manager's program list and the page's program combo.
  void OnManagePrograms();
  BOOL ShellOpen(const wchar_t* file, const wchar_t* parameters, HANDLE* process);
  // The online-help address the page opens, without opening it.
  CString OnlineHelpAddress();

  // The page's own controls by id: shown or hidden, checked or not.
  void ShowItems(std::initializer_list<UINT> ids, bool show) {
    for (UINT id : ids)
      if (HWND item = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(item, show ? SW_SHOW : SW_HIDE);
  }
  void EnableItems(std::initializer_list<UINT> ids, bool enable) {
    for (UINT id : ids)
      if (HWND item = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(item, enable);
  }
  bool IsItemChecked(UINT id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
  void CheckItem(UINT id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }

  // The links of the page.
  CDeviceVerticalTab* m_pOwnerPageTab = nullptr;
  CDeviceTab* m_pOwnerDeviceTab = nullptr;
  CComboBox* m_pDeviceCombo = nullptr;
  CComboBox* m_pProgramCombo = nullptr;
  CQEListCtrl* m_pProgramList = nullptr;
  CButtonST* m_pDeviceMenuButton = nullptr;
  CButton* m_pManagePrograms = nullptr;

  BYTE m_programsChanged = 0;
  int m_firstTabStop = 0, m_lastTabStop = 0;
  BYTE m_isSelectionBar = 0;
  BYTE m_modal = 0;
  // The bar's ready flag; pages write it around their initialisation.
  BYTE m_ready = 0;
  int m_highlightId = -1;
  // Step, value, minimum and maximum of the horizontal-scroll and the
  // cruise slider.
  int m_scrollStep = 0, m_scrollValue = 0, m_scrollMin = 0, m_scrollMax = 0;
  int m_cruiseStep = 0, m_cruiseValue = 0, m_cruiseMin = 0, m_cruiseMax = 0;
  CPen m_framePen, m_whitePen;
  BYTE m_oem = 0;

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  HWND m_attached[kAttachedCount] = {};

 private:
  void Init();
  template <class Handler>
  BOOL InitSpeedSlider(bool reset, int id1, int id2, int id3, CSliderCtrl* slider, bool scroll);
  BOOL OnSpeedSlider(CSliderCtrl* slider, bool scroll);
};

// The page's handler sets of the speed handlers, for the sliders.
bool IsSpeedHandlerSet(const wchar_t* name, bool scroll);

// A dialog's window in its slot of the page it opens over and of that
// page's device-tab selection bar, which close it when the device goes:
// recorded while the dialog is up, cleared where it still stands as the
// window goes (a handle kept after could name another window later). The
// page may have gone with its tab by then.
class CAttachedDialog {
 public:
  CAttachedDialog(CPageBase* page, CPageBase::AttachedDialog which);
  void Record(HWND dialog);
  void Clear();

 private:
  CPageBase* m_page;
  HWND m_pageWindow;
  CPageBase::AttachedDialog m_which;
  HWND m_dialog = nullptr;
};

}  // namespace ornui
