// Discovery of the report-protocol devices among the machine's HID
// interfaces: an enumeration pass on the work-item thread opens each
// interface, identifies it against the model table, classifies its
// collection and joins it to its device or makes a new one; a complete
// device is started through its kind's start-up. Devices not seen again are
// removed at the end of the pass. Every call reaches the devices through the
// device port.
#include <cstdio>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvSettings.h"
#include "IniDb.h"
#include "ModelCompare.h"
#include "SynchMgr.h"
#include "WndEnum.h"
#include "WndWindow.h"
#include "XppReceiver.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppKeyboard.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr USHORT kPageVendor = 0xFF00;
constexpr USHORT kPageInfrared = 0xFFBC;
constexpr DWORD kInstallWaitMs = 300000;
constexpr DWORD kInstallPollMs = 5000;
constexpr char kOpenSuffix[] = "\\ZEPHMNPR";

// The slot of a vendor collection, or -1.
int SlotOf(USHORT usPage, USHORT usUsage) {
  if (usPage == kPageInfrared) return 3;
  switch (usUsage) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 8: return 4;
    case 9: return 5;
    case 4:
      QD_TRACE("Found eWeave Step4 QJ collection.");
      return -1;
    default:
      QD_TRACE("UNKNOWN XRP collection USAGE !.");
      return -1;
  }
}

void CheckLengths(int slot, const HIDP_CAPS& caps) {
  if (slot == 0) QD_ASSERT(caps.OutputReportByteLength == 7);
  if (slot == 1) QD_ASSERT(caps.OutputReportByteLength == 20);
  if (slot == 3)
    QD_ASSERT(caps.InputReportByteLength == 2);
  else
    QD_ASSERT(caps.InputReportByteLength == caps.OutputReportByteLength);
}

// The report id of the first input button capability, else of the first
// input value capability; FALSE when there is none.
BOOL ReportId(PHIDP_PREPARSED_DATA pPreparsed, const HIDP_CAPS& caps, UCHAR* pucId) {
  if (caps.NumberInputButtonCaps) {
    USHORT count = caps.NumberInputButtonCaps;
    auto* pButtons = static_cast<HIDP_BUTTON_CAPS*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, count * sizeof(HIDP_BUTTON_CAPS)));
    if (!pButtons) return FALSE;
    const BOOL bOk = g_pDevMgrApi->pHidP_GetButtonCaps(HidP_Input, pButtons, &count, pPreparsed) == HIDP_STATUS_SUCCESS &&
                     count > 0;
    if (bOk) *pucId = pButtons[0].ReportID;
    HeapFree(g_hHeap, 0, pButtons);
    return bOk;
  }
  if (caps.NumberInputValueCaps) {
    USHORT count = caps.NumberInputValueCaps;
    auto* pValues = static_cast<HIDP_VALUE_CAPS*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, count * sizeof(HIDP_VALUE_CAPS)));
    if (!pValues) return FALSE;
    const BOOL bOk =
        g_pDevMgrApi->pHidP_GetValueCaps(HidP_Input, pValues, &count, pPreparsed) == HIDP_STATUS_SUCCESS && count > 0;
    if (bOk) *pucId = pValues[0].ReportID;
    HeapFree(g_hHeap, 0, pValues);
    return bOk;
  }
  return FALSE;
}

BOOL ResetPresence(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  pDevice->UMDPresent[UMD_XRPP] = 0;
  return TRUE;
}

BOOL CompareForRemove(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pDevice->UMDPresent[UMD_XRPP] == 0 && !(pInfo && (pInfo->dwFlags & XPP_FLAG_CHILD));
}

struct tSiblingSearch {
  ULONG ulType;
  DEVINST diNode;
  ULONG ulRank;
  ULONG ulCount;
  ULONG ulListSize;
  tDevice** pList;
};

BOOL CompareDeviceNode(tDevice* pDevice, ULONG_PTR /*ignored*/, void* pContext) {
  auto* pS = static_cast<tSiblingSearch*>(pContext);
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (!(pDevice->UMDcreated & (1u << UMD_XRPP)) || !pInfo) return TRUE;
  if (pS->ulType != 0 && pDevice->DeviceType != pS->ulType) return TRUE;
  if (pInfo->diDeviceTree[pS->ulRank] == pS->diNode && pS->ulCount < pS->ulListSize) pS->pList[pS->ulCount++] = pDevice;
  return pS->ulCount < pS->ulListSize;
}

