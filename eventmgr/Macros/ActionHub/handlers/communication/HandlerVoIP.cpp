#include "HandlerVoIP.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "StatusWnd.h"

namespace orn {

namespace {

bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }
bool Contains(const wchar_t* text, const wchar_t* part) { return text && wcsstr(text, part); }

// Set-top model whose display shows the call state when no client runs.
void FallbackIndicator(IEventMgr* host, int code) {
  IDevice* device = host ? host->FindModel2000053() : nullptr;
  IDisplayDevice* display = device ? device->GetChildDisplayDevice() : nullptr;
  if (!display) return;
  display->SetDisplayControl(code == 3 ? 4864 : code == 4 ? 4352 : 0);
}

bool MessagesAllowed(ITrigger* trigger) {
  IDevice* device = trigger->GetDevice();
  return !device || device->HasNoOSD();
}

VARIANT ShortVariant(SHORT value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_I2;
  variant.iVal = value;
  return variant;
}

// The headset flag of the device manager: its entry 42 answers -1 when the
// value of entry 44 tells it.
bool HeadsetFlag(IVelmarisQCMWrapper& client) {
  VARIANT_BOOL known = VARIANT_FALSE;
  CallTableEntry(client.m_deviceManager, qcm::kGetDeviceFlag, 0L, &known);
  if (known != -1) return false;
  VARIANT value;
  VariantInit(&value);
  CallTableEntry(client.m_deviceManager, qcm::kGetDeviceValue, 0L, &value);
  const bool set = value.iVal == -1;
  VariantClear(&value);
  return set;
}


}  // namespace

void SetCurrentApplication(IVelmarisQCMWrapper& client, const CStdStr<wchar_t>& name) {
  SysFreeString(client.m_activeApplication);
  client.m_activeApplication = SysAllocString(name.c_str());
}

CHandlerVoIP::CHandlerVoIP()
    : m_applications(this), m_programs(this), m_numberPanel(this), m_presetPanel(this) {
  DefineParamText(L"SupportedApps", L"");
  DefineParamText(L"VoIPClient", L"");
  DefineParamBool(L"ShowUIDlg", true);
  for (const wchar_t* name : {L"VOIPAction", L"CALLTO_ID", L"CALL_NUMBER"}) DefineParamText(name, L"");
  DefineParamBool(L"CALLTO_ID_IS_NO", false);
  for (const wchar_t* name : {L"DefClient", L"VOIP_MAIN_XML_TAG", L"VOIP_APP_TAG_NAME", L"VOIPHelpFile",
                              L"VOIPHelpURL", L"preset_action"})
    DefineParamText(name, L"");
}

CHandlerVoIP::~CHandlerVoIP() {
  for (CDialog* panel : std::initializer_list<CDialog*>{&m_applications, &m_programs, &m_numberPanel, &m_presetPanel})
    if (panel->GetSafeHwnd()) panel->DestroyWindow();
}

IMacro* CHandlerVoIP::Create() { return new (std::nothrow) CHandlerVoIP; }

int CHandlerVoIP::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"VoIP\"  ";
  return 1;
}

int CHandlerVoIP::ActionCode(const CStdStr<wchar_t>& text) {
  static const struct {
    const wchar_t* text;
    Action code;
  } kActions[] = {{L"Launch", kLaunch},       {L"Call", kCall},   {L"Hangup", kHangup},
                  {L"Mute", kMute},           {L"VOLUMEUP", kVolumeUp}, {L"VOLUMEDOWN", kVolumeDown},
                  {L"CallNumber", kCallNumber}, {L"Dial", kDial}, {L"chat", kChat},
                  {L"Preset", kPreset},       {L"Launch2", kLaunch2}, {L"ExtHeadset", kExtHeadset}};
  for (const auto& action : kActions)
    if (Same(text, action.text)) return action.code;
  return kNoAction;
}

int CHandlerVoIP::OnParamsLoaded() {
  GetParam(L"VOIPAction", m_action);
  GetParam(L"CALLTO_ID", m_contact);
  GetParamBool(L"CALLTO_ID_IS_NO", m_numberFlag);
  GetParam(L"VoIPClient", m_application);
  GetParam(L"CALL_NUMBER", m_number);
  m_code = ActionCode(m_action);
  if (m_code == kLaunch) m_programs.BuildVoipProgramList();
  if (m_code == kLaunch2) {
    if (IVelmarisQCMWrapper* client = m_host ? m_host->GetQCMWrapper() : nullptr) {
      m_applications.BuildVoipApplicationList();
      if (!m_application.empty()) SetCurrentApplication(*client, m_application);
    }
  }
  return 1;
}

int CHandlerVoIP::OnParamsSaving() {
  SetParam(L"VOIPAction", m_action);
  SetParam(L"CALLTO_ID", m_contact);
  SetParamBool(L"CALLTO_ID_IS_NO", m_numberFlag);
  SetParam(L"VoIPClient", m_application);
  SetParam(L"CALL_NUMBER", m_number);
  return 1;
}

int CHandlerVoIP::CreateConfigWindow(CWnd* parent, int x, int y) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  if (!show) return 0;
  if (m_host) m_host->GetQCMWrapper();
  if (!m_shown) {
    switch (m_code) {
      case kLaunch: m_shown = &m_programs, m_shownTemplate = CHandlerVOIPDlg::IDD; break;
      case kCallNumber: m_shown = &m_numberPanel, m_shownTemplate = CHandlerVOIPDialNoDlg::IDD; break;
      case kPreset: m_shown = &m_presetPanel, m_shownTemplate = CHandlerVOIPContactDlg::IDD; break;
      case kLaunch2: m_shown = &m_applications, m_shownTemplate = CHandlerVOIPDlg2::IDD; break;
      default: return 0;
    }
  }
  return ShowEmbeddedPanel(*m_shown, m_shownTemplate, parent, x, y);
}

