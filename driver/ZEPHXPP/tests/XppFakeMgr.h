// The test hosts' common part: the module's exports, a stand-in for the main
// process's DevMgrApi that keeps a small device list and records what the
// module dispatches, and the recorder of what a device kind's processor was
// called with.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevPort.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdApi.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "UmdContract.h"
#include "XppTypes.h"

extern "C" {
BOOL XrppMainInit(DevMgrApi* pDevMgrApi, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppMainExit(ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppControl(ULONG ulCode, void* pData, ULONG_PTR reserved1, ULONG_PTR reserved2);
BOOL XrppDeviceStop(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);
BOOL XrppDeviceCleanup(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR reserved);
QD_STATUS XrppDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG phase,
                            void* reserved);
BOOL XrppEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration, tHWEvent* pHWEvent,
                                    ULONG_PTR reserved);
QD_STATUS XrppRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
QD_STATUS XrppUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR reserved);
}

namespace xpptest {

using Bytes = std::vector<BYTE>;

// Milliseconds on the performance counter.
inline double NowMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// ---------------------------------------------------------------------------
// What the module handed to the main process.
struct Dispatch {
  QD_DUID duid;
  tHWEvent* pEvent;
  ULONGLONG param;
  Bytes extra;
  DWORD threadId;
};
// A device start: the lists up to their end marks.
struct Started {
  QD_DUID duid;
  DWORD dwFlags;
  ULONG umd;
  std::vector<ULONG> functions;
  std::vector<ULONG> events;
};
struct BtCall {
  int which;  // 1 register, 2 unregister
  Bytes record;
  HWND hWnd;
  UINT uMsg;
  DWORD dwFlags;
  DWORD_PTR r1, r2;
};

// The DevMgrApi stand-in: one instance at a time, reached by the callbacks
// through a global.
class FakeDevMgr {
 public:
  FakeDevMgr();
  ~FakeDevMgr();
  static FakeDevMgr* Instance() { return instance_; }

  DevMgrApi api = {};
  // A device record that this module created, with its zero-filled block.
  tDevice* NewDevice(ULONG type, QD_DUID parent = QD_INVALID_DUID_VALUE);
  void Forget(tDevice* pDevice);
  std::vector<tDevice*> Devices() {
    std::lock_guard<std::mutex> g(mutex_);
    return devices_;
  }

  std::vector<Dispatch> Dispatches() {
    std::lock_guard<std::mutex> g(mutex_);
    return dispatches_;
  }
  std::vector<BtCall> BtCalls() {
    std::lock_guard<std::mutex> g(mutex_);
    return bt_;
  }
  std::vector<QD_DUID> Removed() {
    std::lock_guard<std::mutex> g(mutex_);
    return removed_;
  }
  std::vector<Started> Starts() {
    std::lock_guard<std::mutex> g(mutex_);
    return starts_;
  }
  // Called on the dispatching thread before a dispatch is recorded: a test
  // can hold a thread there.
  void OnDispatch(std::function<void(const Dispatch&)> hook) {
    std::lock_guard<std::mutex> g(mutex_);
    onDispatch_ = std::move(hook);
  }
  // What DeviceDispatchEvent answers: 1 the event still goes to the system,
  // 0 a registration consumed it.
  std::atomic<ULONG> dispatchAnswer{1};
  // The requests the module made with QD_DeviceControl: device, function
  // and the record (its size word first).
  struct Control {
    QD_DUID duid;
    ULONG function;
    Bytes record;
  };
  std::vector<Control> Controls() {
    std::lock_guard<std::mutex> g(mutex_);
    return controls_;
  }
  // The module's own event registrations (DeviceRegisterEvent): the device
  // and the record as given; the handles it gets count up from 1.
  struct Registration {
    QD_DUID duid;
    QD_EVENT_REGISTRATION record;
  };
  std::vector<Registration> Registrations() {
    std::lock_guard<std::mutex> g(mutex_);
    return registrations_;
  }
  // DeviceUnregisterEvent: the device and the handle.
  std::vector<std::pair<QD_DUID, QD_HANDLE>> Unregistrations() {
    std::lock_guard<std::mutex> g(mutex_);
    return unregistrations_;
  }
  std::atomic<QD_STATUS> registerAnswer{QD_SUCCESS};
  LONG refreshComplete = 0;
  DWORD btStatus = 0;
  std::function<ULONG(const tDevice*, ULONG)> capability;  // none: 0

