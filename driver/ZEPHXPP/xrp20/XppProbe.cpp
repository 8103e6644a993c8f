// Protocol 2.0 feature indexes and probes: the per-device table of feature
// ids by index (loaded from the feature cache file its model names), the
// root feature's look-up, the probe of a device no real model describes yet
// (its features enumerated, a model built and written with a cache file,
// the models reloaded), and the check at start that a known device's
// firmware and feature set still match its cache.
#include <cstdio>

#include "DbgTrace.h"
#include "ModelCompare.h"
#include "QdCapabilities.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppModule.h"
#include "XppXrp20.h"

LONG g_lXpp20ProbeCount = 0;
LONG g_lXpp20MismatchCount = 0;

namespace {

constexpr ULONG LOCK_Xrpp20ProbeDevice = 61;
// What the model reader keeps of a CACHE value.
constexpr size_t kMaxCacheValue = 255;

tFeatureList* LoadList(const char* sPath) {
  void* pList = nullptr;
  if (!g_pDevMgrApi->LoadFeatureListFile) return nullptr;
  const QD_STATUS status = g_pDevMgrApi->LoadFeatureListFile(sPath, &pList, FALSE);
  if (status != QD_SUCCESS || !pList) {
    QD_TRACE("Feature list '%s' not loaded: 0x%08X.", sPath, static_cast<unsigned>(status));
    FeatureListRelease(static_cast<tFeatureList*>(pList));
    return nullptr;
  }
  return static_cast<tFeatureList*>(pList);
}

const tFeatureCacheHeader* Header(const BYTE* pCache) { return reinterpret_cast<const tFeatureCacheHeader*>(pCache); }

// Whether the fresh block differs from the file's (the list's buffer).
bool CacheChanged(const BYTE* pOld, const BYTE* pNew) {
  if (!pNew) {
    QD_TRACE("error probing device");
    return true;
  }
  if (Header(pOld)->ulTotalSize != Header(pNew)->ulTotalSize) {
    QD_TRACE("cache size changed from %d to %d", static_cast<int>(Header(pOld)->ulTotalSize),
             static_cast<int>(Header(pNew)->ulTotalSize));
    return true;
  }
  if (Header(pOld)->ulCount != Header(pNew)->ulCount) {
    QD_TRACE("cache feature count changed from %d to %d", static_cast<int>(Header(pOld)->ulCount),
             static_cast<int>(Header(pNew)->ulCount));
    return true;
  }
  const ULONG ulRecords = Header(pNew)->ulTotalSize - sizeof(tFeatureCacheHeader);
  if (memcmp(pOld + sizeof(tFeatureCacheHeader), pNew + sizeof(tFeatureCacheHeader), ulRecords) != 0) {
    QD_TRACE("cache content changed");
    DbgPrintData("old", pOld + sizeof(tFeatureCacheHeader), ulRecords);
    DbgPrintData("new", pNew + sizeof(tFeatureCacheHeader), ulRecords);
    return true;
  }
  QD_TRACE("cache content the same");
  return false;
}

const char* ChildSuffix(ULONG ulType) {
  switch (ulType) {
    case QD_DEVICETYPE_MOUSE: return "-mse";
    case QD_DEVICETYPE_KEYBOARD: return "-kbd";
    default: return " (unk)";
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The index table.

QD_STATUS XPP20QueryFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex) {
  const BYTE id[2] = {static_cast<BYTE>(ulFeatureId >> 8), static_cast<BYTE>(ulFeatureId)};
  BYTE a[XPP20_ANSWER_SIZE];
  const QD_STATUS status = XppCallFeature(pDevice, 0, 0, id, sizeof id, a);
  if (status != QD_SUCCESS) return status;
  // Index 0 is the root's own: any other feature answered there is absent.
  if (a[0] == 0 && ulFeatureId != XPP20_FID_ROOT) {
    QD_TRACE("Feature 0x%04X is not in the device.", static_cast<unsigned>(ulFeatureId));
    return QD_DEVICE_NOT_CAPABLE;
  }
  *pulIndex = a[0];
  return QD_SUCCESS;
}

QD_STATUS XppCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo->XppVersion != 2 || pInfo->ulFeatureCount == 0) {
    QD_ERROR("Called on an invalid device. DUID:0x%08X - %d", DbgLo32(pDevice->DUID),
             static_cast<int>(pInfo->XppVersion));
    return QD_DEVICE_NOT_CAPABLE;
  }
  for (ULONG i = 0; i < 256; ++i) {
    if (pInfo->FeatureIdByIndex[i] == ulFeatureId) {
      *pulIndex = i;
      return QD_SUCCESS;
    }
  }
  return QD_DEVICE_NOT_CAPABLE;
}

