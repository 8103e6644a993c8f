// What discovery and the kind start-ups share about a device: whether it has
// every collection its model needs (and its command mutex once it has), its
// connection state, the child devices its model declares, and the removal of
// all the module's devices.
#include <cctype>
#include <cstdio>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "ModelCompare.h"
#include "SynchMgr.h"
#include "XppAudio.h"
#include "XppDevices.h"
#include "XppDisplay.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppKeyboard.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppMutexName.h"
#include "XppReceiver.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr ULONG kCapChild[] = {QD_CAP_CHLD, QD_CAP_CHLD + 1, QD_CAP_CHLD + 2, QD_CAP_CHLD3};
constexpr ULONG kMaxChildChain = 16;

const tColInfo* LowestCollection(const XPPDEVINFO* pInfo) {
  for (const tColInfo* pCol : pInfo->pCol)
    if (pCol) return pCol;
  return nullptr;
}

struct tChildKind {
  const char* sPrefix;
  PFN_XPP_PROCESS_EVENT ProcessEvent;
};

bool ChildKind(ULONG ulType, tChildKind* pKind) {
  switch (ulType) {
    case QD_DEVICETYPE_MOUSE: *pKind = {"MSE:", XPPMseDispatchEvent}; return true;
    case QD_DEVICETYPE_KEYBOARD: *pKind = {"KBD:", XPPKbdDispatchEvent}; return true;
    case QD_DEVICETYPE_RECEIVER: *pKind = {"RCV:", XPPRcvDispatchEvent}; return true;
    case QD_DEVICETYPE_DISPLAY: *pKind = {"LCD:", XPPDisplayDispatchEvent}; return true;
    case QD_DEVICETYPE_AUDIO: *pKind = {"AUD:", XPPAudioDispatchEvent}; return true;
    default: return false;
  }
}

// The models from the top-level device down to the parent whose children
// are being made: a declared child found among them would make children
// without end.
struct tChain {
  ULONG Models[kMaxChildChain];
  ULONG ulCount;
  bool Holds(ULONG ulModel) const {
    for (ULONG i = 0; i < ulCount; ++i)
      if (Models[i] == ulModel) return true;
    return false;
  }
};

void CreateChildren(tDevice* pParent, tChain* pChain);

struct tJoinSearch {
  ULONG ulType;
  DEVINST diAncestor;
  ULONG ulIndex;
  bool bFound;
};

BOOL CompareJoin(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* pContext) {
  auto* pS = static_cast<tJoinSearch*>(pContext);
  if ((pDevice->UMDcreated & (1u << UMD_XRPP)) && pDevice->DeviceType == pS->ulType &&
      pDevice->AncestorInstance == pS->diAncestor &&
      (pDevice->DeviceIndex == pS->ulIndex || pDevice->DeviceIndex == 0 || pS->ulIndex == 0))
    pS->bFound = true;
  return TRUE;
}

// Whether DeviceCreate would hand back a device this module made already.
bool JoinsOwnDevice(ULONG ulType, DEVINST diAncestor, ULONG ulIndex) {
  if (diAncestor == 0) return false;
  tJoinSearch s = {ulType, diAncestor, ulIndex, false};
  g_pDevMgrApi->DeviceParseList(CompareJoin, 0, &s, UMD_XRPP);
  return s.bFound;
}