  void WithBluetooth();

  // Backing of the three records.
  BYTE mainShare[4096] = {};
  tGlobalData gbl = {};
  tMainData* pMainData = nullptr;  // zero-filled; large
  void SetSessionState(DWORD state) { pMainData->dwSessionState = state; }

 private:
  static FakeDevMgr* instance_;
  static tDevice* GetAndLock(ULONG umd, ULONG lockId, QD_DUID duid);
  static ULONG DispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG param, const void* pExtra, ULONG size);
  static ULONG GetCapability(const tDevice* pDevice, ULONG capability, BOOL combine);
  static QD_STATUS RegisterEvent(tDevice* pDevice, void* pRegistration, ULONG* pOutSize, void* reserved);
  static QD_STATUS UnregisterEvent(tDevice* pDevice, void* pRequest, ULONG* pOutSize, void* reserved);
  static tDevice* ParseListQuick(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext);
  static tDevice* ParseList(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd);
  static void ParseListRemoveUmd(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR value, void* pContext, ULONG umd,
                                 DWORD flags);
  static BOOL Remove(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD flags);
  static BOOL IsChildOrSlaveOf(const tDevice* pDevice, QD_DUID duid);
  static void RefreshComplete();
  static ULONG Start(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctions, const ULONG* pEvents);
  static QD_STATUS DeviceControl(QD_DUID duid, ULONG function, void* pData);
  static DWORD BtRegister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1, DWORD_PTR r2);
  static DWORD BtUnregister(void* pRecord, HWND hWnd, UINT uMsg, DWORD dwFlags, DWORD_PTR r1);

  std::recursive_mutex listMutex_;
  std::mutex mutex_;
  std::vector<tDevice*> devices_;
  std::vector<Dispatch> dispatches_;
  std::function<void(const Dispatch&)> onDispatch_;
  std::vector<BtCall> bt_;
  std::vector<QD_DUID> removed_;
  std::vector<Started> starts_;
  std::vector<Control> controls_;
  std::vector<Registration> registrations_;
  std::vector<std::pair<QD_DUID, QD_HANDLE>> unregistrations_;
  QD_HANDLE nextHandle_ = 0;
  QD_DUID nextDuid_ = 0x10000;
};

// ---------------------------------------------------------------------------
// What a device kind's processor was called with.
struct Processed {
  QD_DUID duid;
  Bytes report;  // ulParam bytes of it
  ULONG ulParam;
  tColInfo* pColInfo;
  DWORD threadId;
};

class Processor {
 public:
  static Processor& Get();
  static ULONG Process(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
  std::vector<Processed> Calls() {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(mutex_);
    calls_.clear();
  }
  // The calls so far, one a line (device, report, slot of the collection
  // in `owner`'s block), for a wait that ran out.
  std::string Seen(const tDevice* owner = nullptr);
  // While held, the first call waits until Release.
  void Hold();
  void Release();
  bool Waiting() const { return waiting_; }

 private:
  std::mutex mutex_;
  std::vector<Processed> calls_;
  HANDLE hold_ = nullptr;
  std::atomic<bool> waiting_{false};
};

// A hardware event with `n` software events of its type, as the main
// process keeps it; the nodes are the test's.
struct HwEvent {
  tHWEvent hw = {};
  CSWEventList list = {};
  std::vector<std::unique_ptr<tSWEventNode>> nodes;
  HwEvent(tDevice* d, QD_EVENT type) {
    hw.DUID = d->ThisPos;
    hw.EventType = type;
    hw.EventUMDFlag = 1u << UMD_XRPP;
    hw.pSWEventList = &list;
  }
  void Resize(size_t n, ULONG param = 0) {
    nodes.clear();
    for (size_t i = 0; i < n; ++i) {
      auto node = std::make_unique<tSWEventNode>();
      *node = {};
      node->SWEvent.EventType = hw.EventType;
      node->SWEvent.Param = param;
      nodes.push_back(std::move(node));
    }
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->pNext = nodes[i + 1].get();
    list.pHead = nodes.empty() ? nullptr : nodes[0].get();
    list.ulCount = static_cast<ULONG>(n);
  }
};

}  // namespace xpptest
