// The notification threads of the USB half: one per keyboard or receiver
// that has registered events, each with one overlapped read outstanding on
// the device's handle. The records are traced and left for the decoders.
#include "Keytide.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvShared.h"
#include "QdLockIds.h"
#include "ShareList.h"
#include "SynchMgr.h"

namespace {

constexpr BYTE KEYBOARD_RECORD_SIZE = 5;

QD_DUID DuidOf(LPVOID p) { return static_cast<QD_DUID>(reinterpret_cast<ULONG_PTR>(p)); }

// How one read ended: a record came, its completion failed, the stop
// event was set, the wait failed, or the read could not be issued.
enum class ReadEnd { Record, Failed, Stopped, Unexpected, IoError };

struct Reader {
  HANDLE hDevice;
  HANDLE hEvent;
  HANDLE hStop;
  OVERLAPPED ov;
  bool bOutstanding;
  DWORD dwLastError;
};

// `issued` runs once the read is issued, before any wait.
template <typename F>
ReadEnd Read(Reader* r, DWORD dwIoctl, void* pRecord, DWORD dwSize, F issued) {
  const tDevPort* port = DevPort();
  ZeroMemory(&r->ov, sizeof r->ov);
  r->ov.hEvent = r->hEvent;
  DWORD dwDone = 0;
  const BOOL bDone = port->pDeviceIoControl(r->hDevice, dwIoctl, pRecord, dwSize, pRecord, dwSize, &dwDone, &r->ov);
  r->dwLastError = bDone ? ERROR_SUCCESS : GetLastError();
  issued();
  if (bDone) return ReadEnd::Record;
  if (r->dwLastError != ERROR_IO_PENDING) return ReadEnd::IoError;
  r->bOutstanding = true;
  HANDLE waits[2] = {r->hEvent, r->hStop};
  const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (dwWait == WAIT_OBJECT_0) {
    r->bOutstanding = false;
    if (!port->pGetOverlappedResult(r->hDevice, &r->ov, &dwDone, TRUE)) {
      r->dwLastError = GetLastError();
      return ReadEnd::Failed;
    }
    return ReadEnd::Record;
  }
  return dwWait == WAIT_OBJECT_0 + 1 ? ReadEnd::Stopped : ReadEnd::Unexpected;
}

// A read still outstanding is cancelled and waited for: its record and
// buffer live on the thread's stack.
void EndReads(Reader* r) {
  if (r->bOutstanding) {
    DWORD dwDone = 0;
    DevPort()->pCancelIo(r->hDevice);
    DevPort()->pGetOverlappedResult(r->hDevice, &r->ov, &dwDone, TRUE);
    r->bOutstanding = false;
  }
  CloseHandle(r->hEvent);
}

}  // namespace

DWORD WINAPI HIDKBDKeyboardNotificationThread(LPVOID pDuid) {
  const QD_DUID duid = DuidOf(pDuid);
  HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (hEvent == nullptr) return QD_LOW_RESOURCES;
  tDevice* pKeyboard = g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, duid);
  if (pKeyboard == nullptr) {
    CloseHandle(hEvent);
    QD_TRACE("HIDKBDKeyboardNotificationThread - Exit. Failed to get Keyboard (DUID:0x%08X).\n",
             static_cast<unsigned>(duid));
    return 0;
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  bool bLocked = true;
  Reader r = {pInfo->hDevice, hEvent, pInfo->hStopThreadEvent, {}, false, ERROR_SUCCESS};
  BYTE on = 1;
  const BOOL bRegistered = KeytideDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_901, &on, sizeof on);
  QD_TRACE("HIDKBDKeyboardNotificationThread - Register Event Status %d.\n", bRegistered ? 1 : 0);
  for (bool bGo = bRegistered != FALSE; bGo;) {
    BYTE record[KEYBOARD_RECORD_SIZE] = {KEYBOARD_RECORD_SIZE};
    // The lock is given up while the read waits, so that a removal can go ahead.
    auto release = [&] {
      if (bLocked) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard);
      bLocked = false;
    };
    const ReadEnd end = Read(&r, KEYTIDE_IOCTL_902, record, record[0], release);
    switch (end) {
      case ReadEnd::Record:
        break;
      case ReadEnd::Failed:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Overlapped IO failed. LastError : %d.\n",
                 static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
      case ReadEnd::Stopped:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Normal Thread Stop.\n");
        bGo = false;
        continue;
      case ReadEnd::Unexpected:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Unexpected WAIT return value. %d.\n",
                 static_cast<int>(GetLastError()));
        bGo = false;
        continue;
      case ReadEnd::IoError:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Unexpected IO Error...\n");
        bGo = false;
        continue;
    }
    if (AcquireRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard)) {
      bLocked = true;
      HIDKbdDispatchTccfltrEvent(pKeyboard, record);
    } else {
      QD_TRACE("HIDKBDKeyboardNotificationThread - DEVICE IS BEEING REMOVED.\n");
    }
  }
  EndReads(&r);
  if (r.dwLastError == ERROR_OPERATION_ABORTED) {
    QD_TRACE("HIDKBDKeyboardNotificationThread - Device Removed. Closing Handle.\n");
    CloseHandle(pInfo->hDevice);
    pInfo->hDevice = nullptr;
  } else {
    BYTE off = 0;
    DWORD dwDone = 0;
    if (!DevPort()->pDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_901, &off, sizeof off, &off, sizeof off, &dwDone,
                                     nullptr))
      QD_TRACE("HIDKBDKeyboardNotificationThread - notifications off failed %d.\n", static_cast<int>(GetLastError()));
  }
  if (bLocked) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard);
  return 0;
}

