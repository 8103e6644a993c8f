// A client's raw output report (QD_DEVICE_WRITE), written once to the
// device's collection of that output length, and shown to the device's
// read-complete registrations as data this software wrote.
#include "DbgTrace.h"
#include "DevPort.h"
#include "SynchMgr.h"
#include "XppCommand.h"
#include "XppModule.h"

namespace {

// Read-complete parameter of a report this software wrote (not one the
// device sent).
constexpr ULONGLONG kWrittenByHost = 0x80000000;
constexpr ULONG kRecordHeader = sizeof(ULONG);  // the record's size word

tColInfo* MatchingCollection(XPPDEVINFO* pInfo, ULONG ulLength) {
  for (tColInfo* pCol : pInfo->pCol) {
    if (!pCol) continue;
    QD_TRACE("XPPDeviceWrite - %d", static_cast<int>(pCol->ulOutputLength));
    if (pCol->ulOutputLength == ulLength) {
      QD_TRACE("XPPDeviceWrite - Matching Collection ID %02X.\n", static_cast<unsigned>(pCol->ucReportId));
      return pCol;
    }
  }
  return nullptr;
}

QD_STATUS WriteReport(tColInfo* pCol, XPPDEVINFO* pInfo, const BYTE* pReport, ULONG ulLength) {
  const tDevPort* pPort = DevPort();
  // An event of the write's own: the command engine may be waiting on the
  // owner's write event at the same time, and one signal must not serve two.
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) {
    QD_ERROR("XPPDeviceWrite - CreateEvent failed (%d).\n", static_cast<int>(GetLastError()));
    return QD_LOW_RESOURCES;
  }
  DbgPrintData("writing xrpp", pReport, ulLength);
  DWORD dwWritten = 0;
  BOOL bStatus = pPort->pWriteFile(pCol->hHandle, pReport, ulLength, &dwWritten, &overlapped);
  DWORD dwError = bStatus ? 0 : GetLastError();
  QD_TRACE("XPPDeviceWrite - bStatus:%d - LastError:0x%X(%d).\n", static_cast<int>(bStatus),
           static_cast<unsigned>(dwError), static_cast<int>(dwError));
  QD_ASSERT(bStatus || dwError == ERROR_IO_PENDING || dwError == ERROR_DEVICE_NOT_CONNECTED ||
            dwError == ERROR_GEN_FAILURE);
  QD_STATUS status = QD_SUCCESS;
  if (bStatus && dwError != ERROR_IO_PENDING) {
    QD_TRACE("XPPDeviceWrite - WriteFile('%s') - dwWritten:%d - dwLastError:%d .\n", pCol->sPath,
             static_cast<int>(dwWritten), static_cast<int>(dwError));
  } else if (dwError == ERROR_IO_PENDING) {
    QD_TRACE("XPPDeviceWrite - WAITING ON WRITE TO COMPLETE.\n");
    const DWORD wait = WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(pInfo->lCmdWriteTimeOut));
    if (wait == WAIT_OBJECT_0) {
      bStatus = pPort->pGetOverlappedResult(pCol->hHandle, &overlapped, &dwWritten, FALSE);
      dwError = bStatus ? 0 : GetLastError();
      QD_TRACE("XPPDeviceWrite - Write complete. bStatus = %d dwLastError %d.\n", static_cast<int>(bStatus),
               static_cast<int>(dwError));
      if (!bStatus && (dwError == ERROR_GEN_FAILURE || dwError == ERROR_DEVICE_NOT_CONNECTED)) {
        QD_TRACE("XPPDeviceWrite - Suspecting Device Removed.\n");
        status = QD_DEVICE_REMOVAL;
      } else if (!bStatus) {
        QD_TRACE("XPPDeviceWrite - Error %d.\n", static_cast<int>(dwError));
        status = QD_IOCONTROL_ERROR;
      }
    } else {
      QD_TRACE("XPPDeviceWrite - WRITE TIMEOUT - I/O is going to be canceled.\n");
      pPort->pCancelIo(pCol->hHandle);
      // The record and the report stay valid until the cancelled write is over.
      pPort->pGetOverlappedResult(pCol->hHandle, &overlapped, &dwWritten, TRUE);
      status = QD_IOCONTROL_ERROR;
    }
  } else if (dwError == ERROR_DEVICE_NOT_CONNECTED) {
    QD_TRACE("XPPDeviceWrite - Suspecting device removed.\n");
    status = QD_DEVICE_REMOVAL;
  } else {
    QD_TRACE("XPPDeviceWrite - WRITE FAILED - Expected Error %d.\n", static_cast<int>(dwError));
    status = QD_IOCONTROL_ERROR;
  }
  CloseHandle(overlapped.hEvent);
  return status;
}

}  // namespace

QD_STATUS XPPDeviceWrite(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  const ULONG ulSize = pData ? *static_cast<const ULONG*>(pData) : 0;
  QD_TRACE("XPPDeviceWrite - Entry (%X).\n", static_cast<unsigned>(ulSize));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  const BYTE* pReport = static_cast<const BYTE*>(pData) + kRecordHeader;
  const ULONG ulLength = ulSize > kRecordHeader ? ulSize - kRecordHeader : 0;
  tColInfo* pCol = ulLength ? MatchingCollection(pInfo, ulLength) : nullptr;
  QD_STATUS status;
  if (!pCol) {
    status = QD_INVALID_PARAMETER;
  } else if (!pCol->hHandle || pCol->hHandle == INVALID_HANDLE_VALUE) {
    // Nothing reached the device: the client must not hear of a write.
    QD_TRACE("XPPDeviceWrite - Collection %02X not open.\n", static_cast<unsigned>(pCol->ucReportId));
    status = QD_DEVICE_NOT_CONNECTED;
  } else {
    status = WriteReport(pCol, pInfo, pReport, ulLength);
  }
  if (status == QD_SUCCESS && pInfo->pReadComplete)
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pReadComplete, kWrittenByHost, pReport, ulLength);
  QD_TRACE("XPPDeviceWrite - Exit - %08X.\n", static_cast<unsigned>(status));
  return status;
}
