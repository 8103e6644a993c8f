// The client interface of ZEPHAPI.dll loaded by name into the test process,
// and a stand-in for the driver main process played by the test itself: it
// marks the main process running, fills the shared device list, takes the
// requests out of the request FIFO and the client's request pipes, answers
// them through the reply pipes and writes notifications into the client's
// notification pipe. The client's own handles are valid here because the
// test process is the client.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "BindByName.h"
#include "DrvClient.h"
#include "HostProcess.h"
#include "PipeIo.h"
#include "QdApi.h"
#include "QdDevice.h"
#include "ShareFifo.h"
#include "ShareList.h"

namespace zephtest {

// The exports, bound by name.
struct ClientApi {
  HMODULE module = nullptr;
  PFN_QD_Open Open = nullptr;
  PFN_QD_Close Close = nullptr;
  PFN_QD_GetDeviceCount GetDeviceCount = nullptr;
  PFN_QD_GetFirstDevicePosition GetFirstDevicePosition = nullptr;
  PFN_QD_GetNextDevicePosition GetNextDevicePosition = nullptr;
  PFN_QD_GetDeviceInfo GetDeviceInfo = nullptr;
  PFN_QD_GetDeviceDetails GetDeviceDetails = nullptr;
  PFN_QD_DeviceControl DeviceControl = nullptr;
  PFN_QD_RegisterEvent RegisterEvent = nullptr;
  PFN_QD_RegisterMultipleEvents RegisterMultipleEvents = nullptr;
  PFN_QD_UnregisterEvent UnregisterEvent = nullptr;
  PFN_QD_GetDeviceName GetDeviceName = nullptr;
  PFN_QD_GetDriverVersionString GetDriverVersionString = nullptr;
  PFN_QD_GetFeatureList GetFeatureList = nullptr;
  PFN_QD_GetFeatureInfo GetFeatureInfo = nullptr;
  PFN_QD_Main Main = nullptr;

