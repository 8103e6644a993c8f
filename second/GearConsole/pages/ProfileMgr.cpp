/*
 * Lists the current device's profiles and lets the user create, import, export, duplicate, delete
 * and burn them and choose how they are switched. Column 1 of the list holds the profile name, and
 * the handlers find a profile by that text and not by its row number. LoadSettings rebuilds the
 * rows, and handlers call it after the frame, the device or a dialog has made a change; OnDelete
 * takes its row out itself. Import and export run an external converter through RunConverter and
 * act on its exit code. The two radio buttons hold the switching mode and are read back wherever
 * it matters.
 */
#include "ProfileMgr.h"

#include <shlobj.h>

#include <cwchar>
#include <optional>

#include "DeviceDescription.h"
#include "Dialogs.h"
#include "GearConsoleApp.h"
#include "ImgHolder.h"
#include "MainFrame.h"
#include "ManagerDialogs.h"
#include "PageFunctions.h"
#include "ScaledWait.h"
#include "Settings.h"

namespace gearconsole {

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// An empty column 0 of width 0 and the five visible ones.
constexpr int kColumns = 6;
constexpr wchar_t kGeneral[] = L"General";
// The converter's wait for each of its waits, as long as it keeps silent.
constexpr UINT kConverterWaitMs = 10000;
// Windows reports this exit code for a process that has not ended yet; import and export treat it
// as a failure.
constexpr int kStillRunning = 259;

// Lower-case hexadecimal without prefix or padding, so model 31 gives "1f". The same text names
// the device's folder and goes to the converter.
std::wstring LowerHexModel(IDeviceUI* device) {
  wchar_t text[16] = {};
  swprintf(text, 16, L"%x", static_cast<unsigned>(device->GetModel()));
  return text;
}

// The application object's own list comes first; the constant serves when the application is of
// another class.
std::wstring ForbiddenNameChars() {
  if (auto* app = dynamic_cast<CGearConsoleApp*>(AfxGetApp())) return app->m_forbiddenNameChars.str();
  return kForbiddenNameChars;
}

bool HasForbidden(const std::wstring& text) {
  return text.find_first_of(ForbiddenNameChars()) != std::wstring::npos;
}

}  // namespace

IMPLEMENT_DYNCREATE(CTarvProfileMgr, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvProfileMgr, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_NEW_PROFILE, OnNew)
  ON_BN_CLICKED(IDC_IMPORT_PROFILE, OnImport)
  ON_BN_CLICKED(IDC_EXPORT_PROFILE, OnExport)
  ON_BN_CLICKED(IDC_DUPLICATE_PROFILE, OnDuplicate)
  ON_BN_CLICKED(IDC_DELETE_PROFILE, OnDelete)
  ON_BN_CLICKED(IDC_BURN_PROFILE, OnBurn)
  ON_BN_CLICKED(IDC_ONBOARD_MANAGER, OnOnboardManager)
  ON_BN_CLICKED(IDC_APP_MANAGER, OnAppManager)
  ON_BN_CLICKED(IDC_SWITCH_BY_MOUSE, OnSwitchByMouse)
  ON_BN_CLICKED(IDC_SWITCH_BY_APP, OnSwitchByApp)
  ON_BN_CLICKED(IDC_SWITCH_SECTION, OnSwitchSection)
  ON_BN_CLICKED(IDC_PROFILES_SECTION, OnListSection)
  ON_MESSAGE(kGridDoubleClickMessage, OnListDoubleClick)
END_MESSAGE_MAP()

CTarvProfileMgr::CTarvProfileMgr() : CPageBaseFormView(IDD_PROFILE_MGR) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_profilevault.png"));
  for (CSquareButton* button : {&m_onboard, &m_apps, &m_new, &m_import, &m_export, &m_duplicate, &m_delete, &m_burn})
    button->LoadStandardImages();
}

