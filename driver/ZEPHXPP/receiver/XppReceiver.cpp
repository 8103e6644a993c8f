// Receivers of the report protocol: their start-up, their notification
// dispatcher, and the devices paired with them, which become child devices
// of their own when the receiver announces them and go when it unpairs them.
#include <cstdio>

#include "DbgTrace.h"
#include "DrvSettings.h"
#include "ModelCompare.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppReceiver.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppKeyboard.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRadio.h"
#include "XppRcvMode.h"
#include "XppReader.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr size_t kNameChars = 14;  // of a paired device's own name

bool LevelWithSerial(ULONG ulLevel) { return ulLevel == 4 || ulLevel == 6 || ulLevel == 7; }

// What a connection notification turns into.
struct tConnect {
  tDevice* pChild = nullptr;  // held under LOCK_XPPRcvConnectChild
  tModelInfo* pModel = nullptr;
  bool bInRange = true;
  ULONG ulChannel = 0;
  BOOL bSecured = FALSE;
  BOOL bPlaceholder = FALSE;
  ULONG ulProductId = 0;
  CHAR sPersistentName[64] = {};
  CHAR sKey[16] = {};
  // The name read for a device on a device-kind placeholder: it is the
  // child's own, the placeholder model stays as it was loaded.
  bool bNameRead = false;
  CHAR sName[kNameChars + 1] = {};
};

void ReleaseChild(tConnect* pC) {
  if (pC->pChild) ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvConnectChild, pC->pChild);
  pC->pChild = nullptr;
}

// Removes the held child; the removal consumes its lock.
BOOL RemoveChild(tConnect* pC, DWORD dwFlags) {
  const BOOL bStatus = g_pDevMgrApi->DeviceRemove(LOCK_XPPRcvConnectChild, UMD_XRPP, pC->pChild, dwFlags);
  QD_ASSERT(bStatus);
  pC->pChild = nullptr;
  return bStatus;
}

// A register of the receiver read into a 16-byte value whose first byte is
// the request's parameter.
QD_STATUS ReadReceiver(tDevice* pReceiver, UCHAR ucAddress, BYTE ucParameter, BYTE (&value)[16]) {
  memset(value, 0, sizeof value);
  value[0] = ucParameter;
  return XPPGetRegister(pReceiver, ucAddress, value);
}

bool IdentifyBluetooth(tDevice* pReceiver, const BYTE* pReport, tConnect* pC) {
  const BYTE ucIndex = pReport[1];
  if (!(pReport[4] & 0x80)) {
    QD_TRACE("XPPRcvProcessConnect - STOP. Non Tarvello Device..\n");
    return false;
  }
  const ULONG ulSelector = pReport[4] & 0x0F;
  if (ulSelector < 1 || ulSelector > 3) {
    QD_ASSERT(ulSelector >= 1 && ulSelector <= 3);
    return false;
  }
  BYTE value[16];
  if (ReadReceiver(pReceiver, static_cast<UCHAR>(XPP_RCV_REG_BT_ADDRESS1 + ulSelector - 1), 0, value) != QD_SUCCESS)
    return false;
  snprintf(pC->sPersistentName, sizeof pC->sPersistentName, "%02X:%02X:%02X:%02X:%02X:%02X", value[7], value[6],
           value[4], value[0], value[3], value[2]);
  pC->pChild = XPPFindDeviceFromPersistentName(pC->sPersistentName, LOCK_XPPRcvConnectChild);
  bool ok = true;
  if (!pC->pChild) {
    if (tDevice* pOld = XPPFindChildDeviceWithIndex(pReceiver->DUID, ucIndex, LOCK_XPPRcvConnectDuplicate)) {
      const BOOL bStatus = g_pDevMgrApi->DeviceRemove(LOCK_XPPRcvConnectDuplicate, UMD_XRPP, pOld,
                                                      DEVICE_REMOVE_UNREGISTER_EVENTS);
      QD_ASSERT(bStatus);
      ok = bStatus != FALSE;
    }
  }
  if (!ok) return false;
  pC->ulProductId = pReport[5] | (static_cast<ULONG>(pReport[6]) << 8);
  QD_ASSERT(pC->ulProductId != 0);
  snprintf(pC->sKey, sizeof pC->sKey, "B%04X_%04X", static_cast<unsigned>(MakerVendorId),
           static_cast<unsigned>(pC->ulProductId));
  pC->pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelPID, pC->ulProductId, nullptr);
  if (!pC->pModel) {
    g_pDevMgrApi->DeviceReportUnknown(XPP_UNKNOWN_BT_PID, pC->ulProductId, nullptr);
    QD_TRACE("XPPRcvProcessConnect - STOP. Unsupported BT model.\n");
  }
  return true;
}

