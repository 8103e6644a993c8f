#include "Receiver.h"

#include <cstdio>

#include "DfuController.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "WirelessDevice.h"

namespace qj {

namespace {

std::atomic<DWORD> g_commandTimeout{kRegisterTimeoutMs};
std::atomic<int> g_weaveCounter{0};
std::atomic<int> g_orlentaCounter{0};
std::atomic<DWORD> g_firstPollWait{1000};

std::wstring Dump(const BYTE* bytes, size_t count) { return CEngineLog::Dump16(bytes, count); }

}  // namespace

std::atomic<int> CQJReceiver::s_counter{0};

void SetReceiverCommandTimeout(DWORD ms) { g_commandTimeout = ms; }
void SetActivityFirstWait(DWORD ms) { g_firstPollWait = ms; }

CReceiver::CReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask)
    : CDevice(owner), CXPPDevice(parentNode), requiredMask_(requiredMask) {
  InitializeCriticalSection(&pollLock_);
  Edit([&](QJ_DEVICE_INFO& i) {
    i.DevType = kTypeReceiver;
    i.RadioType = kind;
    i.Battery = 1;
    i.RadioStatus = 3;
  });
}

CReceiver::~CReceiver() {
  // Arrivals still awaited are given up, so the first enumeration is not held.
  const LONG left = awaited_.exchange(0);
  if (left > 0) owner_->ScanStarted(-left);
  if (retryTimer_) KillTimer(owner_->Window(), retryTimer_);
  Stop();
  SetActivityPolling(0);
  DeleteCriticalSection(&pollLock_);
}

BOOL CReceiver::Start() {
  CXPPDevice::Start(owner_->Window(), kDeviceGoneMessage);
  if (ReadsSerial()) {
    BYTE answer[16] = {0x03};
    if (GetRegister(0xB5, 16, answer, nullptr) == QJ_SUCCESS) {
      wchar_t sn[16];
      swprintf(sn, 16, L"%02X%02X%02X%02X", answer[1], answer[2], answer[3], answer[4]);
      Edit([&](QJ_DEVICE_INFO& i) { SetText(i.SN, sn); });
    }
  }
  if (owner_->complete) CDFUController::Get().ReCheck();
  GetFirmwareVersion();
  SetDFUStatus(1);
  return CDevice::Start();
}

void CReceiver::StopAdding() {
  Stop();
  SetActivityPolling(0);
}

void CReceiver::Remove() {
  StopAdding();
  CDevice::Remove();
}

QJSTATUS CReceiver::GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) {
  LogTrace(L"RCV-GET [Addr: %02x] ", address);
  const ULONGLONG start = GetTickCount64();
  const LONG status = ReadRegister(0xFF, address, length, data, g_commandTimeout);
  LogTrace(L"RCV-RES [Addr: %02x] %ls [ms: %d]", address, Dump(data, status == kXppSuccess ? length : 0).c_str(),
           static_cast<int>(GetTickCount64() - start));
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

QJSTATUS CReceiver::SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) {
  LogTrace(L"RCV-SET [Addr: %02x] %ls", address, Dump(data, length).c_str());
  const LONG status = WriteRegister(0xFF, address, length, data, g_commandTimeout);
  if (rawStatus) *rawStatus = status;
  return XppToQjStatus(status);
}

bool CReceiver::Matches(LONG_PTR key, ULONG_PTR value) {
  if (value == 0) return false;
  if (key == kMatchFileHandle) return OwnsFile(reinterpret_cast<HANDLE>(value));
  // Other keys are a receiver's handle, which look for its paired devices.
  if (key != 0) return false;
  return OwnsNode(static_cast<DEVINST>(value));
}

FwVersion CReceiver::GetFirmwareVersion() { return ReadRegisterFirmware(this, kTypeReceiver); }

void CReceiver::ProcessSpontaneous(const BYTE* report, DWORD length) {
  wchar_t dump[64 * 4 + 8];
  CEngineLog::HexDump(report, length > 64 ? 64 : length, dump, sizeof dump);
  LogTrace(SpontaneousLine(), dump);
  if (!started_ || length < 3) return;
  // Short reports are read as if padded with zeros.
  BYTE padded[20] = {};
  memcpy(padded, report, length < sizeof padded ? length : sizeof padded);
  Dispatch(padded, length);
}

CWirelessDevice* CReceiver::AcquireChild(BYTE index) {
  const QJ_HANDLE handle = owner_->FindHandle(static_cast<LONG_PTR>(Handle()), index);
  if (!handle) return nullptr;
  CDevice* device = owner_->Acquire(handle);
  if (auto* child = dynamic_cast<CWirelessDevice*>(device)) return child;
  owner_->Release(device);
  return nullptr;
}