void CTarvProfileMgr::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  // A window in m_list shows that an earlier exchange has attached the controls, and they cannot
  // be subclassed twice.
  if (m_list.GetSafeHwnd()) return;
  m_switchSection.SubclassDlgItem(IDC_SWITCH_SECTION, this);
  m_listSection.SubclassDlgItem(IDC_PROFILES_SECTION, this);
  m_list.SubclassDlgItem(IDC_PROFILE_LIST, this);
  const std::pair<CSquareButton*, int> buttons[] = {
      {&m_onboard, IDC_ONBOARD_MANAGER},     {&m_apps, IDC_APP_MANAGER},          {&m_new, IDC_NEW_PROFILE},
      {&m_import, IDC_IMPORT_PROFILE},       {&m_export, IDC_EXPORT_PROFILE},     {&m_duplicate, IDC_DUPLICATE_PROFILE},
      {&m_delete, IDC_DELETE_PROFILE},       {&m_burn, IDC_BURN_PROFILE}};
  for (const auto& [button, id] : buttons) button->SubclassDlgItem(id, this);
}

void CTarvProfileMgr::OnInitialUpdate() {
  if (m_initialised) return;
  // Attaches the controls first, since LoadSettings does nothing while the list has no window.
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Profile Vault");
  SetWindowText(m_title.c_str());
  LoadSettings();
}

// Rebuilds the list for the current device and can run any number of times. List styles and the
// onboard mark are set up once, the columns until all their titles are found, and the rows on each
// call.
void CTarvProfileMgr::LoadSettings() {
  if (!m_list.GetSafeHwnd()) return;
  CMainFrame* frame = Frame();
  if (!m_listReady) {
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT |
                            LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
    HIMAGELIST images = m_list.EnsureSmallImageList(LVSIL_SMALL);
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDI_ONBOARD_MARK), RT_GROUP_ICON);
    HICON mark =
        static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(IDI_ONBOARD_MARK), IMAGE_ICON, 16, 16, 0));
    // Stays -1 without the icon, the value that also means no image in a row; OnDelete has to tell
    // the two apart.
    m_onboardMark = mark ? ImageList_AddIcon(images, mark) : -1;
    if (mark) DestroyIcon(mark);
    m_listReady = true;
  }
  // The image at index 0 stays and those above it go, so the colour images that AddRow adds do not
  // pile up from load to load.
  HIMAGELIST images = m_list.EnsureSmallImageList(LVSIL_SMALL);
  while (ImageList_GetImageCount(images) > 1) ImageList_Remove(images, ImageList_GetImageCount(images) - 1);
  m_list.DeleteAllItems();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const bool leds = !device || device->SupportsLED();
  // Kept in a member because OnDelete needs it later. A device with a single onboard profile gets
  // the burn button in place of the onboard manager.
  m_singleProfile = device && device->IsSingleProfile();
  m_onboard.ShowWindow(m_singleProfile ? SW_HIDE : SW_SHOW);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SWITCH_BY_MOUSE_HINT), m_singleProfile ? SW_HIDE : SW_SHOW);
  m_burn.ShowWindow(m_singleProfile ? SW_SHOW : SW_HIDE);
  std::wstring switchText;
  if (frame)
    frame->GetString(m_singleProfile ? L"IDS_PROFILESWITCH_SINGLEPROFILE" : L"IDS_PROFILESWITCH_MULTIPLEPROFILE",
                     switchText);
  // An empty string leaves the text already on the control.
  if (!switchText.empty()) ::SetDlgItemTextW(m_hWnd, IDC_SWITCH_BY_MOUSE, switchText.c_str());
  RECT client{};
  m_list.GetClientRect(&client);
  // A client width of 503 gives 100 to each visible column; the remainder of 3 stays free.
  const int fifth = (client.right - client.left) / 5;
  if (!m_columnsCreated) {
    // From the last to the first, since deleting a column moves the ones after it down by one.
    for (int column = kColumns - 1; column >= 0; --column) ListView_DeleteColumn(m_list.GetSafeHwnd(), column);
    std::wstring titles[5];
    const wchar_t* keys[5] = {L"IDS_PROFILE_NAME", L"IDS_DESCRIPTION", L"IDS_COLOR", L"IDS_ONBOARD_MEMORY",
                              L"IDS_ASSIGNED_APPS"};
    // One missing title, or no frame, leaves m_columnsCreated false, and the next load builds the
    // columns again.
    bool all = frame != nullptr;
    for (int i = 0; i < 5; ++i) {
      if (frame) frame->GetString(keys[i], titles[i]);
      all = all && !titles[i].empty();
    }
    if (frame) frame->GetString(L"IDS_NOT_APPLICABLE", m_notApplicable);
    m_list.InsertColumn(0, L" ", LVCFMT_LEFT, 0);
    for (int i = 0; i < 5; ++i) m_list.InsertColumn(i + 1, titles[i].c_str(), LVCFMT_LEFT, fifth);
    m_columnsCreated = all;
  }
  if (device)
    for (const CProfileEntryXml& profile : device->profiles) AddRow(profile, leds);
  // Without LEDs the colour column is narrowed to 0 and not removed, so columns 4 and 5 keep their
  // numbers for the code that writes and reads them.
  ListView_SetColumnWidth(m_list.GetSafeHwnd(), 3, leds ? fifth : 0);
  // AddRow selects each row it adds, which would leave the last one selected.
  m_list.SelectItem(0);
  if (device && device->GetDataServices()) {
    // 0 stands for switching by the mouse, anything above 0 for switching by application. The rows
    // above were still written under the mode the radio buttons showed before, so SwitchMode has
    // to rewrite column 5 once they are set.
    int triggered = 0;
    GetProfileIntOf(&device->independent, L"SoftwareTriggeredProfiles", triggered);
    ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_MOUSE, triggered <= 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_APP, triggered <= 0 ? BST_UNCHECKED : BST_CHECKED);
    // A load shows the stored mode and writes nothing: the frame reloads the
    // page after every Apply, and a mode merely shown is no change.
    SwitchMode(false);
  }
}

