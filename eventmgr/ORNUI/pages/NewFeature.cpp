#include "NewFeature.h"

#include "AfxGdi.h"
#include "Dib.h"
#include "Module.h"
#include "StringCut.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8290, kText = 8288, kList = 6057, kDescription = 8289, kInstallNow = 8285, kExit = 8296;

// A text the file has for the id: one that does not begin with the id.
bool Present(const wchar_t* id, CString& text) {
  text = LoadText(id);
  return text.Find(id) != 0;
}

CString FeatureId(const wchar_t* prefix, ULONG code) {
  CString id;
  id.Format(L"%s%04X", prefix, static_cast<unsigned>(code));
  return id;
}

void LaunchUpdate() {
  if (s_pEventMgr) s_pEventMgr->LaunchUpdater(L"/check /po:0 ", false);
}

void ShowDescription(CListBox& list, const std::vector<CNewFeatureData>& features, CWnd* owner, UINT description) {
  const int at = list.GetCurSel();
  const size_t index = at >= 0 ? static_cast<size_t>(list.GetItemData(at)) : features.size();
  const wchar_t* text = index < features.size() ? static_cast<const wchar_t*>(features[index].description) : L"";
  ::SetDlgItemTextW(owner->GetSafeHwnd(), description, text);
}

}  // namespace

CNewFeatureData LookUpNewFeature(const NewFeature& record) {
  CNewFeatureData data;
  CString text;
  for (ULONG code : {record.Value, record.FeatureId}) {
    if (!Present(FeatureId(L"FEATURE_", code), text)) continue;
    data.name = text;
    if (Present(FeatureId(L"FEATUREDESC_", code), text)) data.description = text;
    return data;
  }
  data.name = LoadText(L"FEATURE_FFFF");
  if (Present(L"FEATUREDESC_FFFF", text)) data.description = text;
  return data;
}

void FillFeatureList(CListBox& list, const std::vector<CNewFeatureData>& features, CWnd* owner, UINT description) {
  for (size_t i = 0; i < features.size(); ++i) {
    if (::SendMessageW(list.GetSafeHwnd(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(features[i].name))) != LB_ERR)
      continue;
    const int at = list.AddString(features[i].name);
    if (at >= 0) list.SetItemData(at, i);
  }
  list.SetCurSel(0);
  ShowDescription(list, features, owner, description);
}

// --- the page ------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CNewFeatureSettings, CPageBase)

BEGIN_MESSAGE_MAP(CNewFeatureSettings, CPageBase)
  ON_BN_CLICKED(kInstallNow, OnInstallNow)
  ON_CONTROL(LBN_SELCHANGE, kList, OnSelchangeFeatureList)
END_MESSAGE_MAP()

CNewFeatureSettings::CNewFeatureSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kList;
  m_lastTabStop = kInstallNow;
}

void CNewFeatureSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_list.GetSafeHwnd()) m_list.SubclassDlgItem(kList, this);
}

BOOL CNewFeatureSettings::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  RefreshControls(0);
  m_ready = 1;
  return TRUE;
}

void CNewFeatureSettings::RefreshControls(int) {
  IDevice* device = GetCurrentDevice();
  if (!device || device->GetNewFeatureCount() <= 0 || !m_list.GetSafeHwnd()) return;
  // The current device's features only: what an earlier device listed goes.
  m_features.clear();
  m_list.ResetContent();
  for (int i = 0; i < device->GetNewFeatureCount(); ++i)
    m_features.push_back(LookUpNewFeature(device->GetNewFeature(i)));
  FillFeatureList(m_list, m_features, this, kDescription);
}

void CNewFeatureSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CNewFeatureSettings::OnInstallNow() { LaunchUpdate(); }

void CNewFeatureSettings::OnSelchangeFeatureList() { ShowDescription(m_list, m_features, this, kDescription); }

// --- the popups ----------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFeaturePopupBase, ornxml::CXMLDialog)
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_BN_CLICKED(kInstallNow, OnUpdateNow)
  ON_BN_CLICKED(kExit, OnExit)
END_MESSAGE_MAP()

CFeaturePopupBase::CFeaturePopupBase(UINT id, const wchar_t* picture, double scale, POINT at, CWnd* parent)
    : ornxml::CXMLDialog(GetXMLParser(), id, parent),
      m_id(id),
      m_parent(parent),
      m_pictureName(picture),
      m_scale(scale),
      m_at(at) {
  SetClassBackgroundColor(0x02FFFFFF);
}

void CFeaturePopupBase::Show() {
  if (!GetSafeHwnd()) {
    CWnd* parent = m_parent;
    if (!parent) parent = CWnd::FromHandle(::FindWindowW(L"BrantorMainWndClass", nullptr));
    if (!Create(m_id, parent)) return;
  }
  ShowWindow(SW_SHOW);
  ::SetForegroundWindow(m_hWnd);
}

