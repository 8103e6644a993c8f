/*
 * Shows the current profile on the basics page and passes accepted edits straight into the frame's
 * profile object. LoadSettings fills the controls, and m_loading keeps the change notices of those
 * writes from counting as edits. A rename has two stages: OnNameChanged takes each acceptable name
 * while it is typed, and OnNameEditFinished either settles it or goes back to m_loadedName. The
 * colour comes from whichever of the two grids m_extendedShown selects. The LED preview is state
 * of the whole program, started by OnPreview and ended by the PreviewEnded timer, which broadcasts
 * a restore message.
 */
#include "ProfileBasics.h"

#include <cwctype>
#include <optional>

#include "CommonHelpers.h"
#include "DrvApi.h"
#include "MainFrame.h"
#include "ManagerDialogs.h"
#include "PageFunctions.h"
#include "ScaledWait.h"

namespace gearconsole {

namespace {

// Null when the main window is missing or is no CMainFrame, so the result has to be tested before
// use.
CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Compared exactly, with case; the profile of this name gets a read-only name edit.
constexpr wchar_t kGeneral[] = L"General";
constexpr int kMaxNameLength = 60;
constexpr UINT kPreviewMs = 2000;
// The driver's LED request: the record's size, the LED command, the colour
// and a reserved field.
constexpr ULONG kLedFunction = 0x4000002;
constexpr ULONG kLedPreviewCommand = 6;

// One preview at a time in the whole program.
bool g_previewRunning = false;
// Not reset when a preview ends, so it describes a running preview only while g_previewRunning is
// set.
QD_DUID g_previewDevice = QD_INVALID_DUID_VALUE;

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // One character more than the text, for the terminating null that GetWindowTextW writes; the
  // resize below cuts it off again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  return text;
}

// The edit's text replaced without its change notice counting as an edit.
void SetEditText(HWND edit, const std::wstring& text, bool& loading) {
  // The earlier value is put back instead of false, so a call made while the page is already
  // loading does not end the loading state.
  const bool was = loading;
  loading = true;
  ::SetWindowTextW(edit, text.c_str());
  loading = was;
}

// A timer set by SetTimer repeats until it is killed, so killing it first makes this run once per
// preview. The broadcast carries the id of the device that is current when the timer fires, or 0
// without one.
void CALLBACK PreviewEnded(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  g_previewRunning = false;
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const WPARAM id = device ? static_cast<WPARAM>(device->GetDeviceId()) : 0;
  ::PostMessageW(HWND_BROADCAST, Messages().previewRestore, id, 0);
}

}  // namespace

IMPLEMENT_DYNCREATE(CTarvProfileBasics, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvProfileBasics, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_EN_CHANGE(IDC_BASICS_NAME, OnNameChanged)
  ON_EN_CHANGE(IDC_BASICS_DESCRIPTION, OnDescriptionChanged)
  ON_BN_CLICKED(IDC_BASICS_ONBOARD_EDIT, OnOnboardEdit)
  ON_BN_CLICKED(IDC_BASICS_APPS_EDIT, OnApplicationsEdit)
  ON_BN_CLICKED(IDC_BASICS_PREVIEW, OnPreview)
  ON_BN_CLICKED(IDC_BASICS_PALETTE, OnSwitchPalette)
  ON_BN_CLICKED(IDC_BASICS_SECTION, OnSection)
END_MESSAGE_MAP()

CTarvProfileBasics::CTarvProfileBasics() : CPageBaseFormView(IDD_PROFILE_BASICS) {
  // Only images and colour tables are prepared here: the controls have no windows until
  // DoDataExchange attaches them.
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_basics.png"));
  m_basic.FillBasicColors();
  m_extended.FillExtendedColors();
  for (CSquareButton* button : {&m_onboardEdit, &m_appsEdit, &m_palette, &m_preview}) button->LoadStandardImages();
}

void CTarvProfileBasics::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  // Data exchange runs again with every UpdateData, but a control can be subclassed only once. A
  // window in m_name tells that the controls are already attached.
  if (m_name.GetSafeHwnd()) return;
  m_section.SubclassDlgItem(IDC_BASICS_SECTION, this);
  m_name.SubclassDlgItem(IDC_BASICS_NAME, this);
  m_basic.SubclassDlgItem(IDC_BASICS_BASIC_COLORS, this);
  m_extended.SubclassDlgItem(IDC_BASICS_MORE_COLORS, this);
  const std::pair<CSquareButton*, int> buttons[] = {{&m_onboardEdit, IDC_BASICS_ONBOARD_EDIT},
                                                    {&m_appsEdit, IDC_BASICS_APPS_EDIT},
                                                    {&m_palette, IDC_BASICS_PALETTE},
                                                    {&m_preview, IDC_BASICS_PREVIEW}};
  for (const auto& [button, id] : buttons) button->SubclassDlgItem(id, this);
}

