// The firmware-update controller: judges every device against the firmware
// folder (the status thread), and runs one update operation at a time on a
// worker thread of its own (preparation, the protocol's steps, the final
// state), reported to the client as events.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "DfuProtocol.h"
#include "QJAPI.h"
#include "Repository.h"
#include "Singleton.h"

namespace qj {

class CDFUController : public Singleton<CDFUController> {
 public:
  // Event numbers of the controller's table.
  enum : int { kEventAction1, kEventAbort, kEventStop, kEventLinkUp, kEventRecheck, kEventRecovery, kEventUpdateMode,
               kEventLinkLost, kEventCount };

  bool IsBusy() const { return busy_.load(); }
  // A re-check request; only once the first enumeration has completed.
  void ReCheck();
  void SignalEvent(int event);
  void SetRule(int rule) { SetDefaultRule(rule); }
  int Rule() const { return DefaultRule(); }
  // 0 started, 14 busy, 11 no job or no thread, 2 the target unknown.
  QJSTATUS Start(QJ_HANDLE device, int operation, uint32_t silent, const wchar_t* file);
  // The state the repository gives a device (its own when its firmware
  // number reads 0); its offered text stored.
  QJ_DFU_STATE CheckDevice(QJ_HANDLE device);
  void RecheckAll();
  // At unload: the stop event; a running operation ends at a packet or line
  // boundary through its own recovery (the library stays loaded meanwhile).
  static void Destroy();
  // At unload, after Destroy: waits up to the deadline for the worker to end
  // its operation (it needs the receivers' channels for its recovery).
  static bool WaitWorker(DWORD timeoutMs);
  // "DFUBinaryPath", read once.
  const std::wstring& FirmwareFolder() const { return folder_; }
  // The enumerator found a receiver in update mode.
  void UpdateModeArrived(QJ_HANDLE handle);

 private:
  friend class Singleton<CDFUController>;
  struct DFUJob {
    int operation = 0;
    FirmwarePackage package;
    QJ_HANDLE target = 0;
    QJ_DEVICE_INFO info = {};
    std::unique_ptr<DFUProtocol> protocol;
    uint32_t silent = 0;
    std::wstring imagePath;
    QJ_HANDLE found = 0;  // the device a receiver found in recovery mode
  };
  // What a worker owns: its job, and the previous worker's handle, which it
  // waits for and closes before it begins.
  struct WorkerStart {
    CDFUController* self;
    std::unique_ptr<DFUJob> job;
    HANDLE previous;
  };

  CDFUController();
  static DWORD WINAPI WorkerThread(LPVOID self);
  static DWORD WINAPI StatusThread(LPVOID self);
  void RunStatus();
  QJSTATUS Run(DFUJob& job);
  QJSTATUS Prepare(DFUJob& job);
  void Finished(DFUJob& job, QJSTATUS status);
  bool FindPackage(const FwVersion& version, int rule, FirmwarePackage* out);
  DfuContext ContextFor(CDevice* device);

  // The latest worker; read and replaced by one Start at a time.
  HANDLE worker_ = nullptr, status_ = nullptr;
  std::mutex startLock_;
  std::atomic<bool> busy_{false}, statusRunning_{false};
  std::wstring folder_;
  HANDLE events_[kEventCount] = {};
  std::atomic<bool> awaitingUpdateMode_{false};
  // Held while a re-check judges one device and while an operation records
  // and reports its first and final states.
  std::mutex stateLock_;
  std::atomic<QJ_HANDLE> lastUpdateMode_{0};
};

}  // namespace qj
