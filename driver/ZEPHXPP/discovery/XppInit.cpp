// Device initialisation: the block of a device the module has just created
// (its protocol, its parent, its command timings, its kind part and its
// synchronisation objects), and the requests for a reconfiguration, whose
// work item is in XppReconfigure.cpp.
#include "DbgTrace.h"
#include "IniDb.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppDisplay.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppXrp20.h"
#include "XppRcvMode.h"

namespace {

constexpr LONG THIRTY_SECONDS = 30000;
constexpr LONG ONE_SECOND = 1000;
constexpr LONG HUNDRED_MILLISECONDS = 100;

// A timing capability with its default when 0.
LONG Timing(const tDevice* pDevice, ULONG index, LONG lDefault) {
  const LONG value = static_cast<LONG>(XppCap(pDevice, index));
  return value ? value : lDefault;
}

}  // namespace

BOOL XPPDeviceInit(tDevice* pDevice, tDevice* pParent, tModelInfo* pModel, DWORD dwFlags) {
  QD_TRACE("XPPDeviceInit - Entry.\n");
  if (!pDevice) {
    QD_ASSERT(pDevice);
    return FALSE;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (!pInfo) {
    QD_ASSERT(XppInfo(pDevice));
    return FALSE;
  }
  QD_TRACE("XPPDeviceInit - Device:0x%08X '%s'.\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
  g_pDevMgrApi->DeviceSetModel(UMD_XRPP, pDevice, pModel);
  pInfo->ulFeatureCount = 0;

  const char* sCache = nullptr;
  if (pModel && pModel->sFeatureCachePath && *pModel->sFeatureCachePath) {
    sCache = pModel->sFeatureCachePath;
    QD_TRACE("device has cache %s", sCache);
  } else if (pParent) {
    const tModelInfo* pParentModel = pParent->pModelInfo;
    QD_TRACE("device has a parent of type %d model %x cache %s", static_cast<int>(pParent->DeviceType),
             pParentModel ? static_cast<unsigned>(pParentModel->Model) : 0u,
             !pParentModel ? "NOMODEL" : pParentModel->sFeatureCachePath ? pParentModel->sFeatureCachePath : "NULL");
    if (pParent->DeviceType != QD_DEVICETYPE_RECEIVER && pParentModel && pParentModel->sFeatureCachePath &&
        *pParentModel->sFeatureCachePath)
      sCache = pParentModel->sFeatureCachePath;
  } else {
    QD_TRACE("device has no parent");
  }
  if (sCache) {
    QD_TRACE("real device tagged XPP_2_0 DUID %x", DbgLo32(pDevice->DUID));
    pInfo->XppVersion = 2;
    XPP20DeviceInitFeatures(pDevice, sCache);
  } else if (XppCap(pDevice, QD_CAP_HIDE) & QD_HIDECAP_PROBE) {
    QD_TRACE("probe device tagged XPP_2_0 DUID %x", DbgLo32(pDevice->DUID));
    pInfo->XppVersion = 2;
  } else {
    QD_TRACE("real device tagged XPP_1_0");
    pInfo->XppVersion = 1;
  }

  if (pParent) {
    QD_TRACE("XPPDeviceInit - Parent:%08X '%s'.\n", DbgLo32(pParent->DUID), DbgDeviceName(pParent));
    const ULONG kind = pDevice->DeviceType == pParent->DeviceType ? DEVICE_RELATION_MASTER : DEVICE_RELATION_PARENT;
    XPPDEVINFO* pParentInfo = XppInfo(pParent);
    if (kind == DEVICE_RELATION_PARENT && pParentInfo && (pParent->UMDcreated & (1u << UMD_XRPP))) {
      memcpy(pInfo->diDeviceTree, pParentInfo->diDeviceTree, sizeof pInfo->diDeviceTree);
      QD_TRACE("Setting diDeviceTree for pDevice 0x%08X DUID:%08X (0x%x/0x%x/0x%x)", DbgLo32(pDevice),
               DbgLo32(pDevice->DUID), static_cast<unsigned>(pInfo->diDeviceTree[0]),
               static_cast<unsigned>(pInfo->diDeviceTree[1]), static_cast<unsigned>(pInfo->diDeviceTree[2]));
    }
    if (!g_pDevMgrApi->DeviceSetRelationship(UMD_XRPP, pDevice, pParent->DUID, kind)) return FALSE;
    pInfo->ulDeviceMode = pParentInfo ? pParentInfo->ulDeviceMode : XPP_MODE_HCI;
    QD_TRACE("XPPDeviceInit - Parent Mode is %d.\n", static_cast<int>(pInfo->ulDeviceMode));
  } else {
    // A Bluetooth device behind a receiver in HCI mode is tied to it; the
    // receivers come with their own start-up.
    pInfo->ulDeviceMode = XPP_MODE_HCI;
  }

  pInfo->ulProductID = pInfo->ulVendorID = pInfo->ulVersion = 0;
  pInfo->hReadThread = nullptr;
  pInfo->hReadThreadStopEvent = nullptr;
  pInfo->ProcessEvent = nullptr;
  pInfo->lState = XPP_STATE_CONNECTED;
  pInfo->lTraficInfo = 0;
  pInfo->lPendingReconfigure = 0;
  pInfo->pReadComplete = pInfo->pHorizontalScrollEvent = pInfo->pVerticalScrollEvent = nullptr;
  pInfo->pStatusEvent = pInfo->pHOTProgressEvent = pInfo->pExternalAudioEvent = nullptr;
  pInfo->Requester = QD_INVALID_DUID_VALUE;
  pInfo->pCommand = g_XppIdleCommand;
  pInfo->CommandTime = pInfo->ResponseTime = 0;
  pInfo->bContentionDetectionEnable = FALSE;
  pInfo->dwFlags = dwFlags;
  pInfo->Report = pInfo->Feature = 0;
  pInfo->ucRadioIndex = 0;
  pInfo->LastMileageReport = 0;
  pInfo->ucEnsureResolution = 0;
  pInfo->ucFnInversionState = pInfo->ucHiResScrollingState = -1;
  pInfo->pHOT = nullptr;

  const ULONG index = XppCap(pDevice, QD_CAP_DEVIDX);
  if (index >= 1 && index <= 255)
    pInfo->ucIndexStorage = static_cast<UCHAR>(index);
  else
    pInfo->ucIndexStorage = (pInfo->XppVersion == 2 && !pParent) ? XPP_INDEX_SELF : 0;
  pInfo->pucDeviceIndex = &pInfo->ucIndexStorage;
  pInfo->lWriteIndex = 1;

  pInfo->lCmdWriteTimeOut = Timing(pDevice, QD_CAP_CWTM, 1000);
  pInfo->lCmdMaxRetries = Timing(pDevice, QD_CAP_MRTY, 2);
  pInfo->lCmdRSPTimeOut = Timing(pDevice, QD_CAP_CRTM, 3000);
  pInfo->lHotAckTimeOut = Timing(pDevice, QD_CAP_HATM, 1000);
  pInfo->lBusyMaxRetries = Timing(pDevice, QD_CAP_MBRY, 10);
  pInfo->lBusyDelay = Timing(pDevice, QD_CAP_BDLY, 200);
  pInfo->lPowerOffTimeout = Timing(pDevice, QD_CAP_PWRTM, 2000);
  QD_TRACE("XPPDeviceInit - lCmdWriteTimeOut is %d ms.\n", static_cast<int>(pInfo->lCmdWriteTimeOut));
  QD_ASSERT(pInfo->lCmdWriteTimeOut <= THIRTY_SECONDS);
  QD_TRACE("XPPDeviceInit - lCmdRSPTimeOut is %d ms.\n", static_cast<int>(pInfo->lCmdRSPTimeOut));
  QD_ASSERT(pInfo->lCmdRSPTimeOut <= THIRTY_SECONDS);
  QD_TRACE("XPPDeviceInit - lCmdMaxRetries is %d times.\n", static_cast<int>(pInfo->lCmdMaxRetries));
  QD_ASSERT(pInfo->lCmdMaxRetries <= 10);
  QD_ASSERT(pInfo->lHotAckTimeOut <= THIRTY_SECONDS);
  QD_TRACE("XPPDeviceInit - lBusyMaxRetries is %d times.\n", static_cast<int>(pInfo->lBusyMaxRetries));
  QD_ASSERT(pInfo->lBusyMaxRetries <= 100);
  QD_TRACE("XPPDeviceInit - lBusyDelay is %d ms.\n", static_cast<int>(pInfo->lBusyDelay));
  QD_ASSERT(pInfo->lBusyDelay <= ONE_SECOND);
  QD_TRACE("XPPDeviceInit - lPowerOffTimeout is %d ms.\n", static_cast<int>(pInfo->lPowerOffTimeout));
  QD_ASSERT(pInfo->lPowerOffTimeout <= THIRTY_SECONDS);
  QD_ASSERT(pInfo->lPowerOffTimeout > HUNDRED_MILLISECONDS);
  pInfo->lCmdMinInteval = static_cast<LONG>(XppCap(pDevice, QD_CAP_INTVL, QD_CAP_MAX));
  QD_TRACE("XPPDeviceInit - Command Interval = %d.\n", static_cast<int>(pInfo->lCmdMinInteval));

  for (tColInfo*& pCol : pInfo->pCol) pCol = nullptr;

  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE:
    case QD_DEVICETYPE_KEYBOARD:
    case QD_DEVICETYPE_AUDIO:
      memset(&pInfo->kind, 0, sizeof pInfo->kind);
      break;
    case QD_DEVICETYPE_RECEIVER:
      memset(&pInfo->kind, 0, sizeof pInfo->kind);
      pInfo->kind.rcv.hScanCompleteEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
      pInfo->kind.rcv.hMutexGhostChildRemoval = CreateMutexA(nullptr, FALSE, nullptr);
      break;
    case QD_DEVICETYPE_DISPLAY:
      memset(&pInfo->kind, 0, sizeof pInfo->kind);
      pInfo->kind.dsp.hClearKeyEvent = INVALID_HANDLE_VALUE;
      XppDisplayInitGeometry(pDevice);
      break;
    default:
      QD_ASSERT(FALSE);
      break;
  }

  QD_TRACE("XPPDeviceInit - dwFlags:%08X.\n", static_cast<unsigned>(dwFlags));
  pInfo->hStopDeviceEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  pInfo->hDisconnectEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  QD_ASSERT(pInfo->hStopDeviceEvent);
  QD_ASSERT(pInfo->hDisconnectEvent);

  const bool bBluetooth = XppCap(pDevice, QD_CAP_BT) != 0;
  if (dwFlags & XPP_FLAG_CHILD) {
    QD_ASSERT(pParent);
    if (pParent && AcquireRemoveLock(UMD_XRPP, LOCK_Unknown27, pParent)) {
      XPPDEVINFO* pParentInfo = XppInfo(pParent);
      for (ULONG i = 0; i < XPP_MAX_COLLECTIONS; ++i) {
        pInfo->pCol[i] = pParentInfo->pCol[i];
        QD_TRACE("XPPDeviceInit - %d %08X .\n", static_cast<int>(i), DbgLo32(pInfo->pCol[i]));
      }
      pInfo->hCommandMutex = pParentInfo->hCommandMutex;
      pInfo->hRegisterMutex =
          (dwFlags & XPP_FLAG_VIRTUAL) ? pParentInfo->hRegisterMutex : CreateMutexA(nullptr, FALSE, nullptr);
      pInfo->hResponseEvent = nullptr;
      pInfo->hWriteEvent = nullptr;
      if (pDevice->DeviceType != QD_DEVICETYPE_RECEIVER && (pParent->BusType == QD_BLUETOOTH || bBluetooth))
        pDevice->BusType = QD_BLUETOOTH;
      ReleaseRemoveLock(UMD_XRPP, LOCK_Unknown27, pParent);
    }
  } else {
    pInfo->hCommandMutex = nullptr;
    pInfo->hRegisterMutex = CreateMutexA(nullptr, FALSE, nullptr);
    pInfo->hResponseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pInfo->hWriteEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    QD_ASSERT(pInfo->hRegisterMutex);
    QD_ASSERT(pInfo->hResponseEvent);
    QD_ASSERT(pInfo->hWriteEvent);
    if (pDevice->DeviceType != QD_DEVICETYPE_RECEIVER && bBluetooth) pDevice->BusType = QD_BLUETOOTH;
  }
  QD_TRACE("XPPDeviceInit - Exit %d.\n", 1);
  return TRUE;
}

void XPPReconfigureDevice(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("XPPReconfigureDevice - Entry - %08X.\n", DbgLo32(pDevice->DUID));
  if (pInfo->lPendingReconfigure <= 1) {
    InterlockedIncrement(&pInfo->lPendingReconfigure);
    const BOOL bStatus = g_pXPPMain && WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPReconfiguratorThread,
                                                        reinterpret_cast<LPVOID>(pDevice->DUID));
    if (!bStatus) {
      InterlockedDecrement(&pInfo->lPendingReconfigure);
      QD_ASSERT(bStatus == TRUE);
    }
  }
  QD_TRACE("XPPReconfigureDevice - Exit - %d - %08X.\n", static_cast<int>(pInfo->lPendingReconfigure),
           DbgLo32(pDevice->DUID));
}
