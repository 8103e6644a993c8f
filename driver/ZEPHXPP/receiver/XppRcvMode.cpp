// A receiver's mode (HCI, embedded, full embedded) and what follows from it:
// the virtual receiver record of each further radio of a multi-radio
// receiver, the Bluetooth devices tied to a receiver in HCI mode, mode
// changes the receiver reports, and the client functions that read and
// write the mode, open and close the pairing lock and tell the receiver
// whether the software is present. The receiver's information change turns
// into lock-state events for clients.
#include <cstring>

#include "DbgTrace.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "ModelCompare.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppRcvMode.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRadio.h"
#include "XppReceiver.h"
#include "XppRegister.h"

namespace {

constexpr UCHAR kModeRegister = 0x80;
constexpr UCHAR kEweaveLockRegister = 0xB2;
constexpr UCHAR kRadioRegisterBase = 0x70;
constexpr BYTE kEweaveOpenCode = 29;

struct tValueBlock {  // the receiver functions' block
  ULONG ulSize;
  ULONG ulValue;
};

ULONG LockOpenBit(ULONG v) { return v & 0x1; }



struct tModeSearch {
  QD_DUID receiver;
  ULONG ulReserved;
  ULONG ulNewMode;  // at byte 12
};
static_assert(offsetof(tModeSearch, ulNewMode) == 12);

}  // namespace