void CReceiver::ReadPairedDevices() {
  BYTE flags[3] = {};
  if (GetRegister(0x00, 3, flags, nullptr) != QJ_SUCCESS) {
    LogError(L"Unable to read receiver reporting register.");
    memset(flags, 0, sizeof flags);
  }
  flags[1] |= 1;
  if (SetRegister(0x00, 3, flags, nullptr) != QJ_SUCCESS) return;
  BYTE count[3] = {};
  LONG raw = 0;
  if (GetRegister(0x02, 3, count, &raw) != QJ_SUCCESS) {
    LogError(L"Failed to get # of paired devices!! Status: 0X%x", static_cast<unsigned>(raw));
    return;
  }
  // A rescan adds only what this receiver did not await already, so the
  // enumeration's count falls to 0 once every device has announced itself.
  const LONG awaited = count[1];
  const LONG before = awaited_.exchange(awaited);
  owner_->ScanStarted(awaited - (before > 0 ? before : 0));
  if (awaited == 0) {
    SetActivityPolling(owner_->activityInterval);
    return;
  }
  if (!retryTimer_) {
    retryTimer_ = SetTimer(owner_->Window(), static_cast<UINT_PTR>(Handle()), 1000, nullptr);
    if (!retryTimer_) LogError(L"Failed to SetTimer!! Reason: 0X%x", static_cast<unsigned>(GetLastError()));
  }
  const BYTE announce[3] = {2, 0, 0};
  SetRegister(0x02, 3, announce, nullptr);
}

void CReceiver::RetryScan() {
  LogVerbose(L"RetryReceiverScan Entry! Retry count = %d", retries_);
  if (retries_ >= 3) return;
  if (awaited_ > 0) {
    ++retries_;
    LogVerbose(L"Calling Scan() Retry count = %d", retries_);
    ReadPairedDevices();
    return;
  }
  if (retryTimer_) KillTimer(owner_->Window(), retryTimer_);
  retryTimer_ = 0;
  retries_ = 0;
}

void CReceiver::OnConnectionNotice(const BYTE* report) {
  OnDeviceConnection(report[1], report + 3);
  LONG left = awaited_.load();
  while (left > 0 && !awaited_.compare_exchange_weak(left, left - 1)) {
  }
  if (left <= 0) return;  // not one the scan counted
  owner_->ScanArrived();
  if (left == 1) SetActivityPolling(owner_->activityInterval);
}

void CReceiver::OnDisconnection(BYTE index) {
  CWirelessDevice* child = AcquireChild(index);
  if (!child) return;
  SetLinkLostEvent(index, nullptr);
  const QJ_HANDLE handle = child->Handle();
  owner_->Release(child);
  owner_->RemoveDevice(handle);
}

void CReceiver::OnDeviceConnection(BYTE index, const BYTE* r) {
  const unsigned product = r[2] | (r[3] << 8);
  const bool lost = (r[1] & 0x40) != 0;
  LogVerbose(L"OnDeviceArrival ");
  LogVerbose(L" RCV Spontaneous: DevType[%d], DeviceId[%x], Protocol[%d], Link[%ls]", r[1] & 0x0F, product, r[0],
             lost ? L"Loss" : L"Active");
  if (const QJ_HANDLE known = owner_->FindHandle(static_cast<LONG_PTR>(Handle()), index)) {
    auto* child = dynamic_cast<CWirelessDevice*>(owner_->Acquire(known));
    if (!child) return;
    const bool same = child->LinkEvent(r);
    owner_->Release(child);
    if (same) return;
    // Another device now holds this index.
    owner_->RemoveDevice(known);
  }
  if (lost && r[0] == 5) return;
  QJ_DEVICE_TYPE type = -1;
  if (r[0] == 2) {
    type = 1;
  } else {
    static const QJ_DEVICE_TYPE kTypes[16] = {-1, 2, 1, 3, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1, -1};
    type = kTypes[r[1] & 0x0F];
  }
  auto* device = new CWirelessDevice(this, type);
  const bool waiting = recoveryWait;
  if (waiting) device->recovery = true;
  if (!device->Initialise(index, r) || !owner_->AddDevice(device, index)) {
    delete device;
    return;
  }
  device->Start();
  const QJ_DEVICE_INFO info = device->GetInfo();
  if (!waiting || info.RadioStatus != 0) {
    if (GetInfo().RadioStatus == 4) LogInfo(L"New Pairing successful: Device [%ls - %ls]", info.Name, info.SN);
    return;
  }
  recoveryDevice = device->Handle();
  LogVerbose(L"Device in RECOVERY MODE found by the Receiver. Setting the Event");
  recoveryWait = false;
  CDFUController::Get().SignalEvent(5);
}

