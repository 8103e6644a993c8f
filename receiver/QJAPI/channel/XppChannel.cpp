#include "XppChannel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DevPort.h"
#include "EngineLog.h"
#include "XppMutexName.h"

namespace qj {

const wchar_t* XppStatusName(LONG status) {
  static const wchar_t* const kPositive[] = {L"",
                                             L"XPP_ERR_INVALID_SUBID",
                                             L"XPP_ERR_INVALID_ADDRESS",
                                             L"XPP_ERR_INVALID_VALUE",
                                             L"XPP_ERR_CONNECT_FAIL",
                                             L"XPP_ERR_TOO_MANY_DEVICES",
                                             L"XPP_ERR_ALREADY_EXISTS",
                                             L"XPP_ERR_BUZY",
                                             L"XPP_ERR_UNKNOWN_DEVICE",
                                             L"XPP_ERR_RESOURCE_ERROR",
                                             L"XPP_ERR_CONTEXT_ERROR",
                                             L"XPP_ERR_INVALID_PARAMETER",
                                             L"XPP_ERR_INVALID_PIN_CODE"};
  static const wchar_t* const kNegative[] = {L"XPP_ERR_UNKNOWN",           L"XPP_ERR_NOT_RESPONDING",
                                             L"XPP_ERR_DEVICE_REMOVAL",    L"XPP_ERR_IO_FAILED",
                                             L"XPP_ERR_CONTENTION",        L"XPP_ERR_LOW_RESSOURCES",
                                             L"XPP_ERR_COLLECTION",        L"XPP_ERR_DEVICE_STOPPING",
                                             L"XPP_ERR_LINK_LOSS"};
  if (status >= 0 && status <= 12) return kPositive[status];
  if (status <= -1 && status >= -9) return kNegative[-status - 1];
  return L"XPP Status Unknown";
}

ULONG XppToQjStatus(LONG status) {
  if (status != 0 && status != 2 && status != 3)
    LogVerbose(L"XPP TEMP LOG ---- Error detected : [%ls] ---- XPP", XppStatusName(status));
  if (status == 0) return 0;
  if (status == 5) return 9;
  if (status == kXppLinkLoss) return 10;
  return 8;
}

// ---------------------------------------------------------------------------

XppCollection::XppCollection(DEVINST n, HANDLE f, const wchar_t* p, const HIDP_CAPS& caps, BYTE id, HDEVNOTIFY r)
    : node(n), file(f), registration(r), reportId(id), usage(caps.Usage), outLength(caps.OutputReportByteLength),
      inLength(caps.InputReportByteLength) {
  if (p) wcsncpy(path, p, MAX_PATH - 1);
  switch (caps.Usage) {
    case 1: setSub = 0x80, getSub = 0x81; break;
    case 2: setSub = 0x82, getSub = 0x83; break;
    case 3: setSub = 0x84, getSub = 0x85; break;
    default: LogError(L"Unknown XPP Usage [%x]. Collection cannot be used.", caps.Usage);
  }
  LogVerbose(L"m_ulInputLength: 0X%x m_ulOutputLength: 0X%x", inLength, outLength);
}

XppCollection::~XppCollection() {
  if (registration) DevPort()->pUnregisterDeviceNotification(registration);
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  delete[] readBuffer;
}

CXPPDevice::CXPPDevice(DEVINST parentNode) : parentNode_(parentNode) {
  InitializeCriticalSection(&matchLock_);
  LARGE_INTEGER f = {};
  if (QueryPerformanceFrequency(&f)) frequency_ = f.QuadPart;
}

CXPPDevice::~CXPPDevice() {
  Stop();
  for (XppCollection*& c : slots_) {
    delete c;
    c = nullptr;
  }
  while (readCount_ != writeCount_) delete[] queue_[readCount_++ % kQueueSlots].buffer;
  for (HANDLE h : {mutex_, writeEvent_, responseEvent_, dispatchEvent_})
    if (h) CloseHandle(h);
  DeleteCriticalSection(&matchLock_);
}

BOOL CXPPDevice::AddCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDP_CAPS& caps, BYTE reportId,
                               HDEVNOTIFY registration) {
  for (XppCollection*& c : slots_)
    if (!c) {
      c = new XppCollection(node, file, path, caps, reportId, registration);
      return TRUE;
    }
  return FALSE;
}

bool CXPPDevice::HasReportId(BYTE reportId) const {
  for (const XppCollection* c : slots_)
    if (c && c->reportId == reportId) return true;
  return false;
}