// The serial number from this interface's handle, as 8-bit characters; at
// most 63, always terminated.
void ReadSerial(tDevice* pDevice, HANDLE hHandle) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (!CriticalRegionEnter(pInfo->hRegisterMutex, nullptr)) {
    QD_ERROR("Serial number of %08X not read: register mutex not obtained.\n", DbgLo32(pDevice->DUID));
    return;
  }
  WCHAR serial[XPP_SERIAL_UNITS] = {};
  if (g_pDevMgrApi->pHidD_GetSerialNumberString(hHandle, serial, sizeof serial)) {
    XppSerialToName(serial, pDevice->sPersitentName);
  } else {
    QD_TRACE("HidD_GetSerialNumberString failed, err=%d", static_cast<int>(GetLastError()));
    memset(pDevice->sPersitentName, 0, sizeof pDevice->sPersitentName);
  }
  CriticalRegionLeave(pInfo->hRegisterMutex);
}

// The kind's start-up: non-zero when the device started (the driver layer's
// start answers 1; a keyboard's start-up always does; a receiver's when its
// mode was handled and its first scan ran).
ULONG KindStartup(tDevice* pDevice, tModelInfo* pModel) {
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE:
      return XPPMseInit(pDevice, pModel);
    case QD_DEVICETYPE_KEYBOARD:
      return XPPKbdInit(pDevice);
    case QD_DEVICETYPE_RECEIVER:
      return XPPRcvInit(pDevice);
    default:
      QD_ASSERT(FALSE);
      QD_TRACE("XPPProcessHidDevice - unknown device type\n");
      return 0;
  }
}

struct tInterface {
  HANDLE hHandle = INVALID_HANDLE_VALUE;
  PHIDP_PREPARSED_DATA pPreparsed = nullptr;
  tColInfo* pCol = nullptr;
  HDEVNOTIFY hNotify = nullptr;
  bool bStored = false;
  tDevice* pLocked = nullptr;  // under LOCK_XPPProcessHidDevice
};

void CleanUp(tInterface* pI) {
  if (!pI->bStored && pI->hHandle != INVALID_HANDLE_VALUE) {
    if (pI->hNotify && !XppMainClosing()) WndUnregisterDeviceChangeNotifications(pI->hNotify);
    CloseHandle(pI->hHandle);
    if (pI->pCol) HeapFree(g_hHeap, 0, pI->pCol);
  }
  if (pI->pPreparsed) g_pDevMgrApi->pHidD_FreePreparsedData(pI->pPreparsed);
  if (pI->pLocked) ReleaseRemoveLock(UMD_XRPP, LOCK_XPPProcessHidDevice, pI->pLocked);
}

// Cache paths that replaced devices come back with, by the node their
// collections share; an entry goes when its device has started.
struct tCachePathOverride {
  DEVINST diParent;
  CHAR sPath[MAX_PATH];
};
constexpr ULONG kMaxOverrides = 8;
tCachePathOverride g_Overrides[kMaxOverrides];
SRWLOCK g_OverrideLock = SRWLOCK_INIT;

void SetOverride(DEVINST diParent, const char* sPath) {
  AcquireSRWLockExclusive(&g_OverrideLock);
  tCachePathOverride* pFree = nullptr;
  for (tCachePathOverride& o : g_Overrides) {
    if (o.diParent == diParent || (!pFree && o.diParent == 0)) pFree = &o;
    if (o.diParent == diParent) break;
  }
  if (!pFree) pFree = &g_Overrides[0];
  pFree->diParent = diParent;
  snprintf(pFree->sPath, sizeof pFree->sPath, "%s", sPath);
  ReleaseSRWLockExclusive(&g_OverrideLock);
}

// The path the device under `diParent` comes back with, or FALSE.
BOOL FindOverride(DEVINST diParent, char (&sPath)[MAX_PATH], BOOL bRemove) {
  BOOL bFound = FALSE;
  AcquireSRWLockExclusive(&g_OverrideLock);
  for (tCachePathOverride& o : g_Overrides) {
    if (diParent == 0 || o.diParent != diParent) continue;
    snprintf(sPath, sizeof sPath, "%s", o.sPath);
    if (bRemove) o = {};
    bFound = TRUE;
  }
  ReleaseSRWLockExclusive(&g_OverrideLock);
  return bFound;
}