QJSTATUS CReceiver::SendLock(bool open, ULONG seconds) {
  const BYTE bytes[3] = {static_cast<BYTE>(open ? 1 : 2), 0, static_cast<BYTE>(open ? seconds : 0)};
  return SetRegister(0xB2, 3, bytes, nullptr);
}

QJSTATUS COrlentaReceiver::SendLock(bool open, ULONG) {
  const BYTE bytes[3] = {static_cast<BYTE>(open ? 2 : 1), 1, 0};
  return SetRegister(0x70, 3, bytes, nullptr);
}

QJSTATUS CReceiver::OpenLock(ULONG seconds) {
  closeRequested_ = false;
  if (seconds == 0) {
    // Set before the close goes out: the receiver's report may come at once.
    closeRequested_ = true;
    return SendLock(false, 0);
  }
  if (seconds >= 255) return QJ_INVALID_PARAM;
  return SendLock(true, seconds);
}

QJSTATUS CQJReceiver::UnpairDevice(BYTE index) {
  const BYTE bytes[3] = {3, index, 0};
  return SetRegister(0xB2, 3, bytes, nullptr);
}

void CReceiver::LockStatus(bool open, BYTE error) {
  const QJ_WIRELESS_STATUS status = open ? 4 : 3;
  bool changed = false;
  Edit([&](QJ_DEVICE_INFO& i) {
    changed = i.RadioStatus != status;
    i.RadioStatus = status;
  });
  if (changed) owner_->Notify(QJ_EVENT_WIRELESS_STATUS, handle_, static_cast<uint64_t>(status));
  if (error == 1) {
    if (!closeRequested_) owner_->Notify(QJ_EVENT_PAIRING_STATUS, handle_, 1);
  } else if (error == 2) {
    owner_->Notify(QJ_EVENT_PAIRING_STATUS, handle_, 2);
  } else if (error == 3) {
    owner_->Notify(QJ_EVENT_PAIRING_STATUS, handle_, 0);
  }
}

void CReceiver::BatteryNotification(BYTE index, const BYTE* bytes, bool mileage) {
  CWirelessDevice* child = AcquireChild(index);
  if (!child) return;
  const QJ_BATTERY_LEVEL before = child->GetInfo().Battery;
  const QJ_BATTERY_LEVEL code = child->ReadBatteryLevel(bytes, mileage);
  child->SetBattery(code);
  if (code != before) owner_->Notify(QJ_EVENT_BATTERY_STATUS, child->Handle(), static_cast<uint64_t>(code));
  owner_->Release(child);
}

void CReceiver::PowerUp(BYTE index) {
  const QJ_HANDLE child = owner_->FindHandle(static_cast<LONG_PTR>(Handle()), index);
  if (!child) return;
  LogVerbose(L"POWER UP ... invoking a Repository refresh");
  if (owner_->complete) CDFUController::Get().ReCheck();
  owner_->Notify(QJ_EVENT_DEVICE_POWER_UP, child, 0);
}

void CReceiver::FeatureNotification(const BYTE* report) {
  CWirelessDevice* child = AcquireChild(report[1]);
  if (!child) return;
  *child->StatusFeature() = 0xFF;
  child->FindFeature(kFeatureWirelessStatus, child->StatusFeature());
  const bool powerUp = child->ProtocolVersion() == 1 && report[2] == *child->StatusFeature() && report[6] == 1;
  owner_->Release(child);
  if (powerUp) PowerUp(report[1]);
}

void CQJReceiver::Dispatch(const BYTE* report, DWORD) {
  switch (report[2]) {
    case 0x41:
      LogVerbose(L"Device Arrival");
      OnConnectionNotice(report);
      return;
    case 0x40: OnDisconnection(report[1]); return;
    case 0x4A: LockStatus(report[3] & 1, report[4]); return;
    default: break;
  }
  if (report[1] == 0xFF) return;
  CWirelessDevice* child = AcquireChild(report[1]);
  if (!child) return;
  const int protocol = child->ProtocolVersion();
  owner_->Release(child);
  if (protocol == -1) {
    LogInfo(L"Unable to get protocol version. Notification lost.");
  } else if (protocol == 1) {
    FeatureNotification(report);
  } else if (protocol != 0) {
    LogError(L"Unsupported protocol version.");
  } else if (report[2] == 0x07 || report[2] == 0x0D) {
    BatteryNotification(report[1], report + 3, report[2] == 0x0D);
  } else if (report[2] == 0x4B) {
    PowerUp(report[1]);
  }
}

