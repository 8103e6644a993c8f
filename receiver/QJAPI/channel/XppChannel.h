// The report-protocol channel of a receiver over its vendor HID collections:
// one read thread that matches responses to the one command in flight and
// queues everything else for a dispatch thread, and commands sent under the
// per-receiver mutex that the driver's module takes too.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <atomic>

#include "LibraryThreads.h"

namespace qj {

// Report-protocol statuses of an exchange (besides the device's error codes 1 to 12).
enum XppStatus : LONG {
  kXppSuccess = 0,
  kXppBusy = 7,
  kXppUnknown = -1,
  kXppNotResponding = -2,
  kXppDeviceRemoval = -3,
  kXppIoFailed = -4,
  kXppContention = -5,
  kXppLowResources = -6,
  kXppCollection = -7,
  kXppDeviceStopping = -8,
  kXppLinkLoss = -9,
};
const wchar_t* XppStatusName(LONG status);
// 0, 9 (too many devices), 10 (link loss) or 8.
ULONG XppToQjStatus(LONG status);

constexpr UINT kDeviceGoneMessage = 0x808F;
constexpr DWORD kRegisterTimeoutMs = 3000;
constexpr int kSlots = 3;
constexpr ULONG kQueueSlots = 100;

struct XppCollection {
  XppCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDP_CAPS& caps, BYTE reportId,
                HDEVNOTIFY registration);
  ~XppCollection();

  DEVINST node;
  HANDLE file;
  HDEVNOTIFY registration;
  BYTE reportId;
  wchar_t path[MAX_PATH] = {};
  USHORT usage;
  ULONG outLength, inLength;
  BYTE setSub = 0, getSub = 0;
  ULONG answerLength = 0;
  BYTE* readBuffer = nullptr;
  OVERLAPPED ov = {};
  DWORD bytesRead = 0;
  DWORD readState = 0;  // 0: no read outstanding, else the pending mark or the last error
};

class CXPPDevice {
 public:
  explicit CXPPDevice(DEVINST parentNode);
  virtual ~CXPPDevice();
  CXPPDevice(const CXPPDevice&) = delete;
  CXPPDevice& operator=(const CXPPDevice&) = delete;

  virtual void OnRead(const BYTE* report, DWORD length);
  virtual void ProcessSpontaneous(const BYTE* report, DWORD length) {}
  virtual bool MatchResponse(const BYTE* report, DWORD length);

  // FALSE when the three slots are full.
  BOOL AddCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDP_CAPS& caps, BYTE reportId,
                     HDEVNOTIFY registration);
  bool HasReportId(BYTE reportId) const;
  // Bit i set for each filled slot i.
  ULONG FilledSlots() const;
  BOOL Start(HWND window, UINT message);
  void Stop();

  LONG SendCommand(XppCollection* collection, BYTE* command, BYTE* destination, DWORD timeoutMs, DWORD compareLength);
  LONG ReadRegister(BYTE index, BYTE address, ULONG answerLength, BYTE* parametersAndData, DWORD timeoutMs);
  LONG WriteRegister(BYTE index, BYTE address, ULONG length, const BYTE* data, DWORD timeoutMs);
  LONG WriteRegisterWithAnswer(BYTE index, BYTE address, ULONG length, const BYTE* data, ULONG answerLength,
                               BYTE* answer, DWORD timeoutMs);
  // The buffer holds answerLength bytes: the parameters (as many as fit
  // the request), then the answer over them.
  LONG CallFeature(BYTE index, BYTE feature, BYTE function, BYTE* parametersAndAnswer, ULONG answerLength,
                   DWORD timeoutMs);

  DEVINST ParentNode() const { return parentNode_; }
  bool OwnsFile(HANDLE file) const;
  bool OwnsNode(DEVINST node) const;
  // A paired device's link-lost event (index 1 to 6; null clears it).
  void SetLinkLostEvent(BYTE index, HANDLE event);

  // Contention threshold (tenths of a millisecond) and mutex wait time, for tests.
  LONG ContentionThreshold() const { return threshold_; }
  void SetContentionThreshold(LONG tenths) { threshold_ = tenths; }
  DWORD MutexWaitTime() const { return mutexWait_; }

 private:
  static DWORD WINAPI ReadThread(LPVOID self);
  static DWORD WINAPI DispatchThread(LPVOID self);
  void ReadLoop();
  void DispatchLoop();
  void StartReads(HANDLE* list, int* slotOf, DWORD count);
  XppCollection* SlotByInput(ULONG length) const;
  XppCollection* SlotByOutput(ULONG length) const;

  DEVINST parentNode_;
  XppCollection* slots_[kSlots] = {};
  struct Queued {
    BYTE* buffer;
    DWORD length;
  } queue_[kQueueSlots] = {};
  std::atomic<ULONG> writeCount_{0}, readCount_{0};
  HANDLE linkLost_[7] = {};
  std::atomic<HANDLE> stop_{nullptr};
  HANDLE readThread_ = nullptr, dispatchThread_ = nullptr;
  HWND window_ = nullptr;
  UINT message_ = 0;
  HANDLE mutex_ = nullptr;
  HANDLE writeEvent_ = nullptr, responseEvent_ = nullptr, dispatchEvent_ = nullptr;
  DWORD mutexWait_ = 4000;
  LONG threshold_ = 10;
  LONGLONG frequency_ = 0;
  std::atomic<LONGLONG> sendTime_{0}, responseTime_{0};

  // The command in flight.
  std::atomic<bool> inFlight_{false};
  BYTE* command_ = nullptr;
  ULONG commandLength_ = 0;
  DWORD compareLength_ = 0;
  BYTE internal_[1024] = {};
  BYTE* destination_ = internal_;
  std::atomic<LONG> errorCode_{0};
  CRITICAL_SECTION matchLock_;
};


}  // namespace qj