// What a protocol 2.0 device that has just started needs: a probe when its
// model is a placeholder, else the firmware check. FALSE when the device
// was replaced (its lock went with it).
BOOL AfterStart20(tDevice* pDevice) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  char sUnused[MAX_PATH];
  FindOverride(pInfo->diDeviceTree[1], sUnused, TRUE);
  if (XppCap(pDevice, QD_CAP_HIDE) & QD_HIDECAP_PROBE) {
    QD_TRACE("QD_DEVCAP_HIDE");
    WndQueueWorkItem(&g_pXPPMain->WorkItems.List, ProbeCordedXrpp20Thread, reinterpret_cast<LPVOID>(pDevice->DUID));
    return TRUE;
  }
  if (pInfo->XppVersion != 2 || !XPP2ReadFwVersionHasMismatch(pDevice)) return TRUE;
  XppReplace20Device(pDevice, LOCK_XPPProcessHidDevice);
  return FALSE;
}

}  // namespace

void XppReplace20Device(tDevice* pDevice, ULONG ulLockId) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("Device 0x%08X comes back with cache path '%s'.", DbgLo32(pDevice->DUID), pInfo->sFeatureCachePath);
  SetOverride(pInfo->diDeviceTree[1], pInfo->sFeatureCachePath);
  g_pDevMgrApi->DeviceRemove(ulLockId, UMD_XRPP, pDevice, DEVICE_REMOVE_UNREGISTER_EVENTS);
  XPPEnumerateDevices();
}

void XppSerialToName(const WCHAR (&serial)[XPP_SERIAL_UNITS], CHAR (&sName)[64]) {
  // A serial of 64 units has no terminator of its own.
  for (size_t i = 0; i + 1 < sizeof sName; ++i) sName[i] = static_cast<CHAR>(serial[i] & 0xFF);
  sName[sizeof sName - 1] = '\0';
}

ULONG DeviceFindSiblings(ULONG ulType, DEVINST diNode, ULONG ulRank, tDevice** pList, ULONG ulListSize) {
  if (ulRank > 3 || diNode == 0 || !pList) {
    QD_ASSERT(ulRank <= 3 && diNode != 0 && pList);
    return 0;
  }
  tSiblingSearch s = {ulType, diNode, ulRank, 0, ulListSize, pList};
  g_pDevMgrApi->DeviceParseList(CompareDeviceNode, 0, &s, UMD_XRPP);
  return s.ulCount;
}

void XPPAnalyzeLockedHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData) {
  const tDevPort* pPort = DevPort();
  DWORD dwType = 0;
  DWORD dwSize = 0;
  if (!pPort->pSetupDiGetDeviceRegistryPropertyA(hDevInfo, pDevInfoData, SPDRP_HARDWAREID, &dwType, nullptr, 0,
                                                  &dwSize) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    QD_ASSERT(FALSE);
    QD_TRACE("XPPAnalyzeLockedHidDevice - SPDRP_HARDWAREID failed (size %d, error %d).\n", static_cast<int>(dwSize),
             static_cast<int>(GetLastError()));
    return;
  }
  if (dwSize == 0) return;
  char* sIds = static_cast<char*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, dwSize + 1));
  if (!sIds) return;
  if (pPort->pSetupDiGetDeviceRegistryPropertyA(hDevInfo, pDevInfoData, SPDRP_HARDWAREID, &dwType,
                                                reinterpret_cast<PBYTE>(sIds), dwSize, nullptr) &&
      (dwType == REG_MULTI_SZ || dwType == REG_SZ)) {
    if (dwType == REG_MULTI_SZ && dwSize > 2)
      for (DWORD i = 0; i < dwSize - 2; ++i)
        if (sIds[i] == '\0') sIds[i] = '\n';
    sIds[dwSize - 1] = '\0';
    CharUpperA(sIds);
    char sKey[16];
    snprintf(sKey, sizeof sKey, "VID_%04X&PID_", static_cast<unsigned>(MakerVendorId));
    const char* pFound = strstr(sIds, sKey);
    if (pFound) {
      char sPid[5] = {};
      memcpy(sPid, pFound + strlen(sKey), 4);
      char* pEnd = nullptr;
      const ULONG ulPid = strtoul(sPid, &pEnd, 16);
      if (pEnd == sPid + 4 && !g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareModelPID, ulPid, nullptr)) {
        QD_TRACE("XPPAnalyzeLockedHidDevice - unknown product 0x%04X held by another program.\n",
                 static_cast<unsigned>(ulPid));
        g_pDevMgrApi->DeviceReportUnknown(QD_EVENT_UNKNOWN_DEVICE, ulPid, nullptr);
      }
    }
  }
  HeapFree(g_hHeap, 0, sIds);
}

