#include "ToolsCommMgr.h"

#include <shellapi.h>

#include "FileName.h"
#include "Module.h"
#include "QCMWrapper.h"
#include "Registry.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8116, kApplications = 6021, kStatePicture = 8122, kStateText = 8120, kLaunch = 8059,
               kWizard = 8060, kSoundLink = 8168, kSilence = 8132, kRestore = 8135;
constexpr UINT kInstalledBitmap = 6257, kMissingBitmap = 6258;

// The three applications: key name (the combo's item data), the text id of
// its name and of its download address.
struct Application {
  const wchar_t* key;
  const wchar_t* name;
  const wchar_t* download;
};
constexpr Application kApplicationTable[] = {
    {L"Skype", L"IDS_SKYPE_VERSION", L"IDS_SKYPE_DOWNLOAD_URL"},
    {L"AIM Triton", L"IDS_AIM_VERSION", L"IDS_AOL_DOWNLOAD_URL"},
    {L"Yahoo! Messenger", L"IDS_YIM_VERSION", L"IDS_YIM_DOWNLOAD_URL"},
};
enum { kSkype, kAim, kYahoo };

IVelmarisQCMWrapper* Client() { return s_pEventMgr ? s_pEventMgr->GetQCMWrapper() : nullptr; }

// The headset's audio device: the child of class 5 of the model 0x2000053.
IAudioDevice* HeadsetAudio() {
  IDevice* headset = s_pEventMgr ? s_pEventMgr->FindModel2000053() : nullptr;
  IDevice* child = headset ? s_pEventMgr->FindChildDevice(headset->GetHandle(), kAudioDevice) : nullptr;
  return child ? dynamic_cast<IAudioDevice*>(child) : nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CToolsCommunicationMgrSettings, CPageBase)

BEGIN_MESSAGE_MAP(CToolsCommunicationMgrSettings, CPageBase)
  ON_CONTROL(CBN_SELCHANGE, kApplications, OnSelchangeApplication)
  ON_BN_CLICKED(kLaunch, OnLaunchMessenger)
  ON_BN_CLICKED(kSilence, OnSilenceMusic)
  ON_BN_CLICKED(kWizard, OnOpenWizard)
  ON_CONTROL(STN_CLICKED, kSoundLink, OnOpenSoundSettings)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
END_MESSAGE_MAP()

CToolsCommunicationMgrSettings::CToolsCommunicationMgrSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kWizard;
  m_lastTabStop = kRestore;
  for (int i = 0; i < 3; ++i) m_keys[i] = kApplicationTable[i].key;
}

void CToolsCommunicationMgrSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_applications.GetSafeHwnd()) m_applications.SubclassDlgItem(kApplications, this);
  if (!m_soundLink.GetSafeHwnd()) {
    m_soundLink.SetNotifyParent(true);
    m_soundLink.SubclassDlgItem(kSoundLink, this);
  }
}

CStdStr<wchar_t> CToolsCommunicationMgrSettings::BuiltInDownloadAddress(const CStdStr<wchar_t>& key) {
  // The pages of the maker's web host that the event manager's
  // recommendations open, with the same setting and default.
  CStdStr<wchar_t> host;
  CRegistry registry(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", true);
  if (!registry.IsValid() || registry.ReadStringValue(L"WebHost", host) != 0 || host.empty())
    host = L"www.tarvello.example.com";
  const wchar_t* page = key == L"Skype" ? L"skype" : key == L"AIM Triton" ? L"aim" : L"yahoo";
  return host + L"/velmaris/" + page;
}

BOOL CToolsCommunicationMgrSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  m_soundLink.SetColours(0x6B7321, RGB(85, 26, 139), RGB(0, 102, 255));
  if (!m_installed.GetSafeHandle()) m_installed.LoadBitmap(kInstalledBitmap);
  if (!m_missing.GetSafeHandle()) m_missing.LoadBitmap(kMissingBitmap);
  RefreshControls(0);
  return TRUE;
}