// Appends one profile as a row: name, description, colour, onboard mark and programs in columns 1
// to 5.
void CTarvProfileMgr::AddRow(const CProfileEntryXml& profile, bool leds) {
  HIMAGELIST images = m_list.EnsureSmallImageList(LVSIL_SMALL);
  const COLORREF colour = GetProfileColor(profile);
  // Colour 0 gets no image, just as on a device without LEDs.
  const int colourImage = leds && colour != 0 ? AddLedColourImage(images, colour) : -1;
  const std::wstring name = profile.GetName();
  std::wstring description = profile.GetDescription();
  // A profile without a description shows its name in that column.
  if (description.empty()) description = name;
  const int row = m_list.InsertItem(m_list.GetItemCount(), name.c_str());
  // Has to come before the row is selected below: the selection notice reaches OnNotify, which
  // reads the name from column 1.
  m_list.SetItemText(row, 1, name.c_str());
  m_list.SetItemText(row, 2, description.c_str());
  SetListItemImage(m_list, row, 3, colourImage);
  const int slot = profile.GetSlotIndex();
  SetListItemImage(m_list, row, 4, slot >= 1 && slot <= 5 ? m_onboardMark : -1);
  const bool byApp = ::IsDlgButtonChecked(m_hWnd, IDC_SWITCH_BY_APP) == BST_CHECKED;
  // The temporary string lives until the whole statement ends, so its c_str() is valid throughout
  // the call.
  m_list.SetItemText(row, 5, byApp ? FormatApplicationsText(profile).c_str() : m_notApplicable.c_str());
  // The list does not scroll a selected row into view; the page does.
  m_list.SetSelectionMark(row);
  m_list.SelectItem(row);
  ListView_EnsureVisible(m_list.GetSafeHwnd(), row, FALSE);
}

// The clicked radio decides: the other may not have lost its mark yet when
// the click is told.
void CTarvProfileMgr::OnSwitchByMouse() {
  ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_MOUSE, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_APP, BST_UNCHECKED);
  OnSwitchMode();
}

void CTarvProfileMgr::OnSwitchByApp() {
  ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_MOUSE, BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_SWITCH_BY_APP, BST_CHECKED);
  OnSwitchMode();
}

