#include "DfuController.h"

#include <cstdio>

#include "Device.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "Receiver.h"
#include "WirelessDevice.h"
#include "XppChannel.h"

namespace qj {

namespace {

constexpr QJ_DFU_STATE kUpToDate = 1, kAvailable = 2, kInitiated = 3, kFailed = 4, kNewerSoftware = 5, kSucceeded = 6,
                       kUnrecoverable = 7;

bool IsReceiver(QJ_DEVICE_TYPE t) { return t == kTypeReceiver || t == kTypeUpdateMode; }

// A reference on a device for the scope.
struct Held {
  explicit Held(QJ_HANDLE h) : device(CEnumerator::Get().Acquire(h)) {}
  ~Held() { CEnumerator::Get().Release(device); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  CDevice* device;
};

// The version with release and build taken as 0, as a recovery looks it up.
FwVersion NumberOnly(FwVersion v) {
  v.revision = 0;
  v.build = 0;
  return v;
}

}  // namespace

CDFUController::CDFUController() {
  wchar_t folder[MAX_PATH + 1] = {};
  DWORD size = sizeof folder - sizeof(wchar_t);
  const LONG read =
      RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DFUBinaryPath", RRF_RT_REG_SZ, nullptr, folder, &size);
  if (read == ERROR_SUCCESS)
    folder_ = folder;
  else
    LogError(L"NO key available/readable with the needed DFU Binary path [Error %d]", static_cast<int>(read));
  for (int n : {kEventAction1, kEventAbort, kEventRecheck, kEventRecovery, kEventUpdateMode})
    events_[n] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The stop is for good: every wait of every thread must see it.
  events_[kEventStop] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  statusRunning_ = true;
  status_ = StartLibraryThread(StatusThread, this);
  if (!status_) {
    statusRunning_ = false;
    LogError(L"DFU Status thread failed to start, error code [%d]", static_cast<int>(GetLastError()));
  }
}

void CDFUController::ReCheck() {
  if (CEnumerator::Get().complete) SignalEvent(kEventRecheck);
}

void CDFUController::SignalEvent(int event) {
  if (event >= 0 && event < kEventCount && events_[event]) SetEvent(events_[event]);
}

void CDFUController::UpdateModeArrived(QJ_HANDLE handle) {
  if (!awaitingUpdateMode_) return;
  lastUpdateMode_ = handle;
  SignalEvent(kEventUpdateMode);
}

void CDFUController::Destroy() {
  CDFUController* c = IfMade();
  if (!c) return;
  LogInfo(L"Destroying DFU Controller");
  if (c->busy_) LogInfo(L"DFU Thread still running, following emergency procedure");
  SetEvent(c->events_[kEventStop]);
}

bool CDFUController::WaitWorker(DWORD timeoutMs) { return WaitLibraryThreads(WorkerThread, timeoutMs); }

QJSTATUS CDFUController::Start(QJ_HANDLE device, int operation, uint32_t silent, const wchar_t* file) {
  // One test-and-set: two clients cannot both start.
  bool idle = false;
  if (!busy_.compare_exchange_strong(idle, true)) return QJ_DFU_IN_PROGRESS;
  auto job = std::unique_ptr<DFUJob>(new (std::nothrow) DFUJob);
  if (!job) {
    busy_ = false;
    return QJ_RESOURCE_ERROR;
  }
  if (!CEnumerator::Get().CopyInfo(device, &job->info)) {
    busy_ = false;
    return QJ_INVALID_HANDLE;
  }
  job->operation = operation;
  job->target = device;
  job->silent = silent;
  if (file) job->imagePath = file;
  // The new worker may end (and another Start begin) before this one has
  // stored its handle.
  std::lock_guard<std::mutex> l(startLock_);
  auto* start = new (std::nothrow) WorkerStart{this, std::move(job), worker_};
  if (!start) {
    busy_ = false;
    return QJ_RESOURCE_ERROR;
  }
  ResetEvent(events_[kEventAbort]);
  HANDLE worker = StartLibraryThread(WorkerThread, start);
  if (!worker) {
    LogError(L":: DFU :: DFU thread failed to start, error code [%d]", static_cast<int>(GetLastError()));
    delete start;
    busy_ = false;
    return QJ_RESOURCE_ERROR;
  }
  worker_ = worker;
  return QJ_SUCCESS;
}

DWORD WINAPI CDFUController::WorkerThread(LPVOID p) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(p));
  // An operation started in answer to the previous one's final report (even
  // from inside it, on that worker) begins once that worker has ended.
  if (start->previous) {
    WaitForSingleObject(start->previous, INFINITE);
    CloseHandle(start->previous);
  }
  const QJSTATUS status = start->self->Run(*start->job);
  start->self->Finished(*start->job, status);
  LogInfo(L"DFU Thread has finished with QJSTATUS=%ls", QJ_ErrorToString(status));
  return 0;
}

