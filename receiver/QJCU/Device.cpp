#include "Device.h"

#include <cwctype>

#include "DeviceManager.h"
#include "QJException.h"

namespace qjcu {

namespace {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

bool IsHex(const std::wstring& s) {
  for (wchar_t c : s)
    if (!iswxdigit(c)) return false;
  return !s.empty();
}

// The receiver API's form "<prefix>_<3 hex>_<3 hex>_<5 hex>" with firmware
// number 0: what it writes for a version it does not know.
bool IsUnknownVersion(const std::wstring& text) {
  const size_t a = text.find(L'_');
  if (a == std::wstring::npos) return false;
  const size_t b = text.find(L'_', a + 1), c = b == std::wstring::npos ? b : text.find(L'_', b + 1);
  if (c == std::wstring::npos || text.find(L'_', c + 1) != std::wstring::npos) return false;
  const std::wstring number = text.substr(a + 1, b - a - 1), release = text.substr(b + 1, c - b - 1),
                     build = text.substr(c + 1);
  return number.size() == 3 && release.size() == 3 && build.size() == 5 && IsHex(number) && IsHex(release) &&
         IsHex(build) && wcstoul(number.c_str(), nullptr, 16) == 0;
}

std::wstring Dotted(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L'_') c = L'.';
  return text;
}

// Drops the first segment (up to "-" or ".") and the delimiter after it;
// leading delimiters are skipped, and a lone segment stays.
std::wstring WithoutFirstSegment(const std::wstring& text) {
  const size_t start = text.find_first_not_of(L"-.");
  if (start == std::wstring::npos) return text;
  const size_t end = text.find_first_of(L"-.", start);
  if (end == std::wstring::npos) return text;
  return text.substr(end + 1);
}

std::wstring Field(const wchar_t* text, size_t units) { return std::wstring(text, wcsnlen(text, units)); }

}  // namespace

std::wstring LoadText(UINT id) {
  const wchar_t* text = nullptr;
  const int n = LoadStringW(ThisModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, n) : std::wstring();
}

std::wstring FirmwareVersionText(const wchar_t* fw) {
  const std::wstring text = Field(fw, QJ_TEXT_UNITS);
  if (text.find(L"_0_0_0_HW_0") != std::wstring::npos || IsUnknownVersion(text)) return {};
  return WithoutFirstSegment(Dotted(text));
}

std::wstring NextFirmwareVersionText(const wchar_t* nextFw) {
  const std::wstring text = Field(nextFw, QJ_TEXT_UNITS);
  if (_wcsicmp(text.c_str(), L"0_0_0") == 0 || IsUnknownVersion(text)) return {};
  return WithoutFirstSegment(Dotted(text));
}

std::wstring BootloaderVersionText(const wchar_t* bootloader) {
  const std::wstring text = Field(bootloader, QJ_TEXT_UNITS);
  if (text.find(L"000_000") != std::wstring::npos) return {};
  return Dotted(text);
}

// ---------------------------------------------------------------------------

Device::Device(QJ_HANDLE handle, DeviceManager* owner) : owner_(owner), handle_(handle) {
  Check(QJ_GetDeviceInfo(handle, &info_));
}

QJ_DEVICE_INFO Device::Info() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return info_;
}

int32_t Device::DevType() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return info_.DevType;
}

bool Device::IsReceiver() const { return IsReceiverType(DevType()); }

bool Device::IsPresent() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return present_;
}

bool Device::IsGhost() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return ghost_;
}

bool Device::IsUnpaired() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return unpaired_;
}

bool Device::IsUserActive() const {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  return userActive_;
}

void Device::SetUnpaired() {
  Tarvello::Native::SynchLock lock(owner_->Lock());
  unpaired_ = true;
}

std::wstring Device::GetKindName() const {
  switch (DevType()) {
    case kDevMouse: return LoadText(kStringMouse);
    case kDevKeyboard: return LoadText(kStringKeyboard);
    case kDevNumberPad: return LoadText(kStringNumberPad);
    case kDevNone: return LoadText(kStringDevice);
    case kDevReceiver:
    case kDevReceiverDfu: return LoadText(kStringReceiver);
    default: return L"Unknown Type";
  }
}

std::wstring Device::GetName() const {
  const QJ_DEVICE_INFO info = Info();
  if (info.DevType == kDevReceiver) return LoadText(kStringWirelessReceiver);
  if (info.DevType == kDevReceiverDfu) return LoadText(kStringWirelessReceiverDfu);
  return Field(info.Name, QJ_TEXT_UNITS);
}

std::wstring Device::GetDisplayName() const {
  if (IsReceiver()) return GetName();
  return GetKindName() + L" " + GetName();
}

std::wstring Device::GetSerialNumber() const { return Field(Info().SN, QJ_TEXT_UNITS); }

bool Device::HasSerialNumber(const std::wstring& serial) const { return GetSerialNumber() == serial; }

std::wstring Device::GetFirmwareVersionText() const { return FirmwareVersionText(Info().FW); }
std::wstring Device::GetNextFirmwareVersionText() const { return NextFirmwareVersionText(Info().NextFW); }
std::wstring Device::GetBootloaderVersionText() const { return BootloaderVersionText(Info().Bootloader); }

std::vector<Device*> Device::GetChildren() const {
  std::vector<Device*> children;
  owner_->GetDevicesOfReceiver(children, handle_);
  return children;
}

void Device::Refresh() {
  QJ_DEVICE_INFO info = {};
  Check(QJ_GetDeviceInfo(handle_, &info));
  Tarvello::Native::SynchLock lock(owner_->Lock());
  info_ = info;
}

void Device::StartFirmwareUpdate() { Check(QJ_DFUAction(handle_, IsReceiver() ? 0 : 3, 0)); }

}  // namespace qjcu
