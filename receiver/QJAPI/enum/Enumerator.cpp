// CEnumerator: the product table, receiver creation, the device map and its
// removal protocol, the first enumeration and the outside updater.
#include "Enumerator.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "DevPort.h"
#include "DfuController.h"
#include "DrvSettings.h"
#include "EngineLog.h"
#include "Receiver.h"
#include "ReceiverProducts.h"

namespace qj {

namespace {

// The kind-3 row the second in its group asks for a fourth slot that no
// receiver has; it takes the two collections its siblings take.
const ProductRow kProducts[] = {
    {QJ_PRODUCT_QJ_1, 4, 3},      {QJ_PRODUCT_WEAVE_1, 2, 3},   {QJ_PRODUCT_WEAVE_2, 2, 3},
    {QJ_PRODUCT_WEAVE_3, 2, 3},   {QJ_PRODUCT_ORLENTA_1, 0, 1}, {QJ_PRODUCT_WEAVE_4, 2, 3},
    {QJ_PRODUCT_EWEAVE_1, 3, 3},  {QJ_PRODUCT_EWEAVE_2, 3, 3},  {QJ_PRODUCT_EWEAVE_3, 3, 3},
    {QJ_PRODUCT_EWEAVE_4, 3, 3},  {QJ_PRODUCT_GAMING_1, 9, 3},  {QJ_PRODUCT_GAMING_2, 9, 3},
    {QJ_PRODUCT_UPDATE_1, 8, 0},  {QJ_PRODUCT_UPDATE_2, 8, 0},  {QJ_PRODUCT_UPDATE_3, 8, 0},
};

}  // namespace

const ProductRow* ProductTable(size_t* count) {
  *count = sizeof kProducts / sizeof kProducts[0];
  return kProducts;
}

ProductRow CEnumerator::LookupProduct(USHORT productId) {
  for (const ProductRow& row : kProducts)
    if (row.productId == productId) return row;
  return {productId, kKindUnsupported, 0};
}

CEnumerator::CEnumerator() {
  InitializeCriticalSection(&mapLock_);
  InitializeConditionVariable(&removed_);
  allScansDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void CEnumerator::Shutdown(HINSTANCE module) {
  CEnumerator* e = IfMade();
  if (!e) return;
  if (e->hidRegistration_) DevPort()->pUnregisterDeviceNotification(e->hidRegistration_);
  e->hidRegistration_ = nullptr;
  e->StopInterfaceThread();
  if (e->stop_) SetEvent(e->stop_);
  std::vector<QJ_HANDLE> handles;
  e->ListHandles(&handles);
  for (QJ_HANDLE h : handles)
    if (CDevice* d = e->Acquire(h)) {
      d->StopAdding();
      e->Release(d);
    }
  e->ReleaseWindow(module);
}

void CEnumerator::DeleteDevices() {
  CEnumerator* e = IfMade();
  if (!e) return;
  EnterCriticalSection(&e->mapLock_);
  // Paired devices first: they call through their receiver.
  for (int pass = 0; pass < 2; ++pass)
    for (auto& [handle, device] : e->map_) {
      if (!device) continue;
      const QJ_DEVICE_TYPE type = device->GetInfo().DevType;
      const bool receiver = type == kTypeReceiver || type == kTypeUpdateMode;
      if (receiver == (pass == 1)) {
        delete device;
        device = nullptr;
      }
    }
  e->map_.clear();
  LeaveCriticalSection(&e->mapLock_);
}

BOOL CEnumerator::Start(HINSTANCE module) {
  if (!LoadHidDll(module)) return FALSE;
  if (!updaterDisabled) LaunchUpdater(L"quenmksw", nullptr);
  hidRegistration_ = RegisterInterfaceNotification(hidGuid_);
  SetEvent(allScansDone_);
  DWORD id = 0;
  enumeratorThread_ = StartLibraryThread(EnumeratorThread, this, &id);
  if (!enumeratorThread_) return FALSE;
  enumeratorThreadId_ = id;
  started = true;
  return TRUE;
}

DWORD WINAPI CEnumerator::EnumeratorThread(LPVOID p) {
  auto* self = static_cast<CEnumerator*>(p);
  self->EnumerateHid(nullptr);
  // "ReceiverScanWait" (ms) shortens the 30 s for tests.
  DWORD wait = 30000, size = sizeof wait;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"ReceiverScanWait", RRF_RT_REG_DWORD, nullptr, &wait, &size) !=
      ERROR_SUCCESS)
    wait = 30000;
  HANDLE waits[2] = {self->allScansDone_, self->stop_};
  if (WaitForMultipleObjects(2, waits, FALSE, wait) == WAIT_OBJECT_0 + 1) return 0;
  self->Notify(QJ_EVENT_ENUMERATION_COMPLETE, 0, 0);
  self->complete = true;
  self->enumeratorThreadId_ = 0;
  LogVerbose(L"ENUMERATION COMPLETE Will invoke a repository refresh");
  CDFUController::Get().ReCheck();
  return 0;
}

