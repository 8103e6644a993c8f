// The gaming mouse's five onboard profile slots, kept in step with the
// profile map through ProfileVault's translator: ownership, start-up,
// synchronisation, slot choice, the LED preview and what the settings
// program is told.
#include <objbase.h>

#include "DeviceLock.h"
#include "DeviceSerial.h"
#include "EventMgr.h"
#include "Names.h"
#include "PointingDevice.h"
#include "ProfileTranslator.h"

namespace velmarisii {

namespace {

constexpr wchar_t kNoOwnerMark[] = L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
constexpr wchar_t kGuidSetting[] = L"guid";

// The device whose preview timer was started last.
QD_DUID g_previewDuid = 0;

text GuidText(const GUID& guid) {
  wchar_t textForm[64] = {};
  StringFromGUID2(guid, textForm, 64);
  return textForm;
}

void TellSettingsProgram(const wchar_t* message) {
  if (HWND settings = FindWindowW(kSettingsWindowClass, nullptr))
    PostMessageW(settings, RegisterWindowMessageW(message), 0, 0);
}

text StoredGuid(datalib::CDataServices& services) {
  datalib::StringMap settings;
  services.GetProfileIndependent().GetSettings(settings);
  auto it = settings.find(kGuidSetting);
  return it == settings.end() ? text() : it->second;
}

void StoreGuid(datalib::CDataServices& services, const text& guid) {
  datalib::CProfileIndependent independent = services.GetProfileIndependent();
  datalib::StringMap settings;
  independent.GetSettings(settings);
  settings[kGuidSetting] = guid;
  independent.SetSettings(settings);
  if (independent.GetName().empty()) independent.SetName(L"ProfileIndependent");
  services.SaveProfile(&independent, 2);
}

CStdStr<wchar_t> Std(const text& t) { return CStdStr<wchar_t>(t.c_str()); }

}  // namespace

bool CPointingDevice::IsLinkVariant() const { return static_cast<ULONG>(m_model) == kWirelessGamingModel; }

int CPointingDevice::SoftwareTriggered() {
  int value = 0;
  m_services.GetProfileIndependent().GetIntParam(kSoftwareTriggeredProfiles, value);
  return value;
}

bool CPointingDevice::UsesSoftwareProfiles() { return SoftwareTriggered() > 0; }

void CPointingDevice::BuildIndependentTable() {
  m_independentTable.ReleaseAll();
  datalib::CProfileIndependent independent = m_services.GetProfileIndependent();
  m_independentTable.Build(independent);
}

CPointingDevice::Owner CPointingDevice::CheckOwnership() {
  if (m_translator->GetDeviceName(&m_ownerGuid, nullptr) != 0) return kUnreadable;
  if (_wcsicmp(GuidText(m_ownerGuid).c_str(), kNoOwnerMark) == 0) return kNoOwner;
  m_ownerGuidText = StoredGuid(m_services);
  return _wcsicmp(m_ownerGuidText.c_str(), GuidText(m_ownerGuid).c_str()) == 0 ? kThisInstallation
                                                                               : kOtherInstallation;
}

void CPointingDevice::NewOwnerGuid() {
  CoCreateGuid(&m_ownerGuid);
  m_ownerGuidText = GuidText(m_ownerGuid);
}

bool CPointingDevice::SettleOwnership(bool* answer) {
  switch (CheckOwnership()) {
    case kNoOwner:
      TakeOwnership();
      break;
    case kThisInstallation:
      SyncAndAssignSlots(&m_activeSlot, false);
      break;
    case kOtherInstallation:
      if (IsLinkVariant()) m_ownershipSettled = true;
      *answer = true;
      return false;
    case kUnreadable:
      if (IsLinkVariant()) m_ownershipSettled = false;
      *answer = false;
      return false;
  }
  m_ownershipSettled = true;
  m_onboardInUse = true;
  return true;
}

void CPointingDevice::TakeOwnership() {
  NewOwnerGuid();
  StoreGuid(m_services, m_ownerGuidText);
  SyncAndAssignSlots(&m_activeSlot, false);
}

int CPointingDevice::SyncAndAssignSlots(int* slot, bool takeOwnership) {
  if (!m_translator) return -1;
  if (!m_synchronised) {
    m_synchronised = true;
    bool profileActive = false;
    if (const int e = m_translator->Synchronize(m_ownerGuid, slot, takeOwnership, &profileActive)) return e;
  }
  m_services.GetSlotProfileNames(m_slotProfileNames);
  for (int n = 1; n <= 5; ++n) {
    CStdStr<wchar_t> name = Std(SlotName(n));
    if (name.empty())
      m_translator->Clear(n);
    else
      m_translator->Assign(n, name);
  }
  return 0;
}

const text& CPointingDevice::SlotName(int slot) const {
  static const text none;
  return slot >= 0 && static_cast<size_t>(slot) < m_slotProfileNames.size() ? m_slotProfileNames[slot] : none;
}

void CPointingDevice::ActivateSlot(int slot) {
  const text name = SlotName(slot);
  CStdStr<wchar_t> profile = Std(name);
  m_translator->Activate(CProfileTranslator::Manual, profile, slot);
  ApplyProfileSettings(name);
  m_slotProfileName = name;
}

void CPointingDevice::ListenToForeground() {
  m_chooser.LoadProfileMap(static_cast<unsigned>(m_model), 1, m_serialText);
  m_slotProfileName.clear();
}

int CPointingDevice::Start() {
  GetEventMgr()->GetDeviceSerial(&m_duid, m_serialText);
  m_activeSlot = -1;
  wchar_t model[16];
  swprintf(model, 16, L"%x", static_cast<unsigned>(m_model));
  m_services.Initialize(model, m_serialText, 0, GetEventMgr()->GetStrings());
  m_translator = new (std::nothrow) CProfileTranslator(m_duid, &m_services);
  if (!m_translator) return false;
  bool answer = false;
  if (!SettleOwnership(&answer)) return answer;
  BuildIndependentTable();
  if (SoftwareTriggered() != 0) {
    ListenToForeground();
    ActivateProgramProfile(ProgramOfWindow(GetForegroundWindow()));
    GetEventMgr()->AddForegroundCallback(&OnForegroundChange, m_duid);
  } else if (!SlotName(m_activeSlot).empty()) {
    ActivateSlot(m_activeSlot);
  }
  return true;
}

bool CPointingDevice::Activate() {
  if (m_onboardInUse) return true;
  m_onboardInUse = true;
  Reset();
  if (m_ownerGuidText.empty() || m_ownerGuidText == L"0") {
    NewOwnerGuid();
    wchar_t model[16];
    swprintf(model, 16, L"%x", static_cast<unsigned>(m_model));
    m_services.Initialize(model, m_serialText, 0, GetEventMgr()->GetStrings());
    StoreGuid(m_services, m_ownerGuidText);
  } else {
    CLSIDFromString(m_ownerGuidText.c_str(), &m_ownerGuid);
  }
  Resynchronize(false, true, true);
  if (IsLinkVariant()) TellSettingsProgram(kUpdateLinkMessage);
  BuildIndependentTable();
  return true;
}

bool CPointingDevice::Deactivate() {
  if (m_translator && m_onboardInUse) m_translator->Display(0);
  return true;
}

bool CPointingDevice::Refresh(int) {
  Reset();
  Resynchronize(true, false, true);
  return true;
}

void CPointingDevice::Reset() {
  if (GetEventMgr()) GetEventMgr()->RemoveForegroundCallback(&OnForegroundChange, m_duid);
  DeviceLock lock(m_mutex, 5000);
  if (!lock.Held()) return;
  ClearProfile();
  SetWheelSpeed(1);
}

bool CPointingDevice::Resynchronize(bool warn, bool takeOwnership, bool synchronize) {
  if (!m_translator || !m_onboardInUse) return false;
  bool suppressWarning = false;
  if (synchronize) {
    int slot = m_activeSlot > 0 ? m_activeSlot : 1;
    if (IsLinkVariant() && warn && m_translator->GetLinkStatus(static_cast<unsigned __int64>(-1)) == PML_LINKLOSS)
      suppressWarning = true;
    SyncAndAssignSlots(&slot, takeOwnership);
    if (slot >= 1 && static_cast<size_t>(slot) < m_slotProfileNames.size()) m_activeSlot = slot;
  }
  if (IsLinkVariant() && warn && !suppressWarning) {
    const int status = m_translator->GetWriteStatus();
    if (status == PMW_PENDING || status == PMW_WRITING) TellSettingsProgram(kBurnWarnMessage);
  }
  if (SoftwareTriggered() != 0) {
    ListenToForeground();
    GetEventMgr()->AddForegroundCallback(&OnForegroundChange, m_duid);
    return true;
  }
  if (!SlotName(m_activeSlot).empty()) {
    ActivateSlot(m_activeSlot);
    return true;
  }
  bool activated = false;
  if (!m_slotProfileName.empty())
    for (int n = 1; n < static_cast<int>(m_slotProfileNames.size()); ++n)
      if (_wcsicmp(m_slotProfileNames[n].c_str(), m_slotProfileName.c_str()) == 0) {
        m_activeSlot = n;
        ActivateSlot(n);
        activated = true;
        break;
      }
  if (!synchronize && !SlotName(m_activeSlot).empty()) {
    ActivateSlot(m_activeSlot);
    activated = true;
  }
  if (!activated)
    for (int n = 1; n < static_cast<int>(m_slotProfileNames.size()); ++n)
      if (!m_slotProfileNames[n].empty()) {
        m_activeSlot = n;
        ActivateSlot(n);
        break;
      }
  return true;
}

bool CPointingDevice::IsValidSlot(int slot) {
  return m_slotProfileNames.size() >= 2 && slot >= 1 && static_cast<size_t>(slot) < m_slotProfileNames.size() &&
         !m_slotProfileNames[slot].empty();
}

bool CPointingDevice::Clamp(int& slot) const {
  const int size = static_cast<int>(m_slotProfileNames.size());
  const bool valid = slot >= 1 && slot < size;
  if (size > 1) {
    if (slot >= size) slot = size - 1;
    if (slot < 1) slot = 1;
  } else {
    slot = 1;
  }
  return valid;
}

bool CPointingDevice::SelectSlot(int slot) {
  if (!m_translator) return false;
  if (!Clamp(slot)) return true;
  text name = SlotName(slot);
  if (name.empty()) {
    name = SlotName(m_activeSlot);
    if (name.empty()) return false;
  } else {
    m_activeSlot = slot;
  }
  m_slotProfileName = name;
  CStdStr<wchar_t> profile = Std(name);
  m_translator->Activate(CProfileTranslator::Manual, profile, m_activeSlot);
  ApplyProfileSettings(name);
  return true;
}

bool CPointingDevice::ShowSlot(int slot) {
  if (!Clamp(slot)) return false;
  if (SlotName(slot).empty() || !m_translator) return false;
  m_translator->Display(slot);
  return true;
}

QD_STATUS CPointingDevice::SynchronizeOnboard() {
  if (!m_onboardInUse || !m_translator) return QD_SUCCESS;
  bool profileActive = false;
  const int e = m_translator->Synchronize(m_ownerGuid, &m_activeSlot, false, &profileActive);
  if (e == PMM_ERROR_OFFLINE_NO_OWNER || e == PMM_ERROR_NOT_OWNER) {
    Reset();
    m_onboardInUse = false;
    m_synchronised = false;
    return QD_SUCCESS;
  }
  if (e) return static_cast<QD_STATUS>(e);
  if (profileActive || SoftwareTriggered() != 0) return QD_SUCCESS;
  if (m_activeSlot >= 1 && m_activeSlot <= 5)
    PostMessageW(GetWindow(), kSelectSlotMessage, static_cast<WPARAM>(m_duid), m_activeSlot);
  return QD_SUCCESS;
}

bool CPointingDevice::SwitchDuid(QD_DUID duid) {
  DeviceLock lock(m_mutex, 2000);
  if (!lock.Held()) return false;
  if (!m_translator) return false;
  m_translator->SwitchDUID(duid);
  if (m_onboardInUse) {
    bool profileActive = false;
    m_translator->Synchronize(m_ownerGuid, &m_activeSlot, false, &profileActive);
  }
  return true;
}

QD_STATUS CPointingDevice::LockedRefresh() {
  DeviceLock lock(m_mutex, 2000);
  if (!lock.Held()) return lock.Wait();
  EnsureOwnership();
  return QD_SUCCESS;
}

bool CPointingDevice::EnsureOwnership() {
  if (m_ownershipSettled) return true;
  if (!m_translator) return false;
  bool answer = false;
  if (!SettleOwnership(&answer)) return answer;
  return true;
}

bool CPointingDevice::RestartTimer(int ms) {
  if (m_previewTimer) KillTimer(nullptr, m_previewTimer);
  m_previewTimer = 0;
  if (ms < 1) return false;
  m_previewTimer = SetTimer(nullptr, 0, static_cast<UINT>(ms), &OnPreviewTimer);
  g_previewDuid = m_duid;
  return true;
}

void CALLBACK CPointingDevice::OnPreviewTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (!g_pointingEventMgr) return;
  if (auto* device = dynamic_cast<CPointingDevice*>(g_pointingEventMgr->FindDevice(g_previewDuid))) {
    if (device->m_previewTimer == timer) device->m_previewTimer = 0;
    device->SetPreviewShown(false);
    device->ClearLeds();
  }
}

bool CPointingDevice::ClearLeds() {
  if (m_translator) m_translator->Display(0);
  return true;
}

}  // namespace velmarisii