QD_STATUS XPPRcvGetSetMode(tDevice* pReceiver, void* pData, ULONG* /*pReturnedSize*/, ULONG ulSet) {
  auto* pBlock = static_cast<tValueBlock*>(pData);
  QD_STATUS status = QD_INTERNAL_ERROR;
  BYTE value[XPP_REPORT_SIZE] = {};
  if (ulSet) {
    value[0] = static_cast<BYTE>(pBlock->ulValue);
    status = XPPSetRegister(pReceiver, kModeRegister, value, nullptr, 0);
  } else if (XppCap(pReceiver, QD_CAP_BT) == 0) {
    pBlock->ulValue = XPP_MODE_FULL_EMBEDDED;
    status = QD_SUCCESS;
  } else {
    status = XPPGetRegister(pReceiver, kModeRegister, value);
    if (status == QD_SUCCESS) pBlock->ulValue = value[0];
  }
  QD_TRACE("XPPRcvGetSetMode - %s %08X - 0x%08X.\n", ulSet ? "Set" : "Get", DbgLo32(pReceiver->DUID),
           static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPSetReceiverLockState(tDevice* pReceiver, void* pData, ULONG* /*pReturnedSize*/) {
  const auto* pBlock = static_cast<const tValueBlock*>(pData);
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  BYTE request[16] = {};
  UCHAR ucRegister = 0;
  const DWORD dwProtocol = pInfo->kind.rcv.dwProtocol;
  if (dwProtocol == XPP_RCV_PROTOCOL_27MHZ) {
    ucRegister = static_cast<UCHAR>(kRadioRegisterBase + pInfo->kind.rcv.ulRadioIndex);
    if (pBlock->ulValue == QD_RCV_LOCK_OPEN)
      request[0] = 2;
    else if (pBlock->ulValue == QD_RCV_LOCK_CLOSED)
      request[0] = 1;
    else
      return QD_INVALID_PARAMETER;
  } else if (dwProtocol == XPP_RCV_PROTOCOL_WEAVE) {
    ucRegister = kEweaveLockRegister;
    if (pBlock->ulValue == QD_RCV_LOCK_OPEN) {
      request[0] = 1;
      request[2] = kEweaveOpenCode;
    } else if (pBlock->ulValue == QD_RCV_LOCK_CLOSED) {
      request[0] = 2;
    } else {
      return QD_INVALID_PARAMETER;
    }
  } else {
    DbgAssertFailed(__func__, __FILE__, __LINE__,
                    "XPPDEVINFO(pReceiver)->rcv.dwProtocol == XPP_RCV_PROTOCOL_27MHZ || "
                    "XPPDEVINFO(pReceiver)->rcv.dwProtocol == XPP_RCV_PROTOCOL_WEAVE");
    QD_TRACE("XPPSetReceiverLockState - ERROR Unsupported Protocol dwProtocol:%08X.\n",
             static_cast<unsigned>(dwProtocol));
    return QD_INTERNAL_ERROR;
  }
  return XPPSetRegister(pReceiver, ucRegister, request, nullptr, 0);
}

QD_STATUS XPPRcvSetSoftwarePresent(tDevice* pReceiver, void* pData, ULONG* /*pReturnedSize*/) {
  const auto* pBlock = static_cast<const tValueBlock*>(pData);
  if (!(XppCap(pReceiver, QD_CAP_WEAVE) & XPP_WEAVE_SOFTWARE_PRESENT)) return QD_SUCCESS;
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  if (pBlock->ulValue)
    pInfo->Report |= XPP_RCV_REPORT_SOFTWARE_PRESENT;
  else
    pInfo->Report &= ~XPP_RCV_REPORT_SOFTWARE_PRESENT;
  BYTE value[XPP_REPORT_SIZE] = {};
  value[0] = static_cast<BYTE>(pInfo->Report);
  value[1] = static_cast<BYTE>(pInfo->Report >> 8);
  value[2] = static_cast<BYTE>(pInfo->Report >> 16);
  // The first write of the flags may come before the scan's: the value saved
  // for the restore must be the receiver's own, read before anything is
  // written.
  return XPPSetRegister(pReceiver, XPP_RCV_REG_REPORTING, value, nullptr, XPP_SET_FETCH_ORIGINAL);
}

ULONG XPPRcvProcessInfoChange(tDevice* pReceiver, ULONG ulValue, ULONG /*ulLength*/) {
  const BOOL bOpen = LockOpenBit(ulValue) != 0;
  if (pReceiver->rcv.bWaitLockOpen != bOpen) {
    pReceiver->rcv.bWaitLockOpen = bOpen;
    XppSendStatus(pReceiver, QD_STATUS_RCV_LOCK, bOpen ? QD_RCV_LOCK_OPEN : QD_RCV_LOCK_CLOSED);
  }
  const ULONG ulCode = (ulValue >> 8) & 0xFF;
  const ULONG ulSecond = (ulValue >> 24) & 0xFF;
  const ULONG ulThird = (ulValue >> 16) & 0xFF;
  if (ulCode) {
    XppSendStatus(pReceiver, QD_STATUS_RCV_LOCK_CODE, ulCode);
  } else {
    if (ulSecond) XppSendStatus(pReceiver, QD_STATUS_RCV_SECOND_CODE, ulSecond);
    if (ulThird) XppSendStatus(pReceiver, QD_STATUS_RCV_THIRD_CODE, ulThird);
  }
  return 1;
}

BOOL XPPConnectHCIModeDevice(tDevice* pDevice, ULONG_PTR ulReceiver, void* /*pIgnored*/) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (!(pDevice->UMDcreated & (1u << UMD_XRPP)) || !pInfo || pDevice->DeviceType == QD_DEVICETYPE_RECEIVER ||
      pDevice->ParentDevice != QD_INVALID_DUID_VALUE || XppCap(pDevice, QD_CAP_BT) == 0 || !pDevice->bVisible ||
      pInfo->ulDeviceMode != XPP_MODE_HCI)
    return TRUE;
  const QD_DUID receiver = static_cast<ULONG>(ulReceiver);
  if (g_pDevMgrApi->DeviceSetRelationship(UMD_XRPP, pDevice, receiver, DEVICE_RELATION_PARENT))
    QD_TRACE("Device '%s' (0x%X) is not a child of %08X.", DbgDeviceName(pDevice), DbgLo32(pDevice->DUID),
             static_cast<unsigned>(receiver));
  return TRUE;
}

ULONG XPPRcvInitHCI(tDevice* pReceiver) {
  QD_TRACE("XPPRcvInit - Receiver %08X '%s' is in HCI mode.\n", DbgLo32(pReceiver->DUID), DbgDeviceName(pReceiver));
  XppInfo(pReceiver)->ulDeviceMode = XPP_MODE_HCI;
  g_pXPPMain->HciReceiver = pReceiver->DUID;
  g_pDevMgrApi->DeviceParseList(XPPConnectHCIModeDevice, DbgLo32(pReceiver->DUID), nullptr, UMD_XRPP);
  return 1;
}

ULONG XPPRcvInitEmbedded(tDevice* pReceiver, ULONG ulMode) {
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  QD_TRACE("XPPRcvInit - Receiver %08X '%s' is in EMBEDDED mode.\n", DbgLo32(pReceiver->DUID),
           DbgDeviceName(pReceiver));
  QD_ASSERT((ulMode == XPP_MODE_EMBEDDED) || (ulMode == XPP_MODE_FULL_EMBEDDED));
  pInfo->ulDeviceMode = ulMode;
  g_pXPPMain->HciReceiver = QD_INVALID_DUID_VALUE;
  if (ulMode == XPP_MODE_FULL_EMBEDDED && !(XppDriverFlags() & XPP_FLG_ENABLE_FULLEMBEDDED)) {
    QD_TRACE("XPPRcvInitEmbedded - FULL EMBEDDED DISABLED.\n");
    return 1;
  }
  if (XppCap(pReceiver, QD_CAP_BT)) pInfo->kind.rcv.dwProtocol |= XPP_RCV_PROTOCOL_BT;
  if (XppCap(pReceiver, QD_CAP_WEAVE)) pInfo->kind.rcv.dwProtocol |= XPP_RCV_PROTOCOL_WEAVE;

  const ULONG ulRadios = XppCap(pReceiver, XPP_CAP_RX);
  QD_ASSERT(ulRadios <= XPP_MAX_RADIO);
  if (ulRadios < 1 || ulRadios > XPP_MAX_RADIO) return 1;

  tDevice* radios[XPP_MAX_RADIO] = {pReceiver};
  ULONG ulMade = 1;
  bool bFailed = false;
  pInfo->kind.rcv.ulRadioCount = ulRadios;
  pInfo->kind.rcv.ulRadioIndex = 0;
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareDeviceModel, pReceiver->Model, nullptr);
  QD_ASSERT(NULL != pModel);
  for (ULONG r = 1; r < ulRadios; ++r) {
    tDevice* pRadio = g_pDevMgrApi->DeviceCreate(LOCK_XPPRcvInitEmbedded, QD_DEVICETYPE_RECEIVER, UMD_XRPP, 0, 0,
                                                 QD_USB, XPP_DEVINFO_SIZE);
    if (!pRadio) {
      bFailed = true;
      break;
    }
    radios[ulMade++] = pRadio;
    XPPDeviceInit(pRadio, pReceiver, pModel, XPP_FLAG_CHILD);
    XPPDeviceInitRegisters(pRadio, pModel);
    XPPDEVINFO* pRadioInfo = XppInfo(pRadio);
    pRadio->DeviceType = QD_DEVICETYPE_RECEIVER;
    pRadioInfo->kind.rcv.ulRadioIndex = r;
    pRadioInfo->kind.rcv.ulRadioCount = ulRadios;
    pRadioInfo->pucDeviceIndex = pInfo->pucDeviceIndex;
    pRadioInfo->ProcessEvent = XPPRcvDispatchEvent;
    pRadioInfo->ulProductID = pInfo->ulProductID;
    pRadioInfo->ulVendorID = pInfo->ulVendorID;
    pRadioInfo->ulVersion = pInfo->ulVersion;
    memcpy(pRadio->sPersitentName, pReceiver->sPersitentName, sizeof pRadio->sPersitentName);
    pRadio->AncestorInstance = pReceiver->AncestorInstance;
  }
  if (!bFailed) {
    for (ULONG i = 0; i < ulMade; ++i) {
      tDevice* pRadio = radios[i];
      XPPDEVINFO* pRadioInfo = XppInfo(pRadio);
      BYTE value[XPP_REPORT_SIZE] = {};
      const QD_STATUS status =
          XPPGetRegister(pRadio, static_cast<UCHAR>(kRadioRegisterBase + pRadioInfo->kind.rcv.ulRadioIndex), value);
      if (status == QD_SUCCESS) {
        pRadio->ulChannel = value[1] & 0x3;
        pRadio->dwDataValidFlags |= 0x1;
      } else {
        QD_TRACE("%s - XPPGetRegister failed status: 0x%X\n", __func__, static_cast<unsigned>(status));
        QD_ASSERT(status == QD_SUCCESS);
      }
      pRadioInfo->kind.rcv.dwProtocol |= XPP_RCV_PROTOCOL_27MHZ;
      // The receiver itself is started by its own start-up.
      if (pRadio != pReceiver)
        g_pDevMgrApi->DeviceStart(pRadio, 0, UMD_XRPP, XppServedFunctions(), XppServedEvents());
    }
  }
  for (ULONG i = 1; i < ulMade; ++i) ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvInitEmbedded, radios[i]);
  return bFailed ? 0 : 1;
}