ULONG XPP20GetFeatureAtIndex(tDevice* pDevice, ULONG ulIndex) { return XppInfo(pDevice)->FeatureIdByIndex[ulIndex % 256]; }

BOOL XPP20DeviceInitFeatures(tDevice* pDevice, const char* sCachePath) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  for (ULONG& id : pInfo->FeatureIdByIndex) id = XPP20_FID_ANY;
  tFeatureList* pList = LoadList(sCachePath);
  if (!pList) return FALSE;
  for (ULONG i = 0; i < pList->ulCount; ++i) {
    const tFeatureRecord* pRecord = pList->pRecords[i];
    const ULONG ulIndex = pRecord->ulFlags & FEATURE_FLAG_INDEX_MASK;
    if (pInfo->FeatureIdByIndex[ulIndex] != XPP20_FID_ANY) {
      QD_ERROR("Index %d has feature 0x%X. 0x%X has same index.", static_cast<int>(ulIndex),
               static_cast<unsigned>(pInfo->FeatureIdByIndex[ulIndex]), static_cast<unsigned>(pRecord->ulFeatureId));
      continue;
    }
    pInfo->FeatureIdByIndex[ulIndex] = pRecord->ulFeatureId;
    const tXpp20Handler* pEntry = XPP20FindHandler(pRecord->ulFeatureId);
    if (pEntry->Init) pEntry->Init(pDevice, pRecord);
  }
  pInfo->ulFeatureCount = pList->ulCount;
  FeatureListRelease(pList);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Probing.

BYTE* ProbeXrpp20Features(tDevice* pDevice, tProbeModel* pModel) {
  QD_TRACE("entry");
  ULONG ulSet = 0;
  if (XPP20QueryFeatureIndex(pDevice, XPP20_FID_FEATURE_SET, &ulSet) != QD_SUCCESS) {
    QD_WARN("Can't find iFeatureSet index.");
    return nullptr;
  }
  BYTE a[XPP20_ANSWER_SIZE];
  if (XppCallFeature(pDevice, ulSet, 0, nullptr, 0, a) != QD_SUCCESS) {
    QD_WARN("iFeatureSet didn't return the # of features.");
    return nullptr;
  }
  const ULONG ulCount = a[0];
  BYTE* pCache = nullptr;
  for (ULONG i = 1; i <= ulCount; ++i) {
    const BYTE ucIndex = static_cast<BYTE>(i);
    if (XppCallFeature(pDevice, ulSet, 1, &ucIndex, 1, a) != QD_SUCCESS) {
      QD_WARN("Feature set entry %d not read: nothing of the list is kept.", static_cast<int>(i));
      XppFreeCache(pCache);
      return nullptr;
    }
    const ULONG ulId = a[0] << 8 | a[1];
    const BYTE ucFlags = a[2];
    QD_STATUS scanStatus = QD_SUCCESS;
    tFeatureRecord* pRecord = XPP20ScanFeature(pDevice, i, ulId, pModel, &scanStatus);
    if (!pRecord) continue;
    if (ucFlags & 0x40) {
      QD_TRACE("Feature 0x%04X at %d is marked as HIDDEN to SW.", static_cast<unsigned>(ulId), static_cast<int>(i));
      pRecord->ulFlags |= FEATURE_FLAG_HIDDEN;
    }
    if (ucFlags & 0x80) {
      QD_TRACE("Feature 0x%04X at %d is marked as OBSOLETE.", static_cast<unsigned>(ulId), static_cast<int>(i));
      pRecord->ulFlags |= FEATURE_FLAG_OBSOLETE;
    }
    pCache = AddFeatureToCache(pCache, pRecord);
    XppFreeRecord(pRecord);
  }
  QD_TRACE("exit");
  return pCache;
}