bool Identify27MHz(tDevice* pReceiver, const BYTE* pReport, tConnect* pC) {
  const XPPDEVINFO* pRcv = XppInfo(pReceiver);
  const ULONG ulRadio = pReport[4] & 0x03;
  if (ulRadio != pRcv->kind.rcv.ulRadioIndex + 1) {
    QD_TRACE("XPPRcvProcessConnect - Radio Mismatch %d <-> %d.\n", static_cast<int>(ulRadio),
             static_cast<int>(pRcv->kind.rcv.ulRadioIndex));
    return true;
  }
  pC->bSecured = (pReport[4] & 0x80) != 0;
  pC->ulChannel = pReport[5] & 0x03;
  pC->pChild = XPPFindChildDeviceWithIndex(pReceiver->DUID, pReport[1], LOCK_XPPRcvConnectChild);
  pC->ulProductId = pReport[6];
  QD_ASSERT(pC->ulProductId != 0);
  snprintf(pC->sKey, sizeof pC->sKey, "P%02X", static_cast<unsigned>(pC->ulProductId));
  if (pC->ulProductId == 0) return true;
  pC->pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelSubID, pC->ulProductId, nullptr);
  if (!pC->pModel) {
    g_pDevMgrApi->DeviceReportUnknown(XPP_UNKNOWN_27MHZ_SUBID, pC->ulProductId, nullptr);
    return true;
  }
  if (pC->pChild && pC->pChild->pModelInfo != pC->pModel) return RemoveChild(pC, DEVICE_REMOVE_UNREGISTER_EVENTS);
  return true;
}

bool IdentifyWeave(tDevice* pReceiver, const BYTE* pReport, tConnect* pC) {
  const BYTE ucIndex = pReport[1];
  const ULONG ulLevel = XppCap(pReceiver, QD_CAP_WEAVE) & XPP_WEAVE_LEVEL_MASK;
  pC->bInRange = (pReport[4] & 0x40) == 0;
  const ULONG ulQid = pReport[5] | (static_cast<ULONG>(pReport[6]) << 8);
  pC->ulProductId = ulQid;
  QD_ASSERT(pC->ulProductId != 0);
  QD_TRACE("XPPRcvProcessConnect - uQID = 0x%04X.\n", static_cast<unsigned>(ulQid));
  snprintf(pC->sKey, sizeof pC->sKey, "Q%04X", static_cast<unsigned>(ulQid));
  pC->pChild = XPPFindChildDeviceWithIndex(pReceiver->DUID, ucIndex, LOCK_XPPRcvConnectChild);
  if (ulQid == 0) return true;

  char* sCache = pC->pChild ? XppInfo(pC->pChild)->sFeatureCachePath : nullptr;
  pC->pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareWeaveID, ulQid, sCache);
  if (!pC->pModel) {
    if (ulQid >= XPP_QID_XRP20_FIRST) {
      pC->pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareWeaveID, XPP_QID_PLACEHOLDER, nullptr);
      if (!pC->pModel) QD_ERROR("Can't find XRP 2.0 placeholder device info");
    } else {
      g_pDevMgrApi->DeviceReportUnknown(XPP_UNKNOWN_QID, ulQid, nullptr);
      if (ulLevel == 4) {
        const ULONG ulKindId = XPP_QID_PLACEHOLDER + (pReport[4] & 0x0F);
        pC->pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareWeaveID, ulKindId, nullptr);
        if (!pC->pModel) {
          QD_WARN("Unexpected device type. QID:0x%X has no match.", static_cast<unsigned>(ulKindId));
        } else {
          pC->bPlaceholder = TRUE;
          BYTE value[16];
          if (ReadReceiver(pReceiver, XPP_RCV_REG_PAIRING_INFO, static_cast<BYTE>(0x3F + ucIndex), value) ==
              QD_SUCCESS) {
            size_t n = value[1];
            if (n > kNameChars) n = kNameChars;
            memcpy(pC->sName, value + 2, n);
            pC->sName[n] = '\0';
            pC->bNameRead = true;
          }
        }
      }
    }
  }
  if (!pC->pModel) return true;

  BYTE value[16];
  if (LevelWithSerial(ulLevel)) {
    if (ReadReceiver(pReceiver, XPP_RCV_REG_PAIRING_INFO, static_cast<BYTE>(0x2F + ucIndex), value) == QD_SUCCESS)
      snprintf(pC->sPersistentName, sizeof pC->sPersistentName, "SN:%04X-%02X-%02X-%02X-%02X",
               static_cast<unsigned>(ulQid), value[1], value[2], value[3], value[4]);
    else
      snprintf(pC->sPersistentName, sizeof pC->sPersistentName, "SN:%04X-##-##-##-##", static_cast<unsigned>(ulQid));
  } else {
    if (ReadReceiver(pReceiver, XPP_RCV_REG_PAIRING_INFO, 3, value) == QD_SUCCESS)
      snprintf(pC->sPersistentName, sizeof pC->sPersistentName, "QADR:%02X%02X%02X%02X", value[1], value[2],
               value[3], value[4]);
    else
      snprintf(pC->sPersistentName, sizeof pC->sPersistentName, "QADR:########");
  }
  if (pC->pChild && (pC->pChild->pModelInfo != pC->pModel ||
                     strncmp(pC->pChild->sPersitentName, pC->sPersistentName, sizeof pC->sPersistentName) != 0))
    return RemoveChild(pC, DEVICE_REMOVE_UNREGISTER_EVENTS);
  return true;
}

