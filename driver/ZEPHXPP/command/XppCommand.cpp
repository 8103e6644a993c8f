// The one path by which a request report reaches a device and its answer
// comes back: serialised per HID handle, paced, retried, and with the error
// answers of both protocol versions turned into statuses.
#include "DbgTrace.h"
#include "DevPort.h"
#include "SynchMgr.h"
#include "XppCommand.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppModule.h"

namespace {

// Statuses of the protocol 1.0 error codes that need nothing but a status.
struct tXpp10Error {
  QD_STATUS status;
  int traceByte;  // the answer byte the warning names, -1 none
  const char* text;
};

// The state one call carries from attempt to attempt.
struct tAttempt {
  QD_STATUS status;
  BOOL bRetry;
  LONG lRetries;      // R: write failures and response time-outs
  LONG lBusyRetries;  // B: busy or not ready
};

// A busy answer or a not-ready write: pause and retry while B lasts.
bool BusyRetry(XPPDEVINFO* pReq, tAttempt* pA) {
  if (pA->lBusyRetries >= pReq->lBusyMaxRetries) return false;
  ++pA->lBusyRetries;
  Sleep(static_cast<DWORD>(pReq->lBusyDelay));
  pA->bRetry = TRUE;
  return true;
}

QD_STATUS ClassifyWriteFailure(tDevice* pDevice, XPPDEVINFO* pReq, HANDLE hHandle, DWORD dwError, tAttempt* pA) {
  switch (dwError) {
    case ERROR_NOT_READY:
      QD_TRACE("ERROR_NOT_READY.\n");
      if (pDevice->BusType == QD_BLUETOOTH) {
        QD_TRACE("XPPSendCommand - Device not connected (Toshiba).\n");
        XPPSetDisconnectedState(pDevice);
        return QD_DEVICE_NOT_CONNECTED;
      }
      if (pA->lBusyRetries < pReq->lBusyMaxRetries)
        QD_TRACE("XPPSendCommand - Device not ready. Sleeping for %d ms.\n", static_cast<int>(pReq->lBusyDelay));
      return BusyRetry(pReq, pA) ? QD_SUCCESS : QD_IOCONTROL_ERROR;
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
      QD_TRACE("ERROR_FILE_NOT_FOUND or ERROR_GEN_FAILURE (Retry:%d/%d).\n", static_cast<int>(pA->lRetries),
               static_cast<int>(pReq->lCmdMaxRetries));
      if (pA->lRetries < pReq->lCmdMaxRetries) {
        ++pA->lRetries;
        const DWORD wait = WaitForSingleObject(pReq->hStopDeviceEvent,
                                               static_cast<DWORD>(pReq->lBusyDelay) * static_cast<DWORD>(pA->lRetries));
        if (wait == WAIT_TIMEOUT) {
          pA->bRetry = TRUE;
          return QD_SUCCESS;
        }
        return QD_DEVICE_REMOVAL;
      }
      QD_ERROR("USB device surprise removal not propertly detected.\n");
      return QD_DEVICE_REMOVAL;
    case ERROR_INVALID_HANDLE:
      QD_WARN("WriteFile( 0x%08X ) - ERROR_INVALID_HANDLE\n", DbgLo32(hHandle));
      return QD_DEVICE_REMOVAL;
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
      QD_TRACE("Suspect Bluetooth device not connected.\n");
      return QD_DEVICE_REMOVAL;
    default:
      QD_ERROR("WriteFile Failed. Unpextected Error :%d.\n", static_cast<int>(dwError));
      return QD_IOCONTROL_ERROR;
  }
}

// Writes the request; on failure the write's last error. TRUE when written.
BOOL WriteRequest(tColInfo* pCol, XPPDEVINFO* pOwner, XPPDEVINFO* pReq, const BYTE* pReport, QD_STATUS* pStatus,
                  DWORD* pdwError) {
  const tDevPort* pPort = DevPort();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = pOwner->hWriteEvent;
  QD_ASSERT(overlapped.hEvent != NULL);
  if (overlapped.hEvent) {
    const BOOL bStatus = ResetEvent(overlapped.hEvent);
    QD_ASSERT(bStatus);
  }
  DbgPrintData("Writing xrpp", pReport, pCol->ulOutputLength);
  pOwner->CommandTime = XppNow();
  DWORD dwWritten = 0;
  BOOL bStatus = pPort->pWriteFile(pCol->hHandle, pReport, pCol->ulOutputLength, &dwWritten, &overlapped);
  DWORD dwError = bStatus ? 0 : GetLastError();
  QD_TRACE("WriteFile [%d] - bStatus:%d - dwWritten:%d - dwLastError:%d .\n", static_cast<int>(pCol->ulOutputLength),
           static_cast<int>(bStatus), static_cast<int>(dwWritten), static_cast<int>(dwError));
  if (!bStatus && dwError == ERROR_IO_PENDING) {
    QD_TRACE("Waiting on WriteFile( ) to complete...\n");
    HANDLE waits[2] = {overlapped.hEvent, pReq->hStopDeviceEvent};
    const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(pReq->lCmdWriteTimeOut));
    if (wait == WAIT_OBJECT_0) {
      QD_TRACE("Write completed.\n");
      bStatus = pPort->pGetOverlappedResult(pCol->hHandle, &overlapped, &dwWritten, FALSE);
      dwError = bStatus ? 0 : GetLastError();
      QD_TRACE("Overlapped Status:%d - dwLastError:%d.\n", static_cast<int>(bStatus), static_cast<int>(dwError));
    } else {
      if (wait == WAIT_OBJECT_0 + 1) {
        QD_TRACE("Device Removal.\n");
        *pStatus = QD_DEVICE_REMOVAL;
      } else if (wait == WAIT_TIMEOUT) {
        QD_WARN("WriteFile timeout.\n");
        *pStatus = QD_TIMEOUT;
      } else {
        QD_ERROR("Unexpected Wait Status - GetLastError:%d.\n", static_cast<int>(GetLastError()));
        *pStatus = QD_INTERNAL_ERROR;
      }
      QD_TRACE("Canceling stalled WriteFile (Timeout:%d ms).\n", static_cast<int>(pReq->lCmdWriteTimeOut));
      pPort->pCancelIo(pCol->hHandle);
      // The cancelled write must be over before its OVERLAPPED goes.
      pPort->pGetOverlappedResult(pCol->hHandle, &overlapped, &dwWritten, TRUE);
      bStatus = FALSE;
      dwError = ERROR_GEN_FAILURE;
    }
  }
  *pdwError = dwError;
  return bStatus;
}

