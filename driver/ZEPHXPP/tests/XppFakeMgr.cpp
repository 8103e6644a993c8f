#include "XppFakeMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QdFunctions.h"
#include "SimProtocol.h"
#include "XppTypes.h"

namespace xpptest {

// ---------------------------------------------------------------------------
// FakeDevMgr

FakeDevMgr* FakeDevMgr::instance_ = nullptr;

FakeDevMgr::FakeDevMgr() {
  instance_ = this;
  *reinterpret_cast<LONG*>(mainShare) = sizeof mainShare;
  pMainData = static_cast<tMainData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tMainData)));
  pMainData->hInstance = GetModuleHandleA(nullptr);
  api.pMainShare = reinterpret_cast<tMainShare*>(mainShare);
  api.pGbl = &gbl;
  api.pMain = pMainData;
  api.DeviceGetAndLock = GetAndLock;
  api.DeviceDispatchEvent = DispatchEvent;
  api.DeviceGetCapability = GetCapability;
  api.DeviceParseListQuick = ParseListQuick;
  api.DeviceParseList = ParseList;
  api.DeviceParseListRemoveUmd = ParseListRemoveUmd;
  api.DeviceRemove = Remove;
  api.DeviceIsChildOrSlaveOf = IsChildOrSlaveOf;
  api.DevMgrSignalRefreshComplete = RefreshComplete;
  api.DeviceStart = Start;
  api.QD_DeviceControl = DeviceControl;
  api.DeviceRegisterEvent = RegisterEvent;
  api.DeviceUnregisterEvent = UnregisterEvent;
  api.pHidD_GetHidGuid = DevPortSystem()->pHidD_GetHidGuid;
}

FakeDevMgr::~FakeDevMgr() {
  for (tDevice* pDevice : Devices()) Forget(pDevice);
  HeapFree(GetProcessHeap(), 0, pMainData);
  instance_ = nullptr;
}

void FakeDevMgr::WithBluetooth() {
  api.pBTRegisterNotifications = BtRegister;
  api.pBTUnregisterNotifications = BtUnregister;
}

tDevice* FakeDevMgr::NewDevice(ULONG type, QD_DUID parent) {
  auto* pDevice = static_cast<tDevice*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tDevice)));
  std::lock_guard<std::recursive_mutex> list(listMutex_);
  std::lock_guard<std::mutex> g(mutex_);
  nextDuid_ += 0x100;
  pDevice->DUID = pDevice->ThisPos = nextDuid_;
  pDevice->ParentDevice = parent;
  pDevice->MasterDevice = QD_INVALID_DUID_VALUE;
  pDevice->DeviceType = static_cast<QD_DEVICETYPE>(type);
  pDevice->BusType = QD_USB;
  pDevice->UMDcreated = 1u << UMD_XRPP;
  snprintf(pDevice->sModelName, sizeof pDevice->sModelName, "Test_%u_%llX", static_cast<unsigned>(type),
           static_cast<unsigned long long>(nextDuid_));
  pDevice->pUMDinfo[UMD_XRPP] = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, XPP_DEVINFO_SIZE);
  devices_.push_back(pDevice);
  return pDevice;
}

void FakeDevMgr::Forget(tDevice* pDevice) {
  {
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::find(devices_.begin(), devices_.end(), pDevice);
    if (it == devices_.end()) return;
    devices_.erase(it);
  }
  HeapFree(GetProcessHeap(), 0, pDevice->pUMDinfo[UMD_XRPP]);
  HeapFree(GetProcessHeap(), 0, pDevice);
}

tDevice* FakeDevMgr::GetAndLock(ULONG umd, ULONG lockId, QD_DUID duid) {
  std::lock_guard<std::recursive_mutex> list(instance_->listMutex_);
  for (tDevice* pDevice : instance_->devices_)
    if (pDevice->DUID == duid) return AcquireRemoveLock(umd, lockId, pDevice) ? pDevice : nullptr;
  return nullptr;
}

ULONG FakeDevMgr::DispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG param, const void* pExtra,
                                ULONG size) {
  Dispatch d{pDevice->DUID, pHWEvent, param, Bytes(), GetCurrentThreadId()};
  if (pExtra) d.extra.assign(static_cast<const BYTE*>(pExtra), static_cast<const BYTE*>(pExtra) + size);
  std::function<void(const Dispatch&)> hook;
  {
    std::lock_guard<std::mutex> g(instance_->mutex_);
    hook = instance_->onDispatch_;
  }
  if (hook) hook(d);
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->dispatches_.push_back(std::move(d));
  return instance_->dispatchAnswer;
}

QD_STATUS FakeDevMgr::RegisterEvent(tDevice* pDevice, void* pRegistration, ULONG* pOutSize, void* /*reserved*/) {
  auto* pReg = static_cast<QD_EVENT_REGISTRATION*>(pRegistration);
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->registrations_.push_back({pDevice->DUID, *pReg});
  *pOutSize = sizeof *pReg;
  pReg->Status = instance_->registerAnswer;
  if (pReg->Status == QD_SUCCESS) pReg->hEventHandle = ++instance_->nextHandle_;
  return pReg->Status;
}

QD_STATUS FakeDevMgr::UnregisterEvent(tDevice* pDevice, void* pRequest, ULONG* pOutSize, void* /*reserved*/) {
  QD_HANDLE handle = 0;
  memcpy(&handle, pRequest, sizeof handle);
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->unregistrations_.push_back({pDevice->DUID, handle});
  *pOutSize = 0;
  return QD_SUCCESS;
}

ULONG FakeDevMgr::GetCapability(const tDevice* pDevice, ULONG capability, BOOL /*combine*/) {
  return instance_->capability ? instance_->capability(pDevice, capability) : 0;
}