BOOL ProbeXrpp20FeaturesAndSave(tDevice* pDevice, tProbeModel* pModel) {
  BYTE a[XPP20_ANSWER_SIZE];
  const QD_STATUS status = XppCallFeature(pDevice, 0, 1, nullptr, 0, a);
  if (status == QD_INVALID_FUNCTION) {
    QD_ERROR("Device is XRP 1.0");
    return FALSE;
  }
  if (status != QD_SUCCESS) {
    QD_WARN("Device type can't be determined.");
    return FALSE;
  }
  if (a[0] != 2) {
    QD_WARN("Version is not than XRP 2.0 (%d).", a[0]);
    return FALSE;
  }
  QD_TRACE("Got a XRP 2.0 device. Starting to scan features");
  BYTE* pCache = ProbeXrpp20Features(pDevice, pModel);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pModel->sCachePath[0]) snprintf(pInfo->sFeatureCachePath, sizeof pInfo->sFeatureCachePath, "%s", pModel->sCachePath);
  MergePrimaryModelTypeIntoParent(pModel);
  PostProcessModel(pModel);

  BOOL bWritten = FALSE;
  char sModelFile[MAX_PATH];
  if (!pCache) {
    QD_TRACE("No feature: nothing written.");
  } else if (strlen(pModel->sCachePath) > kMaxCacheValue) {
    // A model file would keep the path cut and name a file that is not there.
    QD_ERROR("Cache path of %d characters is too long for a model: nothing written.",
             static_cast<int>(strlen(pModel->sCachePath)));
  } else if (!XppModelFilePath(sModelFile)) {
    QD_ERROR("No model file: nothing written.");
  } else if (XppWriteCacheFile(pModel->sCachePath, pCache)) {
    bWritten = WriteModelToIniFile(pModel);
    for (tProbeModel* pChild : pModel->pChildren)
      if (pChild && bWritten) bWritten = WriteModelToIniFile(pChild);
  }
  XppFreeCache(pCache);
  QD_TRACE("exit, returning %d", static_cast<int>(bWritten));
  return bWritten;
}

ULONG Xrpp20ProbeDevice(QD_DUID duid, BOOL bCorded) {
  const LONG lBefore = InterlockedIncrement(&g_lXpp20ProbeCount) - 1;
  if (lBefore >= XPP20_MAX_ATTEMPTS) {
    QD_ERROR("bailing out due to probe inifinite loop (%d times), saying version matched", static_cast<int>(lBefore));
    return 0;
  }
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_Xrpp20ProbeDevice, duid);
  if (!pDevice) {
    QD_TRACE("Unable to lock probled device 0x%08X.", DbgLo32(duid));
    InterlockedDecrement(&g_lXpp20ProbeCount);
    return 0;
  }
  tProbeModel* pModel = AllocProbeModel();
  if (!pModel) {
    QD_ERROR("memory allocation failed");
    ReleaseRemoveLock(UMD_XRPP, LOCK_Xrpp20ProbeDevice, pDevice);
    return 0;
  }
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  const tModelInfo* pDeviceModel = pDevice->pModelInfo;
  if (bCorded) {
    pModel->usVendorId = static_cast<USHORT>(pInfo->ulVendorID);
    pModel->usProductId = static_cast<USHORT>(pInfo->ulProductID);
    pModel->usBcdDevice = static_cast<USHORT>(pInfo->ulVersion);
    pModel->usCollection = pDeviceModel ? static_cast<USHORT>(pDeviceModel->ulXppCollection) : 0;
    if (pDeviceModel && pDeviceModel->sDepth)
      snprintf(pModel->sDepth, sizeof pModel->sDepth, "%s", pDeviceModel->sDepth);
    else
      QD_ERROR("Corded device must have DEPTH");
  } else {
    pModel->usWirelessId = static_cast<USHORT>(pInfo->ulProductID);
  }
  pModel->ulDeviceType = pDevice->Model >> 24;
  QD_TRACE("probing");
  const BOOL bIniWritten = ProbeXrpp20FeaturesAndSave(pDevice, pModel);
  DestroyModelInfoAfterXPP20Scan(pModel);
  ReleaseRemoveLock(UMD_XRPP, LOCK_Xrpp20ProbeDevice, pDevice);
  if (bIniWritten) {
    QD_TRACE("bIniWritten");
    if (g_pDevMgrApi->ReloadIniFiles && g_pDevMgrApi->ReloadIniFiles()) QD_TRACE("ReloadIniFiles worked");
    InterlockedDecrement(&g_lXpp20ProbeCount);
  }
  QD_TRACE("exit");
  return 0;
}