  template <class T>
  bool Bind(T& fn, const char* name) {
    return BindByName(fn, module, name);
  }
  bool Load(const std::wstring& dir) {
    SetDllDirectoryW(dir.c_str());
    module = LoadLibraryW((dir + L"ZEPHAPI.dll").c_str());
    SetDllDirectoryW(nullptr);
    return module && Bind(Open, "QD_Open") && Bind(Close, "QD_Close") && Bind(GetDeviceCount, "QD_GetDeviceCount") &&
           Bind(GetFirstDevicePosition, "QD_GetFirstDevicePosition") &&
           Bind(GetNextDevicePosition, "QD_GetNextDevicePosition") && Bind(GetDeviceInfo, "QD_GetDeviceInfo") &&
           Bind(GetDeviceDetails, "QD_GetDeviceDetails") && Bind(DeviceControl, "QD_DeviceControl") &&
           Bind(RegisterEvent, "QD_RegisterEvent") && Bind(RegisterMultipleEvents, "QD_RegisterMultipleEvents") &&
           Bind(UnregisterEvent, "QD_UnregisterEvent") && Bind(GetDeviceName, "QD_GetDeviceName") &&
           Bind(GetDriverVersionString, "QD_GetDriverVersionString") && Bind(GetFeatureList, "QD_GetFeatureList") &&
           Bind(GetFeatureInfo, "QD_GetFeatureInfo") && Bind(Main, "QD_Main");
  }
  void Unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
};

inline tClient* ClientRecordOf(tMainShare* share, DWORD pid) {
  BYTE* storage = share->clientsStorage;
  for (ULONG i = 0; i < QD_MAX_CLIENTS; ++i) {
    auto* item = reinterpret_cast<tListItem*>(storage + i * (sizeof(tListItem) + sizeof(tClient)));
    auto* client = reinterpret_cast<tClient*>(item + 1);
    if (item->This != QD_INVALID_POS && client->dwProcessId == pid) return client;
  }
  return nullptr;
}

// One request as the main process receives it.
struct Request {
  tIoFct entry = {};
  tIoFctData header = {};
  std::vector<BYTE> data;
};

// An answer: status and the returned data (its size is the returned size
// unless `returnedSize` says otherwise).
struct Reply {
  QD_STATUS status = QD_SUCCESS;
  std::vector<BYTE> data;
  LONG requestIdDelta = 0;  // to answer with a wrong request id
};

// The test's stand-in for the main process, on the client loaded in this
// process.
class StandInMain {
 public:
  StandInMain(tMainShare* share, tClientShare* block) : share_(share), block_(block) {
    fifoMutex_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, QD_IOFCT_FIFO_MUTEX_NAME);
    listMutex_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
    requestEvent_ = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, QD_IOCONTROL_THREAD_EVENT_NAME);
  }
  ~StandInMain() {
    if (notificationPipe_) CloseHandle(notificationPipe_);
    for (HANDLE h : {fifoMutex_, listMutex_, requestEvent_})
      if (h) CloseHandle(h);
  }
  StandInMain(const StandInMain&) = delete;
  StandInMain& operator=(const StandInMain&) = delete;

  // Marks the main process running (as this process) and the client
  // initialised, as the main process's client manager would.
  void Run(DWORD pid = GetCurrentProcessId()) {
    share_->dwMainProcessId = pid;
    share_->lMainProcessState = QD_MAINPROC_RUNNING;
    block_->bClientInitialized = 1;
  }

  // A record in the shared device list.
  tDevice* AddDevice(QD_DEVICETYPE type, bool visible, bool started = true) {
    WaitForSingleObject(listMutex_, kLongWaitMs);
    const QD_POSITION pos = ListCreate(share_, &share_->deviceList);
    auto* device = static_cast<tDevice*>(ListGetAt(share_, &share_->deviceList, pos));
    if (device) {
      memset(device, 0, sizeof *device);
      device->DUID = device->ThisPos = pos;
      device->DeviceType = type;
      device->Model = type << 24 | 0x42;
      device->ParentDevice = QD_INVALID_DUID_VALUE;
      device->MasterDevice = QD_INVALID_DUID_VALUE;
      device->BusType = QD_USB;
      device->bStarted = started ? 1 : 0;
      device->bVisible = visible ? 1 : 0;
      device->ClientChangedDeviceSetting[0] = QD_INVALID_POS;
    }
    ReleaseMutex(listMutex_);
    return device;
  }
  tDevice* AddGlobalDevice() {
    tDevice* device = AddDevice(QD_DEVICETYPE_GLOBAL, false);
    device->Model = 1;
    share_->GlobalDUID = device->DUID;
    share_->GlobalDevicePos = device->ThisPos;
    return device;
  }
  void RemoveDevice(tDevice* device) {
    WaitForSingleObject(listMutex_, kLongWaitMs);
    ListRemoveAt(share_, &share_->deviceList, device->ThisPos);
    ReleaseMutex(listMutex_);
  }

  // The next request entry of the FIFO, waiting up to `timeoutMs`.
  bool NextEntry(tIoFct* entry, DWORD timeoutMs = kLongWaitMs) {
    for (DWORD waited = 0;; waited += 20) {
      if (FifoGet(share_, &share_->ioFctFifo, entry, fifoMutex_) > 0) return true;
      if (waited >= timeoutMs) return false;
      WaitForSingleObject(requestEvent_, 20);
    }
  }
  bool FifoEmpty() { return share_->ioFctFifo.ulIn == share_->ioFctFifo.ulOut; }
  // The next request: entry and block.
  bool Receive(Request* request, DWORD timeoutMs = kLongWaitMs) {
    if (!NextEntry(&request->entry, timeoutMs)) return false;
    if (request->entry.ulSlot >= QD_CLIENT_SLOTS || request->entry.ulIoFctDataSize < sizeof(tIoFctData)) return false;
    HANDLE pipe = block_->hRequestPipeRead[request->entry.ulSlot];
    if (!PipeReadAll(pipe, &request->header, sizeof request->header)) return false;
    request->data.resize(request->entry.ulIoFctDataSize - sizeof(tIoFctData));
    return request->data.empty() || PipeReadAll(pipe, request->data.data(), static_cast<DWORD>(request->data.size()));
  }
  bool Answer(const Request& request, const Reply& reply) {
    tIoFctData header = request.header;
    header.lRequestId += reply.requestIdDelta;
    header.Status = reply.status;
    header.ulReturnedSize = static_cast<ULONG>(reply.data.size());
    std::vector<BYTE> bytes(sizeof header + reply.data.size());
    memcpy(bytes.data(), &header, sizeof header);
    if (!reply.data.empty()) memcpy(bytes.data() + sizeof header, reply.data.data(), reply.data.size());
    return PipeWriteAll(block_->hReplyPipeWrite[request.entry.ulSlot], bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  // Receives one request and answers it with its own data back, status 0.
  bool Echo(Request* request = nullptr) {
    Request local;
    Request* r = request ? request : &local;
    if (!Receive(r)) return false;
    Reply reply;
    reply.data = r->data;
    return Answer(*r, reply);
  }

  // The client's notification pipe, opened for writing as the main process does.
  bool OpenNotificationPipe() {
    char name[MAX_PATH];
    snprintf(name, sizeof name, QD_NOTIFICATION_PIPE_FORMAT, static_cast<unsigned>(GetCurrentProcessId()));
    notificationPipe_ = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (notificationPipe_ == INVALID_HANDLE_VALUE) notificationPipe_ = nullptr;
    return notificationPipe_ != nullptr;
  }
  bool WriteNotifications(const std::vector<BYTE>& bytes) {
    InterlockedExchangeAdd(&block_->lBytesInPipe, static_cast<LONG>(bytes.size()));
    return PipeWriteAll(notificationPipe_, bytes.data(), static_cast<DWORD>(bytes.size()));
  }

  tMainShare* share() const { return share_; }
  tClientShare* block() const { return block_; }

 private:
  tMainShare* share_;
  tClientShare* block_;
  HANDLE fifoMutex_ = nullptr;
  HANDLE listMutex_ = nullptr;
  HANDLE requestEvent_ = nullptr;
  HANDLE notificationPipe_ = nullptr;
};

// A notification record as the main process writes it: the record, then
// `extra` bytes.
inline std::vector<BYTE> Notification(const tSWEvent& event, ULONG sequence, ULONGLONG param,
                                      const std::vector<BYTE>& extra = {}) {
  tNotification record = {};
  record.ulSize = static_cast<ULONG>(sizeof record + extra.size());
  record.ulSequence = sequence;
  record.EventData.Size = sizeof(QD_EVENT_DATA);
  record.EventData.EventType = event.EventType;
  record.EventData.DUID = event.DUID;
  record.EventData.Param = param;
  record.SWEvent = event;
  record.ulExtraSize = static_cast<ULONG>(extra.size());
  std::vector<BYTE> bytes(record.ulSize);
  memcpy(bytes.data(), &record, sizeof record);
  if (!extra.empty()) memcpy(bytes.data() + sizeof record, extra.data(), extra.size());
  return bytes;
}

}  // namespace zephtest