ULONG CXPPDevice::FilledSlots() const {
  ULONG mask = 0;
  for (int i = 0; i < kSlots; ++i)
    if (slots_[i]) mask |= 1u << i;
  return mask;
}

bool CXPPDevice::OwnsFile(HANDLE file) const {
  for (const XppCollection* c : slots_)
    if (c && c->file == file) return true;
  return false;
}

bool CXPPDevice::OwnsNode(DEVINST node) const {
  if (node == 0) return false;
  if (node == parentNode_) return true;
  for (const XppCollection* c : slots_)
    if (c && c->node == node) return true;
  return false;
}

void CXPPDevice::SetLinkLostEvent(BYTE index, HANDLE event) {
  if (index >= 1 && index <= 6) linkLost_[index] = event;
}

BOOL CXPPDevice::Start(HWND window, UINT message) {
  window_ = window;
  message_ = message;
  // Named after the short collection's interface path, as the driver's module
  // names it, so that the two processes exclude each other.
  const XppCollection* shortCol = nullptr;
  for (const XppCollection* c : slots_)
    if (c && c->usage == 1 && !shortCol) shortCol = c;
  if (shortCol) {
    std::string path;
    for (const wchar_t* p = shortCol->path; *p; ++p) path.push_back(*p < 0x80 ? static_cast<char>(*p) : '_');
    char name[MAX_PATH];
    XppCommandMutexName(path.c_str(), name, sizeof name);
    mutex_ = CreateMutexA(nullptr, FALSE, name);
    if (!mutex_ && GetLastError() == ERROR_ACCESS_DENIED) mutex_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
  }
  if (!mutex_) mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  writeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  responseEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  dispatchEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  writeCount_ = 0;
  readCount_ = 0;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  readThread_ = StartLibraryThread(ReadThread, this);
  dispatchThread_ = StartLibraryThread(DispatchThread, this);
  return TRUE;
}

void CXPPDevice::Stop() {
  HANDLE stop = stop_;
  if (!stop) return;
  SetEvent(stop);
  StopThread(&readThread_);
  StopThread(&dispatchThread_);
  stop_ = nullptr;
  CloseHandle(stop);
}

DWORD WINAPI CXPPDevice::ReadThread(LPVOID self) {
  static_cast<CXPPDevice*>(self)->ReadLoop();
  return 0;
}

DWORD WINAPI CXPPDevice::DispatchThread(LPVOID self) {
  static_cast<CXPPDevice*>(self)->DispatchLoop();
  return 0;
}

void CXPPDevice::StartReads(HANDLE* list, int* slotOf, DWORD count) {
  const tDevPort* port = DevPort();
  for (DWORD i = 1; i < count; ++i) {
    XppCollection* c = slots_[slotOf[i]];
    while (c->readState == 0) {
      ResetEvent(c->ov.hEvent);
      DWORD got = 0;
      if (port->pReadFile(c->file, c->readBuffer, c->inLength, &got, &c->ov)) {
        // Completed at once: its event is set too, and must not deliver it twice.
        port->pGetOverlappedResult(c->file, &c->ov, &got, FALSE);
        ResetEvent(c->ov.hEvent);
        OnRead(c->readBuffer, got);
        continue;
      }
      c->readState = GetLastError() == ERROR_IO_PENDING ? ERROR_IO_PENDING : GetLastError();
    }
  }
}

