// Feature lists: a model's feature cache file read into a tFeatureList
// (FeatureCache.h) in the calling process, client or main process alike, and
// the client interface's feature questions answered from it. Only the path
// comes from the main process, which owns the model table.
#pragma once

#include "FeatureCache.h"
#include "QdApi.h"

// Reads the file whole. A file is used only when it begins with the magic,
// its header's total size is the number of bytes read, and each of its
// records is at least a record header long and lies inside the data;
// anything else is QD_FEATURE_CACHE_UNUSABLE, as a missing file is. With
// bVisibleOnly the hidden records are left out of the list. *ppList (a
// tFeatureList*) is none on failure. A DevMgrApi service.
QD_STATUS LoadFeatureListFile(const char* path, void** ppList, BOOL bVisibleOnly);
// Frees the buffer and the list; accepts none.
void FreeFeatureList(tFeatureList* pList);
// The model's feature cache, asked of the global device, with the hidden
// records left out: the path request's failure as it comes
// (QD_INVALID_PARAMETER unknown model, QD_DEVICE_NOT_CAPABLE no cache), else
// the reader's status.
QD_STATUS LoadModelFeatureList(QD_DEVICE_MODEL model, tFeatureList** ppList);
// The first record of the list with the feature id, or none.
const tFeatureRecord* GetFeatureInfoData(const tFeatureList* pList, QD_FEATURE_ID feature);

// Each reads the model's cache anew. The number of visible features.
QD_STATUS GetFeatureCount(QD_DEVICE_MODEL model, ULONG* pCount);
// The feature ids in cache order; QD_INVALID_SIZE, writing nothing, when the
// model has more features than ulCapacity.
QD_STATUS GetFeatureIds(QD_DEVICE_MODEL model, QD_FEATURE_ID* pIds, ULONG ulCapacity);
// The size of the feature's record; 0 and QD_FEATURE_NOT_FOUND without one.
QD_STATUS GetFeatureInfoSize(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, ULONG* pSize);
// The whole record; QD_FEATURE_NOT_FOUND without one, QD_INVALID_SIZE when
// it does not fit ulCapacity.
QD_STATUS GetFeatureInfoCopy(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pRecord, ULONG ulCapacity);
