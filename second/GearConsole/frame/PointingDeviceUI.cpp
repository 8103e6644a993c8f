#include "PointingDeviceUI.h"

#include <objbase.h>

#include <cwchar>
#include <new>

#include "DeviceFacts.h"
#include "DrvApi.h"
#include "EventMgrUI.h"
#include "ProfileTranslator.h"

namespace gearconsole {

namespace {

// The owner of an erased memory.
constexpr wchar_t kErasedOwner[] = L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";

}  // namespace

CPointingDeviceUI::CPointingDeviceUI(CEventMgrUI* owner) : CDeviceUI(owner) {}

CPointingDeviceUI::~CPointingDeviceUI() { delete translator_; }

bool CPointingDeviceUI::Load() {
  wchar_t model[16];
  swprintf(model, 16, L"%x", static_cast<unsigned>(GetModel()));
  datalib::CDataServices* services = GetDataServices();
  services->Initialize(model, QuerySerialNumber(), 0, Owner() ? Owner()->GetStrings() : nullptr);
  translator_ = new (std::nothrow) CProfileTranslator(GetDeviceId(), services);
  if (!translator_) return false;
  switch (CheckOnboardOwner()) {
    case kOtherOwner:
      needsAssociation = true;
      break;
    case kUnreadable:
      needsAssociation = true;
      return false;
    default:
      break;
  }
  CDeviceUI::Load();
  initialUseOSDrivers = UsesOSDrivers(&initialDriverTypeRead);
  initialSpeedRead = ReadMouseSpeed(GetDeviceId(), initialSpeedX, initialSpeedY) == QD_SUCCESS;
  initialAccelerationRead = ReadMouseAcceleration(GetDeviceId(), initialAcceleration) == QD_SUCCESS;
  if (!initialAccelerationRead) initialAcceleration = -1;
  return true;
}

CPointingDeviceUI::OwnerCheck CPointingDeviceUI::CheckOnboardOwner() {
  GUID owner = {};
  CStdStr<wchar_t> name;
  const int status = translator_ ? translator_->GetDeviceName(&owner, &name) : PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  if (status == PMM_ERROR_OFFLINE_NO_OWNER) return kOurs;
  if (status != 0 && status != PMM_DEVICE_OFFLINE) return kUnreadable;
  wchar_t ownerText[261] = {};
  StringFromGUID2(owner, ownerText, 261);
  if (datalib::EqualsNoCase(ownerText, kErasedOwner)) return kNoOwner;
  std::wstring ours;
  GetDataServices()->GetProfileIndependent().GetDeviceParam(L"guid", ours);
  return datalib::EqualsNoCase(ours, ownerText) ? kOurs : kOtherOwner;
}

bool CPointingDeviceUI::IsResponding() {
  int x = 0, y = 0;
  ReadMouseSpeed(GetDeviceId(), x, y);
  return ReadMouseSpeed(GetDeviceId(), x, y) == QD_SUCCESS;
}

bool CPointingDeviceUI::SetMouseSpeed(int x, int y) {
  WriteMouseSpeed(GetDeviceId(), x, y);
  return true;
}

int CPointingDeviceUI::GetMouseSpeed(int& x, int& y) {
  ReadMouseSpeed(GetDeviceId(), x, y);
  return x;
}

int CPointingDeviceUI::GetAcceleration() {
  int value = -1;
  return ReadMouseAcceleration(GetDeviceId(), value) == QD_SUCCESS ? value : -1;
}

bool CPointingDeviceUI::SetAcceleration(int value) { return WriteMouseAcceleration(GetDeviceId(), value) == QD_SUCCESS; }

bool CPointingDeviceUI::SetWheelSpeed(unsigned speed) { return WriteWheelSpeed(GetDeviceId(), speed) == QD_SUCCESS; }

bool CPointingDeviceUI::UsesOSDrivers(bool* read) {
  ULONG record[3] = {12, 0, 0};
  const bool ok = PQD_DeviceControl(QD_GLOBAL_DUID, QD_GET_MOUSE_DRIVER_TYPE, record) == QD_SUCCESS;
  if (read) *read = ok;
  return ok && record[1] == 0;
}

bool CPointingDeviceUI::SetUseOSDrivers(bool use) {
  if (UsesOSDrivers() == use) return true;
  ULONG record[3] = {12, use ? 0u : 1u, 0};
  PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, record);
  return true;
}

void CPointingDeviceUI::GetSwapButtons(int& first, int& second) {
  datalib::StringMap settings;
  independent.GetSettings(settings);
  auto found = settings.find(L"SwapButtons");
  if (found == settings.end()) {
    first = second = -1;
    return;
  }
  const std::wstring& value = found->second;
  if (value.empty()) return;
  const size_t comma = value.find(L',');
  const int a = datalib::TextToInt(value.substr(0, comma));
  const int b = comma == std::wstring::npos ? 0 : datalib::TextToInt(value.substr(comma + 1));
  if (a != 0) first = a;
  if (b != 0) second = b;
}

bool CPointingDeviceUI::SetWirelessDuid(QD_DUID id) {
  wirelessId_ = id;
  return true;
}

bool CPointingDeviceUI::SetCordedDuid(QD_DUID id) {
  cordedId_ = id;
  return true;
}

int CPointingDeviceUI::GetLinkStatus(QD_DUID id) {
  return translator_ ? translator_->GetLinkStatus(id) : PMM_ERROR_NOT_INITIALIZED;
}

int CPointingDeviceUI::GetWriteStatus() {
  return translator_ ? translator_->GetWriteStatus() : PMM_ERROR_NOT_INITIALIZED;
}

bool CPointingDeviceUI::SwitchDuid(QD_DUID id) {
  if (!translator_) return false;
  translator_->SwitchDUID(id);
  return true;
}

}  // namespace gearconsole