void CTarvProfileMgr::OnSwitchMode() { SwitchMode(true); }

// Brings the apps button and column 5 into line with the radio buttons. Only a user's choice
// (chosen set) also stores the mode in the device's independent settings and marks them modified.
void CTarvProfileMgr::SwitchMode(bool chosen) {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const bool byApp = ::IsDlgButtonChecked(m_hWnd, IDC_SWITCH_BY_APP) == BST_CHECKED;
  if (device && chosen) {
    SetProfileIntOf(&device->independent, L"SoftwareTriggeredProfiles", byApp ? 1 : 0);
    device->independent.modified = true;
  }
  m_apps.EnableWindow(byApp);
  m_apps.Invalidate();
  RewriteApplicationColumn();
}

void CTarvProfileMgr::RewriteApplicationColumn() {
  const bool byApp = ::IsDlgButtonChecked(m_hWnd, IDC_SWITCH_BY_APP) == BST_CHECKED;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    // Goes by the name in the row, so it does not depend on the rows having the same order as the
    // device's profiles.
    const std::wstring name = m_list.GetItemText(row, 1).str();
    m_list.SetItemText(row, 5, byApp ? GetProfileApplicationsText(name).c_str() : m_notApplicable.c_str());
  }
}

// An empty string means that no row is selected.
std::wstring CTarvProfileMgr::SelectedName() const {
  const int row = m_list.GetCurrentItem();
  return row < 0 ? std::wstring() : m_list.GetItemText(row, 1).str();
}

BOOL CTarvProfileMgr::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == IDC_PROFILE_LIST && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // This notice also comes when a row loses its selection or changes otherwise; only a row that
    // has just become selected decides about the delete button.
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED)) {
      const std::wstring name = m_list.GetItemText(change->iItem, 1).str();
      m_delete.EnableWindow(name != kGeneral);
      m_delete.Invalidate();
    }
  }
  return CPageBaseFormView::OnNotify(wParam, lParam, result);
}

// Shows the text of a string key, with its field filled, and returns the button pressed. When the
// key has no text, the fallback key's text is shown as it is, without filling.
int CTarvProfileMgr::Box(const wchar_t* key, UINT type, const wchar_t* field, const std::wstring& value,
                         const wchar_t* fallbackKey) {
  CMainFrame* frame = Frame();
  std::wstring text, caption;
  if (frame) {
    frame->GetString(key, text);
    if (text.empty() && fallbackKey) frame->GetString(fallbackKey, text);
    else if (field) text = FillField(text, field, value);
    caption = frame->GetTitleText();
  }
  // The scope can exist only with a frame, hence the optional. It lasts until the function returns
  // and so covers the whole message box.
  std::optional<CMainFrame::ModalScope> modal;
  if (frame) modal.emplace(*frame);
  return ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), type | MB_SETFOREGROUND);
}

// A subfolder of the user's documents folder, made when missing. The general subfolder name is
// looked up first; a device whose PROFILE_SUBDIR attribute names another string key has that one
// looked up in its place. An empty result means there is no such folder, and the file dialogs then
// get no initial folder.
std::wstring CTarvProfileMgr::ExternalProfileFolder() {
  CMainFrame* frame = Frame();
  std::wstring sub;
  if (frame) frame->GetString(L"IDS_EXTERNAL_PROFILE_SUBDIR", sub);
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (device) {
    const datalib::StringMap& attributes = device->GetDescription().attributes;
    const auto key = attributes.find(L"PROFILE_SUBDIR");
    if (key != attributes.end() && !key->second.empty()) frame->GetString(key->second, sub);
  }
  wchar_t documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return {};
  const std::wstring folder = JoinPath(documents, sub);
  if (!IsExistingPath(folder)) EnsureFolder(folder);
  return IsExistingPath(folder) ? folder : std::wstring();
}