void CEWeaveReceiver::Dispatch(const BYTE* report, DWORD) {
  switch (report[2]) {
    case 0x07:
    case 0x0D: BatteryNotification(report[1], report + 3, report[2] == 0x0D); return;
    case 0x41: OnConnectionNotice(report); return;
    case 0x4A: LockStatus(report[3] & 1, report[4]); return;
    default: return;
  }
}

void COrlentaReceiver::Dispatch(const BYTE* report, DWORD) {
  switch (report[2]) {
    case 0x07:
    case 0x0D: BatteryNotification(report[1], report + 3, report[2] == 0x0D); return;
    case 0x41: OnConnectionNotice(report); return;
    case 0x46: LockStatus(report[3] & 1, report[4]); return;
    default: return;
  }
}

void CReceiver::SetActivityPolling(ULONG intervalMs) {
  EnterCriticalSection(&pollLock_);
  if (intervalMs != 0) {
    pollInterval_ = intervalMs;
    if (!pollThread_) {
      pollStop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      pollThread_ = StartLibraryThread(PollingThread, this);
    }
  } else if (pollStop_) {
    SetEvent(pollStop_);
    StopThread(&pollThread_);
    CloseHandle(pollStop_);
    pollStop_ = nullptr;
  }
  LeaveCriticalSection(&pollLock_);
}

DWORD WINAPI CReceiver::PollingThread(LPVOID self) {
  static_cast<CReceiver*>(self)->Poll();
  return 0;
}

void CReceiver::Poll() {
  const HANDLE stop = pollStop_;
  bool active[7] = {};
  if (WaitForSingleObject(stop, g_firstPollWait) == WAIT_OBJECT_0) return;
  BYTE counters[16] = {};
  if (GetRegister(0xB3, 16, counters, nullptr) != QJ_SUCCESS) {
    LogError(L"Failed to read activity counter. Polling thread aborted.");
    return;
  }
  const LONG_PTR self = static_cast<LONG_PTR>(Handle());
  while (WaitForSingleObject(stop, pollInterval_) != WAIT_OBJECT_0) {
    BYTE now[16] = {};
    if (GetRegister(0xB3, 16, now, nullptr) != QJ_SUCCESS) continue;
    for (BYTE i = 1; i <= 6; ++i) {
      const QJ_HANDLE child = owner_->FindHandle(self, i);
      if (!child) continue;
      const bool changed = now[i - 1] != counters[i - 1];
      if (!changed && active[i]) {
        owner_->Notify(QJ_EVENT_USER_ACTIVITY, child, 0);
        active[i] = false;
      } else if (changed && !active[i]) {
        owner_->Notify(QJ_EVENT_USER_ACTIVITY, child, 1);
        active[i] = true;
      }
    }
    memcpy(counters, now, sizeof counters);
  }
  for (BYTE i = 1; i <= 6; ++i)
    if (active[i])
      if (const QJ_HANDLE child = owner_->FindHandle(self, i)) owner_->Notify(QJ_EVENT_USER_ACTIVITY, child, 0);
}

BOOL CReceiver::SetIdentityWith(const HIDD_ATTRIBUTES& attributes, const wchar_t* format, std::atomic<int>& counter) {
  const int number = ++counter;
  Edit([&](QJ_DEVICE_INFO& i) {
    i.ModelID = (static_cast<uint32_t>(attributes.VendorID) << 16) | attributes.ProductID;
    wchar_t name[QJ_TEXT_UNITS];
    swprintf(name, QJ_TEXT_UNITS, format, number);
    SetText(i.Name, name);
    i.SN[0] = L'\0';
    i.Flags = 0x006;
  });
  return TRUE;
}

BOOL CQJReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Quenmark receiver [%d]", s_counter);
}

BOOL CQJGamingReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Gaming Quenmark receiver [%d]", s_counter);
}

BOOL CEWeaveReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, GetInfo().RadioType == 2 ? L"Weave receiver [%d]" : L"EWeave receiver [%d]",
                         g_weaveCounter);
}

BOOL COrlentaReceiver::SetIdentity(const HIDD_ATTRIBUTES& attributes) {
  return SetIdentityWith(attributes, L"Orlenta receiver [%d]", g_orlentaCounter);
}

CReceiver* CreateReceiver(CEnumerator* owner, DEVINST parentNode, int kind, ULONG requiredMask) {
  switch (kind) {
    case 0: return new COrlentaReceiver(owner, parentNode);
    case 2:
    case 3: return new CEWeaveReceiver(owner, parentNode, kind);
    case 4: return new CQJReceiver(owner, parentNode);
    case 9: return new CQJGamingReceiver(owner, parentNode);
    default: return nullptr;
  }
}

}  // namespace qj