void CreateChild(tDevice* pParent, ULONG ulDeclared, tChain* pChain, bool* pbStop) {
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(pParent, WndCompareDeviceModel, ulDeclared, nullptr);
  if (!pModel) {
    QD_ASSERT(pModel);
    QD_ERROR("XPPCreateChildDevice - Child model 0x%08X not found.\n", static_cast<unsigned>(ulDeclared));
    return;
  }
  if (pChain->Holds(ulDeclared) || pChain->Holds(pModel->Model) || pChain->ulCount >= kMaxChildChain) {
    QD_ERROR("XPPCreateChildDevice - Child model 0x%08X of %08X is already above it: not created.\n",
             static_cast<unsigned>(ulDeclared), DbgLo32(pParent->DUID));
    return;
  }
  ULONG ulIndex = IniParseIntValue(pModel->sCapabilities, "\\DEVIDX");
  if (ulIndex == 0) ulIndex = pParent->DeviceIndex;
  // The main process joins a device of the same type and ancestor whose
  // index matches, 0 matching any: a child of its parent's type would be
  // joined to a device of this module (its parent, whose block it would
  // replace). Such a child gets a record of its own under the same ancestor.
  const ULONG ulType = ulDeclared >> 24;
  const bool bOwn = JoinsOwnDevice(ulType, pParent->AncestorInstance, ulIndex);
  if (bOwn)
    QD_TRACE("XPPCreateChildDevice - Child model 0x%08X would join a device of this module: a record of its own.\n",
             static_cast<unsigned>(ulDeclared));
  tDevice* pChild = g_pDevMgrApi->DeviceCreate(LOCK_XPPCreateChildDevice, ulType, UMD_XRPP,
                                               bOwn ? 0 : pParent->AncestorInstance, ulIndex, pParent->BusType,
                                               XPP_DEVINFO_SIZE);
  if (pChild && bOwn) pChild->AncestorInstance = pParent->AncestorInstance;
  if (!pChild) {
    QD_ASSERT(pChild);
    QD_ERROR("XPPCreateChildDevice - Failed to create Child device.\n");
    return;
  }
  if (!XPPDeviceInit(pChild, pParent, pModel, XPP_FLAG_CHILD | XPP_FLAG_VIRTUAL)) {
    g_pDevMgrApi->DeviceRemove(LOCK_XPPCreateChildDevice, UMD_XRPP, pChild, 0);
    *pbStop = true;
    return;
  }
  XPPDeviceInitRegisters(pChild, pModel);
  HOTDeviceInit(pChild);
  XPPDEVINFO* pInfo = XppInfo(pChild);
  tChildKind kind = {"", nullptr};
  if (!ChildKind(pChild->DeviceType, &kind)) QD_ASSERT(FALSE);
  pInfo->ProcessEvent = pInfo->XppVersion == 2 ? XPP20DispatchEvent : kind.ProcessEvent;
  snprintf(pChild->sPersitentName, sizeof pChild->sPersitentName, "%s%s", kind.sPrefix, pParent->sPersitentName);
  if (*pInfo->pucDeviceIndex == 0) pInfo->pucDeviceIndex = XppInfo(pParent)->pucDeviceIndex;
  g_pDevMgrApi->DeviceStart(pChild, pParent->bVisible ? 0 : DEVICE_START_HIDDEN, UMD_XRPP, XppServedFunctions(),
                            XppServedEvents());
  pChain->Models[pChain->ulCount++] = pModel->Model;
  CreateChildren(pChild, pChain);
  --pChain->ulCount;
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPCreateChildDevice, pChild);
}

void CreateChildren(tDevice* pParent, tChain* pChain) {
  for (ULONG index : kCapChild) {
    const ULONG ulDeclared = XppCap(pParent, index);
    if (ulDeclared == 0 || ulDeclared == 0xFFFFFFFF) continue;
    bool bStop = false;
    CreateChild(pParent, ulDeclared, pChain, &bStop);
    if (bStop) return;
  }
}

BOOL RemoveAllCompare(tDevice* pDevice, ULONG_PTR ulChildFlag, void* /*pContext*/) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pInfo && (pInfo->dwFlags & XPP_FLAG_CHILD) == ulChildFlag;
}

}  // namespace

BOOL XPPIsDeviceInitComplete(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_ASSERT(!(pInfo->dwFlags & XPP_FLAG_CHILD));
  const ULONG mask = pDevice->pModelInfo ? pDevice->pModelInfo->ulXppCollection : 0;
  BOOL bComplete = TRUE;
  for (ULONG i = 0; i < XPP_MAX_COLLECTIONS && bComplete; ++i) {
    if ((mask & (1u << i)) && !pInfo->pCol[i]) {
      QD_TRACE("XPPIsDeviceInitComplete - Collection %d is missing.\n", static_cast<int>(i));
      bComplete = FALSE;
    }
  }
  if (bComplete && !pInfo->hCommandMutex) {
    const tColInfo* pLowest = LowestCollection(pInfo);
    if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER &&
        (XppCap(pDevice, QD_CAP_BT) || (XppCap(pDevice, QD_CAP_WEAVE) & 0xFF) == 4) && pLowest) {
      char sName[MAX_PATH];
      XppCommandMutexName(pLowest->sPath, sName, sizeof sName);
      pInfo->hCommandMutex = CreateMutexA(g_pMain ? &g_pMain->SecurityAttributes : nullptr, FALSE, sName);
      QD_ASSERT(pInfo->hCommandMutex || GetLastError() == ERROR_ALREADY_EXISTS);
      pInfo->bContentionDetectionEnable = TRUE;
    } else {
      pInfo->hCommandMutex = CreateMutexA(nullptr, FALSE, nullptr);
    }
    QD_ASSERT(XppInfo(pDevice)->hCommandMutex);
  }
  QD_TRACE("XPPIsDeviceInitComplete - Exit %d.\n", static_cast<int>(bComplete));
  return bComplete;
}

