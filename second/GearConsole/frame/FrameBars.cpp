#include "FrameBars.h"

#include <cwctype>

#include "MainFrame.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CTarvNavigationBar, CDialogBar)
IMPLEMENT_DYNAMIC(CTarvBottomPanel, CDialogBar)
IMPLEMENT_DYNCREATE(TarvLeftPane, CPageBaseFormView)

bool CTarvNavigationBar::AttachBreadcrumb() {
  if (!m_hWnd || m_breadcrumb.GetSafeHwnd()) return m_breadcrumb.GetSafeHwnd() != nullptr;
  if (!m_breadcrumb.SubclassDlgItem(IDC_BREADCRUMB, this)) return false;
  m_breadcrumb.SetButtonStyle(m_breadcrumb.GetButtonStyle() | BS_OWNERDRAW, FALSE);
  return true;
}

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Letters A to Z in either case, nothing else folded.
bool SameAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(TarvLeftPane, CPageBaseFormView)
  ON_CONTROL(CBN_SELCHANGE, IDC_PROFILE_COMBO, OnProfileSelChange)
  ON_BN_CLICKED(IDC_BUTTON_ASSIGNMENTS, OnPageButton<&CMainFrame::OnButtonAssignments>)
  ON_BN_CLICKED(IDC_OVERVIEW, OnPageButton<&CMainFrame::OnOverview>)
  ON_BN_CLICKED(IDC_POINTER_SPEED, OnPageButton<&CMainFrame::OnPointerSpeed>)
  ON_BN_CLICKED(IDC_PROFILE_BASICS, OnPageButton<&CMainFrame::OnProfileBasics>)
  ON_BN_CLICKED(IDC_ADVANCED_CUSTOMIZATION, OnPageButton<&CMainFrame::OnAdvancedCustomization>)
  ON_BN_CLICKED(IDC_BATTERY, OnPageButton<&CMainFrame::OnBattery>)
  ON_BN_CLICKED(IDC_PROFILE_VAULT, OnPageButton<&CMainFrame::OnProfileMgr>)
  ON_BN_CLICKED(IDC_MACRO_MANAGER, OnPageButton<&CMainFrame::OnMacroManager>)
  ON_BN_CLICKED(IDC_PRODUCT_OPTIONS, OnPageButton<&CMainFrame::OnProductOptions>)
  ON_BN_CLICKED(IDC_VELMARIS_OPTIONS, OnPageButton<&CMainFrame::OnProgramOptions>)
  ON_BN_CLICKED(1008, OnNothing)
  ON_MESSAGE(kDeviceStatusMessage, UpdateDeviceStatus)
END_MESSAGE_MAP()

TarvLeftPane::TarvLeftPane() : CPageBaseFormView(IDD_LEFT_PANE) {}

template <void (CMainFrame::*Handler)()>
void TarvLeftPane::OnPageButton() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  (frame->*Handler)();
  if (Handler == &CMainFrame::OnProgramOptions && !frame->GetCurrentDevice()) ShowDeviceControls(false);
}

void TarvLeftPane::OnInitialUpdate() {
  if (m_initialised) return;
  CPageBaseFormView::OnInitialUpdate();
  // The pictures only show the device's state.
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BATTERY_PICTURE), FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LINK_PICTURE), FALSE);
  LoadTexts();
  UpdateDeviceStatus(0, 0);
}

void TarvLeftPane::LoadTexts() {
  CMainFrame* frame = Frame();
  if (!frame) return;
  const struct {
    std::wstring* text;
    const wchar_t* key;
  } kTexts[] = {{&m_separatorText, L"IDS_PROFILE_COMBO_SEPARATOR"},
                {&m_createNewText, L"IDS_CREATE_NEW_PROFILE"},
                {&m_welcomeText, L"IDS_WELCOME"},
                {&m_profileCaption, L"IDS_PROFILE_CAPTION"}};
  for (const auto& t : kTexts)
    if (t.text->empty()) frame->GetString(t.key, *t.text);
  // Each page button's text (as laid out) names its page in the frame.
  static const struct {
    int button;
    int index;  // page kind - 1; 10: the macro manager
    const wchar_t* byDefault;
  } kButtons[] = {{IDC_BUTTON_ASSIGNMENTS, 1, L"Button Assignments"},
                  {IDC_OVERVIEW, 0, L"Overview"},
                  {IDC_POINTER_SPEED, 2, L"Pointer Speed"},
                  {IDC_PROFILE_BASICS, 3, L"Profile Basics"},
                  {IDC_ADVANCED_CUSTOMIZATION, 4, L"Advanced Customization"},
                  {IDC_BATTERY, 9, L"Battery"},
                  {IDC_PROFILE_VAULT, 7, L"Profile Vault"},
                  {IDC_MACRO_MANAGER, 10, L"Macro Manager"},
                  {IDC_PRODUCT_OPTIONS, 5, L"Product Options"},
                  {IDC_VELMARIS_OPTIONS, 6, L"Velmaris Options"}};
  for (const auto& b : kButtons) {
    wchar_t text[128] = {};
    ::GetDlgItemTextW(m_hWnd, b.button, text, 128);
    frame->SetPageName(b.index, text[0] ? text : b.byDefault);
  }
}