void CToolsCommunicationMgrSettings::RefreshControls(int reset) {
  IVelmarisQCMWrapper* client = Client();
  if (!client) return;
  m_applications.ResetContent();
  CString names[3];
  for (int i = 0; i < 3; ++i) {
    if (!FindText(kApplicationTable[i].name, names[i]) || names[i].IsEmpty()) names[i] = kApplicationTable[i].key;
  }
  auto add = [&](int which) {
    const int at = m_applications.AddString(names[which]);
    if (at >= 0) m_applications.SetItemDataPtr(at, &m_keys[which]);
    return at;
  };
  auto find = [&](int which) {
    for (int i = 0; i < m_applications.GetCount(); ++i)
      if (m_applications.GetItemDataPtr(i) == &m_keys[which]) return i;
    return -1;
  };
  bool skypeInstalled = false;
  for (int i = 0; i < 3; ++i)
    if (client->IsApplicationInstalled(kApplicationTable[i].key)) {
      add(i);
      skypeInstalled = skypeInstalled || i == kSkype;
    }
  if (client->IsVoipEnabled()) {
    if (find(kSkype) < 0) add(kSkype);
    m_applications.SetCurSel(find(kSkype));
  } else {
    for (int which : {kAim, kYahoo})
      if (find(which) < 0) add(which);
    m_applications.SetCurSel(find(skypeInstalled ? kSkype : kAim));
  }
  OnSelchangeApplication();
  if (IAudioDevice* audio = HeadsetAudio()) {
    CheckItem(kSilence, audio->GetSilenceMusic(reset != 0));
    OnSilenceMusic();
  }
}

CStdStr<wchar_t> CToolsCommunicationMgrSettings::SelectedKey() {
  const int at = m_applications.GetSafeHwnd() ? m_applications.GetCurSel() : -1;
  auto* key = at >= 0 ? static_cast<CStdStr<wchar_t>*>(m_applications.GetItemDataPtr(at)) : nullptr;
  return key && key != reinterpret_cast<CStdStr<wchar_t>*>(-1) ? *key : CStdStr<wchar_t>();
}

void CToolsCommunicationMgrSettings::OnSelchangeApplication() {
  IVelmarisQCMWrapper* client = Client();
  const CStdStr<wchar_t> key = client ? SelectedKey() : CStdStr<wchar_t>();
  if (key.empty()) return;
  if (!client->m_communicationManager) {
    EnableItems({kApplications, kStateText, kLaunch}, false);
    SetDlgItemText(kStateText, L"");
    return;
  }
  EnableItems({kApplications, kStateText, kLaunch}, true);
  // A failed query counts as not installed.
  long state = 0;
  BSTR name = ::SysAllocString(key.c_str());
  const bool installed = SUCCEEDED(client->m_communicationManager->GetApplicationState(name, &state)) &&
                         qcm::IsPresentState(state);
  ::SysFreeString(name);
  SetDlgItemText(kStateText, LoadText(installed ? L"IDS_INSTALLED" : L"IDS_NOT_INSTALLED"));
  SetDlgItemText(kLaunch, LoadText(installed ? L"IDS_LAUNCH" : L"IDS_DOWNLOAD"));
  ::SendDlgItemMessageW(m_hWnd, kStatePicture, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(static_cast<HBITMAP>(installed ? m_installed : m_missing)));
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CToolsCommunicationMgrSettings::OnLaunchMessenger() {
  const CStdStr<wchar_t> key = SelectedKey();
  if (key.empty()) return;
  wchar_t label[128] = {};
  ::GetDlgItemTextW(m_hWnd, kLaunch, label, 128);
  if (LoadText(L"IDS_LAUNCH").CompareNoCase(label) != 0) {
    CStdStr<wchar_t> address;
    CString customised;
    for (const Application& application : kApplicationTable)
      if (key == application.key && FindText(application.download, customised) && !customised.IsEmpty())
        address = static_cast<const wchar_t*>(customised);
    if (address.empty()) address = BuiltInDownloadAddress(key);
    if (!address.empty()) ::ShellExecuteW(m_hWnd, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  IVelmarisQCMWrapper* client = Client();
  if (client && client->m_communicationManager) client->ShowApplication(key, false);
}

void CToolsCommunicationMgrSettings::OnSilenceMusic() {
  IVelmarisQCMWrapper* client = Client();
  if (!client || !client->m_communicationManager) return;
  const bool on = IsItemChecked(kSilence);
  client->m_communicationManager->SetOption(2, on ? VARIANT_TRUE : VARIANT_FALSE);
  if (IAudioDevice* audio = HeadsetAudio()) audio->SetSilenceMusic(on);
}

void CToolsCommunicationMgrSettings::OnOpenWizard() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  CStdStr<wchar_t> wizard = path;
  wizard = wizard.substr(0, wizard.rfind(L'\\') + 1) + L"OtWizard.exe";
  ShellOpen(wizard.c_str(), L"", nullptr);
}

void CToolsCommunicationMgrSettings::OnOpenSoundSettings() { ShellOpen(L"control", L"mmsys.cpl,,2", nullptr); }

}  // namespace ornui