// Device, which must not be null, gives model and serial number. With class "Mouse", model 31 and
// serial "S1" the result ends in "Mouse\1f\S1\profiles\"; the closing backslash lets callers
// append a file name directly. An empty class name leaves its level out.
std::wstring CTarvProfileMgr::DeviceProfilesFolder(IDeviceUI* device) {
  CMainFrame* frame = Frame();
  std::wstring folder = datalib::GetUserDevicesFolder();
  const std::wstring cls = frame ? frame->GetDeviceClassName(0) : std::wstring();
  if (!cls.empty()) folder += cls + L"\\";
  return folder + LowerHexModel(device) + L"\\" + std::wstring(device->QuerySerialNumber().c_str()) + L"\\profiles\\";
}

int CTarvProfileMgr::RunConverter(const std::wstring& source, const std::wstring& target, bool import,
                                  IDeviceUI* device) {
  CMainFrame* frame = Frame();
  if (!frame) return 0;
  // Both paths are quoted because they may contain blanks. An import for model 31 ends in "1 1f",
  // an export in "0 1f".
  const std::wstring arguments = L"\"" + source + L"\" \"" + target + L"\" " + (import ? L"1 " : L"0 ") +
                                 LowerHexModel(device);
  return frame->RunProcessAndWait(L"ProfileDump.exe", arguments, true, velmarisii::ScaledWait(kConverterWaitMs));
}

// Tells the user the reason itself, so the caller only has to stop. A name of exactly
// kMaxNameLength characters is still accepted.
bool CTarvProfileMgr::ImportNameAllowed(const std::wstring& name) {
  CMainFrame* frame = Frame();
  if (frame && frame->IsInProfileCombo(name)) {
    Box(L"IDS_ERROR_PROFILE_EXISTS_3", MB_OK | MB_ICONERROR, L"%s", name);
    return false;
  }
  if (name.size() > CNewProfileDlg::kMaxNameLength) {
    Box(L"IDS_ERROR_PROFILENAME_TOO_LONG", MB_OK | MB_ICONERROR, L"%d",
        std::to_wstring(CNewProfileDlg::kMaxNameLength));
    return false;
  }
  return true;
}

void CTarvProfileMgr::OnNew() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  datalib::CProfileXml profile;
  if (frame->CreateNewProfile(profile, this)) LoadSettings();
}

// Converts the chosen file into the device's profiles folder and reads the result from there
// through the data services. The checks of name, extension and overwriting all come before
// RunConverter, because the converter writes straight to the destination.
void CTarvProfileMgr::OnImport() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (!device) return;
  const std::wstring folder = ExternalProfileFolder();
  // With OFN_NODEREFERENCELINKS a picked shortcut is returned as the .lnk file itself, which the
  // extension test below then turns away.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS,
                     L"XML Files (*.xml)|*.xml||", this);
  // The dialog keeps only the pointer, so folder has to outlive the modal run.
  if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
  const INT_PTR chosen = frame->RunModalDialog(dialog);
  if (chosen != IDOK) return;
  std::wstring source = dialog.GetPathName().str();
  const std::wstring fileName = dialog.GetFileName().str();
  const std::wstring title = dialog.GetFileTitle().str();
  if (HasForbidden(title)) {
    Box(L"IDS_ERROR_ENTER_VALID_PROFILENAME", MB_OK | MB_ICONERROR, L"%s", ForbiddenNameChars(),
        L"IDS_ERROR_IMPORT_FAILED");
    return;
  }
  if (_wcsicmp(dialog.GetFileExt().str().c_str(), L"xml") != 0) return;
  const std::wstring name = RemoveExtension(fileName);
  if (!ImportNameAllowed(name)) return;
  const std::wstring destination = DeviceProfilesFolder(device) + fileName;
  // If the chosen file already is the one in the device's folder, no other file would be
  // overwritten and the question is not asked.
  if (_wcsicmp(destination.c_str(), source.c_str()) != 0 && IsExistingFile(destination)) {
    CImportProfilePromptDlg prompt(this);
    const INT_PTR answer = frame->RunModalDialog(prompt);
    if (answer != IDOK) return;
    // The converter then works on the existing file in place, and the file picked in the dialog is
    // no longer used. Equal paths also keep that file from being removed further down.
    if (prompt.UseExisting()) source = destination;
  }
  const int code = RunConverter(source, destination, true, device);
  // A converter still running may still be writing the file: nothing of it
  // is loaded.
  if (code == 0 || code == kStillRunning) {
    Box(L"IDS_ERROR_IMPORT_FAILED", MB_OK | MB_ICONERROR);
    return;
  }
  // Code 4 ends the import with a message of its own, and nothing is loaded.
  if (code == 4) {
    Box(L"IDS_WARNING_IMPORTPROFILE", MB_OK | MB_ICONERROR);
    return;
  }
  datalib::CDataServices* services = device->GetDataServices();
  datalib::CProfileXml profile;
  if (!services) return;
  if (!services->GetProfile(title, &profile, 1)) {
    // The converter answers success even when it could not convert the
    // file (another model's profile without the device parameters), which
    // this mouse then refuses to read. What it wrote over another source
    // goes again, with its map entry, or every later open would name it as
    // unreadable; a file the user chose to keep stays.
    if (_wcsicmp(destination.c_str(), source.c_str()) != 0) services->RemoveProfileFromMap(title);
    Box(L"IDS_ERROR_IMPORT_FAILED", MB_OK | MB_ICONERROR);
    return;
  }
  // Handed to the frame first, since LoadSettings rebuilds the list from the device's profiles.
  frame->AddImportedProfile(profile);
  LoadSettings();
  // Codes 2 and 3 come with a warning, yet the profile has been imported and is listed by then.
  if (code == 2) Box(L"IDS_WARNING_IMPORT_DPI", MB_OK | MB_ICONWARNING);
  if (code == 3) Box(L"IDS_WARNING_IMPORT_DPI_DROP", MB_OK | MB_ICONWARNING);
}