DWORD WINAPI ProbeCordedXrpp20Thread(LPVOID pContext) {
  QD_TRACE("entry");
  const ULONG ulResult = Xrpp20ProbeDevice(reinterpret_cast<QD_DUID>(pContext), TRUE);
  QD_TRACE("exit, returning %d", static_cast<int>(ulResult));
  return ulResult;
}

DWORD WINAPI ProbeEweaveXrpp20Thread(LPVOID pContext) {
  QD_TRACE("entry");
  const ULONG ulResult = Xrpp20ProbeDevice(reinterpret_cast<QD_DUID>(pContext), FALSE);
  QD_TRACE("exit, returning %d", static_cast<int>(ulResult));
  return ulResult;
}

// ---------------------------------------------------------------------------
// Probe models.

tProbeModel* AllocProbeModel() { return static_cast<tProbeModel*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tProbeModel))); }

void DestroyModelInfoAfterXPP20Scan(tProbeModel* pModel) {
  if (!pModel) return;
  for (tProbeModel*& pChild : pModel->pChildren) {
    DestroyModelInfoAfterXPP20Scan(pChild);
    pChild = nullptr;
  }
  for (tKeySequenceNode* pNode = pModel->pKeySequences; pNode;) {
    tKeySequenceNode* pNext = pNode->pNext;
    HeapFree(g_hHeap, 0, pNode);
    pNode = pNext;
  }
  HeapFree(g_hHeap, 0, pModel);
}

tProbeModel* GetDeviceTypeSpecificProbeInfo(ULONG ulDeviceType, tProbeModel* pModel) {
  if (ulDeviceType == 0) return pModel;
  for (tProbeModel*& pChild : pModel->pChildren) {
    if (pChild && pChild->ulDeviceType == ulDeviceType) return pChild;
    if (pChild) continue;
    pChild = AllocProbeModel();
    if (!pChild) {
      QD_ERROR("memory allocation failed");
      return nullptr;
    }
    pChild->ulDeviceType = ulDeviceType;
    return pChild;
  }
  QD_ERROR("no space for new child model");
  return nullptr;
}

void MergePrimaryModelTypeIntoParent(tProbeModel* pModel) {
  QD_TRACE("entry");
  for (tProbeModel*& pSlot : pModel->pChildren) {
    if (!pSlot || pSlot->ulDeviceType != pModel->ulDeviceType) continue;
    tProbeModel* pChild = pSlot;
    pSlot = nullptr;
    pModel->ulMinterm |= pChild->ulMinterm;
    for (ULONG i = 0; i < QD_CAPS_COUNT; ++i) pModel->CapsList[i] |= pChild->CapsList[i];
    tKeySequenceNode** ppTail = &pModel->pKeySequences;
    while (*ppTail) ppTail = &(*ppTail)->pNext;
    *ppTail = pChild->pKeySequences;
    pChild->pKeySequences = nullptr;
    for (tProbeModel*& pGrandChild : pChild->pChildren) {
      if (!pGrandChild) continue;
      tProbeModel** ppFree = nullptr;
      for (tProbeModel*& pOwn : pModel->pChildren)
        if (!pOwn && !ppFree) ppFree = &pOwn;
      if (!ppFree) {
        QD_ERROR("model has too many child models");
        continue;
      }
      *ppFree = pGrandChild;
      pGrandChild = nullptr;
    }
    DestroyModelInfoAfterXPP20Scan(pChild);
    break;
  }
  QD_TRACE("exit");
}