BOOL XPPProcessHidDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail, ULONG ulPass) {
  const DEVINST node = pDevInfoData->DevInst;
  tHidAttributesWithPath key = {};

  if (tDevice* pKnown = XPPFindDeviceFromNode(node, LOCK_XPPFindDeviceFromNode)) {
    // A known device is only refreshed: a protocol 2.0 device's firmware
    // is checked when it starts. One that still waits for some of its
    // collections is seen all the same: the end of the pass would take this
    // module off the record, which stops and hides what another module (a
    // legacy slave) shows of the device.
    pKnown->UMDPresent[UMD_XRPP] = XPPIsDeviceInitComplete(pKnown) ? XPPRefreshDevice(pKnown) : 1;
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPFindDeviceFromNode, pKnown);
    QD_TRACE("XPPProcessHidDevice - Exit (already in list)\n");
    return TRUE;
  }

  tInterface I;
  char sPath[MAX_PATH + sizeof kOpenSuffix];
  snprintf(sPath, sizeof sPath, "%s%s", pDetail->DevicePath, kOpenSuffix);
  I.hHandle = DevPort()->pCreateFileA(sPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (I.hHandle == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION) {
      XPPAnalyzeLockedHidDevice(hDevInfo, pDevInfoData);
    } else if (dwError != ERROR_PATH_NOT_FOUND) {
      QD_ASSERT(FALSE);
      QD_ERROR("XPPProcessHidDevice - Failed to open HID interface. Error: %d.\n", static_cast<int>(dwError));
    }
    return TRUE;
  }

  BOOL bStatus = TRUE;
  tModelInfo* pModel = nullptr;
  HIDP_CAPS caps = {};
  int slot = -1;
  UCHAR ucReportId = 0;
  key.Attributes.Size = sizeof key.Attributes;
  if (!g_pDevMgrApi->pHidD_GetAttributes(I.hHandle, &key.Attributes) || key.Attributes.VendorID == 0 ||
      key.Attributes.ProductID == 0) {
    QD_ASSERT(!(key.Attributes.VendorID == MakerVendorId && key.Attributes.ProductID == 0));
    bStatus = FALSE;
  }
  DEVINST tree[4] = {};
  const ULONG ulTreeSize = WndBuildDeviceTree(g_pDevMgrApi, node, tree, 4);
  if (ulTreeSize > 1 && FindOverride(tree[1], key.sCachePath, FALSE))
    QD_TRACE("Looking the model up with cache path '%s'.", key.sCachePath);
  if (bStatus) {
    pModel = g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareModelHidAttributes, MODEL_IDENTITY_HID_PATH_SIZE, &key);
    if (!pModel) {
      QD_TRACE("No device information found in INI file.");
      if (key.Attributes.VendorID == MakerVendorId)
        g_pDevMgrApi->DeviceReportUnknown(QD_EVENT_UNKNOWN_DEVICE, key.Attributes.ProductID, nullptr);
      bStatus = FALSE;
    } else if (pModel->ulXppCollection == 0) {
      QD_TRACE("This device does not support XRP.");
      bStatus = FALSE;
    }
  }
  if (bStatus && (!g_pDevMgrApi->pHidD_GetPreparsedData(I.hHandle, &I.pPreparsed) || !I.pPreparsed)) {
    QD_TRACE("XPPProcessHidDevice - pHidD_GetPreparsedData failed\n");
    I.pPreparsed = nullptr;
    bStatus = FALSE;
  }
  if (bStatus && g_pDevMgrApi->pHidP_GetCaps(I.pPreparsed, &caps) != HIDP_STATUS_SUCCESS) bStatus = FALSE;
  if (bStatus && caps.UsagePage != kPageVendor && caps.UsagePage != kPageInfrared) {
    QD_TRACE("XPPProcessHidDevice - not PAGE_VENDOR\n");
    CleanUp(&I);
    return TRUE;
  }
  if (bStatus && !ReportId(I.pPreparsed, caps, &ucReportId)) bStatus = FALSE;
  if (bStatus) {
    slot = SlotOf(caps.UsagePage, caps.Usage);
    if (slot < 0 || !(pModel->ulXppCollection & (1u << slot))) {
      QD_TRACE("Valid XRP collection but not supported for this device (Index:%d Mask:0x%X).", slot,
               static_cast<unsigned>(pModel->ulXppCollection));
      bStatus = FALSE;
    } else {
      CheckLengths(slot, caps);
      I.pCol = static_cast<tColInfo*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, XPP_COLINFO_SIZE));
      if (!I.pCol) bStatus = FALSE;
    }
  }
  if (bStatus && !XppMainClosing()) {
    I.hNotify = WndRegisterHandleChangeNotifications(g_pXPPMain->hWnd, I.hHandle);
    if (!I.hNotify) {
      QD_ERROR("WndRegisterHandleChangeNotifications Faied.");
      HeapFree(g_hHeap, 0, I.pCol);
      I.pCol = nullptr;
      bStatus = FALSE;
    }
  }

  tDevice* pDevice = nullptr;
  if (bStatus) {
    const ULONG ulType = pModel->Model >> 24;
    tDevice* pSibling = nullptr;
    if (ulTreeSize > 1 && DeviceFindSiblings(ulType, tree[1], 1, &pSibling, 1) == 1) {
      if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPProcessHidDevice, pSibling)) {
        QD_TRACE("XPPProcessHidDevice - device is in process of being removed\n");
        bStatus = FALSE;
      } else {
        pDevice = I.pLocked = pSibling;
        QD_ASSERT(pSibling->pModelInfo == pModel);
      }
    } else {
      ULONG depth = pModel->sDepth ? (IniParseIntValue(pModel->sDepth, "\\XPP") & 0xF) : 0;
      if (depth >= ulTreeSize) {
        QD_ASSERT(depth < ulTreeSize);
        depth = 0;
      }
      pDevice = g_pDevMgrApi->DeviceCreate(LOCK_XPPProcessHidDevice, ulType, UMD_XRPP, tree[depth], 0, QD_USB,
                                           XPP_DEVINFO_SIZE);
      if (!pDevice) {
        QD_ASSERT(pDevice);
        QD_TRACE("XPPProcessHidDevice - failed to create a new device\n");
        bStatus = FALSE;
      } else {
        I.pLocked = pDevice;
        XPPDEVINFO* pInfo = XppInfo(pDevice);
        XPPDeviceInit(pDevice, nullptr, pModel, 0);
        pInfo->ulProductID = key.Attributes.ProductID;
        pInfo->ulVendorID = key.Attributes.VendorID;
        pInfo->ulVersion = key.Attributes.VersionNumber;
        snprintf(pDevice->sIdText, sizeof pDevice->sIdText, "H%04X_%04X_%02X",
                 static_cast<unsigned>(key.Attributes.VendorID), static_cast<unsigned>(key.Attributes.ProductID),
                 static_cast<unsigned>(key.Attributes.VersionNumber >> 8));
        snprintf(pInfo->sFeatureCachePath, sizeof pInfo->sFeatureCachePath, "%s", key.sCachePath);
        memcpy(pInfo->diDeviceTree, tree, sizeof tree);
      }
    }
  }

  if (bStatus) {
    XPPDEVINFO* pInfo = XppInfo(pDevice);
    if (!pInfo->pCol[slot]) {
      tColInfo* pCol = I.pCol;
      snprintf(pCol->sPath, sizeof pCol->sPath, "%s", pDetail->DevicePath);
      pCol->hHandle = I.hHandle;
      pCol->diDeviceNode = node;
      pCol->hHandleNotification = I.hNotify;
      pCol->ucReportId = ucReportId;
      pCol->ulOutputLength = caps.OutputReportByteLength;
      pCol->ulInputLength = caps.InputReportByteLength;
      pCol->pDevice = pDevice;
      pCol->ulUsagePage = caps.UsagePage;
      pCol->ulUsage = caps.Usage;
      pInfo->pCol[slot] = pCol;
      I.bStored = true;
    } else {
      QD_TRACE("XPPEnumerateDevices - Collection [ %d ] alrady initialized.\n", slot);
    }

    if (!XPPIsDeviceInitComplete(pDevice)) {
      pDevice->UMDPresent[UMD_XRPP] = 1;
      QD_TRACE("XPPProcessHidDevice - not all collections present yet\n");
    } else {
      XPPDeviceInitRegisters(pDevice, pModel);
      if (!XPPRefreshDevice(pDevice)) {
        pDevice->UMDPresent[UMD_XRPP] = 0;
        QD_TRACE("XPPProcessHidDevice - XPPRefreshDevice returned false\n");
      } else {
        // Its own start, also where another module showed the device first:
        // without it the device has no serial name, reader or functions here.
        if (!XppStarted(pDevice)) {
          if (!XppCap(pDevice, QD_CAP_BT) &&
              g_pDevMgrApi->pHidD_GetSerialNumberString)
            ReadSerial(pDevice, I.hHandle);
          if (!KindStartup(pDevice, pModel)) {
            bStatus = FALSE;
          } else if (XppInfo(pDevice)->XppVersion == 2 && !AfterStart20(pDevice)) {
            I.pLocked = nullptr;
            CleanUp(&I);
            return TRUE;
          }
        } else {
          QD_TRACE("XPPProcessHidDevice - device was already started\n");
        }
        if (bStatus) {
          HOTDeviceInit(pDevice);
          pDevice->UMDPresent[UMD_XRPP] = 1;
        } else {
          pDevice->UMDPresent[UMD_XRPP] = 0;
          QD_TRACE("XPPProcessHidDevice - type specific initialization failed\n");
        }
      }
    }
  }
  CleanUp(&I);
  (void)ulPass;
  return TRUE;
}

