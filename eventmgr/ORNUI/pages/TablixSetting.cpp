#include "TablixSetting.h"

#include "AfxGdi.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kList = 6156, kTitle = 8210, kHelp = 8225, kSelectKey = 6053, kSelectTask = 6054, kRestore = 6152,
               kLink = 7100, kNotice = 8233, kUpdates = 8059, kNoticePicture = 8249, kEolText = 8244,
               kEolPlace = 8247, kSeparator = 8258;
constexpr UINT kPadChoices[] = {6143, 6144, 6145, 6146, 6147, 6148, 6149, 6150, 6151};
constexpr LONG kFuturePad = 0x2000071;
// The page answers this with the list item of wParam selected.
constexpr UINT kSelectRow = WM_APP + 11;

}  // namespace

IMPLEMENT_DYNAMIC(CTablixSetting, CDeviceButtonsPageBase)

BEGIN_MESSAGE_MAP(CTablixSetting, CDeviceButtonsPageBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_BN_CLICKED(kLink, OnLink)
  ON_BN_CLICKED(kUpdates, OnCheckUpdates)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CTablixSetting::CTablixSetting(CDeviceVerticalTab* owner, CWnd* parent, int filter)
    : CDeviceButtonsPageBase(kTablixKind, kTemplate, &m_keys, owner, filter, parent, nullptr, nullptr) {
  std::copy(std::begin(kPadChoices), std::end(kPadChoices), m_choices);
  m_firstChoice = 6143;
  m_otherChoice = 6151;
  m_anchor = 6157;
  m_restoreId = kRestore;
  m_restoreDefaultCaption = true;
  m_selectRowMessage = kSelectRow;
  m_firstTabStop = kList;
  m_lastTabStop = kRestore;
}

CTablixSetting::~CTablixSetting() = default;

void CTablixSetting::DoDataExchange(CDataExchange* dx) {
  CDeviceButtonsPageBase::DoDataExchange(dx);
  if (!m_keys.GetSafeHwnd()) m_keys.SubclassDlgItem(kList, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

BOOL CTablixSetting::OnInitDialog() {
  CDeviceButtonsPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateEolNotice(kEolText);
  if (GetDeviceCount() <= 0) {
    ShowWithoutDevice();
  } else {
    m_keys.DeleteAllItems();
    ListView_DeleteColumn(m_keys.GetSafeHwnd(), 1);
    ListView_DeleteColumn(m_keys.GetSafeHwnd(), 0);
    m_keys.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_keys.InsertColumn(0, L"BNo");
    m_keys.InsertColumn(1, L"Function");
    RefreshControls(0);
    PlaceHelpButton(kTitle, kHelp, false);
    SetDevice(GetCurrentDevice());
  }
  if (HWND link = GetDlgItem(kLink))
    ::ShowWindow(link, s_pEventMgr && s_pEventMgr->GetShowOnlineHelp() && !m_oem ? SW_SHOW : SW_HIDE);
  return TRUE;
}

void CTablixSetting::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  ShowKeysOrNotice(device, kFuturePad, {kSeparator, kList, kSelectKey, kSelectTask, kRestore}, kNotice, kUpdates,
                   kNoticePicture, kSeparator);
}

void CTablixSetting::RefreshControls(int) { ReloadKeyList(kEolText); }

BOOL CTablixSetting::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return OnKeyListNotify(kList, lParam, result) || CDeviceButtonsPageBase::OnNotify(wParam, lParam, result);
}

void CTablixSetting::OnCheckUpdates() {
  if (s_pEventMgr) s_pEventMgr->LaunchUpdater(L"/check /po:0 ", false);
}

void CTablixSetting::OnPaint() {
  CPaintDC dc(this);
  PaintEolPicture(dc, kEolPlace);
}

}  // namespace ornui