BOOL CFeaturePopupBase::OnInitDialog() {
  ornxml::CXMLDialog::OnInitDialog();
  m_picture.reset();
  m_logo.reset();
  m_pictures = cPicture::Initialize();
  SetWindowText(LoadText(L"IDS_NEWFEATURE"));
  const CStdStr<wchar_t> images = TDib::GetImagesDir();
  m_picture = std::make_unique<cPicture>(images + m_pictureName);
  CString logo;
  if (FindText(L"IDS_LOGO_FILE", logo) && !logo.IsEmpty())
    m_logo = std::make_unique<cPicture>(images + L"ORNUI\\" + static_cast<const wchar_t*>(logo));
  if (!m_logo || !m_logo->isLoaded()) m_logo = std::make_unique<cPicture>(images + L"ORNUI\\logo_ENU.png");
  return TRUE;
}

void CFeaturePopupBase::OnCancel() {
  // Modeless: the window and its content stay until the host destroys it.
  ShowWindow(SW_HIDE);
}

BOOL CFeaturePopupBase::OnEraseBkgnd(CDC* dc) {
  const BOOL erased = static_cast<BOOL>(Default());
  HDC hdc = dc->GetSafeHdc();
  if (m_picture && m_picture->isLoaded()) {
    const int w = static_cast<int>(m_picture->GetWidth() * m_scale);
    const int h = static_cast<int>(m_picture->GetHeight() * m_scale);
    m_picture->render(hdc, RECT{m_at.x, m_at.y, m_at.x + w, m_at.y + h}, false, false);
  }
  if (m_logo && m_logo->isLoaded()) {
    CRect client;
    GetClientRect(&client);
    const int right = client.right - 10;
    m_logo->render(hdc, RECT{right - m_logo->GetWidth(), 8, right, 8 + m_logo->GetHeight()}, false, false);
  }
  return erased;
}

void CFeaturePopupBase::OnDestroy() {
  m_picture.reset();
  m_logo.reset();
  if (m_pictures) cPicture::DeInitialize();
  m_pictures = false;
  Default();
}

void CFeaturePopupBase::OnUpdateNow() {
  LaunchUpdate();
  OnExit();
}

BEGIN_MESSAGE_MAP(CNewFeatureSettingsPopup, CFeaturePopupBase)
  ON_CONTROL(LBN_SELCHANGE, kList, OnSelchangeFeatureList)
END_MESSAGE_MAP()

CNewFeatureSettingsPopup::CNewFeatureSettingsPopup(CWnd* parent)
    : CFeaturePopupBase(kTemplate, L"NewFeatures_large.png", 0.5, POINT{50, 28}, parent) {}

void CNewFeatureSettingsPopup::DoDataExchange(CDataExchange* dx) {
  CFeaturePopupBase::DoDataExchange(dx);
  if (!m_list.GetSafeHwnd()) m_list.SubclassDlgItem(kList, this);
}

BOOL CNewFeatureSettingsPopup::OnInitDialog() {
  CFeaturePopupBase::OnInitDialog();
  UpdateData(FALSE);
  FillFeatures();
  return TRUE;
}

void CNewFeatureSettingsPopup::FillFeatures() {
  std::vector<IDevice*> devices;
  for (int i = 0; s_pEventMgr; ++i) {
    IDevice* device = s_pEventMgr->GetNewFeatureDevice(i);
    if (!device) break;
    devices.push_back(device);
  }
  if (!devices.empty()) {
    // The customised text is a format: only its first "%s" is filled.
    CStdStr<wchar_t> names = devices.front()->GetDisplayName();
    for (size_t i = 1; i < devices.size(); ++i) names += L", " + devices[i]->GetDisplayName();
    const CString format = LoadText(L"IDS_NEW_FEATURE_POPUPTEXT");
    SetDlgItemText(kText, FillFirstText(static_cast<const wchar_t*>(format), names).c_str());
  }
  for (IDevice* device : devices)
    for (int i = 0; i < device->GetNewFeatureCount(); ++i)
      m_features.push_back(LookUpNewFeature(device->GetNewFeature(i)));
  FillFeatureList(m_list, m_features, this, kDescription);
}

void CNewFeatureSettingsPopup::OnSelchangeFeatureList() { ShowDescription(m_list, m_features, this, kDescription); }

CUnsupportedDevicePopup::CUnsupportedDevicePopup(CWnd* parent)
    : CFeaturePopupBase(kTemplate, L"image_unsupported_device.png", 0.8, POINT{50, 10}, parent) {}

}  // namespace ornui