QJSTATUS CDFUController::Run(DFUJob& job) {
  QJSTATUS status = Prepare(job);
  if (status != QJ_SUCCESS) return status;
  LogInfo(L"DFU Setup: FROM FW[%ls] BL[%ls] TO FW[%ls]", job.info.FW, job.info.Bootloader, job.info.NextFW);
  FSRepository repository(folder_);
  if (repository.ReadImage(&job.package) != QJ_SUCCESS) {
    LogError(L":: DFU :: Firmware package could not be read");
    return QJ_RESOURCE_ERROR;
  }
  wchar_t device[1024] = {};
  QJ_DevInfoToString(&job.info, device);
  wchar_t pending[1024 + MAX_PATH + 160];
  swprintf(pending, sizeof pending / sizeof pending[0], L"Op[%d],FWPackage[%ls], DevInfo[%ls]", job.operation,
           job.package.Description().c_str(), device);
  CEngineLog::Get().WritePendingDfu(pending);
  // The package's waits hold from here on for the process, the first
  // (the update-mode device's enumeration) among them.
  ApplyLiteOverrides(job.package);
  if (job.package.overrides[2]) SetUsbEnumerationTimeMs(job.package.overrides[2]);
  if (!job.protocol) {
    status = QJ_INVALID_HANDLE;
  } else {
    DFUProtocol& p = *job.protocol;
    p.SetImage(job.package.image);
    status = p.Initialize();
    if (status == QJ_SUCCESS) status = p.Transfer(&job.package);
    if (status == QJ_SUCCESS) status = p.Finish();
    if (status != QJ_SUCCESS) status = p.Recover(status);
  }
  CEngineLog::Get().WritePendingDfu(nullptr);
  return status;
}

DfuContext CDFUController::ContextFor(CDevice* device) {
  DfuContext c;
  c.arrived = events_[kEventUpdateMode];
  c.stop = events_[kEventStop];
  c.abort = events_[kEventAbort];
  c.recoveryFound = events_[kEventRecovery];
  c.lastUpdateModeDevice = [this] { return lastUpdateMode_.load(); };
  if (auto* w = dynamic_cast<CWirelessDevice*>(device)) {
    c.linkUp = events_[kEventLinkUp] = w->LinkUpEvent();
    c.linkLost = events_[kEventLinkLost] = w->LinkLostEvent();
  }
  return c;
}

bool CDFUController::FindPackage(const FwVersion& version, int rule, FirmwarePackage* out) {
  FSRepository repository(folder_);
  return repository.FindFirmware(version, out, rule) == 1;
}

