// The program's only top-level window: the bars, the splitter with the left
// pane and the ten page views, and the services through which pages,
// dialogs and the layout customiser reach the rest of the program.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "CommonHelpers.h"
#include "DevicePaths.h"
#include "EventMgrUI.h"
#include "FormLayout.h"
#include "FrameBars.h"
#include "History.h"
#include "Splitter.h"
#include "StringsXml.h"

namespace gearconsole {

inline constexpr wchar_t kMainWindowClass[] = L"GearConsMainWndClass";
// A second start asks the running window to apply the hand-over block.
inline constexpr UINT kActivateRequestMessage = WM_APP + 3000;
inline constexpr UINT kDeviceArrivalMessage = WM_APP + 0xDF;
inline constexpr UINT kDeviceRemovalMessage = WM_APP + 0x141;

// The kinds by which the frame shows its pages.
enum PageKind : int {
  kOverviewPage = 1,
  kButtonsPage,
  kPointerSpeedPage,
  kProfileBasicsPage,
  kAdvancedPage,
  kProductOptionsPage,
  kProgramOptionsPage,
  kProfileVaultPage,
  kLandingPage,
  kBatteryPage
};

class CMainFrame : public CFrameWnd, public IXMLLayoutHost {
  DECLARE_DYNAMIC(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;

  // Texts by "IDS_" key: false, the text untouched, without a string table.
  bool GetString(const std::wstring& key, std::wstring& text);
  std::wstring GetNeedsAssociationText();
  std::wstring GetTitleText();
  std::wstring GetCancelText();
  std::wstring GetSaveText();
  std::wstring GetOkText();
  std::wstring GetSaveAndCloseText();
  std::wstring GetRootText();
  std::wstring GetMoreInfoText() override;

  // The layout look-ups.
  bool GetDialogLayoutByName(const std::wstring& name, DialogRecord& record, ControlList& list);
  bool GetDialogLayout(int templateId, DialogRecord& record, ControlList& list) override;
  CWnd* GetControlByName(const std::wstring& name, CWnd* parent) override;

  // The program options as edited since the last Apply. Only the two
  // options with defaults may be added; the others must come from the file.
  void GetOption(const std::wstring& name, std::wstring& value);
  void SetOption(const std::wstring& name, const std::wstring& value);
  void SetOptionBool(const std::wstring& name, bool value);
  void GetOptionBool(const std::wstring& name, bool& value);
  const std::map<std::wstring, std::wstring>& Options() const { return m_options; }
  const std::map<std::wstring, std::wstring>& OptionsAtStart() const { return m_optionsAtStart; }
  // Reads "Options.xml" into the options and the options at start.
  void LoadOptions();

  // The modal dialog a page or the frame runs now (not owned).
  void SetActiveDialog(CDialog* dialog) {
    if (dialog) m_activeDialog = dialog;
  }
  void ClearActiveDialog() {
    m_activeDialog = nullptr;
    CloseIfDeferred();
  }
  CDialog* GetActiveDialog() const { return m_activeDialog; }
  // The dialog run modally, known as the active dialog meanwhile.
  INT_PTR RunModalDialog(CDialog& dialog);
  // Held around every modal loop of the frame (a box, a dialog, a wait for
  // a program): a close asked for meanwhile ends the loop's dialogs and is
  // carried out once the last loop has returned, so the code after a modal
  // call still has its frame.
  // A loop that asks about one device (`about`) is answered by that
  // device's removal only, not by another's.
  class ModalScope {
   public:
    explicit ModalScope(CMainFrame& frame, QD_DUID about = kAbsentDuid)
        : frame_(frame), previousAbout_(frame.m_askedDevice) {
      ++frame_.m_modalDepth;
      if (about != kAbsentDuid) frame_.m_askedDevice = about;
    }
    ~ModalScope() {
      --frame_.m_modalDepth;
      frame_.m_askedDevice = previousAbout_;
      frame_.CloseIfDeferred();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    CMainFrame& frame_;
    QD_DUID previousAbout_;
  };
  // A close is waiting for a modal loop to end.
  bool IsCloseDeferred() const { return m_closeDeferred; }

  // The system's swapped-buttons setting.
  int ReadSwapButtons();
  int SetSwapButtons(int value);

  // The current device's profiles.
  std::vector<std::wstring> GetProfileNames();
  CProfileEntryXml* GetCurrentProfile();
  std::wstring GetDeviceClassName(int classNumber) const;
  static std::wstring FormatColor(COLORREF color);

  // Another program of the folder of this one, its window hidden, the
  // frame's messages dispatched meanwhile: its exit code, 259 when the
  // time-out (of the whole wait) passed first (it is left running), 0 when
  // the file is missing.
  int RunProcessAndWait(const std::wstring& fileName, const std::wstring& arguments, bool useTimeout,
                        DWORD timeoutMs);
  // The shell's "open", the desktop in front during the call and the
  // previous foreground window in front again after.
  bool ShellOpen(const std::wstring& file, const std::wstring& parameters);

  // Pages.
  void ShowPageKind(int kind);
  void ShowPageByName(const std::wstring& name);
  void UpdateCommandButtons();
  // The view of a page kind (1 to 10), or none.
  CPageBaseFormView* GetPageView(int kind) const;
  TarvSplitter& Splitter() { return m_splitter; }
  CTarvBottomPanel& BottomPanel() { return m_bottomPanel; }
  int GetPageViewId(int kind) const { return kind >= 1 && kind <= 10 ? m_pageViewIds[kind - 1] : 0; }
  const std::wstring& GetCurrentPageName() const { return m_currentPageName; }
  // The name of page kind index + 1 (index 10: the macro manager's); the
  // landing page's stays empty.
  void SetPageName(int index, const std::wstring& name);

  // A driver event posted to the window as the message.
  QD_HANDLE RegisterWindowEvent(HWND window, UINT message, QD_EVENT event);

  // Device events and the messages between the programs.
  LRESULT OnDeviceArrival(WPARAM id, LPARAM);
  LRESULT OnDeviceRemoval(WPARAM id, LPARAM);
  LRESULT OnDriverEvent(WPARAM parameter, LPARAM id);
  // Closes this process's box captioned with the title text and the
  // remembered dialog.
  void CloseOpenDialogs();
  LRESULT OnUpdateLink(WPARAM wParam, LPARAM lParam);
  LRESULT OnBurnWarning(WPARAM wParam, LPARAM lParam);
  LRESULT OnRefreshMacro(WPARAM wParam, LPARAM lParam);
  bool BroadcastRefreshProfile();
  // WM_APP+0x142 posted to the left pane, the battery and the overview page.
  void PostToStatusReceivers(WPARAM wParam, LPARAM lParam);

  // Navigation: every route builds a breadcrumb path and follows it.
  void FollowPath(std::vector<std::wstring> texts, bool record);
  void NavigateTo(const std::wstring& device, const std::wstring& profile, const std::wstring& page, bool record);
  void NavigateToProfilePage(const std::wstring& profile, const std::wstring& page, bool record);
  void NavigateToPage(const std::wstring& page, bool record);
  void ShowRoot();
  // False when the profile could not be shown (nothing was shown instead).
  bool SelectDevicePage(const std::wstring& device, const std::wstring& profile, const std::wstring& page);
  bool SelectProfile(const std::wstring& profile, const std::wstring& page);
  void LoadDeviceProfiles();
  std::wstring GetPageNameById(int id) const;
  void FillPathMenu(int level, CMenu* menu);
  void RefreshBreadcrumb();
  void SwitchProfile(const std::wstring& name);
  int ApplyCommandLine();
  void RenameProfileInHistory(const std::wstring& oldName, const std::wstring& newName);
  // The profile box's entry of the old name takes the new one.
  void RenameProfileInCombo(const std::wstring& oldName, const std::wstring& newName);
  void RenameDeviceInHistory(const std::wstring& oldName, const std::wstring& newName);
  void RenameProduct(const std::wstring& oldName, const std::wstring& newName) { RenameDeviceInHistory(oldName, newName); }
  const std::wstring& GetPageName(int kind) const { return m_pageNames[static_cast<size_t>(kind - 1)]; }
  const std::wstring& GetCurrentProfileName() const { return m_currentProfileName; }
  // A page that renames the current profile keeps the frame on it.
  void SetCurrentProfileName(const std::wstring& name) { m_currentProfileName = name; }
  const std::wstring& GetCurrentDeviceName() const { return m_currentDeviceName; }
  CHistory& History() { return m_history; }
  CTarvNavigationBar& NavigationBar() { return m_navigationBar; }

  // The commands of the page buttons and the navigation bar.
  void OnButtonAssignments();
  void OnOverview();
  void OnPointerSpeed();
  void OnProfileBasics();
  void OnAdvancedCustomization();
  void OnBattery();
  void OnProductOptions();
  void OnProgramOptions();
  void OnProfileMgr();
  void OnMacroManager();
  void OnBack();
  void OnForward();
  void OnHome();
  void OnDeviceMenu(UINT id);
  void OnProfileMenu(UINT id);

  // The left pane's profile box.
  TarvLeftPane* LeftPane() const;
  int GetProfileCount();
  bool IsProfileNameDuplicate(const std::wstring& name);
  bool IsInProfileCombo(const std::wstring& name);
  // One of the current device's profiles has the name (in any letter case),
  // or a profile file of that name is there but cannot be read.
  bool IsProfileNameTaken(const std::wstring& name);
  void SelectInLeftPane(const std::wstring& name);
  void SelectProfileInLeftPane(const std::wstring& name, bool notify);

  // Profile commands; the profiles reach the disk with Apply.
  int CreateNewProfile(datalib::CProfileXml& profile, CWnd* parent);
  int CreateNewProfileFromCombo(CWnd* parent);
  void DuplicateProfile(const std::wstring& source, datalib::CProfileXml& profile);
  std::wstring GetCopyName(const std::wstring& source);
  int AddImportedProfile(datalib::CProfileXml& profile);
  void DeleteProfile(const std::wstring& name);
  int RestoreDefaultProfile(const std::wstring& name);
  void AddProfileToDevice(datalib::CProfileXml& profile, const std::wstring& name, bool keepApplications,
                          const std::wstring& description);

  // Apply writes what changed (false, after telling the user, when a profile
  // could not be written); Cancel puts the live pointer settings back.
  bool OnApply();
  bool RevertLiveSettings();
  static std::vector<int> GetProfileSwitchButtons(const datalib::CProfileXml* profile);
  bool CheckProfileSwitchAssigned(IDeviceUI* device);
  bool CheckSameProfileSwitchButtons();
  static bool HasChangedProfile(IDeviceUI* device);
  COLORREF GetProfileColor(const datalib::CProfileXml& profile);

  bool IsLandingPageShown() const { return m_landingPageShown; }
  // OK on the landing page: the landing page opens the device it selects.
  void OpenLandingSelection();
  IDeviceUI* GetCurrentDevice() const { return m_currentDevice; }
  bool IsClosing() const { return m_closing; }
  CEventMgrUI& DeviceList() { return m_deviceList; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg void OnNothing() {}
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimised);
  afx_msg void OnSettingChange(UINT flags, const wchar_t* section);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnClose();
  afx_msg LRESULT OnActivateRequest(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateBack(CCmdUI* ui);
  afx_msg void OnUpdateNext(CCmdUI* ui);
  afx_msg void OnUpdateHome(CCmdUI* ui);

 private:
  std::wstring Text(const wchar_t* key, std::wstring& member);
  CView* PageView(int kind) const;
  // A box captioned with the title text, the text of the key (formatted
  // with the number when it has one), remembered as the open dialog.
  int MessageBoxByKey(const wchar_t* key, UINT type, int number = 0);
  // An error box of a profile's fault: the string of `key` (else the
  // program's own `fallback`) with its "%s" filled by `field`.
  // `about`: the device the box is about, whose removal alone ends it.
  void TellProfileFault(const wchar_t* key, const wchar_t* fallback, const std::wstring& field,
                        QD_DUID about = kAbsentDuid);
  void ShowFormattedPath(const std::wstring& path);
  // The work record loaded by name as SelectProfile does; false when it
  // cannot be or is deleted.
  bool LoadIntoWorkRecord(const std::wstring& name, std::wstring* unreadable = nullptr);
  // The files of the current device's profiles that could not be read,
  // told once the navigation that met them is done.
  std::vector<std::wstring> m_unreadableFiles;
  QD_DUID m_unreadableOwner = kAbsentDuid;  // the device whose files they are
  void TellUnreadableFiles();
  bool IsPointing(IDeviceUI* device) const;

  CEventMgrUI m_deviceList;
  // Page kinds 1 to 10 by kind - 1, then the macro manager's.
  std::array<std::wstring, 11> m_pageNames;
  std::wstring m_rootText, m_saveAndCloseText, m_okText, m_saveText, m_cancelText, m_titleText,
      m_needsAssociationText;
  std::wstring m_landingPageName;
  std::wstring m_userDevicesFolder;
  int m_swapNow = 0, m_swapAtStart = 0;
  std::wstring m_currentProfileName = L"General";
  CDialog* m_activeDialog = nullptr;
  CTarvNavigationBar m_navigationBar;
  CTarvBottomPanel m_bottomPanel;
  TarvSplitter m_splitter;
  std::wstring m_moreInfoText;
  std::array<int, 10> m_pageViewIds{};
  DevicePaths m_deviceFolders;
  DialogTable m_dialogTable;
  CXmlResReader m_resourceNames;
  ResourceNameMap m_resourceIds;
  std::map<std::wstring, std::wstring> m_options, m_optionsAtStart;
  datalib::OptionsXml m_optionsFile;
  std::map<int, std::string> m_deviceClassNames;
  CDwmHelper m_dwm;
  IDeviceUI* m_currentDevice = nullptr;
  std::wstring m_currentDeviceName, m_currentPageName;
  CHistory m_history;
  CProfileEntryXml m_workRecord;
  bool m_clientReady = false;
  QD_HANDLE m_arrivalRegistration = 0, m_removalRegistration = 0;
  bool m_landingPageShown = false;
  CChildView m_childView;
  bool m_closing = false;
  int m_modalDepth = 0;
  bool m_closeDeferred = false;
  // The device an open question is about (kAbsentDuid: none).
  QD_DUID m_askedDevice = kAbsentDuid;
  // Whether the removal of this device ends the open dialogs: not while a
  // question about another device is open.
  bool RemovalEndsDialogs(QD_DUID removed);
  void CloseIfDeferred();

  DECLARE_MESSAGE_MAP()
};

// The registered messages between the programs, registered by the frame.
struct RegisteredMessages {
  UINT refreshProfile, showTrayIcon, refreshMacro, associateDevice, previewRestore, burnWarning, updateLink;
};
const RegisteredMessages& Messages();

}  // namespace gearconsole