std::wstring TarvLeftPane::EntryText(int index) {
  HWND box = ProfileBox();
  const LRESULT length = box ? ::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) : CB_ERR;
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

int TarvLeftPane::FindEntry(const std::wstring& name) {
  HWND box = ProfileBox();
  const int count = box ? static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i)
    if (SameAsciiCase(EntryText(i), name)) return i;
  return -1;
}

void TarvLeftPane::FillProfileCombo(const std::wstring& name) {
  HWND box = ProfileBox();
  CMainFrame* frame = Frame();
  if (!box || !frame) return;
  const std::vector<std::wstring> names = frame->GetProfileNames();
  std::wstring wanted = name;
  if (wanted.empty()) wanted = frame->GetCurrentProfileName();
  if (wanted.empty()) wanted = L"General";
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& n : names) ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  if (::SendMessageW(box, CB_GETCOUNT, 0, 0) > 0)
    ::SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(m_separatorText.c_str()));
  ::SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(m_createNewText.c_str()));
  const int found = FindEntry(wanted);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(found < 0 ? 0 : found), 0);
  if (IDeviceUI* device = frame->GetCurrentDevice(); device && device->HasBattery()) UpdateDeviceStatus(0, 0);
}

void TarvLeftPane::SelectProfileEntry(const std::wstring& name, bool notify) {
  const int found = FindEntry(name);
  if (found < 0) return;
  ::SendMessageW(ProfileBox(), CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  if (notify) OnProfileSelChange();
}

bool TarvLeftPane::RemoveProfileEntry(const std::wstring& name) {
  HWND box = ProfileBox();
  const int count = box ? static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i) {
    if (EntryText(i) != name) continue;
    const bool selected = ::SendMessageW(box, CB_GETCURSEL, 0, 0) == i;
    ::SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
    return selected;
  }
  return false;
}

bool TarvLeftPane::HasProfileEntry(const std::wstring& name) {
  HWND box = ProfileBox();
  return box && ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())) != CB_ERR;
}

bool TarvLeftPane::IsProfileEntryDuplicated(const std::wstring& name) {
  HWND box = ProfileBox();
  if (!box) return false;
  const LRESULT first =
      ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
  if (first == CB_ERR) return false;
  const LRESULT next = ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(name.c_str()));
  return next != CB_ERR && next != first;
}

int TarvLeftPane::GetProfileCount() {
  HWND box = ProfileBox();
  const int count = box ? static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
  return count > 2 ? count - 2 : 0;
}

void TarvLeftPane::OnProfileSelChange() {
  CMainFrame* frame = Frame();
  HWND box = ProfileBox();
  if (!frame || !box) return;
  const int selected = static_cast<int>(::SendMessageW(box, CB_GETCURSEL, 0, 0));
  if (selected == CB_ERR) return;
  const std::wstring text = EntryText(selected);
  if (text == m_separatorText) {
    // The separator cannot be chosen: back to the current profile.
    CProfileEntryXml* current = frame->GetCurrentProfile();
    if (!current) return;
    const LRESULT found =
        ::SendMessageW(box, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(current->GetName().c_str()));
    if (found != CB_ERR) ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  } else if (text == m_createNewText) {
    frame->CreateNewProfileFromCombo(nullptr);
  } else {
    frame->SwitchProfile(text);
  }
}

void TarvLeftPane::ShowDeviceControls(bool show) {
  if (!m_hWnd) return;
  auto set = [this](int id, bool visible) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  };
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const bool battery = show && device && device->HasBattery();
  auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
  set(IDC_PROFILE_COMBO, show);
  for (int id : {IDC_BUTTON_ASSIGNMENTS, IDC_OVERVIEW, IDC_POINTER_SPEED, IDC_PROFILE_BASICS, IDC_ADVANCED_CUSTOMIZATION})
    set(id, show);
  set(IDC_BATTERY, battery);
  set(IDC_BATTERY_PICTURE, battery);
  set(IDC_LINK_PICTURE, battery && mouse && mouse->GetWirelessDuid() == kAbsentDuid);
  for (int id : {IDC_PROFILE_VAULT, IDC_MACRO_MANAGER, IDC_PRODUCT_OPTIONS}) set(id, show);
  set(IDC_VELMARIS_OPTIONS, true);
}

LRESULT TarvLeftPane::UpdateDeviceStatus(WPARAM, LPARAM) {
  // The pictures and their files come with the pane's drawing.
  return 1;
}

}  // namespace gearconsole