ULONG PostProcessModel(tProbeModel* pModel) {
  ULONG ulModel = pModel->ulDeviceType << 24 | 0x1001;
  g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndGetNextModelID, 0, &ulModel);
  pModel->ulModel = ulModel;
  ULONG ulWord = QD_CAP_CHLD;
  for (tProbeModel* pChild : pModel->pChildren) {
    if (!pChild) continue;
    snprintf(pChild->sName, sizeof pChild->sName, "%.240s%s", pModel->sName, ChildSuffix(pChild->ulDeviceType));
    PostProcessModel(pChild);
    pModel->CapsList[ulWord++] = pChild->ulModel;
  }
  pModel->ulMinterm |= XPP20_MINTERM_SELF;
  pModel->sMinterm[0] = '\0';
  g_pDevMgrApi->DeviceBuildMintermString(pModel->ulMinterm, pModel->sMinterm);
  pModel->sCapabilities[0] = '\0';
  g_pDevMgrApi->DeviceBuildCapabilityString(pModel->CapsList, pModel->sCapabilities);
  QD_TRACE("exit, returning model 0x%x", static_cast<unsigned>(ulModel));
  return ulModel;
}

// ---------------------------------------------------------------------------
// The firmware check.

BOOL XPP2ReadFwVersionHasMismatch(tDevice* pDevice) {
  if (!pDevice) {
    QD_ERROR("pDevice is NULL");
    return FALSE;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  char* sPath = pInfo->sFeatureCachePath;
  XPP20GetFirmwareVersionCacheName(pDevice, pInfo->ulProductID, sPath, sizeof pInfo->sFeatureCachePath);
  if (sPath[0] == '\0') {
    QD_TRACE("haven't been able to read FW version from device yet, so reporting as matching");
    return FALSE;
  }
  const tModelInfo* pModel = pDevice->pModelInfo;
  if (pModel && pModel->sFeatureCachePath && strncmp(pModel->sFeatureCachePath, sPath, MAX_PATH) == 0) {
    QD_TRACE("FW version matches cache");
    tFeatureList* pList = LoadList(sPath);
    if (!pList) {
      // Missing or refused: never believed, rebuilt whole from the device.
      QD_WARN("cache '%s' cannot be used: probing again to rebuild it", sPath);
      BYTE* pFresh = ProbeXrpp20Features(pDevice, nullptr);
      if (!pFresh) {
        QD_TRACE("error probing device");
      } else if (XppWriteCacheFile(sPath, pFresh)) {
        XPP20DeviceInitFeatures(pDevice, sPath);
      }
      XppFreeCache(pFresh);
      return FALSE;
    }
    const BYTE* pOld = pList->pBuffer;
    char sBuild[sizeof Header(pOld)->sBuild + 1] = {};
    memcpy(sBuild, Header(pOld)->sBuild, sizeof Header(pOld)->sBuild);
    if (strncmp(sBuild, FEATURE_CACHE_BUILD, sizeof Header(pOld)->sBuild) == 0) {
      QD_TRACE("SW version is the same (cache is %s, we are %s), so don't bother confirming cache contents", sBuild,
               FEATURE_CACHE_BUILD);
      FeatureListRelease(pList);
      return FALSE;
    }
    QD_TRACE("different SW build (cache is %s, we are %s)... doing probe to see if cache is the same", sBuild,
             FEATURE_CACHE_BUILD);
    BYTE* pFresh = ProbeXrpp20Features(pDevice, nullptr);
    const bool bChanged = CacheChanged(pOld, pFresh);
    FeatureListRelease(pList);
    if (bChanged) {
      QD_TRACE("cache contents changed, so clobbering cache path to trigger creation of a new model id");
      sPath[0] = '@';
      XppFreeCache(pFresh);
      QD_TRACE("exit TRUE");
      return TRUE;
    }
    QD_TRACE("updating cache SW version");
    XppWriteCacheFile(sPath, pFresh);
    XppFreeCache(pFresh);
    return FALSE;
  }
  QD_WARN("FW version mismatches (Dev:'%s' - Cache:'%s').", sPath,
          pModel && pModel->sFeatureCachePath ? pModel->sFeatureCachePath : "");
  const LONG lBefore = InterlockedIncrement(&g_lXpp20MismatchCount) - 1;
  if (lBefore < XPP20_MAX_ATTEMPTS) {
    QD_TRACE("exit TRUE");
    return TRUE;
  }
  QD_ERROR("bailing out due to probe inifinite loop (%d times), saying version matched", static_cast<int>(lBefore));
  return FALSE;
}