int CHandlerVoIP::DestroyConfigWindow() {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  if (show && m_shown) {
    if (m_shown->GetSafeHwnd()) m_shown->DestroyWindow();
    m_shown = nullptr;
  }
  return 1;
}

int CHandlerVoIP::Go(const wchar_t* argument, ITrigger* trigger) {
  if (!trigger) return 1;
  switch (m_code) {
    case kLaunch: m_programs.LaunchVoipProgram(); return 1;
    case kMute: Mute(trigger); return 1;
    case kVolumeUp:
    case kVolumeDown: StepVolume(trigger, m_code == kVolumeUp); return 1;
    case kPreset: {
      CStdStr<wchar_t> preset;
      GetParam(L"preset_action", preset);
      if (Contains(argument, L"ButtonDown") && !Same(preset, L"Dial")) {
        CHandlerLongPress::Go(argument, trigger);
        return 1;
      }
      break;
    }
    case kNoAction: return 1;
    default: break;
  }
  IEventMgr* host = trigger->GetHost();
  IVelmarisQCMWrapper* client = host ? host->GetQCMWrapper() : nullptr;
  if (!client) return 1;

  if (Contains(argument, L"ButtonLongPress")) {
    if (!client->m_communicationManager) return 1;
    BSTR contact = nullptr;
    CallTableEntry(client->m_communicationManager, qcm::kConversationContact, client->m_activeApplication, &contact);
    const CStdStr<wchar_t> text = contact ? contact : L"";
    SysFreeString(contact);
    const CStdStr<wchar_t> current = client->m_activeApplication ? client->m_activeApplication : L"";
    if (!text.empty() && !current.empty()) {
      m_contact = text;
      m_application = current;
      host->SaveUserSettings();
    }
    return 1;
  }

  const auto callNumber = [&] {
    if (m_number.empty()) return;
    m_application = L"Skype";
    client->DialNumber(m_number, m_application);
  };
  const auto call = [&] {
    if (m_contact.empty()) client->AnswerOrShow();
    else client->CallContact(m_contact, m_application);
  };
  switch (m_code) {
    case kCall: call(); break;
    case kHangup: client->HangUp(); break;
    case kCallNumber: callNumber(); break;
    case kDial: client->ShowActiveApplication(); break;
    case kChat:
      if (!m_contact.empty()) client->OpenConversation(m_contact, m_application);
      break;
    case kPreset: {
      CStdStr<wchar_t> preset;
      GetParam(L"preset_action", preset);
      if (Same(preset, L"Call")) {
        if (!m_contact.empty()) client->CallContact(m_contact, m_application);
      } else if (Same(preset, L"Dial")) {
        callNumber();
      }
      break;
    }
    case kLaunch2:
      if (client->m_communicationManager) return m_applications.OpenVoipApplication();
      call();
      break;
    case kExtHeadset: SendMuteState(*client, HeadsetFlag(*client)); break;
    default: break;
  }
  return 1;
}


void CHandlerVoIP::SendMuteState(IVelmarisQCMWrapper& client, bool headset) {
  for (SHORT value : {SHORT(0), SHORT(-1)})
    CallTableEntry(client.m_communicationManager, qcm::kSetApplicationProperty, client.m_callApplication, 11L,
                   ShortVariant(value));
  if (!headset) return;
  for (SHORT value : {SHORT(0), SHORT(-1)})
    CallTableEntry(client.m_deviceManager, qcm::kSetDeviceValue, 0L, ShortVariant(value));
}

void CHandlerVoIP::Mute(ITrigger* trigger) {
  IEventMgr* host = trigger->GetHost();
  if (!host) return;
  IVelmarisQCMWrapper* client = host->GetQCMWrapper();
  const int muted = m_volume.ToggleDeviceMute(kHeadsetName, kMicrophoneLine);
  const bool headset = client && HeadsetFlag(*client);
  if (muted == 0) {
    if (client) {
      client->SetCallIndicator(4);
      SendMuteState(*client, headset);
    } else {
      FallbackIndicator(host, 4);
    }
  } else if (muted < 0) {
    return;
  } else if (client) {
    client->SetCallIndicator(3);
  } else {
    FallbackIndicator(host, 3);
  }
  if (!MessagesAllowed(trigger)) return;
  if (CStatusWnd* status = GetStatusWnd())
    status->ShowText(LibraryText(L"IDS_COMMUNICATION_MUTE_OSD", L"MUTE").c_str(), nullptr, 0,
                     muted ? L"RGB(255,0,0)" : L"RGB(0,255,0)", nullptr);
}

void CHandlerVoIP::StepVolume(ITrigger* trigger, bool up) {
  const DWORD level = up ? m_volume.StepDeviceVolumeUp(kHeadsetName) : m_volume.StepDeviceVolumeDown(kHeadsetName);
  if (!MessagesAllowed(trigger)) return;
  const DWORD clamped = std::min<DWORD>(level, 65535);
  const int steps = static_cast<int>(clamped * 32 / 65535);
  if (CStatusWnd* status = GetStatusWnd())
    status->ShowMeter(steps, CStatusWnd::kBars, LibraryText(L"IDS_COMMUNICATION_VOLUME_OSD", L"VOLUME").c_str());
}

}  // namespace orn