// Delay since the write, in tenths of a millisecond.
ULONGLONG ResponseDelay(XPPDEVINFO* pOwner) {
  if (XppHighResClock()) {
    pOwner->ResponseTime = XppNow();
    return (pOwner->ResponseTime - pOwner->CommandTime) * 10000ull /
           static_cast<ULONGLONG>(g_pXPPMain->PerformanceFrequency);
  }
  return (pOwner->ResponseTime - pOwner->CommandTime) * 10ull;
}

QD_STATUS Classify10Error(tDevice* pDevice, XPPDEVINFO* pReq, const BYTE* A, tAttempt* pA, BOOL* pbBusyRetry) {
  switch (A[5]) {
    case 0:
      QD_WARN("Device Should not return Error Success.\n");
      QD_ASSERT(0);
      return pA->status;
    case 1:
      QD_WARN("Invalid SubId:0x%02X.\n", A[3]);
      return QD_INVALID_FUNCTION;
    case 2:
      QD_WARN("Invalid address:0x%02X.\n", A[4]);
      return QD_DEVICE_NOT_CAPABLE;
    case 3:
      QD_WARN("Invalid Parameter - Reg:0x%02X.\n", A[4]);
      return QD_INVALID_PARAMETER;
    case 4:
    case 5:
    case 6:
      QD_WARN("Too Many devices. Already Exists. Connect Failed.\n");
      return QD_IOCONTROL_ERROR;
    case 7:
      if (pA->lBusyRetries < pReq->lBusyMaxRetries) {
        QD_WARN("Device is busy. Sleeping for %d ms.\n", static_cast<int>(pReq->lBusyDelay));
        BusyRetry(pReq, pA);
        *pbBusyRetry = TRUE;
        return pA->status;
      }
      QD_ASSERT(0);
      QD_ERROR("Device is buzy. Giving up.\n");
      return QD_TIMEOUT;
    case 8:
    case 9:
      if (A[1] == XPP_INDEX_SELF) return QD_UNSUCCESSFULL;
      XPPSetDisconnectedState(pDevice);
      return QD_DEVICE_NOT_CONNECTED;
    case 10:
      QD_WARN("Request not valid in current context.\n");
      return QD_SEQUENCE_ERROR;
    default:
      QD_ERROR("Status %02X is UNDEFINED.\n", A[5]);
      QD_ASSERT(FALSE);
      return QD_INTERNAL_ERROR;
  }
}