BOOL XPPRcvSearchCallback(tDevice* pDevice, ULONG_PTR /*ulIgnored*/, void* pContext) {
  const auto* pSearch = static_cast<const tModeSearch*>(pContext);
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pDevice->ParentDevice == pSearch->receiver && pInfo && pInfo->ulDeviceMode != pSearch->ulNewMode;
}

ULONG XPPRcvProcessModeChange(tDevice* pReceiver, BYTE* pNotification, ULONG /*ulLength*/) {
  QD_TRACE("XPPRcvProcessModeChange - Entry ( %08X ) .\n", DbgLo32(pReceiver->DUID));
  const ULONG ulMode = pNotification[3];
  if (ulMode < XPP_MODE_HCI || ulMode > XPP_MODE_FULL_EMBEDDED) {
    QD_ASSERT(ulMode >= XPP_MODE_HCI && ulMode <= XPP_MODE_FULL_EMBEDDED);
    return 1;
  }
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPRcvProcessModeChange, pReceiver)) return 1;
  QD_TRACE("XPPRcvProcessModeChange - Receiver - %08X.\n", DbgLo32(pReceiver->DUID));
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  const ULONG ulOld = pInfo->ulDeviceMode;
  if (ulMode != ulOld) {
    if (ulOld == XPP_MODE_HCI || ulMode == XPP_MODE_HCI) {
      tModeSearch search = {pReceiver->DUID, 0, ulMode};
      g_pDevMgrApi->DeviceParseListRemoveUmd(XPPRcvSearchCallback, 0, &search, UMD_XRPP, 0);
    }
    switch (ulMode) {
      case XPP_MODE_HCI:
        QD_TRACE("XPPRcvProcessModeChange - HCI MODE.\n");
        XPPRcvInitHCI(pReceiver);
        break;
      case XPP_MODE_EMBEDDED:
        QD_TRACE("XPPRcvProcessModeChange - EMBEDDED MODE WITH SW CONTROL.\n");
        XPPRcvInitEmbedded(pReceiver, XPP_MODE_EMBEDDED);
        break;
      default:
        QD_TRACE("XPPRcvProcessModeChange - FULL EMBEDDED MODE.\n");
        XPPRcvInitEmbedded(pReceiver, XPP_MODE_FULL_EMBEDDED);
        break;
    }
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvProcessModeChange, pReceiver);
  QD_TRACE("XPPRcvProcessModeChange - Exit .\n");
  return 1;
}

ULONG XPPRcvDetectModeChange(tDevice* pReceiver) {
  QD_ASSERT(pReceiver->DeviceType == QD_DEVICETYPE_RECEIVER);
  if (XppCap(pReceiver, QD_CAP_BT) == 0) return 1;
  BYTE value[XPP_REPORT_SIZE] = {};
  if (XPPGetRegister(pReceiver, kModeRegister, value) != QD_SUCCESS) return 0;
  QD_TRACE("XPPRcvDetectModeChange - Mode is %d\n", static_cast<int>(value[0]));
  BYTE notification[XPP_REPORT_SIZE] = {};
  notification[3] = value[0];
  return XPPRcvProcessModeChange(pReceiver, notification, sizeof notification);
}
