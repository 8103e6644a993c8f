/*
 * Turns the receiver API's callbacks into a map of Device records and into messages for the
 * listener window. An event enters through OnApiEvent, and Dispatch updates the record and posts
 * the news under the lock, so the window reacts later, outside the callback. The queries read the
 * same map under the same lock and hand out its own pointers, not copies. A removed device keeps
 * its record, marked as not present, so pointers in queued messages stay valid until Stop.
 */
#include "DeviceManager.h"

#include <cstdio>

#include "Configuration.h"
#include "Controller.h"
#include "QJException.h"

namespace qjcu {

using Guard = Tarvello::Native::SynchLock;

void DeviceManager::Initialize(QJController* controller) {
  {
    // The controller is set before the API starts, so an early event finds a window to post to.
    // The lock is released before QJ_Initialize, because a callback arriving during that call
    // takes it too.
    Guard guard(lock_);
    controller_ = controller;
  }
  wchar_t arguments[64];
  swprintf(arguments, 64, L"/lang:%ls", GetConfiguration()->GetLanguage().c_str());
  Check(QJ_Initialize(&DeviceManager::OnApiEvent, reinterpret_cast<uint64_t>(this), arguments));
}

void DeviceManager::OnApiEvent(uint64_t context, QJ_HANDLE handle, QJ_EVENT event, uint64_t parameter) {
  // The receiver API neither catches nor expects anything: nothing leaves.
  try {
    reinterpret_cast<DeviceManager*>(context)->Dispatch(handle, event, parameter);
  } catch (...) {
  }
}

void DeviceManager::Dispatch(QJ_HANDLE handle, QJ_EVENT event, uint64_t parameter) {
  Guard guard(lock_);
  // A callback that waited for the lock while Stop ran gets here after the records are gone.
  if (stopped_) return;
  // The low 32 bits are read as signed, so 0xFFFFFFFF arrives as -1 in a 64-bit process too.
  const LPARAM value = static_cast<LPARAM>(static_cast<int32_t>(parameter));
  // These three do not need a known record: an arrival has none yet, a removal may concern a
  // skipped device, and the end of the enumeration names no device.
  switch (event) {
    case QJ_EVENT_DEVICE_ARRIVAL: OnDeviceArrival(handle); return;
    case QJ_EVENT_DEVICE_REMOVAL: OnDeviceRemoval(handle); return;
    case QJ_EVENT_ENUMERATION_COMPLETE: Post(kMsgEnumerationComplete, nullptr, 0); return;
    default: break;
  }
  // A handler added below for a higher event number is reached only once this bound is raised.
  if (event > QJ_EVENT_PAIRING_STATUS) return;
  Device* device = FindDevice(handle);
  if (!device) return;
  switch (event) {
    case QJ_EVENT_WIRELESS_STATUS:
      if (!Refresh(device, L"DeviceManager::OnWirelessStatusChanged() : Failed to update DeviceInfo : status = 0x%x")) return;
      // Refresh overwrites the whole record, so the event's own value goes in after it and wins
      // over the value just read.
      device->info_.RadioStatus = static_cast<int32_t>(value);
      Post(kMsgWirelessStatus, device, value);
      return;
    case QJ_EVENT_DFU_PROGRESS: Post(kMsgDfuProgress, device, value); return;
    case QJ_EVENT_DFU_BATTERY_CHECK: Post(kMsgDfuBatteryCheck, device, value); return;
    case QJ_EVENT_DFU_STATUS_CHANGED:
      // Posted first, so the window hears of the status even when the read below fails. A
      // receiver's record is not read anew; only its status changes.
      Post(kMsgDfuStatus, device, value);
      if (!device->IsReceiver() &&
          !Refresh(device, L"DeviceManager::OnDfuStatusChanged() : Failed to update DeviceInfo : status = 0x%x"))
        return;
      device->info_.DFUStatus = static_cast<int32_t>(value);
      return;
    case QJ_EVENT_BATTERY_STATUS:
      if (!Refresh(device, L"DeviceManager::OnBatteryStatusChanged() : Failed to update DeviceInfo : status = 0x%x")) return;
      device->info_.Battery = static_cast<int32_t>(value);
      Post(kMsgBatteryStatus, device, value);
      return;
    case QJ_EVENT_USER_ACTIVITY:
      device->userActive_ = parameter != 0;
      Post(kMsgUserActivity, device, parameter != 0 ? 1 : 0);
      return;
    case QJ_EVENT_DEVICE_POWER_UP:
      if (!Refresh(device, L"DeviceManager::OnPowerUp() : Failed to update DeviceInfo : status = 0x%x")) return;
      Post(kMsgPowerUp, device, 0);
      return;
    case QJ_EVENT_DFU_MILESTONE: Post(kMsgDfuMilestone, device, value); return;
    case QJ_EVENT_PAIRING_STATUS:
      if (!Refresh(device, L"DeviceManager::OnPairingStatusReport() : Failed to update DeviceInfo : status = 0x%x")) return;
      Post(kMsgPairingStatus, device, value);
      return;
    default: return;
  }
}

void DeviceManager::OnDeviceArrival(QJ_HANDLE handle) {
  // Since records outlive removal, a handle used again after its device left is caught here as
  // well, and the first record stays.
  if (devices_.count(handle)) {
    Log(L"DeviceManager::OnDeviceArrival() : QJ_HANDLE has been recycled!!!! : bug to be fixed in the QJ api");
    return;
  }
  Device* device = nullptr;
  try {
    // Only a QJException is dealt with here; anything else ends in OnApiEvent, which swallows it.
    device = new Device(handle, this);
  } catch (const QJException& e) {
    Log(L"DeviceManager::OnDeviceArrival() : Failed to access QJ device : status = 0x%x", e.Status());
    return;
  }
  // The receiver API marks every receiver in update mode as of the Quenmark
  // family, whichever receiver it was: one left in its boot loader is kept,
  // so that the utility can flash it back into a receiver.
  const bool quenmark = device->info_.RadioType == 4 && device->info_.DevType != kDevReceiverDfu;
  // Keeps just the family this run is for, and a receiver in update mode either way. A Quenmark
  // device in a run for the others is counted and dropped; another device in a Quenmark run is
  // dropped uncounted.
  if (GetConfiguration()->IsQuenmarkOnly() != quenmark && device->info_.DevType != kDevReceiverDfu) {
    if (quenmark) ++skippedDeviceCount_;
    delete device;
    return;
  }
  // Stored before the post, so that IsKnown accepts the pointer once the window handles the
  // message.
  devices_[handle] = device;
  device->present_ = true;
  Post(kMsgDeviceArrival, device, 0);
}

void DeviceManager::OnDeviceRemoval(QJ_HANDLE handle) {
  if (Device* device = FindDevice(handle)) {
    device->present_ = false;
    // Any value but 0 makes GetPairedDevices treat the device as inactive.
    device->info_.RadioStatus = 1;
    Post(kMsgDeviceRemoval, device, 0);
    return;
  }
  if (GetConfiguration()->IsQuenmarkOnly()) return;
  // A handle without a record may be a device skipped on arrival. The same test as there decides
  // whether it had been counted; if the read fails, the count stays.
  QJ_DEVICE_INFO info = {};
  if (QJ_GetDeviceInfo(handle, &info) == QJ_SUCCESS && info.RadioType == 4 && info.DevType != kDevReceiverDfu &&
      skippedDeviceCount_ > 0)
    --skippedDeviceCount_;
}

bool DeviceManager::Refresh(Device* device, const wchar_t* failureText) {
  // Writes straight into the shared record, so the caller must hold the lock. The failure text is
  // a format string that takes the status as its one argument.
  const QJSTATUS status = QJ_GetDeviceInfo(device->handle_, &device->info_);
  if (Succeeded(status)) return true;
  Log(failureText, status);
  return false;
}

void DeviceManager::Post(UINT message, Device* device, LPARAM value) {
  const HWND window = controller_ ? controller_->ListenerWindow() : nullptr;
  // Posting does not wait for the window's thread, so it can be done with the lock held; sending
  // could block both if that thread wanted the lock. Without a window the message is dropped.
  if (window) PostMessageW(window, message, reinterpret_cast<WPARAM>(device), value);
}

std::wstring DeviceManager::GetQjApiVersion() {
  Guard guard(lock_);
  uint32_t major = 0, minor = 0, build = 0;
  const QJSTATUS status = QJ_GetQJAPIVersion(&major, &minor, &build);
  if (!Succeeded(status)) {
    Log(L"DeviceManager::GetQjApiVersion() : Failed to get QJ Api version : status = 0x%x", status);
    return {};
  }
  wchar_t text[64];
  swprintf(text, 64, L"%i, %i, %i", static_cast<int>(major), static_cast<int>(minor), static_cast<int>(build));
  return text;
}

Device* DeviceManager::FindDevice(QJ_HANDLE handle) {
  // Dispatch calls this with the lock already held, so the lock must let its owner enter again.
  Guard guard(lock_);
  if (handle == 0) return nullptr;
  const auto it = devices_.find(handle);
  // Records of removed devices are found too; callers who care check present_.
  return it == devices_.end() ? nullptr : it->second;
}

bool DeviceManager::IsKnown(const Device* device) {
  Guard guard(lock_);
  // Compares addresses without following the pointer, so even one whose record has been deleted
  // can be asked about.
  for (const auto& [handle, d] : devices_)
    if (d == device) return true;
  return false;
}

void DeviceManager::GetReceivers(std::vector<Device*>& out) {
  Guard guard(lock_);
  out.clear();
  for (const auto& [handle, d] : devices_)
    if (d->present_ && IsReceiverType(d->info_.DevType)) out.push_back(d);
}

int DeviceManager::CountReceivers() {
  std::vector<Device*> receivers;
  GetReceivers(receivers);
  return static_cast<int>(receivers.size());
}

int DeviceManager::GetPairingCapacity() {
  Guard guard(lock_);
  std::vector<Device*> receivers;
  GetReceivers(receivers);
  if (receivers.empty()) {
    QJ_DEVICE_INFO info = {};
    // With no receiver there is no record to read, so the API is asked with handle -1; a failure
    // is raised to the caller.
    Check(QJ_GetDeviceInfo(-1, &info));
    return static_cast<int>(info.Flags & 0xFF);
  }
  int capacity = 0;
  // The capacity is the low byte of the flags, and the largest counts: 0x106 and 0x103 give 6 and
  // 3, so 6.
  for (Device* r : receivers) capacity = std::max(capacity, static_cast<int>(r->info_.Flags & 0xFF));
  return capacity;
}

void DeviceManager::GetDevicesOfReceiver(std::vector<Device*>& out, QJ_HANDLE receiver) {
  Guard guard(lock_);
  out.clear();
  // Without this, devices whose parent is 0 would match.
  if (receiver == 0) return;
  for (const auto& [handle, d] : devices_)
    if (d->present_ && d->info_.Parent == receiver) out.push_back(d);
}

void DeviceManager::GetPairedDevices(std::vector<Device*>& out, bool activeOnly) {
  Guard guard(lock_);
  out.clear();
  for (const auto& [handle, d] : devices_)
    if (d->present_ && !IsReceiverType(d->info_.DevType) && (!activeOnly || d->info_.RadioStatus == 0)) out.push_back(d);
}

void DeviceManager::GetPresentDevices(std::vector<Device*>& out) {
  Guard guard(lock_);
  out.clear();
  for (const auto& [handle, d] : devices_)
    if (d->present_) out.push_back(d);
}

// Finds something only after FindGhostDevices has set the marks. Ghosts already unpaired are left
// out, and a null receiver means those of all receivers.
void DeviceManager::GetGhostDevices(std::vector<Device*>& out, Device* receiver) {
  Guard guard(lock_);
  out.clear();
  for (const auto& [handle, d] : devices_)
    if (d->ghost_ && !d->unpaired_ && d->present_ && (!receiver || FindDevice(d->info_.Parent) == receiver))
      out.push_back(d);
}

void DeviceManager::FindGhostDevices(bool unpair) {
  Guard guard(lock_);
  std::vector<Device*> all, active;
  GetPairedDevices(all, false);
  GetPairedDevices(active, true);
  for (Device* a : active) {
    for (Device* g : all) {
      // A ghost is an inactive record with the serial of an active one, such as a device still
      // listed under its former receiver. The status test also keeps a device from matching
      // itself.
      if (g->info_.RadioStatus == 0 || wcsncmp(g->info_.SN, a->info_.SN, QJ_TEXT_UNITS) != 0) continue;
      g->ghost_ = true;
      if (!unpair) continue;
      wchar_t reason[512];
      swprintf(reason, 512,
               L"Unpairing Ghost Device : GDevModel=0x%x,GDevSerialNo=%ls,GDevH=0x%X,GDevParentH=0x%X,ADevModel=0x%x,"
               L"ADevSerial=%ls,ADevH=0x%x,ADevParentH=0x%x",
               g->info_.ModelID, g->info_.SN, static_cast<unsigned>(g->handle_), static_cast<unsigned>(g->info_.Parent),
               a->info_.ModelID, a->info_.SN, static_cast<unsigned>(a->handle_), static_cast<unsigned>(a->info_.Parent));
      // Only a success sets unpaired_, so a ghost that could not be disconnected stays in
      // GetGhostDevices.
      const QJSTATUS status = QJ_DisconnectDevice(g->handle_, reason);
      if (Succeeded(status))
        g->unpaired_ = true;
      else
        Log(L"DeviceManager::FindGhostDevices() : Failed to unpair device : status = 0x%x", status);
    }
  }
}

int DeviceManager::GetSkippedDeviceCount() {
  Guard guard(lock_);
  return skippedDeviceCount_;
}

void DeviceManager::Stop() {
  // Held over deletion and flag alike, so no event sees a half-cleared map. Pointers handed out
  // earlier are dead afterwards.
  Guard guard(lock_);
  for (auto& [handle, d] : devices_) delete d;
  devices_.clear();
  stopped_ = true;
}

}  // namespace qjcu