void CXPPDevice::ReadLoop() {
  HANDLE list[kSlots + 1] = {stop_};
  int slotOf[kSlots + 1] = {};
  DWORD count = 1;
  for (int i = 0; i < kSlots; ++i) {
    XppCollection* c = slots_[i];
    if (!c || c->inLength == 0) continue;
    c->ov = {};
    delete[] c->readBuffer;
    c->readBuffer = new BYTE[c->inLength]();
    c->ov.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    c->readState = 0;
    list[count] = c->ov.hEvent;
    slotOf[count++] = i;
  }
  const tDevPort* port = DevPort();
  for (bool run = true; run;) {
    StartReads(list, slotOf, count);
    const DWORD w = WaitForMultipleObjects(count, list, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0) {
      EnterCriticalSection(&matchLock_);
      if (inFlight_) {
        errorCode_ = 253;
        SetEvent(responseEvent_);
      }
      LeaveCriticalSection(&matchLock_);
      break;
    }
    if (w > WAIT_OBJECT_0 && w < WAIT_OBJECT_0 + count) {
      XppCollection* c = slots_[slotOf[w - WAIT_OBJECT_0]];
      DWORD got = 0;
      if (port->pGetOverlappedResult(c->file, &c->ov, &got, FALSE)) {
        c->readState = 0;
        OnRead(c->readBuffer, got);
      } else if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED) {
        c->readState = ERROR_DEVICE_NOT_CONNECTED;
        PostMessageW(window_, message_, reinterpret_cast<WPARAM>(c->file), 0);
        run = false;
      } else {
        c->readState = GetLastError();
        LogVerbose(L" XPPThread pCol Error detected [%d]", static_cast<int>(c->readState));
      }
      continue;
    }
    LogVerbose(L" Collection Management error");
  }
  // No read may still write into a buffer once the thread is gone.
  for (DWORD i = 1; i < count; ++i) {
    XppCollection* c = slots_[slotOf[i]];
    if (c->readState == ERROR_IO_PENDING) {
      DWORD got = 0;
      port->pCancelIo(c->file);
      port->pGetOverlappedResult(c->file, &c->ov, &got, TRUE);
    }
    CloseHandle(c->ov.hEvent);
    c->ov.hEvent = nullptr;
  }
}