DWORD WINAPI HIDKbdReceiverNotificationThread(LPVOID pDuid) {
  auto* pReceiver = static_cast<tDevice*>(ListGetAt(g_pMainShare, &g_pMainShare->deviceList, DuidOf(pDuid)));
  if (pReceiver == nullptr || pReceiver->DeviceType != QD_DEVICETYPE_RECEIVER || KeytideInfo(pReceiver) == nullptr)
    return QD_INTERNAL_ERROR;
  HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (hEvent == nullptr) return QD_LOW_RESOURCES;
  KeytideDeviceInfo* pInfo = KeytideInfo(pReceiver);
  Reader r = {pInfo->hDevice, hEvent, pInfo->hStopThreadEvent, {}, false, ERROR_SUCCESS};
  for (bool bGo = true; bGo;) {
    BYTE record[KEYTIDE_STATUS_REPORT_SIZE] = {};
    record[0] = KEYTIDE_STATUS_REPORT_SIZE;
    record[4] = static_cast<BYTE>(pInfo->ulId);
    record[5] = static_cast<BYTE>(pInfo->ulId >> 8);
    const ReadEnd end = Read(&r, KEYTIDE_IOCTL_907, record, sizeof record, [] {});
    QD_TRACE("HIDKbdReceiverNotificationThread - IO %d. Error 0x%X.\n", end == ReadEnd::Record ? 1 : 0,
             static_cast<unsigned>(r.dwLastError));
    switch (end) {
      case ReadEnd::Record:
        break;
      case ReadEnd::Failed:
        QD_TRACE("HIDKbdReceiverNotificationThread - Overlapped IO failed. %d.\n", static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
      case ReadEnd::Stopped:
        QD_TRACE("HIDKbdReceiverNotificationThread - Normal Thread Stop.\n");
        bGo = false;
        continue;
      case ReadEnd::Unexpected:
        QD_TRACE("HIDKbdReceiverNotificationThread - Unexpected Wait return. %d.\n", static_cast<int>(GetLastError()));
        bGo = false;
        continue;
      case ReadEnd::IoError:
        QD_TRACE("HIDKbdReceiverNotificationThread - Unexpected IO Error. %d.\n", static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
    }
    QD_TRACE("HIDKbdReceiverNotificationThread - Receiver event received.\n");
    if (AcquireRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverNotificationThread, pReceiver)) {
      HIDKbdDispatchTHidUsbEvent(pReceiver, record);
      ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverNotificationThread, pReceiver);
    }
  }
  EndReads(&r);
  return 0;
}

// The decoders of the two records come with the key and status events;
// until then a record is traced and dropped.
void HIDKbdDispatchTccfltrEvent(tDevice* pKeyboard, const BYTE* pRecord) {
  if (pKeyboard == nullptr) {
    QD_TRACE("HIDKbdDispatchTccfltrEvent - pDevice is NULL !.\n");
    return;
  }
  QD_TRACE("HIDKbdDispatchTccfltrEvent - record of %d bytes dropped.\n", pRecord[0]);
}

void HIDKbdDispatchTHidUsbEvent(tDevice* pReceiver, const BYTE* pRecord) {
  QD_TRACE("HIDKbdDispatchTHidUsbEvent - record of %d bytes dropped (DUID %08X).\n", pRecord[0] | pRecord[1] << 8,
           static_cast<unsigned>(pReceiver->DUID));
}
