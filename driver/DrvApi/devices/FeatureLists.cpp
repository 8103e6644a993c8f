// Feature lists read from feature cache files, and the client interface's
// feature questions.
#include "FeatureLists.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "DbgTrace.h"
#include "DeviceMgr.h"
#include "FileSave.h"
#include "QdFunctions.h"

namespace {

ULONG ReadUlong(const BYTE* p) {
  ULONG v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The whole file into a fresh buffer; false when it cannot be opened, sized,
// held or read. A probe may replace the file meanwhile (filesave): the read
// goes on with the file it opened.
bool ReadWholeFile(const char* path, BYTE** ppBuffer, DWORD* pRead) {
  *ppBuffer = nullptr;
  *pRead = 0;
  std::string bytes;
  if (!filesave::ReadWhole(path, bytes)) {
    QD_WARN("LoadFeatureListFile - Cannot read '%s'. Reason:%d.\n", path, static_cast<int>(GetLastError()));
    return false;
  }
  auto* pBuffer = static_cast<BYTE*>(malloc(bytes.empty() ? 1 : bytes.size()));
  if (!pBuffer) {
    QD_WARN("LoadFeatureListFile - Cannot hold '%s'.\n", path);
    return false;
  }
  memcpy(pBuffer, bytes.data(), bytes.size());
  *ppBuffer = pBuffer;
  *pRead = static_cast<DWORD>(bytes.size());
  return true;
}

// Null when the file can be walked safely, else why not.
const char* DamageOf(const BYTE* pData, DWORD ulRead) {
  if (ulRead < sizeof(tFeatureCacheHeader)) return "shorter than its header";
  if (memcmp(pData, FEATURE_CACHE_MAGIC, sizeof FEATURE_CACHE_MAGIC) != 0) return "no feature cache magic";
  if (ReadUlong(pData + offsetof(tFeatureCacheHeader, ulTotalSize)) != ulRead) return "total size is not the file's";
  const ULONG ulCount = ReadUlong(pData + offsetof(tFeatureCacheHeader, ulCount));
  DWORD at = sizeof(tFeatureCacheHeader);
  for (ULONG i = 0; i < ulCount; ++i) {
    if (ulRead - at < sizeof(tFeatureRecord)) return "a record runs past the end";
    const ULONG ulSize = ReadUlong(pData + at);
    if (ulSize < sizeof(tFeatureRecord)) return "a record is shorter than its header";
    if (ulSize > ulRead - at) return "a record runs past the end";
    at += ulSize;
  }
  return nullptr;
}

}  // namespace

QD_STATUS LoadFeatureListFile(const char* path, void** ppList, BOOL bVisibleOnly) {
  if (ppList == nullptr) return QD_INVALID_PARAMETER;
  *ppList = nullptr;
  if (path == nullptr) return QD_FEATURE_CACHE_UNUSABLE;
  BYTE* pBuffer = nullptr;
  DWORD ulRead = 0;
  if (!ReadWholeFile(path, &pBuffer, &ulRead)) return QD_FEATURE_CACHE_UNUSABLE;
  // The count and every size come from the file: a file that would lead the
  // walk outside the data is not used at all.
  if (const char* sDamage = DamageOf(pBuffer, ulRead)) {
    QD_ERROR("LoadFeatureListFile - '%s' is not used: %s.\n", path, sDamage);
    free(pBuffer);
    return QD_FEATURE_CACHE_UNUSABLE;
  }
  auto* pHeader = reinterpret_cast<tFeatureCacheHeader*>(pBuffer);
  const ULONG ulCount = pHeader->ulCount;
  auto* pList = static_cast<tFeatureList*>(
      malloc(offsetof(tFeatureList, pRecords) + (ulCount > 0 ? ulCount : 1) * sizeof(tFeatureRecord*)));
  if (pList == nullptr) {
    free(pBuffer);
    return QD_LOW_RESOURCES;
  }
  ULONG ulKept = 0;
  DWORD at = sizeof(tFeatureCacheHeader);
  for (ULONG i = 0; i < ulCount; ++i) {
    auto* pRecord = reinterpret_cast<tFeatureRecord*>(pBuffer + at);
    if (!bVisibleOnly || (pRecord->ulFlags & FEATURE_FLAG_HIDDEN) == 0) pList->pRecords[ulKept++] = pRecord;
    at += pRecord->ulSize;
  }
  pList->ulCount = ulKept;
  pHeader->ulCount = ulKept;
  pList->pBuffer = pBuffer;
  pList->pfnFree = FreeFeatureList;
  *ppList = pList;
  return QD_SUCCESS;
}

void FreeFeatureList(tFeatureList* pList) {
  if (pList == nullptr) return;
  free(pList->pBuffer);
  free(pList);
}

const tFeatureRecord* GetFeatureInfoData(const tFeatureList* pList, QD_FEATURE_ID feature) {
  if (pList == nullptr) return nullptr;
  for (ULONG i = 0; i < pList->ulCount; ++i) {
    const tFeatureRecord* pRecord = pList->pRecords[i];
    if (pRecord == nullptr) {
      QD_ERROR("Feature info structure can not be NULL. ID:0x%X idx:%d\n", static_cast<unsigned>(feature),
               static_cast<int>(i));
      continue;
    }
    if (pRecord->ulFeatureId == feature) return pRecord;
  }
  return nullptr;
}

QD_STATUS LoadModelFeatureList(QD_DEVICE_MODEL model, tFeatureList** ppList) {
  *ppList = nullptr;
  tDevMgrFeatureCachePath block = {sizeof block, model, {}};
  const QD_STATUS status = QD_DeviceControl(QD_GLOBAL_DUID, QD_GET_FEATURE_CACHE_PATH, &block);
  if (status != QD_SUCCESS) return status;
  block.sPath[sizeof block.sPath - 1] = '\0';
  void* pList = nullptr;
  const QD_STATUS loaded = LoadFeatureListFile(block.sPath, &pList, TRUE);
  *ppList = static_cast<tFeatureList*>(pList);
  return loaded;
}

QD_STATUS GetFeatureCount(QD_DEVICE_MODEL model, ULONG* pCount) {
  tFeatureList* pList = nullptr;
  const QD_STATUS status = LoadModelFeatureList(model, &pList);
  if (pList) *pCount = pList->ulCount;
  FreeFeatureList(pList);
  return status;
}

QD_STATUS GetFeatureIds(QD_DEVICE_MODEL model, QD_FEATURE_ID* pIds, ULONG ulCapacity) {
  tFeatureList* pList = nullptr;
  QD_STATUS status = LoadModelFeatureList(model, &pList);
  if (pList && ulCapacity < pList->ulCount) {
    status = QD_INVALID_SIZE;
  } else if (pList) {
    for (ULONG i = 0; i < pList->ulCount; ++i) pIds[i] = pList->pRecords[i]->ulFeatureId;
  }
  FreeFeatureList(pList);
  return status;
}

QD_STATUS GetFeatureInfoSize(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, ULONG* pSize) {
  tFeatureList* pList = nullptr;
  QD_STATUS status = LoadModelFeatureList(model, &pList);
  if (pList) {
    const tFeatureRecord* pRecord = GetFeatureInfoData(pList, feature);
    *pSize = pRecord ? pRecord->ulSize : 0;
    if (!pRecord) status = QD_FEATURE_NOT_FOUND;
  }
  FreeFeatureList(pList);
  return status;
}

QD_STATUS GetFeatureInfoCopy(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pRecord,
                             ULONG ulCapacity) {
  tFeatureList* pList = nullptr;
  QD_STATUS status = LoadModelFeatureList(model, &pList);
  if (pList) {
    const tFeatureRecord* pFound = GetFeatureInfoData(pList, feature);
    if (!pFound)
      status = QD_FEATURE_NOT_FOUND;
    else if (ulCapacity < pFound->ulSize)
      status = QD_INVALID_SIZE;
    else
      memcpy(pRecord, pFound, pFound->ulSize);
  }
  FreeFeatureList(pList);
  return status;
}