void CEnumerator::Enumerate() { EnumerateHid(nullptr); }

BOOL CEnumerator::OnInterface(HDEVINFO set, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                              LPVOID context) {
  if (FindHandle(0, info->DevInst) != 0) return TRUE;
  return CHIDEnum::OnInterface(set, info, detail, context);
}

void CEnumerator::OnHandleRemoved(HANDLE file) {
  const QJ_HANDLE handle = FindHandle(kMatchFileHandle, reinterpret_cast<ULONG_PTR>(file));
  if (handle) RemoveDevice(handle);
  PurgeEmpty();
}

BOOL CEnumerator::OnHidDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                              LPVOID context) {
  if (attributes.VendorID != MakerVendorId || LookupProduct(attributes.ProductID).kind == kKindUnsupported) return FALSE;
  return CXPPEnum::OnHidDevice(node, file, path, attributes, context);
}

BYTE CEnumerator::ReadReportId(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps) {
  if (caps.NumberInputButtonCaps == 0) return 0xFF;
  std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
  USHORT count = caps.NumberInputButtonCaps;
  if (DevPort()->pHidP_GetButtonCaps(HidP_Input, buttons.data(), &count, preparsed) != HIDP_STATUS_SUCCESS || count == 0)
    return 0xFF;
  return buttons[0].ReportID;
}

BOOL CEnumerator::OnXppCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                                  PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID) {
  DEVINST parent = 0;
  if (DevPort()->pCM_Get_Parent(&parent, node, 0) != CR_SUCCESS) parent = 0;
  CReceiver* receiver = nullptr;
  if (const QJ_HANDLE known = FindHandle(0, parent)) receiver = dynamic_cast<CReceiver*>(Acquire(known));
  if (!receiver) {
    const ProductRow row = LookupProduct(attributes.ProductID);
    receiver = CreateReceiver(this, parent, row.kind, row.mask);
    if (!receiver) return FALSE;
    if (!AddDevice(receiver, kReceiverKindByte)) {
      delete receiver;
      return FALSE;
    }
    receiver = dynamic_cast<CReceiver*>(Acquire(receiver->Handle()));
    if (!receiver) return FALSE;
  }
  BOOL added = FALSE;
  const BYTE reportId = ReadReportId(preparsed, caps);
  if (!receiver->HasReportId(reportId)) {
    HDEVNOTIFY registration = RegisterHandleNotification(file);
    added = receiver->AddCollection(node, file, path, caps, reportId, registration);
    if (!added && registration) DevPort()->pUnregisterDeviceNotification(registration);
    const ULONG mask = receiver->RequiredMask();
    if (added && !receiver->IsStarted() && (receiver->FilledSlots() & mask) == mask) {
      receiver->SetIdentity(attributes);
      receiver->Start();
      receiver->ReadPairedDevices();
    }
  }
  Release(receiver);
  return added;
}

BOOL CEnumerator::OnUpdateModeDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                                     PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID) {
  if (FindHandle(0, node) != 0) return FALSE;
  // The packets are exchanged through buffers of the protocol's size: a
  // boot loader that reports longer reports is not taken.
  if (caps.OutputReportByteLength > kUpdatePacketBytes || caps.InputReportByteLength > kUpdatePacketBytes) {
    LogError(L"Update-mode device '%ls' refused: report lengths in %u, out %u exceed %u.", path,
             static_cast<unsigned>(caps.InputReportByteLength), static_cast<unsigned>(caps.OutputReportByteLength),
             static_cast<unsigned>(kUpdatePacketBytes));
    return FALSE;
  }
  auto* device = new CHidDevice(this, node);
  if (!AddDevice(device, kReceiverKindByte)) {
    delete device;
    return FALSE;
  }
  const BYTE reportId = ReadReportId(preparsed, caps);
  device->Fill(attributes.VendorID, attributes.ProductID, path, file, RegisterHandleNotification(file),
               caps.OutputReportByteLength, caps.InputReportByteLength, reportId);
  if (!device->Start()) return FALSE;
  CDFUController::Get().UpdateModeArrived(device->Handle());
  return TRUE;
}