void CTarvProfileBasics::OnInitialUpdate() {
  if (m_initialised) return;
  // Attaches the controls through DoDataExchange before anything below works on them; LoadSettings
  // returns at once while m_name has no window.
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Profile Basics");
  SetWindowText(m_title.c_str());
  LoadSettings();
}

void CTarvProfileBasics::LoadSettings() {
  if (!m_name.GetSafeHwnd()) return;
  ::SendMessageW(m_name.GetSafeHwnd(), EM_LIMITTEXT, kMaxNameLength, 0);
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = frame ? frame->GetCurrentProfile() : nullptr;
  if (!profile) return;
  const std::wstring name = profile->GetName();
  SetEditText(m_name.GetSafeHwnd(), name, m_loading);
  SetEditText(::GetDlgItem(m_hWnd, IDC_BASICS_DESCRIPTION), profile->GetDescription(), m_loading);
  ::SendMessageW(m_name.GetSafeHwnd(), EM_SETREADONLY, name == kGeneral, 0);
  // The name to return to when a rename is refused, and the one under which the history is renamed
  // later.
  m_loadedName = name;
  WriteStatus();
  WriteApplications();

  IDeviceUI* device = frame->GetCurrentDevice();
  // Without a device the LED controls stay visible, as if it had LEDs.
  const bool leds = !device || device->SupportsLED();
  const bool single = device && device->IsSingleProfile();
  for (int id : {IDC_BASICS_BASIC_COLORS, IDC_BASICS_MORE_COLORS, IDC_BASICS_PALETTE, IDC_BASICS_PREVIEW,
                 IDC_BASICS_LED_CAPTION})
    ::ShowWindow(::GetDlgItem(m_hWnd, id), leds ? SW_SHOW : SW_HIDE);
  m_onboardEdit.ShowWindow(single ? SW_HIDE : SW_SHOW);
  // What follows concerns the colours alone; without LEDs the grids and m_extendedShown stay as
  // they were.
  if (!leds) return;

  frame->GetString(L"IDS_FEWER_CHOICES", m_fewerText);
  if (m_fewerText.empty()) m_fewerText = L"Fewer Choices";
  frame->GetString(L"IDS_MORE_CHOICES", m_moreText);
  if (m_moreText.empty()) m_moreText = L"More Choices";
  // The exact cell wins (the basic palette's first); else the nearest, the
  // extended palette's only when it is strictly nearer.
  const COLORREF colour = GetCurrentProfileColor();
  const UINT basicDistance = m_basic.SelectNearestColor(colour);
  const UINT extendedDistance = m_extended.SelectNearestColor(colour);
  // With distances 12 and 12 the basic palette is shown, with 12 and 5 the extended one, and with
  // 0 in the basic palette always the basic one.
  m_extendedShown = basicDistance != 0 && extendedDistance < basicDistance;
  // Without a device the value stays "0" and hides the switch button. Which palette is shown rests
  // on the colour alone, so the extended one can appear without the button.
  std::wstring more = L"0";
  if (device) GetProfileStringOf(&device->independent, L"ShowMoreColorChoices", more);
  for (wchar_t& c : more) c = static_cast<wchar_t>(towlower(c));
  m_palette.ShowWindow(more == L"1" ? SW_SHOW : SW_HIDE);
  ShowPalette();
}

void CTarvProfileBasics::ShowPalette() {
  // The button's text names what a click leads to, so it offers fewer choices while the extended
  // palette is shown.
  m_palette.SetWindowText(m_extendedShown ? m_fewerText.c_str() : m_moreText.c_str());
  m_palette.Invalidate();
  (m_extendedShown ? m_basic : m_extended).ShowWindow(SW_HIDE);
  CColorGrid& shown = ShownGrid();
  shown.ShowWindow(SW_SHOW);
  shown.Invalidate();
}