// Step 4: the identity by protocol; false ends the connection's handling
// with nothing created.
bool Identify(tDevice* pReceiver, const BYTE* pReport, tConnect* pC) {
  switch (pReport[3]) {
    case 1: return IdentifyBluetooth(pReceiver, pReport, pC);
    case 2: return Identify27MHz(pReceiver, pReport, pC);
    case 3:
    case 4:
    case 6:
    case 7: return IdentifyWeave(pReceiver, pReport, pC);
    case 5: return false;  // a device in firmware-update mode
    default:
      QD_TRACE("XPPRcvProcessConnect - Unsupported PROTOCOL ID (%d).\n", static_cast<int>(pReport[3]));
      QD_ASSERT(FALSE);
      return false;
  }
}


// Step 7: a new child for the model. Sets *pbAgain when the connection is to
// be handled again (a protocol 2.0 child whose firmware no longer matches).
bool CreateChild(tDevice* pReceiver, const BYTE* pReport, tConnect* pC, bool* pbAgain) {
  *pbAgain = false;
  QD_TRACE("XPPRcvProcessConnect - Creating new device.");
  const BYTE ucIndex = pReport[1];
  const ULONG ulLevel = XppCap(pReceiver, QD_CAP_WEAVE) & XPP_WEAVE_LEVEL_MASK;
  const ULONG ulDeviceIndex = ucIndex + (ulLevel == 4 ? 0x100 : 0);
  pC->pChild = g_pDevMgrApi->DeviceCreate(LOCK_XPPRcvConnectChild, pC->pModel->Model >> 24, UMD_XRPP,
                                          pReceiver->AncestorInstance, ulDeviceIndex, QD_USB, XPP_DEVINFO_SIZE);
  if (!pC->pChild) {
    QD_ASSERT(pC->pChild);
    return false;
  }
  tDevice* pChild = pC->pChild;
  if (!XPPDeviceInit(pChild, pReceiver, pC->pModel, XPP_FLAG_CHILD)) return false;
  XPPDEVINFO* pInfo = XppInfo(pChild);
  XPPDeviceInitRegisters(pChild, pC->pModel);
  if (!pC->bInRange) XPPSetDisconnectedState(pChild);
  pChild->bPlaceholderModel = pC->bPlaceholder;
  pInfo->ulProductID = pC->ulProductId;
  pInfo->ucIndexStorage = ucIndex;
  pInfo->pucDeviceIndex = &pInfo->ucIndexStorage;
  snprintf(pChild->sPersitentName, sizeof pChild->sPersitentName, "%s", pC->sPersistentName);
  snprintf(pChild->sIdText, sizeof pChild->sIdText, "%s", pC->sKey);
  if (pC->bNameRead) snprintf(pChild->sModelName, sizeof pChild->sModelName, "%s", pC->sName);
  bool ok = true;
  if (!pChild->bVisible) {
    HOTDeviceInit(pChild);
    switch (pChild->DeviceType) {
      case QD_DEVICETYPE_MOUSE: ok = XPPMseInit(pChild, pC->pModel) != 0; break;
      case QD_DEVICETYPE_KEYBOARD: ok = XPPKbdInit(pChild) != FALSE; break;
      default:
        QD_ASSERT(FALSE);
        ok = false;
        break;
    }
  }
  if (pC->bInRange) {
    if (XppCap(pChild, QD_CAP_HIDE) & QD_HIDECAP_PROBE) {
      QD_TRACE("QD_DEVCAP_HIDE");
      WndQueueWorkItem(&g_pXPPMain->WorkItems.List, ProbeEweaveXrpp20Thread, reinterpret_cast<LPVOID>(pChild->DUID));
    } else if (pInfo->XppVersion == 2 && XPP2ReadFwVersionHasMismatch(pChild)) {
      QD_TRACE("Mismatch");
      ReleaseChild(pC);
      *pbAgain = true;
      return ok;
    }
  }
  if (ok) pChild->UMDPresent[UMD_XRPP] = 1;
  return ok;
}