QJSTATUS CDFUController::Prepare(DFUJob& job) {
  const int op = job.operation;
  Held held(job.target);
  CDevice* d = held.device;
  if (!d) return op == 1 || op == 2 || op == 6 || op == 7 ? QJ_INVALID_HANDLE : QJ_DEVICE_ERROR;
  CEnumerator& e = CEnumerator::Get();
  {
    std::lock_guard<std::mutex> l(stateLock_);
    e.Notify(QJ_EVENT_DFU_STATUS_CHANGED, job.target, kInitiated);
    if (op != 4) d->SetDFUStatus(kInitiated);
  }
  const uint32_t options = job.silent ? 1 : 0;
  if (op == 4) {
    if (!CanRecoverDevices(job.target)) {
      LogError(L":: DFU :: No protocol available for the device");
      return QJ_NOT_SUPPORTED;
    }
    job.protocol = std::make_unique<CDFULite1>();
    job.protocol->options = options | 2;
    job.protocol->SetHandles(0, job.target);
  } else {
    job.protocol = ChooseProtocol(job.target, options);
    if (!job.protocol) {
      LogError(L":: DFU :: No protocol available for the device");
      return QJ_NOT_SUPPORTED;
    }
  }
  job.protocol->SetContext(ContextFor(d));
  const bool receiver = IsReceiver(job.info.DevType);
  FwVersion version;
  int rule = 0;
  bool found = false;
  auto holdForUpdate = [&](bool awaitUpdateMode) {
    if (awaitUpdateMode) {
      // The event goes with the value: a boot loader that came after an
      // earlier wait ended must not answer this one.
      lastUpdateMode_ = 0;
      ResetEvent(events_[kEventUpdateMode]);
      awaitingUpdateMode_ = true;
    }
    e.HoldForUpdate(job.target);
  };
  switch (op) {
    case 0:
    case 7:
      if (op == 7 && receiver) {
        version = d->GetFirmwareVersion();
        if (version.Empty()) {
          LogError(L"PrepareResetToOldestDFU:: DFU :: The firmware version cannot be read");
          return QJ_RESOURCE_ERROR;
        }
        d->SetVersionTexts(version);
        if (!FindPackage(version, 2, &job.package)) {
          LogError(L":: DFU :: There is not a firmware available for the device");
          return QJ_NO_FW_UPDATE;
        }
        holdForUpdate(job.info.DevType == kTypeReceiver);
        found = true;
        break;
      }
      if (op == 0 && d->GetInfo().RadioStatus != 0) return QJ_DEVICE_ERROR;
      version = d->GetFirmwareVersion();
      if (version.Empty()) {
        LogError(op == 0 ? L"PrepareWirelessDFU:: DFU :: The firmware version cannot be read"
                         : L"PrepareResetToOldestDFU:: DFU :: The firmware version cannot be read");
        return QJ_RESOURCE_ERROR;
      }
      Sleep(10);
      rule = op == 7 ? 2 : 0;
      if (!FindPackage(version, rule, &job.package)) {
        if (op == 0) LogError(L"There are not newer firmware available for the device");
        return QJ_NO_FW_UPDATE;
      }
      found = true;
      break;
    case 1:
      version = d->GetFirmwareVersion();
      if (version.Empty()) {
        LogError(L"PrepareReceiverDFU:: DFU :: The firmware version cannot be read");
        return QJ_RESOURCE_ERROR;
      }
      d->SetVersionTexts(version);
      if (!FindPackage(version, 0, &job.package)) {
        LogError(L"There are not newer firmware available for the device");
        return QJ_NO_FW_UPDATE;
      }
      holdForUpdate(true);
      found = true;
      break;
    case 2: {
      QJ_HANDLE answered = 0;
      if (job.protocol->ReadUpdateModeVersion(&version, &answered) != QJ_SUCCESS || version.Empty()) {
        LogError(L":: DFU :: The DUD infos cannot be read");
        return QJ_DEVICE_ERROR;
      }
      d->SetVersionTexts(version);
      if (!FindPackage(NumberOnly(version), 0, &job.package)) {
        LogError(L":: DFU :: No firmware available to recover the device");
        return QJ_NO_FW_UPDATE;
      }
      holdForUpdate(true);
      found = true;
      break;
    }
    case 3: {
      QJ_HANDLE answered = 0;
      const QJSTATUS s = job.protocol->ReadUpdateModeVersion(&version, &answered);
      if (s != QJ_SUCCESS) {
        LogError(L":: DFU :: The DUD infos cannot be read");
        return s;
      }
      Sleep(1000);
      d->SetVersionTexts(version);
      if (!FindPackage(NumberOnly(version), 0, &job.package)) {
        LogError(L":: DFU :: No firmware available to recover the device");
        return QJ_NO_FW_UPDATE;
      }
      found = true;
      break;
    }
    case 4: {
      QJ_HANDLE answered = 0;
      if (job.protocol->ReadUpdateModeVersion(&version, &answered) != QJ_SUCCESS || !answered) {
        LogError(L":: DFU :: Protocol n=%d did not find any device", 0);
        LogError(L":: DFU :: The DUD Infos cannot be read with any supported protocol");
        return QJ_DEVICE_ERROR;
      }
      Sleep(1000);
      Held recovered(answered);
      if (!recovered.device) return QJ_INVALID_HANDLE;
      job.found = answered;
      recovered.device->SetVersionTexts(version);
      recovered.device->SetDFUStatus(kInitiated);
      job.protocol = ChooseProtocol(answered, options | 2);
      if (!job.protocol) return QJ_NOT_SUPPORTED;
      job.protocol->SetContext(ContextFor(recovered.device));
      if (!FindPackage(NumberOnly(version), 0, &job.package)) {
        LogError(L":: DFU :: No firmware available to recover the device");
        return QJ_NO_FW_UPDATE;
      }
      recovered.device->SetNextFW(job.package.version.Text().c_str());
      recovered.device->updating = true;
      return QJ_SUCCESS;
    }
    case 5:
    case 6:
      job.package = FirmwarePackage();
      job.package.imagePath = job.imagePath;
      if (op == 6) holdForUpdate(job.info.DevType == kTypeReceiver);
      break;
    default:
      return QJ_NOT_SUPPORTED;
  }
  if (found) {
    d->SetNextFW(job.package.version.Text().c_str());
    job.info = d->GetInfo();
    d->updating = true;
  }
  return QJ_SUCCESS;
}