tDevice* FakeDevMgr::ParseListQuick(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext) {
  std::lock_guard<std::recursive_mutex> list(instance_->listMutex_);
  const std::vector<tDevice*> snapshot = instance_->devices_;
  for (tDevice* pDevice : snapshot)
    if (!callback(pDevice, value, pContext)) return pDevice;
  return nullptr;
}

tDevice* FakeDevMgr::ParseList(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd) {
  const std::vector<tDevice*> snapshot = instance_->Devices();
  for (tDevice* pDevice : snapshot) {
    if (!AcquireRemoveLock(umd, 3, pDevice)) continue;
    const BOOL bGoOn = callback(pDevice, value, pContext);
    ReleaseRemoveLock(umd, 3, pDevice);
    if (!bGoOn) return pDevice;
  }
  return nullptr;
}

void FakeDevMgr::ParseListRemoveUmd(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd,
                                    DWORD flags) {
  const std::vector<tDevice*> snapshot = instance_->Devices();
  for (tDevice* pDevice : snapshot) {
    if (!AcquireRemoveLock(umd, 3, pDevice)) continue;
    if (!callback || callback(pDevice, value, pContext))
      Remove(3, umd, pDevice, flags);
    else
      ReleaseRemoveLock(umd, 3, pDevice);
  }
}

BOOL FakeDevMgr::Remove(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD /*flags*/) {
  {
    std::lock_guard<std::mutex> g(instance_->mutex_);
    instance_->removed_.push_back(pDevice->DUID);
  }
  ReleaseRemoveLock(umd, lockId, pDevice);
  return TRUE;
}

BOOL FakeDevMgr::IsChildOrSlaveOf(const tDevice* pDevice, QD_DUID duid) {
  std::lock_guard<std::recursive_mutex> list(instance_->listMutex_);
  for (const tDevice* p = pDevice; p;) {
    if (p->DUID == duid || p->MasterDevice == duid) return TRUE;
    const QD_DUID parent = p->ParentDevice;
    p = nullptr;
    for (tDevice* q : instance_->devices_)
      if (q->DUID == parent) p = q;
  }
  return FALSE;
}

void FakeDevMgr::RefreshComplete() { InterlockedIncrement(&instance_->refreshComplete); }

ULONG FakeDevMgr::Start(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctions, const ULONG* pEvents) {
  Started s{pDevice->DUID, dwFlags, umd, {}, {}};
  for (const ULONG* p = pFunctions; p && *p != QD_LAST_FUNCTION; ++p) s.functions.push_back(*p);
  for (const ULONG* p = pEvents; p && *p != QD_EVENT_LAST_EVENT; ++p) s.events.push_back(*p);
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->starts_.push_back(std::move(s));
  return 1;
}

QD_STATUS FakeDevMgr::DeviceControl(QD_DUID duid, ULONG function, void* pData) {
  const BYTE* p = static_cast<const BYTE*>(pData);
  const ULONG size = p ? *reinterpret_cast<const ULONG*>(p) : 0;
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->controls_.push_back({duid, function, p ? Bytes(p, p + size) : Bytes()});
  return QD_SUCCESS;
}

DWORD FakeDevMgr::BtRegister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1, DWORD_PTR r2) {
  BtCall c{1, Bytes(static_cast<BYTE*>(pRecord), static_cast<BYTE*>(pRecord) + QVBT_NOTIFICATION_RECORD_SIZE), hWnd,
           uMsg, dwFlags, r1, r2};
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->bt_.push_back(c);
  return instance_->btStatus;
}

DWORD FakeDevMgr::BtUnregister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1) {
  BtCall c{2, Bytes(static_cast<BYTE*>(pRecord), static_cast<BYTE*>(pRecord) + QVBT_NOTIFICATION_RECORD_SIZE), hWnd,
           uMsg, dwFlags, r1, 0};
  std::lock_guard<std::mutex> g(instance_->mutex_);
  instance_->bt_.push_back(c);
  return instance_->btStatus;
}

// ---------------------------------------------------------------------------
// Processor

Processor& Processor::Get() {
  static Processor p;
  return p;
}

ULONG Processor::Process(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo) {
  Processor& self = Get();
  HANDLE hold = self.hold_;
  if (hold && WaitForSingleObject(hold, 0) == WAIT_TIMEOUT) {
    self.waiting_ = true;
    WaitForSingleObject(hold, zephtest::kLongWaitMs);
    self.waiting_ = false;
  }
  Processed p{pDevice->DUID, Bytes(pReport, pReport + std::min<ULONG>(ulParam, XPP_REPORT_SIZE)), ulParam, pColInfo,
              GetCurrentThreadId()};
  std::lock_guard<std::mutex> g(self.mutex_);
  self.calls_.push_back(std::move(p));
  return 0;
}

std::string Processor::Seen(const tDevice* owner) {
  const std::vector<Processed> calls = Calls();
  std::string text = std::to_string(calls.size()) + " processor call(s):";
  char line[64];
  for (const Processed& p : calls) {
    snprintf(line, sizeof line, "\n  device 0x%llX ", static_cast<unsigned long long>(p.duid));
    text += line;
    text += zephsim::HexOf(p.report);
    int slot = -1;
    for (ULONG i = 0; owner && i < XPP_MAX_COLLECTIONS; ++i)
      if (XppInfo(owner)->pCol[i] == p.pColInfo) slot = static_cast<int>(i);
    snprintf(line, sizeof line, " collection %d", slot);
    text += line;
  }
  return text;
}

void Processor::Hold() {
  if (!hold_) hold_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(hold_);
}

void Processor::Release() {
  if (hold_) SetEvent(hold_);
}

}  // namespace xpptest