ULONG XPPGetDeviceState(tDevice* pDevice) {
  if (g_pGbl && (g_pGbl->ulFlags & XPP_FLG_IGNORE_TBTSERV)) {
    QD_TRACE("XPPGetDeviceState - Ignore TBTSERV Flag Set.\n");
    return 1;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  const tColInfo* pLowest = LowestCollection(pInfo);
  ULONG ulState = 1;
  if (pDevice->DeviceType != QD_DEVICETYPE_RECEIVER && pLowest && !(pInfo->dwFlags & XPP_FLAG_CHILD) &&
      XppCap(pDevice, QD_CAP_BT)) {
    if (g_pDevMgrApi->pBTGetDeviceConnectInfo) {
      BYTE record[64] = {};
      const DWORD dwStatus = g_pDevMgrApi->pBTGetDeviceConnectInfo(pLowest->sPath, record);
      if (dwStatus == 0) {
        memcpy(&ulState, record, sizeof ulState);
        if (pDevice->sPersitentName[0] == '\0')
          snprintf(pDevice->sPersitentName, sizeof pDevice->sPersitentName, "%02X:%02X:%02X:%02X:%02X:%02X", record[9],
                   record[8], record[7], record[6], record[5], record[4]);
      } else {
        QD_TRACE("XPPGetDeviceState - BTGetDeviceConnectInfo FAILED : 0x%X.\n", static_cast<unsigned>(dwStatus));
        if (dwStatus == 0x20000019) {
          ulState = 1;
          memset(pDevice->sPersitentName, 0, sizeof pDevice->sPersitentName);
        } else {
          QD_ASSERT(dwStatus == 0x20000001 || dwStatus == 0x20000018);
          ulState = 0;
        }
      }
    } else if (g_pDevMgrApi->pBTIsDeviceConnected) {
      BOOL bConnected = TRUE;
      g_pDevMgrApi->pBTIsDeviceConnected(pLowest->sPath, 0, &bConnected);
      if (!bConnected) ulState = 0;
    }
  }
  QD_TRACE("XPPGetDeviceState - Exit %d \n", static_cast<int>(ulState));
  return ulState;
}

BOOL XPPRefreshDevice(tDevice* pDevice) {
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPRefreshDevice, pDevice)) return FALSE;
  BOOL bActive = FALSE;
  if (XPPIsDeviceInitComplete(pDevice)) {
    const ULONG ulState = XPPGetDeviceState(pDevice);
    const ULONG ulRule = XppCap(pDevice, QD_CAP_BT) & 0x3;
    bActive = ulRule == 2 ? ulState == 1 : ulState != 0;
    XPPDEVINFO* pInfo = XppInfo(pDevice);
    if (ulState == 1 && pInfo->lState != XPP_STATE_CONNECTED) {
      QD_TRACE("XPPRefreshDevice - Device '%s' was disconnected.\n", DbgDeviceName(pDevice));
      QD_TRACE("RECONFIGURE 5 '%s'.\n", DbgDeviceName(pDevice));
      XPPSetConnectedState(pDevice);
    }
    if (ulState == 2 && bActive) XPPSetDisconnectedState(pDevice);
  }
  const BOOL bReleased = ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRefreshDevice, pDevice);
  QD_ASSERT(bReleased);
  QD_TRACE("XPPRefreshDevice - bActive : %d ", static_cast<int>(bActive));
  return bActive;
}

void XPPCreateChildDevice(tDevice* pParent) {
  tChain chain = {};
  chain.Models[chain.ulCount++] = pParent->pModelInfo ? pParent->pModelInfo->Model : pParent->Model;
  CreateChildren(pParent, &chain);
}

void XPPRemoveAllDevices(DWORD dwChildFlag) {
  if (g_pDevMgrApi && g_pDevMgrApi->DeviceParseListRemoveUmd)
    g_pDevMgrApi->DeviceParseListRemoveUmd(RemoveAllCompare, dwChildFlag, nullptr, UMD_XRPP,
                                           DEVICE_REMOVE_UNREGISTER_EVENTS);
}
