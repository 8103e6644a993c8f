#include "MainFrame.h"

#include <shellapi.h>
#include <wtsapi32.h>

#include <cwchar>

#include "DrvApi.h"
#include "PathUtil.h"
#include "Pages.h"
#include "QdFunctions.h"
#include "Settings.h"
#include "XmlForms.h"
#include "resource.h"

namespace gearconsole {

namespace {

// The page classes by kind (1 to 10); views are added in the order of
// kAddOrder.
CRuntimeClass* PageClass(int kind) {
  switch (kind) {
    case 1: return RUNTIME_CLASS(CTarvOverview);
    case 2: return RUNTIME_CLASS(TarvButtonAssignments);
    case 3: return RUNTIME_CLASS(TarvPointerSpeed);
    case 4: return RUNTIME_CLASS(CTarvProfileBasics);
    case 5: return RUNTIME_CLASS(CTarvAdvancedCustomization);
    case 6: return RUNTIME_CLASS(CTarvProductOptions);
    case 7: return RUNTIME_CLASS(CTarvVelmarisOptions);
    case 8: return RUNTIME_CLASS(CTarvProfileMgr);
    case 9: return RUNTIME_CLASS(CTarvLandingPage);
    case 10: return RUNTIME_CLASS(CTarvBatterySettings);
    default: return nullptr;
  }
}
constexpr int kAddOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
// The order in which a name is matched to a page.
constexpr int kNameOrder[] = {1, 4, 2, 3, 5, 6, 7, 8, 10, 9};
constexpr UINT kBottomBarId = 0xE801;
constexpr UINT kNavigationBarId = 0xE800;
constexpr UINT kChildViewId = 0xEA20;
constexpr UINT kApplyButton = IDC_APPLY, kOkButton = IDC_OK, kCancelButton = IDC_CANCEL;

}  // namespace

const RegisteredMessages& Messages() {
  static const RegisteredMessages messages{
      RegisterWindowMessageW(L"REFRESH_PROFILE"),   RegisterWindowMessageW(L"SHOW_TRAYICON"),
      RegisterWindowMessageW(L"REFRESH_MACRO"),     RegisterWindowMessageW(L"ASSOCIATE_DEVICE"),
      RegisterWindowMessageW(L"PREVIEW_RESTORE"),   RegisterWindowMessageW(L"BURN_WARN_MESSAGE"),
      RegisterWindowMessageW(L"UPDATE_LINK_MESSAGE")};
  return messages;
}

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_SETFOCUS()
  ON_COMMAND(IDC_BACK, OnBack)
  ON_COMMAND(IDC_NEXT, OnForward)
  ON_COMMAND(IDC_HOME, OnHome)
  ON_COMMAND(IDC_APPLY, OnNothing)
  ON_COMMAND(IDC_CANCEL, OnNothing)
  ON_COMMAND(IDC_OK, OnNothing)
  ON_COMMAND(IDC_BREADCRUMB, OnNothing)
  ON_COMMAND(IDC_BUTTON_ASSIGNMENTS, OnButtonAssignments)
  ON_COMMAND(IDC_OVERVIEW, OnOverview)
  ON_COMMAND(IDC_POINTER_SPEED, OnPointerSpeed)
  ON_COMMAND(IDC_PROFILE_BASICS, OnProfileBasics)
  ON_COMMAND(IDC_ADVANCED_CUSTOMIZATION, OnAdvancedCustomization)
  ON_COMMAND(IDC_BATTERY, OnBattery)
  ON_COMMAND(IDC_PRODUCT_OPTIONS, OnProductOptions)
  ON_COMMAND(IDC_VELMARIS_OPTIONS, OnProgramOptions)
  ON_COMMAND(IDC_PROFILE_VAULT, OnProfileMgr)
  ON_COMMAND(IDC_MACRO_MANAGER, OnMacroManager)
  ON_MESSAGE(kDeviceArrivalMessage, OnDeviceArrival)
  ON_MESSAGE(kDeviceRemovalMessage, OnDeviceRemoval)
  ON_MESSAGE(kDeviceStatusMessage, OnDriverEvent)
  ON_COMMAND_RANGE(32000, 32999, OnDeviceMenu)
  ON_COMMAND_RANGE(33000, 33999, OnProfileMenu)
  ON_WM_GETMINMAXINFO()
  ON_UPDATE_COMMAND_UI(IDC_BACK, OnUpdateBack)
  ON_UPDATE_COMMAND_UI(IDC_NEXT, OnUpdateNext)
  ON_UPDATE_COMMAND_UI(IDC_HOME, OnUpdateHome)
  ON_WM_ACTIVATE()
  ON_REGISTERED_MESSAGE(Messages().refreshMacro, OnRefreshMacro)
  ON_REGISTERED_MESSAGE(Messages().burnWarning, OnBurnWarning)
  ON_REGISTERED_MESSAGE(Messages().updateLink, OnUpdateLink)
  ON_WM_SETTINGCHANGE()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_MESSAGE(WM_APPCOMMAND, OnAppCommand)
  ON_MESSAGE(kActivateRequestMessage, OnActivateRequest)
  ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
  ON_MESSAGE(WM_WTSSESSION_CHANGE, OnSessionChange)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  m_pageNames[0] = L"Overview";
  m_currentPageName = m_pageNames[0];
  m_deviceClassNames = {{0, "PointingDevice"}, {1, "Keyboard"}, {2, "Receiver"}, {3, "Display"}, {4, "Audio"}};
  m_deviceFolders.Load();
}