void CDFUController::Finished(DFUJob& job, QJSTATUS status) {
  CEnumerator& e = CEnumerator::Get();
  const int op = job.operation;
  const bool receiverTarget = op == 1 || op == 2 || op == 6 || (op == 7 && job.info.DevType == kTypeReceiver);
  // Outcome mappings: A (0, 5, 7 on a device), B (1, 6, 7 on a receiver),
  // C (2), D (3), E (4).
  const char mapping = op == 2 ? 'C' : op == 3 ? 'D' : op == 4 ? 'E' : receiverTarget ? 'B' : 'A';
  QJ_DFU_STATE state = kFailed;
  if (status == QJ_SUCCESS)
    state = kSucceeded;
  else if (status == QJ_NO_FW_UPDATE)
    state = mapping == 'A' || mapping == 'B' ? kUpToDate : kNewerSoftware;
  else if (status == QJ_LOW_BATTERY)
    state = mapping == 'B' || mapping == 'C' ? kFailed : kAvailable;
  else if (status == QJ_CRITICAL_ERROR)
    state = kUnrecoverable;
  auto settle = [&](QJ_HANDLE h) {
    Held held(h);
    if (!held.device) return;
    held.device->SetDFUStatus(state);
    held.device->updating = false;
  };
  // The controller is free before the final report: a start made in answer
  // to it is accepted (its worker waits for this one to end).
  auto report = [&] {
    busy_ = false;
    e.Notify(QJ_EVENT_DFU_STATUS_CHANGED, job.target, state);
  };
  awaitingUpdateMode_ = false;
  std::unique_lock<std::mutex> l(stateLock_);
  switch (mapping) {
    case 'A':
    case 'D':
      settle(job.target);
      report();
      break;
    case 'B':
    case 'C': {
      // B: the receiver after 0 or 4, the update-mode device it became
      // after 13; C: the update-mode device unless it succeeded. A receiver
      // that never left (no update-mode device came) keeps its record: it
      // takes the state, and no removal is reported for it.
      const bool left = e.ReleaseUpdateDevice();
      if (mapping == 'B') {
        if (status == QJ_SUCCESS || status == QJ_NO_FW_UPDATE || !left)
          settle(job.target);
        else if (status == QJ_CRITICAL_ERROR)
          settle(lastUpdateMode_.load());
      } else if (status != QJ_SUCCESS) {
        settle(job.target);
      }
      report();
      const bool removal = mapping == 'B' ? status != QJ_NO_FW_UPDATE : status == QJ_SUCCESS;
      if (removal && left) e.Notify(QJ_EVENT_DEVICE_REMOVAL, job.target, 0);
      break;
    }
    case 'E':
      report();
      break;
  }
  l.unlock();
  // The removal may wait for references: outside the lock.
  if (mapping == 'E' && job.found) e.RemoveDevice(job.found);
  e.ReleaseUpdateDevice();
}