void CXPPDevice::DispatchLoop() {
  HANDLE list[2] = {stop_, dispatchEvent_};
  while (WaitForMultipleObjects(2, list, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    while (readCount_ != writeCount_) {
      Queued& q = queue_[readCount_ % kQueueSlots];
      ProcessSpontaneous(q.buffer, q.length);
      delete[] q.buffer;
      q.buffer = nullptr;
      ++readCount_;
    }
  }
}

void CXPPDevice::OnRead(const BYTE* report, DWORD length) {
  if (MatchResponse(report, length)) return;
  if (length > 2 && report[2] >= 0x80) return;
  const ULONG w = writeCount_, r = readCount_;
  if (w - r >= kQueueSlots) return;
  Queued& q = queue_[w % kQueueSlots];
  q.buffer = new BYTE[length ? length : 1];
  memcpy(q.buffer, report, length);
  q.length = length;
  ++writeCount_;
  // Always: the dispatch thread may have emptied the queue and gone to wait
  // since the counts were read, and a lost wake would hold this report and
  // every later one. A wake that finds the queue empty costs nothing.
  SetEvent(dispatchEvent_);
}

bool CXPPDevice::MatchResponse(const BYTE* report, DWORD length) {
  EnterCriticalSection(&matchLock_);
  bool taken = false;
  LARGE_INTEGER now;
  if (inFlight_ && length > 2 && command_ && report[1] == command_[1]) {
    if (compareLength_ <= commandLength_ - 2 && length >= 2 + compareLength_ &&
        memcmp(report + 2, command_ + 2, compareLength_) == 0) {
      QueryPerformanceCounter(&now);
      responseTime_ = now.QuadPart;
      errorCode_ = 0;
      memcpy(destination_, report, length < sizeof internal_ ? length : sizeof internal_);
      taken = true;
    } else if (length > 5 && report[2] == 0x8F && report[3] == command_[2] && report[4] == command_[3]) {
      QueryPerformanceCounter(&now);
      responseTime_ = now.QuadPart;
      errorCode_ = report[5];
      taken = true;
    }
    if (taken) SetEvent(responseEvent_);
  }
  LeaveCriticalSection(&matchLock_);
  return taken;
}

LONG CXPPDevice::SendCommand(XppCollection* collection, BYTE* command, BYTE* destination, DWORD timeoutMs,
                             DWORD compareLength) {
  LogVerbose(L" SendCommand Entry!!!");
  if (timeoutMs > 60000) timeoutMs = 3000;
  const tDevPort* port = DevPort();
  int retry = 0;
  LONG status = kXppUnknown;
  for (;;) {
    HANDLE stop = stop_;
    if (!stop) return kXppDeviceStopping;
    HANDLE mutexWait[2] = {mutex_, stop};
    const DWORD m = WaitForMultipleObjects(2, mutexWait, FALSE, mutexWait_);
    if (m == WAIT_OBJECT_0 + 1) return kXppDeviceStopping;
    if (m == WAIT_TIMEOUT) {
      if (mutexWait_ < 10000) mutexWait_ += 2000;
      return kXppContention;
    }
    if (m != WAIT_OBJECT_0) {
      if (m == WAIT_ABANDONED_0) ReleaseMutex(mutex_);
      return kXppUnknown;
    }
    EnterCriticalSection(&matchLock_);
    compareLength_ = compareLength;
    command_ = command;
    commandLength_ = collection->outLength;
    destination_ = destination ? destination : internal_;
    errorCode_ = 0;
    inFlight_ = true;
    LeaveCriticalSection(&matchLock_);
    ResetEvent(writeEvent_);
    command[0] = collection->reportId;

    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
      ResetEvent(responseEvent_);
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      sendTime_ = now.QuadPart;
      unsigned b[16] = {};
      for (ULONG i = 0; i < 16 && i < collection->outLength; ++i) b[i] = command[i];
      LogVerbose(L" Writing 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x 0X%x", b[0], b[1],
                 b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
      OVERLAPPED ov = {};
      ov.hEvent = writeEvent_;
      DWORD done = 0;
      BOOL ok = port->pWriteFile(collection->file, command, collection->outLength, &done, &ov);
      if (!ok && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(writeEvent_, 500) == WAIT_OBJECT_0) {
          ok = port->pGetOverlappedResult(collection->file, &ov, &done, FALSE);
        } else {
          port->pCancelIo(collection->file);
          port->pGetOverlappedResult(collection->file, &ov, &done, TRUE);
          ok = FALSE;
        }
      }
      written = ok != FALSE;
    }

    bool resend = false, busy = false;
    if (!written) {
      status = kXppIoFailed;
    } else if (timeoutMs == 0) {
      status = kXppSuccess;
    } else {
      HANDLE list[3] = {stop, responseEvent_, nullptr};
      DWORD count = 2;
      const BYTE index = command[1];
      if (index >= 1 && index <= 6 && linkLost_[index]) list[count++] = linkLost_[index];
      bool contention = false;
      DWORD wait = timeoutMs;
      for (;;) {
        const DWORD r = WaitForMultipleObjects(count, list, FALSE, wait);
        if (r == WAIT_OBJECT_0) {
          status = kXppDeviceRemoval;
        } else if (r == WAIT_OBJECT_0 + 1) {
          if (!contention && frequency_ >= 10000) {
            const LONGLONG tenths = (responseTime_ - sendTime_) * 10000 / frequency_;
            if (tenths < threshold_) {
              // As fast as only another program's identical command is answered.
              contention = true;
              ResetEvent(responseEvent_);
              const BYTE* c = command;
              const BYTE* a = destination_;
              if (!destination)
                LogVerbose(L"Contention Error ( %d ms (x10) - Command %02X %02X %02X %02X %02X %02X %02X - Response xx )",
                           static_cast<int>(tenths), c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
              else if (errorCode_ != 0)
                LogVerbose(L"Contention Error ( %d ms (x10) - Command %02X %02X %02X %02X %02X %02X %02X - Error %02X )",
                           static_cast<int>(tenths), c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                           static_cast<unsigned>(errorCode_));
              else
                LogVerbose(L"Contention Error ( %d ms (x10) - Command %02X %02X %02X %02X %02X %02X %02X - Response %02X "
                           L"%02X %02X %02X %02X %02X %02X)",
                           static_cast<int>(tenths), c[0], c[1], c[2], c[3], c[4], c[5], c[6], a[0], a[1], a[2], a[3],
                           a[4], a[5], a[6]);
              wait = 500;
              continue;
            }
          }
          if (contention) LogVerbose(L"Contention problem properly detected and fixed");
          status = errorCode_;
        } else if (count == 3 && r == WAIT_OBJECT_0 + 2) {
          status = kXppLinkLoss;
        } else if (r == WAIT_TIMEOUT && contention) {
          LogError(L"XRP contention false positive error detected (Idx:0x%02X. Threshold:%d.%d ms).", index,
                   static_cast<int>(threshold_ / 10), static_cast<int>(threshold_ % 10));
          LogVerbose(L"The command was successful. We can use the response we already got");
          status = errorCode_;
          if (threshold_ > 5) --threshold_;
        } else if (r == WAIT_TIMEOUT) {
          LogError(L" Device doesn't respond!! Current retry count: %d", retry);
          if (retry < 3) {
            ++retry;
            resend = true;
          } else {
            status = kXppNotResponding;
          }
        } else {
          status = kXppUnknown;
        }
        break;
      }
      if (!resend && status == kXppBusy && retry < 3) {
        ++retry;
        resend = busy = true;
      }
    }
    EnterCriticalSection(&matchLock_);
    inFlight_ = false;
    command_ = nullptr;
    destination_ = internal_;
    LeaveCriticalSection(&matchLock_);
    ReleaseMutex(mutex_);
    if (!resend) break;
    // A busy device gets half a second before the command comes again.
    if (busy && WaitForSingleObject(stop, 500) == WAIT_OBJECT_0) {
      status = kXppDeviceRemoval;
      break;
    }
  }
  LogVerbose(L"SendCommand exit with status %d!!!", static_cast<int>(status));
  return status;
}

XppCollection* CXPPDevice::SlotByInput(ULONG length) const {
  for (XppCollection* c : slots_)
    if (c && c->inLength == length) return c;
  return nullptr;
}

XppCollection* CXPPDevice::SlotByOutput(ULONG length) const {
  for (XppCollection* c : slots_)
    if (c && c->outLength == length) return c;
  return nullptr;
}

namespace {

// A request of a slot's output length and a buffer for its response, both
// zeroed; either may be missing when memory ran out.
struct Exchange {
  explicit Exchange(ULONG outLength)
      : request(new (std::nothrow) BYTE[outLength]()), response(new (std::nothrow) BYTE[1024]()) {}
  ~Exchange() {
    delete[] request;
    delete[] response;
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  bool Ready() const { return request && response; }
  BYTE* request;
  BYTE* response;
};

}  // namespace

LONG CXPPDevice::ReadRegister(BYTE index, BYTE address, ULONG answerLength, BYTE* data, DWORD timeoutMs) {
  XppCollection* first = slots_[0];
  const XppCollection* answerSlot = SlotByInput(answerLength + 4);
  if (!first || !answerSlot || first->outLength < 7) return kXppCollection;
  Exchange x(first->outLength);
  if (!x.Ready()) return kXppLowResources;
  x.request[1] = index;
  x.request[2] = answerSlot->getSub;
  x.request[3] = address;
  DWORD compare = 2;
  for (int i = 0; i < 3; ++i) {
    x.request[4 + i] = data[i];
    if (compare == static_cast<DWORD>(2 + i) && data[i] != 0) ++compare;
  }
  const LONG status = SendCommand(first, x.request, x.response, timeoutMs, compare);
  if (status == kXppSuccess) memcpy(data, x.response + 4, answerLength);
  return status;
}

LONG CXPPDevice::WriteRegisterWithAnswer(BYTE index, BYTE address, ULONG length, const BYTE* data, ULONG answerLength,
                                         BYTE* answer, DWORD timeoutMs) {
  XppCollection* slot = SlotByOutput(length + 4);
  if (!slot) return kXppCollection;
  Exchange x(slot->outLength);
  if (!x.Ready()) return kXppLowResources;
  x.request[1] = index;
  x.request[2] = slot->setSub;
  x.request[3] = address;
  memcpy(x.request + 4, data, length);
  if (answer) slot->answerLength = answerLength;
  const LONG status = SendCommand(slot, x.request, x.response, timeoutMs, answer ? 1 : 2);
  if (status == kXppSuccess && answer) memcpy(answer, x.response + 4, answerLength);
  return status;
}

LONG CXPPDevice::WriteRegister(BYTE index, BYTE address, ULONG length, const BYTE* data, DWORD timeoutMs) {
  return WriteRegisterWithAnswer(index, address, length, data, 0, nullptr, timeoutMs);
}

LONG CXPPDevice::CallFeature(BYTE index, BYTE feature, BYTE function, BYTE* parameters, ULONG answerLength,
                             DWORD timeoutMs) {
  XppCollection* first = slots_[0];
  if (!first || first->outLength < 4) return kXppCollection;
  Exchange x(first->outLength);
  if (!x.Ready()) return kXppLowResources;
  x.request[1] = index;
  x.request[2] = feature;
  x.request[3] = static_cast<BYTE>(function * 16 + 2);
  // The parameters that fit the report; the answer comes back over them.
  const ULONG fit = first->outLength - 4;
  if (parameters) memcpy(x.request + 4, parameters, answerLength < fit ? answerLength : fit);
  const LONG status = SendCommand(first, x.request, x.response, timeoutMs, 2);
  if (status == kXppSuccess && parameters) memcpy(parameters, x.response + 4, answerLength);
  return status;
}

}  // namespace qj
