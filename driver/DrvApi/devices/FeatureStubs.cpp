// The feature questions while no feature cache is read: every model has no
// features.
#include "FeatureStubs.h"

#include "DbgTrace.h"

QD_STATUS GetFeatureCount(QD_DEVICE_MODEL model, ULONG* pCount) {
  QD_STAND_IN("the feature cache");
  QD_TRACE("GetFeatureCount - Model 0x%08X has no feature cache.\n", static_cast<unsigned>(model));
  *pCount = 0;
  return QD_SUCCESS;
}

QD_STATUS GetFeatureIds(QD_DEVICE_MODEL model, QD_FEATURE_ID* /*pIds*/, ULONG /*ulCapacity*/) {
  QD_STAND_IN("the feature cache");
  QD_TRACE("GetFeatureIds - Model 0x%08X has no feature cache.\n", static_cast<unsigned>(model));
  return QD_SUCCESS;
}

QD_STATUS GetFeatureInfoSize(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, ULONG* pSize) {
  QD_STAND_IN("the feature cache");
  QD_TRACE("GetFeatureInfoSize - Model 0x%08X has no feature 0x%X.\n", static_cast<unsigned>(model),
           static_cast<unsigned>(feature));
  *pSize = 0;
  return QD_FEATURE_NOT_FOUND;
}

QD_STATUS GetFeatureInfoCopy(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* /*pRecord*/,
                             ULONG /*ulCapacity*/) {
  QD_STAND_IN("the feature cache");
  QD_TRACE("GetFeatureInfoCopy - Model 0x%08X has no feature 0x%X.\n", static_cast<unsigned>(model),
           static_cast<unsigned>(feature));
  return QD_FEATURE_NOT_FOUND;
}