// Step 8: what every connection refreshes.
bool Refresh(const tConnect* pC) {
  tDevice* pChild = pC->pChild;
  pChild->dwDataValidFlags |= 1;
  if (pChild->ulChannel != pC->ulChannel) {
    pChild->ulChannel = pC->ulChannel;
    XppSendStatus(pChild, QD_STATUS_CHANNEL, pC->ulChannel);
  }
  switch (pChild->DeviceType) {
    case QD_DEVICETYPE_MOUSE: return true;
    case QD_DEVICETYPE_KEYBOARD:
      pChild->kdb.dwDataValidFlags |= 1;
      if (pChild->kdb.bSecured != pC->bSecured) {
        pChild->kdb.bSecured = pC->bSecured;
        XppSendStatus(pChild, QD_STATUS_KBD_SECURED, pC->bSecured ? 1 : 0);
      }
      return true;
    default:
      QD_ASSERT(FALSE);
      return false;
  }
}

}  // namespace

ULONG XPPRcvInit(tDevice* pReceiver) {
  QD_TRACE("XPPRcvInit - Entry %08X.\n", DbgLo32(pReceiver->DUID));
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  ULONG ulResult = 1;
  pInfo->pucDeviceIndex = &pInfo->ucIndexStorage;
  pInfo->ucIndexStorage = XPP_INDEX_SELF;
  pInfo->ProcessEvent = pInfo->XppVersion == 2 ? XPP20DispatchEvent : XPPRcvDispatchEvent;
  XPPStartReadThread(pReceiver);

  auto start = [&] {
    g_pDevMgrApi->DeviceStart(pReceiver, 0, UMD_XRPP, XppServedFunctions(), XppServedEvents());
  };
  if (XppDriverFlags() & XPP_FLG_IGNORE_RECEIVER) {
    QD_TRACE("XPPRcvInit - FLG_XPP_IGNORE_RECEIVER set. DEFAULT to HCI mode.\n");
    pInfo->ulDeviceMode = XPP_MODE_HCI;
    start();
    return 1;
  }

  ULONG block[2] = {sizeof block, 0};
  ULONG ulSize = 0;
  const QD_STATUS status = XPPRcvGetSetMode(pReceiver, block, &ulSize, 0);
  const ULONG ulMode = block[1];
  QD_TRACE("XPPRcvMode - 0x%08X - %d.\n", static_cast<unsigned>(status), static_cast<int>(ulMode));
  if (status == QD_DEVICE_REMOVAL) {
    QD_TRACE("XPPRcvInit - Device is being removed.\n");
    ulResult = 0;
  } else if (status == QD_DEVICE_NOT_CONNECTED) {
    QD_ASSERT(status != QD_DEVICE_NOT_CONNECTED);
    QD_ERROR("XPPRcvInit - DEVICE_NOT_CONNECTED.\n");
    ulResult = 0;
  } else if (status == QD_SESSION_LOCKED) {
    QD_TRACE("XPPRcvInit - Session is LOCKED.\n");
  } else if (status != QD_SUCCESS) {
    QD_ASSERT(status == QD_SUCCESS);
    QD_ERROR("XPPRcvInit - XPPRcvGetSetMode( ) returned %08X.\n", static_cast<unsigned>(status));
    ulResult = 0;
  } else {
    pInfo->kind.rcv.ulRcvMode = ulMode;
    switch (ulMode) {
      case XPP_MODE_HCI: ulResult = XPPRcvInitHCI(pReceiver); break;
      case XPP_MODE_EMBEDDED:
      case XPP_MODE_FULL_EMBEDDED: ulResult = XPPRcvInitEmbedded(pReceiver, ulMode); break;
      default:
        QD_ASSERT(FALSE);
        QD_TRACE("XPPRcvInit - INVALID RCV MODE : 0x%02X.\n", static_cast<unsigned>(ulMode));
        ulResult = 0;
        break;
    }
  }
  if (ulResult == 1) {
    start();
    XPPCreateChildDevice(pReceiver);
    ulResult = XPPRcvScanDevices(pReceiver);
  }
  QD_TRACE("XPPRcvInit - Exit %d.\n", static_cast<int>(ulResult));
  return ulResult;
}