CMainFrame::~CMainFrame() {
  m_deviceList.Shutdown();
  DrvApi_Unload();
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (m_childView.GetSafeHwnd() && m_childView.OnCmdMsg(id, code, extra, info)) return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  if (cs.hMenu) {
    DestroyMenu(cs.hMenu);
    cs.hMenu = nullptr;
  }
  WNDCLASSW wc{};
  if (!GetClassInfoW(cs.hInstance, kMainWindowClass, &wc)) {
    wc.style = 0;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = cs.hInstance;
    wc.hIcon = LoadIconW(cs.hInstance, MAKEINTRESOURCEW(IDI_GEARCONSOLE));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassW(&wc)) return FALSE;
  }
  cs.lpszClass = kMainWindowClass;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  m_dwm.Load();
  Messages();
  if (!DrvApi_Open()) return 0;  // a bare window: no bars, panes or devices
  m_deviceList.Attach(this, &m_deviceFolders);
  ReadDialogTable(m_dialogTable);
  m_resourceNames.Load();
  m_resourceNames.GetDefines(m_resourceIds);
  m_resourceIds.emplace(L"IDCANCEL", IDCANCEL);
  m_resourceIds.emplace(L"IDOK", IDOK);
  CXMLDialog::SetDefaultBkColor(0x02FFFFFF);
  CXMLFormView::SetDefaultBkColor(0x02FFFFFF);
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  PQD_DeviceControl(QD_GLOBAL_DUID, QD_FAKE_DEVICE_ARRIVAL, nullptr);
  m_swapAtStart = ReadSwapButtons();
  if (!m_childView.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 0, 0, m_hWnd,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kChildViewId))))
    return -1;
  if (!m_navigationBar.Create(this, IDD_NAVIGATION_BAR, CBRS_TOP, kNavigationBarId)) return -1;
  if (!m_bottomPanel.Create(this, IDD_BOTTOM_PANEL, CBRS_BOTTOM, kBottomBarId)) return -1;
  if (m_dwm.IsCompositionEnabled()) m_dwm.ExtendFrameIntoClientArea(m_hWnd, MARGINS{0, 0, 49, 38});
  std::wstring caption;
  if (!GetString(L"IDS_VELMARIS_CAPTION", caption) || caption.empty()) caption = L"Tarvello Velmaris";
  SetWindowText(caption.c_str());
  LoadOptions();
  m_userDevicesFolder = datalib::GetUserDevicesFolder();
  RecalcLayout();
  if (ApplyCommandLine()) return 0;
  ShowRoot();
  WTSRegisterSessionNotification(m_hWnd, NOTIFY_FOR_THIS_SESSION);
  return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  m_clientReady = false;
  m_arrivalRegistration = RegisterWindowEvent(m_hWnd, kDeviceArrivalMessage, QD_EVENT_DEVICE_ARRIVAL);
  m_removalRegistration = RegisterWindowEvent(m_hWnd, kDeviceRemovalMessage, QD_EVENT_DEVICE_REMOVAL);
  if (!m_splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  m_splitter.CreateView(0, 0, RUNTIME_CLASS(TarvLeftPane), CSize(10, 10), context);
  m_splitter.SetColumnInfo(0, 250, 250);
  GetRootText();
  if (m_currentDevice) SelectDevicePage(m_currentDevice->GetDisplayName(), L"General", m_pageNames[0]);
  for (int kind : kAddOrder) m_pageViewIds[kind - 1] = m_splitter.AddView(0, 1, PageClass(kind), context);
  m_clientReady = true;
  m_history.Clear();
  if (CPageBaseFormView* overview = GetPageView(1)) overview->LoadSettings();
  return TRUE;
}