// ---------------------------------------------------------------------------
// The device map.

BOOL CEnumerator::AddDevice(CDevice* device, BYTE kindByte) {
  EnterCriticalSection(&mapLock_);
  sequence_ = (sequence_ + 1) & 0xFFFFFF;
  if (sequence_ == 0) sequence_ = 1;
  const int32_t value = static_cast<int32_t>((static_cast<uint32_t>(kindByte) << 24) | sequence_);
  const QJ_HANDLE handle = static_cast<QJ_HANDLE>(value);
  device->SetHandle(handle);
  map_[handle] = device;
  LeaveCriticalSection(&mapLock_);
  return TRUE;
}

CDevice* CEnumerator::Acquire(QJ_HANDLE handle) {
  EnterCriticalSection(&mapLock_);
  CDevice* device = nullptr;
  const auto it = map_.find(handle);
  if (it != map_.end() && it->second && !it->second->removalEvent.load()) {
    device = it->second;
    ++device->refs;
  }
  LeaveCriticalSection(&mapLock_);
  return device;
}

void CEnumerator::Release(CDevice* device) {
  if (!device) return;
  if (--device->refs == 0)
    if (HANDLE removal = device->removalEvent.load()) SetEvent(removal);
}

QJ_HANDLE CEnumerator::FindHandle(LONG_PTR key, ULONG_PTR value) {
  EnterCriticalSection(&mapLock_);
  QJ_HANDLE found = 0;
  for (const auto& [handle, device] : map_)
    if (device && device->Matches(key, value)) {
      found = handle;
      break;
    }
  LeaveCriticalSection(&mapLock_);
  return found;
}

BOOL CEnumerator::CopyInfo(QJ_HANDLE handle, QJ_DEVICE_INFO* info) {
  CDevice* device = Acquire(handle);
  if (!device) return FALSE;
  *info = device->GetInfo();
  Release(device);
  return TRUE;
}

void CEnumerator::ListHandles(std::vector<QJ_HANDLE>* list) {
  EnterCriticalSection(&mapLock_);
  for (const auto& [handle, device] : map_)
    if (device) list->push_back(handle);
  LeaveCriticalSection(&mapLock_);
}

bool CEnumerator::HasChildLocked(QJ_HANDLE handle, std::vector<QJ_HANDLE>* children) {
  bool any = false;
  for (const auto& [h, device] : map_)
    if (device && h != handle && device->GetInfo().Parent == handle) {
      any = true;
      if (children) children->push_back(h);
    }
  return any;
}

void CEnumerator::RemoveChildren(QJ_HANDLE handle) {
  std::vector<QJ_HANDLE> children;
  EnterCriticalSection(&mapLock_);
  HasChildLocked(handle, &children);
  LeaveCriticalSection(&mapLock_);
  for (QJ_HANDLE child : children) RemoveDevice(child);
  // A child whose removal another thread began still calls through its
  // parent until it is deleted: the parent waits for that.
  EnterCriticalSection(&mapLock_);
  while (HasChildLocked(handle, nullptr)) SleepConditionVariableCS(&removed_, &mapLock_, INFINITE);
  LeaveCriticalSection(&mapLock_);
}

BOOL CEnumerator::RemoveDevice(QJ_HANDLE handle) {
  EnterCriticalSection(&mapLock_);
  const auto it = map_.find(handle);
  CDevice* device = it == map_.end() ? nullptr : it->second;
  // A removal already under way (on another thread) is not started twice.
  if (device && device->removalEvent.load()) device = nullptr;
  LeaveCriticalSection(&mapLock_);
  if (!device) return FALSE;
  // Nothing adds a child once this stops, so every child is removed (and
  // deleted) before the device whose channel the children use.
  device->StopAdding();
  RemoveChildren(handle);
  const bool last = --device->refs == 0;
  device->Remove();
  HANDLE removal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  device->removalEvent = removal;
  if (!last && device->refs.load() != 0) WaitForSingleObject(removal, INFINITE);
  CloseHandle(removal);
  EnterCriticalSection(&mapLock_);
  delete device;
  map_[handle] = nullptr;
  LeaveCriticalSection(&mapLock_);
  WakeAllConditionVariable(&removed_);
  return TRUE;
}