namespace {

// The entries a pass calls; a HID library that did not bind leaves some
// empty.
bool CanDiscover() {
  const DevMgrApi* p = g_pDevMgrApi;
  return p->pHidD_GetAttributes && p->pHidD_GetPreparsedData && p->pHidD_FreePreparsedData && p->pHidP_GetCaps &&
         p->pHidP_GetButtonCaps && p->pHidP_GetValueCaps && p->DeviceFindModelInfo && p->DeviceCreate &&
         p->DeviceReportUnknown && p->DeviceParseListQuick && p->DeviceParseListRemoveUmd && p->DeviceParseList;
}

BOOL ProcessInterface(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                      PVOID /*pContext*/) {
  return XPPProcessHidDevice(hDevInfo, pDevInfoData, pDetail, 0);
}

}  // namespace

DWORD WINAPI XPPEnumeratorThread(LPVOID /*pContext*/) {
  QD_TRACE("XPPEnumerateDevices - Entry.\n");
  const DWORD dwSession = XppSessionState();
  if (dwSession & SESSION_DISCONNECTED) {
    QD_TRACE("XPPEnumeratorThread - Session disconnected %08X.\n", static_cast<unsigned>(dwSession));
    return 0;
  }
  if (!CanDiscover()) {
    QD_ERROR("XPPEnumeratorThread - the HID or device entries of DevMgrApi are not all bound: no discovery.\n");
    g_pDevMgrApi->DevMgrSignalRefreshComplete();
    return 0;
  }
  WndWaitForPendingInstall(g_pDevMgrApi, g_pMain ? g_pMain->hStopMainProcessThreadEvent : nullptr, kInstallWaitMs,
                           kInstallPollMs);
  g_pDevMgrApi->DeviceParseListQuick(ResetPresence, 0, nullptr);
  WndEnumerateInterfaces(g_pXPPMain->HidClassGuid, ProcessInterface, nullptr);
  g_pDevMgrApi->DeviceParseListRemoveUmd(CompareForRemove, 0, nullptr, UMD_XRPP, 0);
  g_pDevMgrApi->DevMgrSignalRefreshComplete();
  QD_TRACE("XPPEnumerateDevices - Exit.\n");
  return 0;
}

BOOL XPPEnumerateDevices() {
  if (!g_pXPPMain) return FALSE;
  const BOOL bQueued = WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPEnumeratorThread, nullptr);
  QD_ASSERT(bQueued);
  return bQueued;
}