void CTarvProfileBasics::WriteStatus() {
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = frame ? frame->GetCurrentProfile() : nullptr;
  if (!profile) return;
  const int slot = profile->GetSlotIndex();
  std::wstring text;
  // Slots 1 to 5 are onboard places; any other index counts as not stored. Slot 3 puts "3" into
  // the stored text.
  if (slot >= 1 && slot <= 5) {
    frame->GetString(L"IDS_STORED", text);
    text = FillField(text, L"%s", std::to_wstring(slot));
  } else {
    frame->GetString(L"IDS_NOT_STORED", text);
  }
  ::SetDlgItemTextW(m_hWnd, IDC_BASICS_STATUS, text.c_str());
}

void CTarvProfileBasics::WriteApplications() {
  SetEditText(::GetDlgItem(m_hWnd, IDC_BASICS_APPS), GetCurrentApplicationsText(), m_loading);
}

// Runs on each change of the edit, so names typed on the way are taken too: typing "Game" can
// rename the profile to "G", "Ga", "Gam" and "Game" in turn. The history is left alone until
// OnNameEditFinished, which needs only the first and the last name.
void CTarvProfileBasics::OnNameChanged() {
  if (m_loading) return;
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = frame ? frame->GetCurrentProfile() : nullptr;
  if (!profile) return;
  const std::wstring text = TrimBlanks(WindowText(m_name.GetSafeHwnd()));
  // A name another profile holds, or the same in other letters, is not
  // taken; the edit keeps what was typed.
  if (text.empty() || frame->IsInProfileCombo(text) || SameTextNoCase(text, profile->GetName())) return;
  // Read before SetName, because the combo finds its entry by the old name.
  const std::wstring old = profile->GetName();
  profile->SetName(text);
  profile->modified = true;
  frame->SetCurrentProfileName(text);
  frame->RenameProfileInCombo(old, text);
  frame->RefreshBreadcrumb();
}