void CEnumerator::PurgeEmpty() {
  EnterCriticalSection(&mapLock_);
  for (auto it = map_.begin(); it != map_.end();) it = it->second ? std::next(it) : map_.erase(it);
  LeaveCriticalSection(&mapLock_);
}

void CEnumerator::HoldForUpdate(QJ_HANDLE handle) {
  std::lock_guard<std::mutex> l(updateLock_);
  updateDevice_ = handle;
  updateRemoved_ = false;
}

bool CEnumerator::ReleaseUpdateDevice() {
  std::lock_guard<std::mutex> l(updateLock_);
  const bool removed = updateDevice_ != 0 && updateRemoved_;
  updateDevice_ = 0;
  updateRemoved_ = false;
  return removed;
}

void CEnumerator::Notify(QJ_EVENT event, QJ_HANDLE handle, uint64_t parameter) {
  if (event == QJ_EVENT_DEVICE_REMOVAL && handle != 0) {
    std::lock_guard<std::mutex> l(updateLock_);
    if (handle == updateDevice_) {
      updateRemoved_ = true;
      return;
    }
  }
  CEventNotifier::Get().Notify(event, handle, parameter);
}

void CEnumerator::ScanStarted(LONG count) {
  if (count == 0) return;
  const LONG after = awaited_.fetch_add(count) + count;
  if (after <= 0)
    SetEvent(allScansDone_);
  else if (after == count)
    ResetEvent(allScansDone_);
}

void CEnumerator::ScanArrived() {
  if (--awaited_ <= 0) SetEvent(allScansDone_);
}

void CEnumerator::OnTimer(UINT_PTR id) {
  CDevice* device = Acquire(static_cast<QJ_HANDLE>(static_cast<INT_PTR>(id)));
  if (auto* receiver = dynamic_cast<CReceiver*>(device)) receiver->RetryScan();
  Release(device);
}

// ---------------------------------------------------------------------------
// The outside updater.

BOOL CEnumerator::LaunchUpdater(const wchar_t* productWord, const wchar_t* firmwareVersion) {
  if (updaterDisabled) return FALSE;
  wchar_t program[1025] = {}, config[1025] = {};
  DWORD size = 2048;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"QXExecutablePath", RRF_RT_REG_SZ, nullptr, program, &size) !=
      ERROR_SUCCESS)
    return FALSE;
  size = 2048;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"QXConfigXMLPath", RRF_RT_REG_SZ, nullptr, config, &size) !=
      ERROR_SUCCESS)
    return FALSE;
  wchar_t line[1025] = {};
  if (productWord) {
    wchar_t hfv[128] = {};
    if (firmwareVersion) swprintf(hfv, 128, L"/qs:hfv=%ls ", firmwareVersion);
    swprintf(line, 1025, L"zezudoz.exe /lang:%ls /prod:%ls /version:%d.%d.%d %ls%ls/conffile=%lsProduct.%ls.xml",
             language.c_str(), productWord, 2, 0, 31, hfv, checkRequested ? L"/check " : L"", config, productWord);
  } else {
    swprintf(line, 1025, L"zezudoz.exe /lang:%ls /configure", language.c_str());
  }
  for (wchar_t* c = line; *c; ++c) *c = static_cast<wchar_t>(towlower(*c));
  const std::wstring path = std::wstring(program) + L"zezudoz.exe";
  STARTUPINFOW startup = {};
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(path.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return FALSE;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

bool FindCommandOption(const wchar_t* commandLine, const wchar_t* name, std::wstring* value) {
  if (!commandLine) return false;
  const size_t length = wcsnlen(commandLine, 79);
  std::wstring lower(commandLine, length);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  const size_t at = lower.find(name);
  if (at == std::wstring::npos) return false;
  const size_t from = at + wcslen(name);
  // The value itself comes from the line as given, in its own letter case.
  const std::wstring line(commandLine);
  size_t end;
  size_t begin = from;
  if (from < line.size() && line[from] == L'"') {
    begin = from + 1;
    end = line.find(L'"', begin);
    if (end == std::wstring::npos) return false;
  } else {
    end = line.find_first_of(L" \t", from);
    if (end == std::wstring::npos) end = line.size();
  }
  if (end - begin >= 80) return false;
  *value = line.substr(begin, end - begin);
  return true;
}

}  // namespace qj