QD_HANDLE CMainFrame::RegisterWindowEvent(HWND window, UINT message, QD_EVENT event) {
  QD_EVENT_REGISTRATION registration = {};
  registration.Size = QD_EVENT_REGISTRATION_SIZE;
  registration.DUID = 0;
  registration.EventType = event;
  registration.Param = 0;
  registration.UserData = 0;
  registration.Flags = QD_EVENT_FLAG_POST_MESSAGE;
  registration.hWnd = window;
  registration.Message = message;
  const QD_HANDLE handle = PQD_RegisterEvent(&registration);
  return registration.Status != 0 ? 0 : handle;
}

void CMainFrame::OnSetFocus(CWnd*) {
  if (m_childView.GetSafeHwnd()) m_childView.SetFocus();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = 500;
  info->ptMinTrackSize.y = 730;
  Default();
}

void CMainFrame::OnActivate(UINT state, CWnd*, BOOL minimised) {
  Default();
  if (state == WA_ACTIVE && !minimised) Invalidate(TRUE);
}

void CMainFrame::OnSettingChange(UINT flag, const wchar_t*) {
  Default();
  if (flag != SPI_SETMOUSEBUTTONSWAP) return;
  // Swapped elsewhere (the control panel): the state now follows, so that
  // Cancel puts back the one the frame started with.
  ReadSwapButtons();
  if (auto* buttons = dynamic_cast<TarvButtonAssignments*>(GetPageView(kButtonsPage))) buttons->RefreshSwapButtons();
}

void CMainFrame::OnSize(UINT type, int width, int height) {
  CFrameWnd::OnSize(type, width, height);
  if (type == SIZE_MAXIMIZED) m_navigationBar.RedrawAll();
}

void CMainFrame::OnClose() {
  if (m_modalDepth > 0 || m_activeDialog) {
    // Destroying the frame now would free it under the modal call that is
    // still to return: its dialogs are closed, the close follows them.
    m_closeDeferred = true;
    CloseOpenDialogs();
    return;
  }
  m_closing = true;
  WTSUnRegisterSessionNotification(m_hWnd);
  DestroyWindow();
}

void CMainFrame::CloseIfDeferred() {
  if (!m_closeDeferred || m_modalDepth > 0 || m_activeDialog || !m_hWnd) return;
  m_closeDeferred = false;
  PostMessage(WM_CLOSE, 0, 0);
}

LRESULT CMainFrame::OnActivateRequest(WPARAM, LPARAM) {
  ApplyCommandLine();
  return 1;
}

LRESULT CMainFrame::OnPowerBroadcast(WPARAM wParam, LPARAM) {
  if (wParam == PBT_APMQUERYSUSPEND) PostMessage(WM_QUIT, 0, 0);
  return TRUE;
}

