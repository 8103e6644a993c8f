// The feature questions of the client interface, answered from a model's
// feature cache in the calling process.
#pragma once

#include "QdApi.h"

// The number of features of the model.
QD_STATUS GetFeatureCount(QD_DEVICE_MODEL model, ULONG* pCount);
// The feature ids in cache order; QD_INVALID_SIZE, writing nothing, when the
// model has more features than ulCapacity.
QD_STATUS GetFeatureIds(QD_DEVICE_MODEL model, QD_FEATURE_ID* pIds, ULONG ulCapacity);
// The size of the feature's record; 0 and QD_FEATURE_NOT_FOUND without one.
QD_STATUS GetFeatureInfoSize(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, ULONG* pSize);
// The whole record; QD_FEATURE_NOT_FOUND without one, QD_INVALID_SIZE when
// it does not fit ulCapacity.
QD_STATUS GetFeatureInfoCopy(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pRecord, ULONG ulCapacity);