QD_STATUS Classify20Error(QD_STATUS current, const BYTE* A) {
  switch (A[5]) {
    case 0:
      QD_WARN("Device Should not return Error Success.\n");
      QD_ASSERT(0);
      return current;
    case 1: QD_ERROR("XRP 2.0 : Error unknown.\n"); return QD_UNSUCCESSFULL;
    case 2: QD_ERROR("XRP 2.0 : Invalid argument.\n"); return QD_INVALID_PARAMETER;
    case 3: QD_ERROR("XRP 2.0 : Out of range.\n"); return QD_INVALID_PARAMETER;
    case 4: QD_ERROR("XRP 2.0 : Hardware Error.\n"); return QD_UNSUCCESSFULL;
    case 5: QD_ERROR("XRP 2.0 : Not allowed.\n"); return QD_SEQUENCE_ERROR;
    case 6: QD_ERROR("XRP 2.0 : Invalid Feature\n"); return QD_DEVICE_NOT_CAPABLE;
    case 7:
      QD_ERROR("XRP 2.0 : Invalid Function, featidx=%d funcidx=%d\n", A[3], A[4] >> 4);
      return QD_INVALID_FUNCTION;
    default: QD_ERROR("XRP 2.0 : Out of range error code (%d)\n", A[5]); return QD_INTERNAL_ERROR;
  }
}