LRESULT CMainFrame::OnSessionChange(WPARAM wParam, LPARAM) {
  if (wParam == WTS_CONSOLE_DISCONNECT) PostMessage(WM_CLOSE, 0, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Texts.
bool CMainFrame::GetString(const std::wstring& key, std::wstring& text) {
  datalib::cStringsXML* strings = m_deviceList.GetStrings();
  if (!strings) return false;
  return strings->GetString(key, text) != 0;
}

std::wstring CMainFrame::Text(const wchar_t* key, std::wstring& member) {
  GetString(key, member);
  return member;
}

std::wstring CMainFrame::GetNeedsAssociationText() { return Text(L"IDS_ERROR_NEEDS_ASSOCIATION", m_needsAssociationText); }
std::wstring CMainFrame::GetTitleText() { return Text(L"IDS_TITLE", m_titleText); }
std::wstring CMainFrame::GetCancelText() { return Text(L"IDS_CANCEL", m_cancelText); }
std::wstring CMainFrame::GetSaveText() { return Text(L"IDS_SAVE", m_saveText); }
std::wstring CMainFrame::GetOkText() { return Text(L"IDS_OK", m_okText); }
std::wstring CMainFrame::GetSaveAndCloseText() { return Text(L"IDS_SAVE_AND_CLOSE", m_saveAndCloseText); }
std::wstring CMainFrame::GetRootText() { return Text(L"IDS_ROOT", m_rootText); }
std::wstring CMainFrame::GetMoreInfoText() { return Text(L"IDS_MORE_INFO", m_moreInfoText); }

// ---------------------------------------------------------------------------
// Layout look-ups.
bool CMainFrame::GetDialogLayoutByName(const std::wstring& name, DialogRecord& record, ControlList& list) {
  return m_dialogTable.Find(name, record, list);
}

bool CMainFrame::GetDialogLayout(int templateId, DialogRecord& record, ControlList& list) {
  return FindDialogLayout(m_resourceIds, m_dialogTable, templateId, record, list);
}

CWnd* CMainFrame::GetControlByName(const std::wstring& name, CWnd* parent) {
  return FindControlByName(m_resourceIds, name, parent);
}

// ---------------------------------------------------------------------------
// Options.
void CMainFrame::LoadOptions() {
  m_optionsFile = datalib::OptionsXml();
  m_optionsFile.ReadOptionsXml();
  m_options = m_optionsFile.Options();
  m_optionsAtStart = m_options;
}

void CMainFrame::GetOption(const std::wstring& name, std::wstring& value) {
  if (auto it = m_options.find(name); it != m_options.end()) {
    value = it->second;
    return;
  }
  if (SameTextNoCase(name, L"EnableMessages"))
    value = L"1";
  else if (SameTextNoCase(name, L"ShowLowBatteryOSD"))
    value = L"0";
  SetOption(name, value);
}

void CMainFrame::SetOption(const std::wstring& name, const std::wstring& value) {
  if (auto it = m_options.find(name); it != m_options.end()) {
    it->second = value;
    return;
  }
  if (SameTextNoCase(name, L"EnableMessages") || SameTextNoCase(name, L"ShowLowBatteryOSD"))
    m_options.emplace(name, value);
}

void CMainFrame::SetOptionBool(const std::wstring& name, bool value) { SetOption(name, value ? L"1" : L"0"); }

void CMainFrame::GetOptionBool(const std::wstring& name, bool& value) {
  std::wstring text;
  GetOption(name, text);
  if (!text.empty()) value = _wtoi(text.c_str()) > 0;
}

// ---------------------------------------------------------------------------
int CMainFrame::ReadSwapButtons() {
  m_swapNow = GetSystemMetrics(SM_SWAPBUTTON);
  return m_swapNow;
}

int CMainFrame::SetSwapButtons(int value) {
  if (value != m_swapNow) {
    SystemParametersInfoW(SPI_SETMOUSEBUTTONSWAP, static_cast<UINT>(value), nullptr,
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    m_swapNow = value;
  }
  return value;
}

std::vector<std::wstring> CMainFrame::GetProfileNames() {
  std::vector<std::wstring> names;
  if (m_currentDevice)
    for (const CProfileEntryXml& profile : m_currentDevice->profiles) names.push_back(profile.GetName());
  return names;
}

INT_PTR CMainFrame::RunModalDialog(CDialog& dialog) {
  ModalScope modal(*this);
  SetActiveDialog(&dialog);
  const INT_PTR answer = dialog.DoModal();
  ClearActiveDialog();
  return answer;
}

CProfileEntryXml* CMainFrame::GetCurrentProfile() {
  if (!m_currentDevice) return nullptr;
  for (CProfileEntryXml& profile : m_currentDevice->profiles)
    if (SameTextNoCase(profile.GetName(), m_currentProfileName)) return &profile;
  return nullptr;
}

void CMainFrame::SetPageName(int index, const std::wstring& name) {
  if (index >= 0 && index < static_cast<int>(m_pageNames.size()) && index != kLandingPage - 1) m_pageNames[static_cast<size_t>(index)] = name;
}

std::wstring CMainFrame::GetDeviceClassName(int classNumber) const {
  auto it = m_deviceClassNames.find(classNumber);
  return it == m_deviceClassNames.end() ? std::wstring() : std::wstring(it->second.begin(), it->second.end());
}

std::wstring CMainFrame::FormatColor(COLORREF color) {
  wchar_t text[32];
  swprintf(text, 32, L"RGB(%d, %d, %d)", GetRValue(color), GetGValue(color), GetBValue(color));
  return text;
}

int CMainFrame::RunProcessAndWait(const std::wstring& fileName, const std::wstring& arguments, bool useTimeout,
                                  DWORD timeoutMs) {
  const std::wstring path = datalib::GetModuleRelativePath(nullptr, nullptr, nullptr) + fileName;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  std::wstring line = L"\"" + path + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // A program that exists but cannot be started answers 0, as a missing one.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 0;
  CloseHandle(process.hThread);
  ModalScope modal(*this);
  // A close asked for while the program runs ends the wait (the program
  // runs on). The time-out is the whole wait's: messages that keep coming
  // (a hover timer) do not make it start again.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!m_closeDeferred) {
    const ULONGLONG now = GetTickCount64();
    if (useTimeout && now >= deadline) break;
    const DWORD left = useTimeout ? static_cast<DWORD>(deadline - now) : INFINITE;
    const DWORD waited = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_ALLINPUT);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT || waited == WAIT_FAILED) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  // A program the system could not run to its end (a library it needs
  // missing, a crash) ends with an error status: it did not run, as a
  // missing one.
  if (code >= 0xC0000000) return 0;
  return static_cast<int>(code);
}

bool CMainFrame::ShellOpen(const std::wstring& file, const std::wstring& parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = m_hWnd;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  HWND previous = GetForegroundWindow();
  SetForegroundWindow(GetDesktopWindow());
  const BOOL ok = ShellExecuteExW(&info);
  if (previous) SetForegroundWindow(previous);
  return ok != FALSE;
}

// ---------------------------------------------------------------------------
// Pages.
CView* CMainFrame::PageView(int kind) const {
  const int id = GetPageViewId(kind);
  return id > 0 ? dynamic_cast<CView*>(const_cast<TarvSplitter&>(m_splitter).GetView(id)) : nullptr;
}

CPageBaseFormView* CMainFrame::GetPageView(int kind) const { return dynamic_cast<CPageBaseFormView*>(PageView(kind)); }

void CMainFrame::ShowPageKind(int kind) {
  bool shown = false;
  if ((kind >= 1 && kind <= 7) || kind == 9 || kind == 10) {
    m_splitter.ShowView(GetPageViewId(kind));
    UpdateCommandButtons();
    shown = true;
  } else if (kind == 8) {
    if (CPageBaseFormView* landing = GetPageView(kLandingPage)) landing->SetModified(true);
    m_splitter.ShowView(GetPageViewId(8));
    UpdateCommandButtons();
    shown = true;
  }
  if (m_childView.GetSafeHwnd()) {
    m_childView.SetFocus();
    if (shown)
      if (CView* view = PageView(kind)) view->SetFocus();
  }
  if (m_splitter.GetSafeHwnd()) m_splitter.InvalidateRect(nullptr, FALSE);
}

void CMainFrame::ShowPageByName(const std::wstring& name) {
  m_landingPageShown = false;
  if (!m_clientReady) return;
  for (int kind : kNameOrder) {
    const std::wstring& pageName = kind == kLandingPage ? m_landingPageName : m_pageNames[kind - 1];
    if (pageName != name) continue;
    if (kind == kLandingPage) m_landingPageShown = true;
    ShowPageKind(kind);
    m_currentPageName = name;
    return;
  }
}

void CMainFrame::OpenLandingSelection() {
  if (auto* landing = dynamic_cast<CTarvLandingPage*>(GetPageView(kLandingPage))) landing->OpenSelectedDevice();
}

void CMainFrame::UpdateCommandButtons() {
  if (TarvLeftPane* pane = LeftPane()) {
    const int current = m_splitter.GetCurrentViewId();
    const bool bare = current == GetPageViewId(kLandingPage) ||
                      (current == GetPageViewId(kProgramOptionsPage) && !m_currentDevice);
    pane->ShowDeviceControls(!bare);
  }
  if (!m_bottomPanel.GetSafeHwnd()) return;
  HWND ok = ::GetDlgItem(m_bottomPanel.GetSafeHwnd(), kOkButton);
  HWND apply = ::GetDlgItem(m_bottomPanel.GetSafeHwnd(), kApplyButton);
  HWND cancel = ::GetDlgItem(m_bottomPanel.GetSafeHwnd(), kCancelButton);
  ::EnableWindow(ok, TRUE);
  ::SetWindowTextW(apply, GetSaveText().c_str());
  ::SetWindowTextW(cancel, GetCancelText().c_str());
  const bool landing = m_splitter.GetCurrentViewId() == GetPageViewId(kLandingPage);
  if (!landing) {
    ::SetWindowTextW(ok, GetSaveAndCloseText().c_str());
    ::EnableWindow(apply, TRUE);
    if (!::IsWindowVisible(apply)) ::ShowWindow(apply, SW_SHOW);
  } else {
    ::SetWindowTextW(ok, GetOkText().c_str());
    ::ShowWindow(apply, SW_HIDE);
    ::EnableWindow(apply, FALSE);
  }
  // A button shown, hidden or captioned anew takes its place again.
  m_bottomPanel.LayOutButtons();
}

}  // namespace gearconsole