void CTarvProfileMgr::OnExport() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const std::wstring selected = SelectedName();
  if (!device || selected.empty() || device->profiles.empty()) return;
  const std::wstring folder = ExternalProfileFolder();
  CFileDialog dialog(FALSE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS, L"XML Files (*.xml)|*.xml||",
                     this);
  if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
  const INT_PTR chosen = frame->RunModalDialog(dialog);
  if (chosen != IDOK) return;
  std::wstring target = dialog.GetPathName().str();
  // The folder is cut off first, so a dot in a folder name is not taken for the extension.
  // "C:\a.b\Game.XML" gives "Game" and ".XML", which is then lowered to ".xml"; "Game" alone gives
  // an empty extension.
  const std::wstring namePart = RemoveExtension(GetFileNamePart(target));
  std::wstring extension = GetFileNamePart(target).substr(namePart.size());
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
  if (HasForbidden(namePart)) {
    Box(L"IDS_ERROR_ENTER_VALID_PROFILENAME", MB_OK | MB_ICONERROR, L"%s", ForbiddenNameChars(),
        L"IDS_ERROR_EXPORT_FAILED");
    return;
  }
  datalib::CProfileXml profile;
  datalib::CDataServices* services = device->GetDataServices();
  if (!services || !services->GetProfile(selected, &profile, 1)) return;
  // A missing extension is added; any other than .xml ends the export without a message.
  if (extension.empty()) target += L".xml";
  else if (extension != L".xml") return;
  // The dialog was opened without OFN_OVERWRITEPROMPT, so this is where overwriting is confirmed.
  // It has to follow the line that adds ".xml", or the wrong name would be tested.
  if (IsExistingFile(target) &&
      Box(L"IDS_EXTERNAL_PROFILE_OVERWRITE", MB_OKCANCEL | MB_ICONERROR, L"%s", GetFileNamePart(target)) != IDOK)
    return;
  // The converter reads the profile's file in the device's folder, not the profile objects in
  // memory.
  const std::wstring source = DeviceProfilesFolder(device) + profile.GetName() + L".xml";
  const int code = RunConverter(source, target, false, device);
  if (code == 0 || code == kStillRunning) Box(L"IDS_ERROR_EXPORT_FAILED", MB_OK | MB_ICONERROR);
}