// Waits for the answer after a good write and classifies it.
void AwaitAnswer(tDevice* pDevice, XPPDEVINFO* pReq, XPPDEVINFO* pOwner, BYTE* pReport, ULONG ulTimeout,
                 tAttempt* pA) {
  DWORD dwRemaining = ulTimeout;
  BOOL bContention = FALSE;
  BOOL bWaitAgain;
  do {
    bWaitAgain = FALSE;
    if (dwRemaining > ulTimeout) dwRemaining = ulTimeout;
    QD_TRACE("Waiting on Device Response. TimeOut = %d ms.\n", static_cast<int>(dwRemaining));
    HANDLE waits[3] = {pOwner->hResponseEvent, pReq->hStopDeviceEvent, pReq->hDisconnectEvent};
    const DWORD wait = WaitForMultipleObjects(3, waits, FALSE, dwRemaining);
    if (wait == WAIT_OBJECT_0) {
      pA->status = QD_SUCCESS;
      const ULONGLONG delay = ResponseDelay(pOwner);
      QD_TRACE("Response received. Delay: %d.%d ms\n", static_cast<int>(delay / 10), static_cast<int>(delay % 10));
      if (pReq->dwResponseSize == 0)
        DbgAssertFailed(__func__, __FILE__, __LINE__, "XPPDEVINFO( pDevice )->dwResponseSize != 0");
      if (pReq->dwResponseSize > XPP_REPORT_SIZE) {
        QD_ASSERT(FALSE);
        pReq->dwResponseSize = XPP_REPORT_SIZE;
      }
      DbgPrintData("xrpp response", pReq->Response, pReq->dwResponseSize);
      const BYTE* A = pReq->Response;
      const BYTE* Q = pReport;
      if (A[2] == Q[2] && A[3] == Q[3]) {
        memcpy(pReport, A, pReq->dwResponseSize);
        if (bContention) QD_WARN("Contention successfully detected and recovered.\n");
        if (pReq->bContentionDetectionEnable && XppHighResClock() && delay < 10) {
          QD_WARN("Contention error suspected (%d.%d ms). Wait again.\n", static_cast<int>(delay / 10),
                  static_cast<int>(delay % 10));
          bContention = TRUE;
          bWaitAgain = TRUE;
        }
        QD_ASSERT(QD_SUCCESS == pA->status);
      } else if (A[2] == XPP_SUBID_ERROR && A[3] == Q[2] && A[4] == Q[3]) {
        BOOL bBusyRetry = FALSE;
        pA->status = Classify10Error(pDevice, pReq, A, pA, &bBusyRetry);
        if (!bBusyRetry) memcpy(pReport, A, pReq->dwResponseSize);
      } else if (A[2] == XPP20_SUBID_ERROR && A[3] == Q[2] && A[4] == Q[3]) {
        pA->status = Classify20Error(pA->status, A);
      } else {
        bWaitAgain = TRUE;
        const DWORD ms = static_cast<DWORD>(delay / 10);
        dwRemaining = dwRemaining > ms ? dwRemaining - ms : 0;
        QD_TRACE("Got response to another command. New timeout is %d ms.\n", static_cast<int>(dwRemaining));
      }
    } else if (wait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("Device Removal.\n");
      pA->status = QD_DEVICE_REMOVAL;
    } else if (wait == WAIT_OBJECT_0 + 2) {
      QD_TRACE("Device Disconnected.\n");
      pA->status = QD_DEVICE_NOT_CONNECTED;
    } else if (wait == WAIT_TIMEOUT) {
      QD_WARN("Device 0x%08X (%s) Response Timeout.\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
      pA->status = QD_TIMEOUT;
      if (bContention) {
        QD_WARN("Contention recovery failed.\n");
        pA->status = QD_SUCCESS;
      } else {
        QD_WARN("TIMEOUT %d ms - SubId/Feature 0x%02X - Retries %d - Trafic %d (%d).\n", static_cast<int>(ulTimeout),
                pReport[2], static_cast<int>(pA->lRetries), static_cast<int>(pReq->lTraficInfo),
                static_cast<int>(pReq->ulDeviceMode));
        if (pReq->lTraficInfo == 0 && pReq->ulDeviceMode == XPP_MODE_HCI &&
            g_pDevMgrApi->DeviceGetCapability(pDevice, 1, 2) != 0) {
          XPPSetDisconnectedState(pDevice);
          pA->status = QD_DEVICE_NOT_CONNECTED;
        } else if (pA->lRetries < pReq->lCmdMaxRetries) {
          ++pA->lRetries;
          pA->bRetry = TRUE;
        }
      }
    } else {
      QD_ERROR("Unexpected Wait status - Error:%d.\n", static_cast<int>(GetLastError()));
      QD_ASSERT(FALSE);
      pA->status = QD_INTERNAL_ERROR;
    }
  } while (bWaitAgain);
}

}  // namespace