// Settles the rename once the name edit reports its end. An empty edit gets the profile's present
// name back, which is the last one OnNameChanged accepted. A name that equals the loaded one apart
// from case needs nothing further.
void CTarvProfileBasics::OnNameEditFinished() {
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = frame ? frame->GetCurrentProfile() : nullptr;
  const std::wstring text = TrimBlanks(WindowText(m_name.GetSafeHwnd()));
  if (text.empty()) {
    if (profile) SetEditText(m_name.GetSafeHwnd(), profile->GetName(), m_loading);
    return;
  }
  if (!frame || frame->IsClosing() || SameTextNoCase(text, m_loadedName)) return;
  // Typing never takes another profile's name, so the edit can hold one the
  // profile does not have: that name is refused as a duplicate too, and the
  // profile gets its name of the last load back.
  const bool taken = profile && !SameTextNoCase(text, profile->GetName()) && frame->IsInProfileCombo(text);
  if (profile && (taken || frame->IsProfileNameDuplicate(text))) {
    std::wstring message;
    frame->GetString(L"IDS_ERROR_PROFILE_EXISTS_2", message);
    message = FillField(message, L"%s", text);
    {
      // The inner block ends the modal scope as soon as the box closes, before the profile and the
      // focus are dealt with.
      CMainFrame::ModalScope modal(*frame);
      ::MessageBoxW(m_hWnd, message.c_str(), frame->GetTitleText().c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    // The box's loop may have let the frame go on to another profile.
    profile = frame->GetCurrentProfile();
    if (!profile) return;
    const std::wstring held = profile->GetName();
    // The profile and the combo are touched only if typing had changed the name; the edit is reset
    // in either case.
    if (held != m_loadedName) {
      profile->SetName(m_loadedName);
      frame->SetCurrentProfileName(m_loadedName);
      frame->RenameProfileInCombo(held, m_loadedName);
    }
    SetEditText(m_name.GetSafeHwnd(), m_loadedName, m_loading);
    frame->RefreshBreadcrumb();
    m_name.SetFocus();
    return;
  }
  if (!profile) return;
  // The history goes from the loaded name to the final one in a single step. m_loadedName is the
  // old key here, so it changes only afterwards.
  frame->RenameProfileInHistory(m_loadedName, profile->GetName());
  m_loadedName = profile->GetName();
}

void CTarvProfileBasics::OnDescriptionChanged() {
  if (m_loading) return;
  CMainFrame* frame = Frame();
  CProfileEntryXml* profile = frame ? frame->GetCurrentProfile() : nullptr;
  if (!profile) return;
  const std::wstring text = WindowText(::GetDlgItem(m_hWnd, IDC_BASICS_DESCRIPTION));
  // The same text again must not mark the profile as modified. Unlike the name, the description is
  // kept with its surrounding blanks.
  if (text == profile->GetDescription()) return;
  profile->SetDescription(text);
  profile->modified = true;
}

void CTarvProfileBasics::OnColorChosen() { SetProfileColor(ShownGrid().GetColor()); }

void CTarvProfileBasics::OnSwitchPalette() {
  // Read before the flag flips, since ShownGrid follows m_extendedShown and would then give the
  // other grid.
  const COLORREF colour = ShownGrid().GetColor();
  m_extendedShown = !m_extendedShown;
  // Only the same colour is selected in the other palette; the change
  // notice it sends stores nothing new.
  ShownGrid().SelectColor(colour);
  ShowPalette();
}

bool CTarvProfileBasics::PreviewRunning() { return g_previewRunning; }
QD_DUID CTarvProfileBasics::PreviewDevice() { return g_previewDevice; }

// Walks the driver's device list from the first position. A device whose information cannot be
// read is skipped, and the loop header still moves on to the next position.
QD_DUID CTarvProfileBasics::FindLedDevice(QD_DUID parent) {
  QD_POSITION position = 0;
  for (QD_STATUS s = PQD_GetFirstDevicePosition(&position); s == QD_SUCCESS && position != QD_INVALID_POS;
       s = PQD_GetNextDevicePosition(&position)) {
    QD_DEVICEINFO info = {};
    // The record is zeroed and its size set anew for each position, so nothing of the previous
    // device remains in it.
    info.Size = QD_DEVICEINFO_SIZE_BASE;
    if (PQD_GetDeviceInfo(position, &info) != QD_SUCCESS) continue;
    if (info.DeviceType == 4 && info.ParentDevice == parent) return info.DUID;
  }
  return QD_INVALID_DUID_VALUE;
}

void CTarvProfileBasics::OnPreview() {
  // A click during a running preview is dropped; the flag falls again in PreviewEnded, or below
  // when no timer could be started.
  if (g_previewRunning) return;
  g_previewRunning = true;
  try {
    const COLORREF colour = ShownGrid().GetColor();
    CMainFrame* frame = Frame();
    IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
    if (device) {
      g_previewDevice = FindLedDevice(device->GetDeviceId());
      // Four ULONGs, so the first field is 16, followed by the command, the colour and 0.
      ULONG record[4] = {sizeof record, kLedPreviewCommand, colour, 0};
      PQD_DeviceControl(g_previewDevice, kLedFunction, record);
    }
    // The test setting of the program's waits lengthens it.
    if (!::SetTimer(nullptr, 0, velmarisii::ScaledWait(kPreviewMs), PreviewEnded)) g_previewRunning = false;
  } catch (...) {
    // Without this an exception would leave the flag set, and no later click would start a
    // preview.
    g_previewRunning = false;
  }
}

void CTarvProfileBasics::OnOnboardEdit() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  COnboardMemoryMgrDlg dialog(this);
  // The manager can change the profile's slot, so the status line is written again, but only after
  // OK.
  if (frame->RunModalDialog(dialog) == IDOK) WriteStatus();
}

void CTarvProfileBasics::OnApplicationsEdit() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  CAppDetectionMgrDlg dialog(this, std::wstring(), true);
  if (frame->RunModalDialog(dialog) == IDOK) WriteApplications();
}

BOOL CTarvProfileBasics::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // These notices do not use NMHDR in the usual way: the name edit sends 0 as idFrom, the grids
  // send kNotifyId, and both put their control id into code. The base class gets the notice
  // afterwards in every case.
  if (header && header->idFrom == 0 && header->code == IDC_BASICS_NAME) {
    OnNameEditFinished();
  } else if (header && header->idFrom == CColorGrid::kNotifyId &&
             (header->code == IDC_BASICS_BASIC_COLORS || header->code == IDC_BASICS_MORE_COLORS)) {
    OnColorChosen();
  }
  return CPageBaseFormView::OnNotify(wParam, lParam, result);
}

void CTarvProfileBasics::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_section});
}

HBRUSH CTarvProfileBasics::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // The base class is asked first, so controls other than the captions below keep its brush. A
  // null window counts as id 0 and does so too.
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_BASICS_NAME_CAPTION:
    case IDC_BASICS_DESCRIPTION_CAPTION:
    case IDC_BASICS_STATUS_CAPTION:
    case IDC_BASICS_APPS_CAPTION:
    case IDC_BASICS_LED_CAPTION:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

}  // namespace gearconsole