void CTarvProfileMgr::OnDuplicate() {
  CMainFrame* frame = Frame();
  const std::wstring selected = SelectedName();
  if (!frame || selected.empty()) return;
  datalib::CProfileXml profile;
  const size_t before = frame->GetProfileNames().size();
  frame->DuplicateProfile(selected, profile);
  // The number of names tells whether a copy was really added; if not, the list is left as it is.
  if (frame->GetProfileNames().size() != before) LoadSettings();
}

void CTarvProfileMgr::OnDelete() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const int row = m_list.GetCurrentItem();
  const std::wstring name = SelectedName();
  if (!device || name.empty() || name == kGeneral) return;
  // The device falls back to General when the row to be deleted carries the onboard mark. The test
  // for m_onboardMark >= 0 is needed because a missing mark is -1, the same as a row without an
  // image, and every row would then match.
  if (m_singleProfile && m_onboardMark >= 0 && GetListItemImage(m_list, row, 4) == m_onboardMark)
    device->SetOnboardProfile(kGeneral);
  CProfileEntryXml* deleted = device->FindProfile(name);
  const int slot = deleted ? deleted->GetSlotIndex() : -1;
  if (slot >= 1 && slot <= 5) {
    // Closes the gap in the onboard slots: with slots 1, 2, 3 and 4 in use, deleting the profile
    // in slot 2 moves 3 to 2 and 4 to 3, while 1 stays. Each profile moved is marked modified.
    for (int other = 0; other < m_list.GetItemCount(); ++other) {
      CProfileEntryXml* profile = device->FindProfile(m_list.GetItemText(other, 1).str());
      if (!profile || profile == deleted) continue;
      const int index = profile->GetSlotIndex();
      if (index > slot && index - 1 >= 1 && index - 1 <= 5) {
        profile->SetSlotIndex(index - 1);
        profile->modified = true;
      }
    }
  }
  ListView_DeleteItem(m_list.GetSafeHwnd(), row);
  // Comes last: the loop above still compares with the deleted profile's object. The name is a
  // copy, so it outlives the row.
  frame->DeleteProfile(name);
}

void CTarvProfileMgr::OnBurn() {
  CMainFrame* frame = Frame();
  const std::wstring name = SelectedName();
  if (frame && !name.empty())
    if (IDeviceUI* device = frame->GetCurrentDevice()) device->SetOnboardProfile(name);
  // Reloading moves the onboard mark to the row that now holds the slot.
  LoadSettings();
}

void CTarvProfileMgr::OnOnboardManager() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  COnboardMemoryMgrDlg dialog(this);
  const INT_PTR answer = frame->RunModalDialog(dialog);
  if (answer == IDOK) LoadSettings();
}

void CTarvProfileMgr::OnAppManager() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  CAppDetectionMgrDlg dialog(this, std::wstring(), true);
  const INT_PTR answer = frame->RunModalDialog(dialog);
  if (answer == IDOK) LoadSettings();
}

// The message carries the row in wParam. Outside the by-application mode the double click does
// nothing; the answer is 1 in either case.
LRESULT CTarvProfileMgr::OnListDoubleClick(WPARAM wParam, LPARAM) {
  CMainFrame* frame = Frame();
  if (!frame || ::IsDlgButtonChecked(m_hWnd, IDC_SWITCH_BY_APP) != BST_CHECKED) return 1;
  const int row = static_cast<int>(wParam);
  // Opens the manager with the name from the row that was clicked, where OnAppManager passes an
  // empty name.
  CAppDetectionMgrDlg dialog(this, m_list.GetItemText(row, 1).str(), true);
  const INT_PTR answer = frame->RunModalDialog(dialog);
  if (answer == IDOK) LoadSettings();
  return 1;
}

void CTarvProfileMgr::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_switchSection, &m_listSection});
}

HBRUSH CTarvProfileMgr::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // Asked first so that controls other than the radio buttons and their hints keep the base
  // class's brush.
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_SWITCH_BY_MOUSE:
    case IDC_SWITCH_BY_MOUSE_HINT:
    case IDC_SWITCH_BY_APP:
    case IDC_SWITCH_BY_APP_HINT:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

}  // namespace gearconsole