QD_STATUS XPPSendCommand(tDevice* pDevice, tColInfo* pColInfo, BYTE* pReport, ULONG ulTimeout, DWORD dwCompareSize) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  if (!pDevice || !pColInfo || !pReport || !XppInfo(pDevice)) return QD_INVALID_PARAMETER;
  XPPDEVINFO* pReq = XppInfo(pDevice);
  tDevice* pOwnerDevice = pColInfo->pDevice;
  QD_ASSERT(pOwnerDevice && g_pDevMgrApi->DeviceIsChildOrSlaveOf(pDevice, pOwnerDevice->DUID));
  XPPDEVINFO* pOwner = pOwnerDevice ? XppInfo(pOwnerDevice) : nullptr;

  if (pReq->lState != XPP_STATE_CONNECTED || !pColInfo->hHandle || pColInfo->hHandle == INVALID_HANDLE_VALUE ||
      !pOwner) {
    QD_TRACE("Device Not Connected - Dev.State:%08X - Sess.State:%08X - hHandle:%08X.\n",
             static_cast<unsigned>(pReq->lState), static_cast<unsigned>(XppSessionState()),
             DbgLo32(pColInfo->hHandle));
    return QD_DEVICE_NOT_CONNECTED;
  }

  // Some Bluetooth stacks lose the first request after a connection.
  if (!(XppDriverFlags() & XPP_FLG_NO_FIRST_COMMAND_DELAY) && pReq->ulDeviceMode == XPP_MODE_HCI &&
      pReq->lTraficInfo == 0 && g_pDevMgrApi->DeviceGetCapability(pDevice, 6, 2) != 0) {
    QD_TRACE("WIDCOMM 2.21 one second delay workaround.\n");
    Sleep(1000);
  }

  if (pReq->lCmdMinInteval > 0) {
    LONGLONG elapsed = 0;
    const ULONGLONG now = XppNow();
    if (XppHighResClock()) {
      if (now != 0)
        elapsed = (static_cast<LONGLONG>(now) - static_cast<LONGLONG>(pOwner->ResponseTime)) * 1000 /
                  g_pXPPMain->PerformanceFrequency;
    } else {
      QD_ASSERT(now != 0);
      elapsed = static_cast<LONG>(static_cast<DWORD>(now) - static_cast<DWORD>(pOwner->ResponseTime));
    }
    QD_TRACE("Time since last response is %d ms. Mininum interval is %d ms.\n", static_cast<int>(elapsed),
             static_cast<int>(pReq->lCmdMinInteval));
    LONGLONG wait = 0;
    if (elapsed < 0)
      wait = pReq->lCmdMinInteval;
    else if (elapsed < pReq->lCmdMinInteval)
      wait = pReq->lCmdMinInteval - elapsed;
    if (wait != 0) {
      QD_TRACE("Going to sleep for %d ms.\n", static_cast<int>(wait));
      Sleep(static_cast<DWORD>(wait));
    }
  }

  tAttempt a = {QD_SUCCESS, FALSE, 0, 0};
  do {
    a.status = QD_SUCCESS;
    a.bRetry = FALSE;
    if (!CriticalRegionEnter(pOwner->hCommandMutex, pReq->hStopDeviceEvent)) {
      const DWORD dwError = GetLastError();
      if (dwError == ERROR_CANCELLED) {
        QD_TRACE("Device being removed. SendCommand Aborted.\n");
        return QD_DEVICE_REMOVAL;
      }
      QD_ERROR("XRP Send Command Aborted : Contention(Handle:0x%X - %d) Failed (DUID:%08X - %s).\n",
               DbgLo32(pOwner->hCommandMutex), static_cast<int>(dwError), DbgLo32(pDevice->DUID),
               DbgDeviceName(pDevice));
      return QD_MUTEX_ERROR;
    }

    ResetEvent(pOwner->hResponseEvent);
    pReq->ulCommandCompareSize = dwCompareSize;
    pReq->pCommand = pReport;
    pReq->dwResponseSize = 0;
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(&pOwner->Requester), static_cast<LONG64>(pDevice->DUID));

    DWORD dwError = 0;
    QD_STATUS writeStatus = QD_SUCCESS;
    if (!WriteRequest(pColInfo, pOwner, pReq, pReport, &writeStatus, &dwError)) {
      a.status = ClassifyWriteFailure(pDevice, pReq, pColInfo->hHandle, dwError, &a);
    } else if (ulTimeout != 0) {
      AwaitAnswer(pDevice, pReq, pOwner, pReport, ulTimeout, &a);
    }

    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(&pOwner->Requester),
                          static_cast<LONG64>(QD_INVALID_DUID_VALUE));
    pReq->pCommand = g_XppIdleCommand;
    CriticalRegionLeave(pOwner->hCommandMutex);
  } while (a.bRetry);

  QD_TRACE("Exit - Status:0x%08X.\n", static_cast<unsigned>(a.status));
  return a.status;
}