QJ_DFU_STATE CDFUController::CheckDevice(QJ_HANDLE handle) {
  Held held(handle);
  CDevice* d = held.device;
  if (!d) return 0;
  const QJ_DFU_STATE stored = d->GetDFUStatus();
  const FwVersion version = d->GetFirmwareVersion();
  if (version.Empty()) return stored;
  FirmwarePackage package;
  QJ_DFU_STATE state;
  std::wstring offered;
  if (FindPackage(version, 0, &package)) {
    state = kAvailable;
    offered = package.version.Text();
  } else {
    LogInfo(L"No new firmware available for the device");
    state = kUpToDate;
    offered = version.Text();
  }
  CEnumerator& e = CEnumerator::Get();
  if (d->SetNextFW(offered.c_str()) || e.checkRequested) {
    const std::wstring word = std::wstring(L"quenmk") + d->GetProductWord();
    e.LaunchUpdater(word.c_str(), offered.c_str());
  }
  return state;
}

void CDFUController::RecheckAll() {
  std::vector<QJ_HANDLE> handles;
  CEnumerator& e = CEnumerator::Get();
  e.ListHandles(&handles);
  for (QJ_HANDLE h : handles) {
    // A device's judgement (its state read, judged, stored and reported)
    // is one step against an operation's start and end, so that it neither
    // overwrites INITIATED nor reports a state between an operation's own.
    std::lock_guard<std::mutex> l(stateLock_);
    QJ_DFU_STATE stored;
    {
      Held held(h);
      if (!held.device) continue;
      stored = held.device->GetDFUStatus();
    }
    if (stored == kInitiated) continue;
    const QJ_DFU_STATE state = CheckDevice(h);
    if (state == stored) continue;
    {
      Held held(h);
      if (!held.device) continue;
      held.device->SetDFUStatus(state);
    }
    e.Notify(QJ_EVENT_DFU_STATUS_CHANGED, h, state);
  }
}

DWORD WINAPI CDFUController::StatusThread(LPVOID p) {
  auto* self = static_cast<CDFUController*>(p);
  self->RunStatus();
  self->statusRunning_ = false;
  LogVerbose(L"DFUStatusThread has finished");
  return 0;
}

void CDFUController::RunStatus() {
  HANDLE watch = folder_.empty()
                     ? INVALID_HANDLE_VALUE
                     : FindFirstChangeNotificationW(folder_.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  if (watch == INVALID_HANDLE_VALUE) {
    LogError(L"ERROR: FindFirstChangeNotification function failed");
    return;
  }
  // What the wakes since the last judgement asked for: a folder change, a
  // re-check request.
  bool folderChanged = false, requested = false;
  for (;;) {
    HANDLE waits[3] = {watch, events_[kEventRecheck], events_[kEventStop]};
    const DWORD r = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) {
      LogVerbose(L"The DFU Status thread terminated");
      break;
    }
    if (r == WAIT_OBJECT_0) {
      // Re-armed before the folder is read: a change that lands while the
      // devices are judged (or an operation runs) signals again, where one
      // between the signal and a later re-arm would be lost.
      folderChanged = true;
      if (!FindNextChangeNotification(watch)) {
        LogError(L"ERROR: FindNextChangeNotification function failed");
        break;
      }
    } else {
      requested = true;
    }
    // Bursts of folder changes are judged together.
    if (WaitForSingleObject(events_[kEventStop], 500) == WAIT_OBJECT_0) {
      LogVerbose(L"The DFU Status thread terminated");
      break;
    }
    if (busy_) {
      SetEvent(events_[kEventRecheck]);  // kept for after the operation
      continue;
    }
    if (folderChanged) LogVerbose(L"The DFU directory was modified");
    // A request from here on comes after this judgement began: it gets one
    // of its own.
    ResetEvent(events_[kEventRecheck]);
    const bool wasRequested = requested;
    folderChanged = requested = false;
    RecheckAll();
    if (wasRequested) CEnumerator::Get().checkRequested = false;
  }
  FindCloseChangeNotification(watch);
}

}  // namespace qj