ULONG XPPRcvDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulLength, tColInfo* /*pColInfo*/) {
  QD_TRACE("XPPRcvDispatchEvent - Entry ( %08X - '%s' ).\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_RECEIVER);
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  const bool bOwn = pInfo->pucDeviceIndex && pReport[1] == *pInfo->pucDeviceIndex;
  ULONG ulResult = 0;
  switch (pReport[2]) {
    case XPP_RCV_SUBID_DISCONNECTION: ulResult = XPPRcvProcessDisconnect(pDevice, pReport, ulLength); break;
    case XPP_RCV_SUBID_CONNECTION: ulResult = XPPRcvProcessConnect(pDevice, pReport, ulLength); break;
    case XPP_RCV_SUBID_MODE_CHANGE: ulResult = XPPRcvProcessModeChange(pDevice, pReport, ulLength); break;
    case XPP_RCV_SUBID_RF_LINK:
      if (bOwn) ulResult = XPPProcessRFLinkChange(pDevice, pReport, ulLength);
      break;
    case XPP_RCV_SUBID_INFO_CHANGE: {
      const ULONG ulValue = pReport[3] | (static_cast<ULONG>(pReport[4]) << 8) |
                            (static_cast<ULONG>(pReport[5]) << 16) | (static_cast<ULONG>(pReport[6]) << 24);
      ulResult = XPPRcvProcessInfoChange(pDevice, ulValue, ulLength);
      break;
    }
    case XPP_RCV_SUBID_READ_ERROR_RECOVERY:
      if (bOwn) {
        QD_WARN("Bus Enumerator recovered from receiver read error");
        XPPReconfigureDevice(pDevice);
      }
      break;
    default:
      QD_TRACE("XPPRcvDispatchEvent - SubID:0x%X (%d) NOT PROCESSED.\n", static_cast<unsigned>(pReport[2]),
               static_cast<int>(pReport[2]));
      break;
  }
  QD_TRACE("XPPRcvDispatchEvent - Exit %d.\n", static_cast<int>(ulResult));
  return ulResult;
}

ULONG XPPRcvProcessConnect(tDevice* pReceiver, BYTE* pReport, ULONG /*ulLength*/) {
  QD_TRACE("XPPRcvProcessConnect - Entry ( 0x%08X ).\n", DbgLo32(pReceiver->DUID));
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPRcvProcessConnect, pReceiver)) {
    QD_TRACE("XPPRcvProcessConnect - Failed to acquire Remove Lock.\n");
    return 0;
  }
  if (XppCap(pReceiver, QD_CAP_WEAVE) & XPP_WEAVE_DONTMESSWITHME) {
    QD_WARN("Device arrival event ignored. Don't scan flag capability is set.");
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvProcessConnect, pReceiver);
    return 0;
  }
  const XPPDEVINFO* pRcv = XppInfo(pReceiver);
  bool ok = true;
  if (pRcv->ulDeviceMode == XPP_MODE_HCI) {
    QD_TRACE("XPPRcvProcessConnect - STOP. HCI mode not supported.\n");
    ok = false;
  } else if (pRcv->ulDeviceMode == XPP_MODE_FULL_EMBEDDED && !(XppDriverFlags() & XPP_FLG_ENABLE_FULLEMBEDDED)) {
    QD_TRACE("XPPRcvProcessConnect - STOP. FULL Embedded mode not supported -- check registry settings for "
             "FLG_XPP_ENABLE_FULLEMBEDDED.\n");
    ok = false;
  }

  tConnect c;
  for (;;) {
    c = tConnect{};
    if (ok) ok = Identify(pReceiver, pReport, &c);
    if (!c.pModel) break;
    if (c.pChild) {
      tDevice* pChild = c.pChild;
      QD_TRACE("XPPRcvProcessConnect - Existing device.");
      pChild->UMDPresent[UMD_XRPP] = 1;
      QD_ASSERT(pChild->ParentDevice == pReceiver->DUID);
      XPPDEVINFO* pInfo = XppInfo(pChild);
      QD_TRACE("XPPRcvProcessConnect - Device %08X is already detected (Idx:%d-%d).\n", DbgLo32(pChild->DUID),
               static_cast<int>(*pInfo->pucDeviceIndex), static_cast<int>(pReport[1]));
      pInfo->ucIndexStorage = pReport[1];
      pInfo->pucDeviceIndex = &pInfo->ucIndexStorage;
      if (c.bNameRead) snprintf(pChild->sModelName, sizeof pChild->sModelName, "%s", c.sName);
      if (c.bInRange)
        XPPSetConnectedState(pChild);
      else
        XPPSetDisconnectedState(pChild);
    } else {
      bool bAgain = false;
      ok = CreateChild(pReceiver, pReport, &c, &bAgain);
      if (bAgain) continue;
    }
    if (c.pChild && ok) ok = Refresh(&c);
    break;
  }
  if (c.pChild && !ok) {
    QD_TRACE("XPPRcvProcessConnect - CALLING REMOVAL %08X.\n", DbgLo32(c.pChild->DUID));
    RemoveChild(&c, 0);
  }
  ReleaseChild(&c);
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvProcessConnect, pReceiver);
  QD_TRACE("XPPRcvProcessConnect - Exit .\n");
  return 1;
}

