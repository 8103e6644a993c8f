#include "DeviceUI.h"

#include <cwchar>

#include "DeviceDescription.h"
#include "DeviceFacts.h"
#include "DrvApi.h"

namespace gearconsole {

CDeviceUI::CDeviceUI(CEventMgrUI* owner) : owner_(owner) {}

CDeviceUI::~CDeviceUI() {
  for (CProfileEntryXml& profile : profiles) dataServices_.ClearButtons(&profile);
  profiles.clear();
}

bool CDeviceUI::SetDeviceType(int type) {
  deviceType_ = type;
  return true;
}

bool CDeviceUI::SetDeviceId(QD_DUID id) {
  id_ = id;
  return true;
}

bool CDeviceUI::SetModel(int model) {
  model_ = model;
  wchar_t decimal[16];
  swprintf(decimal, 16, L"%d", model);
  modelText_ = decimal;
  return true;
}

bool CDeviceUI::Load() {
  independent.CopyFrom(dataServices_.CopyProfileIndependent());
  independent.modified = false;
  return true;
}

bool CDeviceUI::SetBusType(int bus) {
  busType_ = bus;
  return true;
}

text CDeviceUI::QuerySerialNumber() {
  std::wstring serial;
  if (!ReadDeviceSerial(id_, serial)) return text();
  return text(serial);
}

text CDeviceUI::GetFirmwareVersion() {
  std::wstring version;
  if (ReadFirmwareVersion(id_, version) != QD_SUCCESS) return text();
  return text(version);
}

bool CDeviceUI::SetSerial(text serial) {
  serial_ = std::move(serial);
  return true;
}

const DeviceDescription& CDeviceUI::GetDescription() {
  if (!descriptionRead_) {
    descriptionRead_ = true;
    dataServices_.GetDeviceDescription(description_);
  }
  return description_;
}

text CDeviceUI::GetDisplayName() {
  if (displayName_.empty()) {
    datalib::StringMap settings;
    independent.GetSettings(settings);
    if (auto own = settings.find(L"DisplayName"); own != settings.end()) displayName_ = own->second;
  }
  // A model without a readable description goes by its model's name.
  if (displayName_.empty()) {
    datalib::StringMap attributes;
    GetDescription().GetAttributes(attributes);
    for (const auto& [key, value] : attributes)
      if (datalib::EqualsNoCase(key, L"DisplayName")) {
        displayName_ = value;
        break;
      }
  }
  if (displayName_.empty()) {
    wchar_t folder[16];
    swprintf(folder, 16, L"%x", static_cast<unsigned>(model_));
    return text(folder);
  }
  return displayName_;
}

bool CDeviceUI::SetDisplayName(text name) {
  displayName_ = std::move(name);
  return true;
}

CProfileEntryXml* CDeviceUI::FindProfile(text name) {
  for (CProfileEntryXml& profile : profiles)
    if (profile.GetName() == name) return &profile;
  return nullptr;
}

bool CDeviceUI::ReadSetting(const wchar_t* key, text& cache, const wchar_t* fallback) {
  if (cache.empty()) {
    cache = fallback;
    datalib::StringMap settings;
    independent.GetSettings(settings);
    auto found = settings.find(key);
    if (found != settings.end()) {
      cache = found->second;
      cache.Trim();
    }
  }
  return true;
}

bool CDeviceUI::IsSingleProfile() {
  ReadSetting(L"SingleProfile", singleProfileText_, L"0");
  return singleProfileText_ == L"1";
}

bool CDeviceUI::SupportsLED() {
  ReadSetting(L"SupportsLED", supportsLedText_, L"1");
  return supportsLedText_ != L"0";
}

bool CDeviceUI::SetOnboardProfile(text name) {
  for (CProfileEntryXml& profile : profiles) {
    profile.SetSlotIndex(profile.GetName() == name ? 1 : -1);
    profile.modified = true;
  }
  return false;
}

namespace {
#pragma pack(push, 4)
struct tCapabilityRequest {
  ULONG Size;
  ULONG Reserved;
  const char* Name;
  ULONG Value;
  ULONG Reserved2;
};
#pragma pack(pop)
static_assert(sizeof(tCapabilityRequest) == 24);
}  // namespace

bool CDeviceUI::HasBattery() {
  tCapabilityRequest request = {24, 0, "BATTERY", 0, 0};
  return Control(QD_GET_CAPABILITY, &request) == QD_SUCCESS && request.Value != 0;
}

QD_STATUS CDeviceUI::Control(QD_DEVICE_FUNCTION function, void* data) const {
  return PQD_DeviceControl(id_, function, data);
}

}  // namespace gearconsole