ULONG XPPRcvProcessDisconnect(tDevice* pReceiver, BYTE* pReport, ULONG /*ulLength*/) {
  tDevice* pChild = XPPFindChildDeviceWithIndex(pReceiver->DUID, pReport[1], LOCK_XPPRcvDisconnectChild);
  if (!pChild) {
    QD_TRACE("XPPRcvProcessDisconnect - UNKNOWN CHILD.\n");
    return 1;
  }
  bool bRemove = false;
  switch (pReport[3]) {
    case 0:
    case 1:
      QD_TRACE("XPPRcvProcessDisconnect - Link Loss.\n");
      XPPSetDisconnectedState(pChild);
      bRemove = (XppCap(pChild, QD_CAP_BT) & 0x3) == 2;
      break;
    case 2:
      QD_TRACE("XPPRcvProcessDisconnect - Virtual Unplug on 0x%08X '%s'.\n", DbgLo32(pChild->DUID),
               DbgDeviceName(pChild));
      XPPSetDisconnectedState(pChild);
      bRemove = true;
      break;
    default:
      QD_ASSERT(FALSE);
      QD_ERROR("XPPRcvProcessDisconnect - Unexpected Disconnect Reason : %X .\n", static_cast<unsigned>(pReport[3]));
      break;
  }
  if (bRemove)
    g_pDevMgrApi->DeviceRemove(LOCK_XPPRcvDisconnectChild, UMD_XRPP, pChild, 0);
  else
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvDisconnectChild, pChild);
  return 1;
}
